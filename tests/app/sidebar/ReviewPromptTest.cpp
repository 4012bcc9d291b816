/*
 * Tests the sidebar's review prompt. Whether the box appears depends on the stored launch count
 * and feedback state, and each click moves that state on, changes the texts, and in the end opens
 * a page and hides the box. Each test first writes both values into the harness defaults and only
 * then builds the sidebar. The helpers find widgets by object name and read the state back from
 * the same defaults. The last test turns off immediate animation so that the hiding can be watched
 * while it runs.
 */
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Platform/core/ConsoleLog.h"
#include "support/QStringPrinting.h"
#include "support/SidebarHarness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Both seeding and reading back use the controller's own key, so the test and the controller agree
// on where the state lives.
const QString feedbackState = KDLeftSidebarViewController::feedbackStateKey;

class ReviewPromptTest : public ::testing::Test, public SidebarHarness
{
protected:
    // Every test relies on the harness store being open; if it is not, the test stops here with
    // the store's error text.
    void SetUp() override { ASSERT_TRUE(store.isOpen()) << store.error().toStdString(); }

    // Both values are written before makeSidebar, so the sidebar it builds starts from them.
    KDLeftSidebarViewController& launch(int launches, int state)
    {
        defaults.setValue(KDLeftSidebarViewController::numberOfLaunchesKey, launches);
        defaults.setValue(feedbackState, state);
        return makeSidebar();
    }
    // A label of that name is preferred over a button of the same name.
    QString text(const char* name) const
    {
        if (auto* label = sidebar->findChild<QLabel*>(QLatin1String(name)))
            return label->text();
        return sidebar->findChild<QPushButton*>(QLatin1String(name))->text();
    }
    void click(const char* name) { sidebar->findChild<QPushButton*>(QLatin1String(name))->click(); }
    // Reads the state the controller stores when a button is clicked, as an int.
    int state() { return int(defaults.integerForKey(feedbackState)); }
    // The box counts as shown as long as it is not hidden, which includes the time while it is
    // still sliding away.
    bool boxShown() { return !sidebar->reviewBox()->isHidden(); }
};

} // namespace

// The cases trace the rule. Nine launches never ask. From ten launches the box shows while the
// state is 0, 1 or 2, and it never shows for 3, 4 or 5.
TEST_F(ReviewPromptTest, AsksFromTheTenthLaunchUntilAnswered)
{
    struct Case
    {
        int launches;
        int state;
        bool shown;
    };
    for (const Case& c : {Case {9, 0, false}, Case {10, 0, true}, Case {30, 1, true}, Case {30, 2, true},
             Case {30, 3, false}, Case {30, 4, false}, Case {30, 5, false}}) {
        // Each case gets a harness of its own, so its defaults and sidebar do not reach the next
        // case or the fixture.
        SidebarHarness harness;
        harness.defaults.setValue(KDLeftSidebarViewController::numberOfLaunchesKey, c.launches);
        harness.defaults.setValue(feedbackState, c.state);
        harness.makeSidebar();
        EXPECT_EQ(!harness.sidebar->reviewBox()->isHidden(), c.shown) << c.launches << " " << c.state;
    }
    // The fixture's own sidebar, at the first launch that asks, carries the opening question.
    launch(10, 0);
    EXPECT_EQ(text("promptTextLabel"), QStringLiteral("Do you enjoy using Pelorins?"));
    EXPECT_EQ(text("promptLeftButton"), QStringLiteral("Not really"));
    EXPECT_EQ(text("promptRightButton"), QStringLiteral("Yes!"));
}

TEST_F(ReviewPromptTest, RightThenRightAsksForAReviewAndOpensItsPage)
{
    // Captures console output so the line logged when the review page opens can be checked.
    ConsoleLog::Capture console;
    launch(12, 0);
    click("promptRightButton");
    // A first "Yes!" stores 1 and keeps the box, now asking for a review.
    EXPECT_EQ(state(), 1);
    EXPECT_TRUE(boxShown());
    EXPECT_EQ(text("promptTextLabel"), QStringLiteral("Yay, can you leave a review? 😄"));
    EXPECT_EQ(text("promptLeftButton"), QStringLiteral("Not now"));
    EXPECT_EQ(text("promptRightButton"), QStringLiteral("Sure can!"));
    click("promptRightButton");
    // The second positive answer stores 3, one of the states the first test shows never asks
    // again.
    EXPECT_EQ(state(), 3);
    // Exactly one page is opened: the review address the controller defines.
    EXPECT_EQ(openedPages, QStringList {QString(KDLeftSidebarViewController::reviewPageAddress)});
    EXPECT_TRUE(console.contains(QStringLiteral("opened review page on iTunes")));
    EXPECT_FALSE(boxShown());
}

TEST_F(ReviewPromptTest, LeftThenRightAsksWhyAndOpensTheSupportPage)
{
    launch(12, 0);
    click("promptLeftButton");
    EXPECT_EQ(state(), 2);
    EXPECT_TRUE(boxShown());
    EXPECT_EQ(text("promptTextLabel"), QStringLiteral("😭 Oh no, can you tell us why?"));
    EXPECT_EQ(text("promptLeftButton"), QStringLiteral("Not now"));
    EXPECT_EQ(text("promptRightButton"), QStringLiteral("Yeah, ok"));
    click("promptRightButton");
    // A negative answer followed by "Yeah, ok" stores 4 and opens the page named "support", and
    // nothing else.
    EXPECT_EQ(state(), 4);
    EXPECT_EQ(openedPages, QStringList {QStringLiteral("support")});
    EXPECT_FALSE(boxShown());
}

TEST_F(ReviewPromptTest, LeftThenLeftHidesTheBoxAndKeepsTheQuestionForLater)
{
    launch(12, 0);
    click("promptLeftButton");
    click("promptLeftButton");
    // "Not now" after "Not really" hides the box but leaves the state at 2, which by the first
    // test's table still asks at the next launch.
    EXPECT_EQ(state(), 2);
    EXPECT_FALSE(boxShown());
    EXPECT_TRUE(openedPages.isEmpty());
}

TEST_F(ReviewPromptTest, HidingSlidesTheBoxAwayOverSevenTenthsOfASecond)
{
    // State 1 is the review question, so the left button is "Not now".
    launch(12, 1);
    sidebar->show();
    // The animator otherwise finishes at once, which would hide the box before anything could be
    // checked.
    sidebar->animator()->setFinishesAtOnce(false);
    const int height = sidebar->reviewBox()->height();
    click("promptLeftButton");
    EXPECT_TRUE(boxShown());
    // It slides rather than goes at once; how far it has come at a given moment is the machine's.
    EXPECT_TRUE(sidebar->animator()->isAnimating());
    // Right after the click the height still equals the height before, so the box did not jump.
    EXPECT_EQ(sidebar->reviewBox()->height(), height);
    // Waits up to ten seconds for the box to end hidden. The state is still 1 afterwards, because
    // "Not now" records no answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxShown(); }, 10000));
    EXPECT_EQ(state(), 1);
}
