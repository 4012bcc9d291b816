#include "Pelorins/column/RFOverlayScroller.h"
#include "Pelorins/column/VerticalScrollerDelegate.h"
#include "support/ColumnBoardFixture.h"
#include "support/PaintDevices.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

namespace {

class Pointer : public VerticalScrollerDelegate
{
public:
    bool inside = false;
    bool mouseIsWithinBounds() const override { return inside; }
};

void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the widgets inside `within` paint, in its coordinates.
class PaintedUnder : public QObject
{
public:
    explicit PaintedUnder(QWidget* within)
        : m_within(within)
    {
        for (QWidget* widget : within->findChildren<QWidget*>())
            widget->installEventFilter(this);
    }
    bool watchesNothing() const { return m_within->findChildren<QWidget*>().isEmpty(); }
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            region += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_within, QPoint()));
        }
        return false;
    }

private:
    QWidget* m_within;
};

class ColumnScrollers : public ColumnBoardFixture
{
protected:
    void SetUp() override
    {
        ColumnBoardFixture::SetUp();
        makeBoard({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
            QStringLiteral("E"), QStringLiteral("F")});
        addCards(stage(0), 40);
        show();
        // The board is wider than its view, so it can scroll sideways.
        board.document().resize(2200, 900);
        board.scrollView()->resize(1000, 900);
        board.layOut();
    }

    // One wheel event over the column's list, delivered as the platform delivers it: to the
    // widget under the pointer, then up through its parents until one takes it.
    void wheel(QPoint delta, Qt::ScrollPhase phase)
    {
        QWidget* target = list()->viewport();
        const QPointF at(50, 300);
        QWheelEvent event(at, target->mapToGlobal(at), delta, delta, Qt::NoButton, Qt::NoModifier, phase, false,
            Qt::MouseEventSynthesizedBySystem);
        QApplication::sendEvent(target, &event);
    }

    ColumnCollectionView* list() { return column(0).collectionView(); }
    int listOffset() { return list()->verticalScrollBar()->value(); }
    int boardOffset() { return board.scrollView()->horizontalScrollBar()->value(); }
};

TEST_F(ColumnScrollers, AGestureKeepsTheDirectionItStartedWithThroughItsMomentum)
{
    struct Step
    {
        QPoint delta;
        Qt::ScrollPhase phase;
        bool listMoves;
        bool boardMoves;
    };
    const QList<std::pair<const char*, QList<Step>>> gestures = {
        {"sideways, turning vertical",
            {{{-30, -4}, Qt::ScrollBegin, false, true}, {{0, -40}, Qt::ScrollUpdate, false, false},
                {{0, -40}, Qt::ScrollMomentum, false, false}, {{-20, 0}, Qt::ScrollMomentum, false, true},
                {{0, 0}, Qt::ScrollEnd, false, false}}},
        {"vertical, turning sideways",
            {{{-4, -30}, Qt::ScrollBegin, true, false}, {{-40, 0}, Qt::ScrollUpdate, false, false},
                {{-2, -40}, Qt::ScrollMomentum, true, false}, {{0, 0}, Qt::ScrollEnd, false, false}}},
        {"a mouse wheel decides at every notch",
            {{{-30, -30}, Qt::NoScrollPhase, true, false}, {{-30, 0}, Qt::NoScrollPhase, false, true},
                {{0, -30}, Qt::NoScrollPhase, true, false}}},
        {"a gesture that begins without a direction takes its first move's",
            {{{0, 0}, Qt::ScrollBegin, false, false}, {{-25, -5}, Qt::ScrollUpdate, false, true},
                {{0, -30}, Qt::ScrollUpdate, false, false}}},
    };
    for (const auto& [name, steps] : gestures) {
        list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum() / 2);
        board.scrollView()->horizontalScrollBar()->setValue(board.scrollView()->horizontalScrollBar()->maximum() / 2);
        for (const Step& step : steps) {
            const int listBefore = listOffset();
            const int boardBefore = boardOffset();
            wheel(step.delta, step.phase);
            EXPECT_EQ(listOffset() != listBefore, step.listMoves)
                << name << " at " << step.delta.x() << "," << step.delta.y();
            EXPECT_EQ(boardOffset() != boardBefore, step.boardMoves)
                << name << " at " << step.delta.x() << "," << step.delta.y();
        }
    }
}

