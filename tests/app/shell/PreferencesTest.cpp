/*
 * Tests the due-date preferences pane and where the preferences window opens. Each fixture test
 * gets its own settings file in a temporary folder, so stored choices never carry from one test to
 * the next. Pane tests seed or read those defaults directly, build the pane over them, and drive
 * its time picker and due-soon popup as a user would.
 */
#include "Pelorins/shell/DueDatePrefViewController.h"
#include "Pelorins/shell/PreferenceWindowController.h"
#include "PelorinsKit/model/NotificationName.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UserDefaults.h"
#include "support/DateFieldClicks.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

class PreferencesTest : public ::testing::Test
{
protected:
    QTemporaryDir m_folder;
    // Declared after m_folder so the folder exists before its path is taken for the settings file.
    UserDefaults m_defaults {m_folder.filePath(QStringLiteral("prefs.conf"))};
};

TEST(PreferenceWindowController, CentresOnTheScreenItOpensOn)
{
    // Frames are centred: for 1440 x 900 and a 460 x 260 window, x = (1440 - 460) / 2 = 490 and y
    // = (900 - 260) / 2 = 320; a 400-wide screen pins the window to width 400 at x 0.
    const struct
    {
        QRect screen;
        QRect frame;
    } cases[] = {
        {QRect(0, 0, 1440, 900), QRect(490, 320, 460, 260)},
        {QRect(0, 0, 400, 900), QRect(0, 320, 400, 260)},
        // A screen right of the first: the window stays on it.
        {QRect(1920, 0, 1440, 900), QRect(2410, 320, 460, 260)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreferenceWindowController::centredFrame(c.screen), c.frame);
}

TEST_F(PreferencesTest, ThePaneShowsTheStoredChoices)
{
    m_defaults.setValue(QStringLiteral("dueHour"), 8);
    m_defaults.setValue(QStringLiteral("dueMinute"), 45);
    m_defaults.setValue(QStringLiteral("dueSoonDefinition"), 3);
    DueDatePrefViewController pane(m_defaults);
    EXPECT_EQ(pane.dueTimePicker()->time(), QTime(8, 45));
    EXPECT_EQ(pane.dueSoonPopUpButton()->count(), 7);
    // The stored definition 3 is used directly as the popup's index among its seven entries.
    EXPECT_EQ(pane.dueSoonPopUpButton()->currentIndex(), 3);
}

// The hour typed right after a click into it is taken: it was dropped until an Up or Down key.
TEST_F(PreferencesTest, AnHourTypedRightAfterAClickIntoItIsStored)
{
    DueDatePrefViewController pane(m_defaults);
    pane.show();
    // The pane must be on screen and active for the click and typed keys to reach the time editor.
    QApplication::setActiveWindow(&pane);
    clickDatePart(pane.dueTimePicker(), QDateTimeEdit::HourSection);
    QTest::keyClicks(pane.dueTimePicker(), "08");
    EXPECT_EQ(m_defaults.integerForKey(QStringLiteral("dueHour")), 8);
}

TEST_F(PreferencesTest, PickingATimeStoresItQuietlyAndADefinitionIsAnnounced)
{
    DueDatePrefViewController pane(m_defaults);
    QObject owner;
    int announced = 0;
    NotificationCenter::shared().addObserver(&owner, NotificationName::dueSoonDefinitionChanged,
        [&](const NotificationCenter::Notification&) { ++announced; });

    pane.dueTimePicker()->setTime(QTime(8, 30));
    EXPECT_EQ(m_defaults.integerForKey(QStringLiteral("dueHour")), 8);
    EXPECT_EQ(m_defaults.integerForKey(QStringLiteral("dueMinute")), 30);
    // A time change writes both keys but posts no notification, unlike a due-soon change.
    EXPECT_EQ(announced, 0);

    pane.dueSoonPopUpButton()->setCurrentIndex(4);
    EXPECT_EQ(m_defaults.integerForKey(QStringLiteral("dueSoonDefinition")), 4);
    EXPECT_EQ(announced, 1);

    // Without a selection nothing is stored.
    pane.dueSoonPopUpButton()->setCurrentIndex(-1);
    // Index -1 leaves the earlier 4 stored and announces nothing.
    EXPECT_EQ(m_defaults.integerForKey(QStringLiteral("dueSoonDefinition")), 4);
    EXPECT_EQ(announced, 1);
}

} // namespace
