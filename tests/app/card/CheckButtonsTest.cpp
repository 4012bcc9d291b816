/*
 * Tests of two animated check boxes, CheckedButton and ChecklistButton, driven by mouse events
 * sent straight to the widget. `send` builds a left-button mouse event at a point and delivers it
 * at once; `click` presses at the first point of a path, moves through the rest and releases at
 * the last. The fixture scales AnimatedCheckButton's animation time by 0.05 for each test and puts
 * it back to 1.0 afterwards, so the waits stay short. The tests check the pressed look, a press
 * dragged out, when each button signals compared with its stroke and delay, state changes during
 * an animation, the pending signal of a deleted button, and the border colour drawn under dark and
 * light palettes.
 */
#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/ChecklistButton.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

void send(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // The event's button is always the left one; `buttons` is what is held after it, so NoButton
    // on a release.
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A press inside, drags through the given points, and a release at the last one.
void click(QWidget& widget, const QList<QPoint>& path)
{
    // The path's first point is where the press lands; any points after it are moves with the
    // button held.
    send(widget, QEvent::MouseButtonPress, path.first(), Qt::LeftButton);
    for (const QPoint& point : path.mid(1))
        send(widget, QEvent::MouseMove, point, Qt::LeftButton);
    send(widget, QEvent::MouseButtonRelease, path.last(), Qt::NoButton);
}

class CheckButtons : public ::testing::Test
{
protected:
    // The time scale is shared by every animated button, so it is restored in TearDown, or later
    // tests would run at the scaled speed.
    void SetUp() override { AnimatedCheckButton::setTimeScale(0.05); }
    void TearDown() override { AnimatedCheckButton::setTimeScale(1.0); }
};

using CheckedButtonTest = CheckButtons;
using ChecklistButtonTest = CheckButtons;

} // namespace

TEST_F(CheckedButtonTest, APressDraggedOutSendsNothingAndDraggingBackInCounts)
{
    CheckedButton button;
    QSignalSpy told(&button, &CheckedButton::checkButtonTapped);
    // (9, 9) lies in the button and (40, 40) outside it.
    const QPoint inside(9, 9), outside(40, 40);

    send(button, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button.circleScale(), 0.9) << "the pressed look previews the tick, smaller";
    EXPECT_TRUE(button.isTickShown());
    send(button, QEvent::MouseMove, outside, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button.circleScale(), 1.0);
    EXPECT_FALSE(button.isTickShown());
    // The release outside counts as no click, and 100 ms is longer than the scaled animation, so
    // any late signal would show.
    send(button, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    QTest::qWait(100);
    EXPECT_EQ(told.count(), 0);
    EXPECT_FALSE(button.buttonClicked());

    // The drag goes out and back in, so the release inside still counts.
    click(button, {inside, outside, inside});
    EXPECT_TRUE(button.buttonClicked());
    EXPECT_TRUE(told.wait(1000));
    // The button does not change its own state; only the caller does.
    EXPECT_EQ(button.state(), 0) << "the owner flips the state, never the click";
}

TEST_F(CheckedButtonTest, AnOffBoxTellsAfterTheStrokeAndTheDelayAnOnBoxAtOnce)
{
    CheckedButton button;
    QSignalSpy told(&button, &CheckedButton::checkButtonTapped);
    // What the box showed when it told: the order of events, whatever the machine's load.
    std::optional<qreal> strokeWhenTold;
    // Records the stroke when the signal fires, so the test checks the order of events and not a
    // timing.
    QObject::connect(&button, &CheckedButton::checkButtonTapped, [&] { strokeWhenTold = button.strokeEnd(); });
    click(button, {{9, 9}});
    // The off box does not signal during the click; it waits for the stroke and the delay.
    EXPECT_EQ(told.count(), 0);
    // Stroke 0.3 s and delay 0.7 s, scaled by 0.05: about 50 ms in all.
    EXPECT_TRUE(told.wait(10000));
    EXPECT_EQ(strokeWhenTold, std::optional<qreal>(1.0)) << "told once the stroke was drawn";
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(button.fillColour(), button.palette().color(QPalette::Highlight));

    // An on box signals during the click itself, so the count is 1 with no wait.
    button.setState(1);
    told.clear();
    click(button, {{9, 9}});
    EXPECT_EQ(told.count(), 1) << "an on box tells at once, without animating";
    EXPECT_FALSE(button.isAnimating());
}

TEST_F(CheckedButtonTest, SetStateMidAnimationSnapsToTheNewLook)
{
    // At full speed the stroke takes 0.3 s, so the animation is still running 60 ms later.
    AnimatedCheckButton::setTimeScale(1.0);
    CheckedButton button;
    QSignalSpy told(&button, &CheckedButton::checkButtonTapped);
    click(button, {{9, 9}});
    QTest::qWait(60);
    ASSERT_TRUE(button.isAnimating());
    button.setState(0);
    EXPECT_FALSE(button.isAnimating());
    EXPECT_FALSE(button.buttonClicked());
    EXPECT_EQ(button.fillColour().alpha(), 0) << "off again, unfilled";
    EXPECT_DOUBLE_EQ(button.circleScale(), 1.0);
    // 1.2 s is longer than the 0.3 s stroke plus the 0.7 s delay, so a signal left pending would
    // have arrived.
    QTest::qWait(1200);
    EXPECT_EQ(told.count(), 0) << "a stopped animation tells nobody";
}

TEST_F(CheckedButtonTest, TheDelayedMessageDiesWithTheButton)
{
    auto* button = new CheckedButton;
    int told = 0;
    QObject::connect(button, &CheckedButton::checkButtonTapped, [&] { ++told; });
    click(*button, {{9, 9}});
    // At scale 0.05 the stroke takes 15 ms and the delay ends at about 50 ms.
    QTest::qWait(25); // the stroke is done, the delay runs
    delete button;
    QTest::qWait(100);
    EXPECT_EQ(told, 0);
}

TEST_F(ChecklistButtonTest, AnimatesBothWaysAndTellsWhenTheStrokeEnds)
{
    ChecklistButton button;
    button.setTag(2);
    QSignalSpy told(&button, &ChecklistButton::checkUncheckLine);
    // A click animates from either state, and the state stays as set both times.
    for (const int state : {0, 1}) {
        button.setState(state);
        click(button, {{8, 8}});
        EXPECT_TRUE(button.isAnimating()) << "state " << state;
        EXPECT_TRUE(told.wait(1000));
        EXPECT_EQ(told.count(), 1);
        // The signal carries the button, found here by its tag 2. takeFirst empties the spy for
        // the next round.
        EXPECT_EQ(told.takeFirst().at(0).value<ChecklistButton*>()->tag(), 2);
        EXPECT_EQ(button.state(), state);
    }
}

TEST_F(ChecklistButtonTest, DarkPalettesBorderTheOffBoxInTheSecondaryLabelColour)
{
    ChecklistButton button;
    QPalette dark = button.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, Qt::white);
    button.setPalette(dark);
    button.setState(0);
    // The image is filled black first, so the border's grey shows how strongly it is drawn over
    // black.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::black);
    button.render(&image);
    // The border's left edge, half-way down: white at half strength over black.
    EXPECT_NEAR(qGray(image.pixel(0, 8)), 128, 40);

    QPalette light = button.palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    image.fill(Qt::white);
    button.setPalette(light);
    button.render(&image);
    // The same pixel is drawn over white with the light palette.
    EXPECT_NEAR(qGray(image.pixel(0, 8)), 189, 30) << "black at tertiary strength over white";
}