// A sideways delta scrolls the board wherever it lands on a column, its floating scroller
// included, while a vertical one over that scroller still scrolls the column.
TEST_F(ColumnScrollers, SidewaysStepsScrollTheBoardEvenOverAColumnsScroller)
{
    for (int stage = 1; stage < 4; ++stage)
        addCards(this->stage(stage), 40);
    board.removeColumns();
    show();
    board.document().resize(2200, 900);
    board.scrollView()->resize(1000, 900);
    board.layOut();
    QWidget* window = board.scrollView()->window();
    const auto offsets = [&] {
        QList<int> values;
        for (int stage = 0; stage < 4; ++stage)
            values.append(column(stage).collectionView()->verticalScrollBar()->value());
        return values;
    };
    const auto wheelAt = [&](QPoint global, QPoint delta) {
        QWidget* target = window->childAt(window->mapFromGlobal(global));
        EXPECT_TRUE(target);
        const QPointF at = target->mapFromGlobal(QPointF(global));
        QWheelEvent event(at, global, QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false,
            Qt::MouseEventNotSynthesized);
        QApplication::sendEvent(target, &event);
        return target;
    };

    // Over the right edge of a column, where its scroller floats; quick notches carry the other
    // columns' scrollers under the pointer.
    board.scrollView()->horizontalScrollBar()->setValue(600);
    ColumnCollectionView* fourth = column(3).collectionView();
    RFOverlayScroller* scroller = fourth->overlayScroller();
    const QPoint overScroller = scroller->mapToGlobal(QPoint(scroller->width() / 2, 200));
    EXPECT_EQ(wheelAt(overScroller, QPoint(0, -120)), scroller);
    EXPECT_GT(fourth->verticalScrollBar()->value(), 0) << "a vertical notch over the scroller scrolls its column";
    fourth->verticalScrollBar()->setValue(0);
    const QList<int> before = offsets();
    for (int notch = 0; notch < 8; ++notch) {
        const int boardBefore = boardOffset();
        wheelAt(overScroller, QPoint(-120, 0));
        EXPECT_NE(boardOffset(), boardBefore) << "notch " << notch;
        EXPECT_EQ(offsets(), before) << "no column scrolls, notch " << notch;
    }
}

TEST_F(ColumnScrollers, TheScrollerFloatsBelowTheTopBandAndTakesNoRoom)
{
    RFOverlayScroller* scroller = list()->overlayScroller();
    EXPECT_EQ(list()->viewport()->width(), list()->width()) << "the content keeps the whole width";
    EXPECT_EQ(scroller->geometry(),
        QRect(list()->width() - RFOverlayScroller::scrollerWidth, 40 + 38, RFOverlayScroller::scrollerWidth,
            list()->height() - 40 - 38));
    EXPECT_EQ(scroller->maximum(), list()->verticalScrollBar()->maximum());

    board.setStoredMagnification(0.5);
    list()->setMagnification(0.5);
    EXPECT_EQ(scroller->geometry().top(), 40 + 38) << "below the header band at every zoom";

    // Dragging the knob scrolls the list.
    scroller->setValue(300);
    EXPECT_EQ(listOffset(), 300);
}

TEST_F(ColumnScrollers, AFadingScrollerIsDrawnFadedIntoItsListNotThroughAPictureOfItsOwn)
{
    RFOverlayScroller* scroller = list()->overlayScroller();
    PaintDevices devices;
    devices.watch({scroller, list()->viewport()});
    // The strength of the knob where the list draws it, at a stage of the fade.
    const auto knobAt = [&](qreal alpha) {
        scroller->animateAlphaValue(alpha, 0);
        const QImage painted = list()->grab().toImage();
        const QRect area = scroller->geometry();
        int darkest = 255;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                darkest = std::min(darkest, qGray(painted.pixel(x, y)));
        return darkest;
    };
    const int hidden = knobAt(0.0);
    const int shown = knobAt(1.0);
    const int halfway = knobAt(0.5);
    EXPECT_LT(shown, halfway);
    EXPECT_LT(halfway, hidden);
    EXPECT_EQ(devices.devices.value(scroller), devices.devices.value(list()->viewport()))
        << "drawn straight into the list";
}

TEST_F(ColumnScrollers, TheScrollerFadesAfterTheLastStepUnlessThePointerIsOverTheColumn)
{
    RFOverlayScroller* scroller = list()->overlayScroller();
    Pointer pointer;
    scroller->setDelegate(&pointer);
    const auto scrollSteps = [&](int count) {
        for (int i = 0; i < count; ++i) {
            list()->verticalScrollBar()->setValue(listOffset() + 60);
            wait(100);
        }
    };
    EXPECT_EQ(scroller->alphaValue(), 0.0);
    // Scrolling on for longer than the delay keeps it shown.
    scrollSteps(18);
    EXPECT_GT(scroller->alphaValue(), 0.99);
    EXPECT_TRUE(scroller->isFadeOutCheckPending());
    wait(RFOverlayScroller::fadeOutCheckDelay + RFOverlayScroller::fadeOutDuration + 300);
    EXPECT_EQ(scroller->alphaValue(), 0.0) << "faded once the pointer was found outside";

    pointer.inside = true;
    scrollSteps(1);
    wait(RFOverlayScroller::fadeOutCheckDelay + RFOverlayScroller::fadeOutDuration + 300);
    EXPECT_EQ(scroller->alphaValue(), 1.0) << "kept while the pointer rests over the column";

    // A pointer that goes without a leave event (it was there before the column appeared) is
    // found gone at the next look.
    pointer.inside = false;
    wait(RFOverlayScroller::fadeOutCheckDelay + RFOverlayScroller::fadeOutDuration + 300);
    EXPECT_EQ(scroller->alphaValue(), 0.0);

    // The pointer leaving the column fades it at once.
    pointer.inside = true;
    scrollSteps(1);
    wait(RFOverlayScroller::fadeOutCheckDelay + 300);
    EXPECT_EQ(scroller->alphaValue(), 1.0);
    pointer.inside = false;
    QCursor::setPos(5000, 5000);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list(), &leave);
    wait(RFOverlayScroller::fadeOutDuration + 200);
    EXPECT_EQ(scroller->alphaValue(), 0.0);
}

// A scroller only where the column has more to show: a column whose cards all show, though it
// may scroll its end a little clear of the board's corner buttons, shows none when the pointer
// comes over it or the wheel turns there.
TEST_F(ColumnScrollers, AColumnWhoseCardsAllShowHasNoScroller)
{
    addCards(stage(1), 3);
    column(1).reloadData();
    // The room the board's corner buttons ask of every list's end.
    constexpr int cornerButtons = 40;
    ColumnCollectionView* few = column(1).collectionView();
    for (ColumnCollectionView* shown : {list(), few})
        shown->setBottomContentInset(cornerButtons);
    // Heights at which the cards end inside the band the inset keeps.
    for (int height = 900; height > 200 && few->verticalScrollBar()->maximum() == 0; height -= 4) {
        board.document().resize(2200, height);
        board.layOut();
        QApplication::processEvents();
    }
    ASSERT_GT(few->verticalScrollBar()->maximum(), 0);
    ASSERT_LE(few->verticalScrollBar()->maximum(), cornerButtons);

    const struct
    {
        const char* what;
        ColumnCollectionView* list;
        qreal alpha;
    } cases[] = {{"40 cards", list(), 1.0}, {"3 cards", few, 0.0}};
    for (const auto& c : cases) {
        RFOverlayScroller* scroller = c.list->overlayScroller();
        QCursor::setPos(c.list->mapToGlobal(c.list->rect().center()));
        QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), c.list->mapToGlobal(QPointF(50, 50)));
        QApplication::sendEvent(c.list, &enter);
        wait(RFOverlayScroller::defaultDuration + 150);
        EXPECT_EQ(scroller->alphaValue(), c.alpha) << c.what << ", the pointer over it";
        c.list->verticalScrollBar()->setValue(c.list->verticalScrollBar()->value() + 10);
        wait(RFOverlayScroller::defaultDuration + 150);
        EXPECT_EQ(scroller->alphaValue(), c.alpha) << c.what << ", scrolled";
        QCursor::setPos(5000, 5000);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(c.list, &leave);
        wait(RFOverlayScroller::fadeOutDuration + 150);
    }
}

} // namespace

// The wheel over any header scrolls the list under it: a stage's header passes it on, and a day's
// header, which has nothing of its own to scroll, lets it through to the list.
TEST_F(ColumnScrollers, TheWheelOverAStageOrDayHeaderScrollsItsList)
{
    for (int day = 0; day < 6; ++day) {
        DoneDate* group = builder.addDoneGroup(kanban, dayStart(day));
        for (int card = 0; card < 8; ++card)
            builder.addDoneCard(kanban, group);
    }
    doneColumn().reloadData();
    const QList<std::pair<const char*, MacKanbanColumnController*>> columns
        = {{"a stage", &column(0)}, {"the done column", &doneColumn()}};
    for (const auto& [name, controller] : columns) {
        ColumnCollectionView* view = controller->collectionView();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        // A stage shows its header above its list; the done column's day headers are in it.
        QWidget* target = controller->topHeaderView();
        for (int section = 0; section < view->numberOfSections() && !target; ++section) {
            ListItemHeaderCellView* shown = header(*controller, section);
            if (shown && shown->isVisible())
                target = shown;
        }
        ASSERT_NE(target, nullptr) << name;
        const int before = view->verticalScrollBar()->value();
        const QPointF at(20, 10);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(0, -30), QPoint(0, -30), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false, Qt::MouseEventSynthesizedBySystem);
        QApplication::sendEvent(target, &event);
        EXPECT_GT(view->verticalScrollBar()->value(), before) << name;
    }
}

// A step of a fade repaints the knob, not the length of the scroller: the scroller lies over the
// cards, which paint again whatever it repaints, every line of their notes laid out to do it, at
// each step of a fade in every column shown.
TEST_F(ColumnScrollers, AFadeStepRepaintsTheKnobAloneNotTheCardsAlongTheScroller)
{
    RFOverlayScroller* scroller = list()->overlayScroller();
    scroller->animateAlphaValue(1.0, 0);
    QCoreApplication::processEvents();

    PaintedUnder painted(list()->viewport());
    ASSERT_FALSE(painted.watchesNothing());

    scroller->animateAlphaValue(0.5, 0);
    QCoreApplication::processEvents();
    ASSERT_FALSE(painted.region.isEmpty()) << "the knob lies over a card";
    const QRect bounds = painted.region.boundingRect();
    EXPECT_GE(bounds.left(), scroller->geometry().left());
    EXPECT_LT(bounds.height(), scroller->height() / 4) << "repainted down the scroller's length";
}

// The range changes each time cards measured while idle grow the list: the scroller then repaints
// where its knob was and where it goes, and nothing while faded out. Repainting its length made
// every card under it paint that strip again, its notes laid out for it, in every column.
TEST_F(ColumnScrollers, ARangeChangeRepaintsTheKnobAloneAndNothingWhileFadedOut)
{
    RFOverlayScroller* scroller = list()->overlayScroller();
    for (const qreal alpha : {0.0, 1.0}) {
        scroller->animateAlphaValue(alpha, 0);
        QCoreApplication::processEvents();
        PaintedUnder painted(list()->viewport());
        ASSERT_FALSE(painted.watchesNothing());

        QScrollBar* followed = list()->verticalScrollBar();
        followed->setMaximum(followed->maximum() + 600);
        QCoreApplication::processEvents();
        if (alpha == 0) {
            EXPECT_TRUE(painted.region.isEmpty())
                << "a faded scroller repainted " << painted.region.boundingRect().height();
            continue;
        }
        ASSERT_FALSE(painted.region.isEmpty()) << "the knob shrank where it shows";
        const QRect bounds = painted.region.boundingRect();
        EXPECT_GE(bounds.left(), scroller->geometry().left());
        EXPECT_LT(bounds.height(), scroller->height() / 4) << "repainted down the scroller's length";
    }
}
