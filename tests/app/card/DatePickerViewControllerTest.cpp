/*
 * Tests DatePickerViewController as the card cell opens it, inside a Popover built by the
 * DatePicker fixture. open presets a date, attaches a RecordingDelegate, shows and activates the
 * popover and flushes pending events before any check runs. The picker reports each date through
 * datePickedWithDate, and the delegate appends it to reported. Tests then read the size and last
 * entry of that list to see what was reported and when. TearDown deletes the last popover, which
 * the fixture holds in a QPointer because Clear and Done may already have closed and deleted it.
 */
#include "Pelorins/card/DatePickerViewController.h"
#include "Pelorins/card/DatePickerDelegate.h"
#include "Pelorins/card/TextDatePickerWithDelegate.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/widgets/Popover.h"
#include "Platform/widgets/SectionedListView.h"
#include "support/DateFieldClicks.h"
#include "support/QStringPrinting.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

// Records what the popover reports.
class RecordingDelegate : public DatePickerDelegate
{
public:
    // Appends every report, nullopt included, so a cleared date shows up as an empty entry rather
    // than as no entry.
    void datePickedWithDate(const std::optional<QDateTime>& date) override { reported.append(date); }
    ListItem* objectValue() const override { return nullptr; }
    std::optional<QString> listItemURLString() const override { return std::nullopt; }
    NotesTextView* noteTextView() const override { return nullptr; }
    CalendarStore* eventStore() const override { return nullptr; }
    ReminderCenter* reminderCenter() const override { return nullptr; }
    // The override is const but hands out a non-const reference, so defaults has to be declared
    // mutable.
    UserDefaults& userDefaults() const override { return defaults; }
    void requestDeferredSave() override { }

    QList<std::optional<QDateTime>> reported;
    // Declared before defaults because members are initialised in declaration order, and defaults'
    // initialiser reads this folder's path.
    QTemporaryDir folder;
    // Each fixture gets its own settings file in a fresh temporary folder, removed along with the
    // folder.
    mutable UserDefaults defaults {folder.filePath(QStringLiteral("defaults.conf"))};
};

class DatePicker : public ::testing::Test
{
protected:
    // Opens the popover as the card cell does, preset with `date`.
    DatePickerViewController* open(const std::optional<QDateTime>& date)
    {
        // Each call overwrites the QPointer, so tests that open twice must have deleted or closed
        // the earlier popover first.
        popover = new Popover;
        popover->setAttribute(Qt::WA_DeleteOnClose);
        auto* picker = new DatePickerViewController;
        picker->setDate(date);
        picker->setDelegate(&delegate);
        picker->setContainingPopover(popover);
        popover->setContentWidget(picker);
        // Show, activate and process events in this order so that focus and visibility have
        // settled before tests read hasFocus or isVisible.
        popover->show();
        QApplication::setActiveWindow(popover);
        QCoreApplication::processEvents();
        return picker;
    }

    // If Clear or Done closed the popover and it deleted itself, the QPointer is null and this
    // delete does nothing.
    void TearDown() override { delete popover; }

    // Seconds default to zero so that local(4, 9, 0) equals a report whose seconds the picker
    // dropped.
    static QDateTime local(int day, int hour, int minute, int second = 0)
    {
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second), Qt::LocalTime);
    }

    RecordingDelegate delegate;
    // Guarded so that it becomes null once WA_DeleteOnClose has removed a closed popover.
    QPointer<Popover> popover;
};

} // namespace

TEST_F(DatePicker, ThePresetDateIsReportedOnceAsItWasGiven)
{
    const QDateTime preset = local(4, 10, 15, 30);
    DatePickerViewController* picker = open(preset);
    ASSERT_EQ(delegate.reported.size(), 1);
    EXPECT_EQ(delegate.reported.first(), preset) << "seconds and all";
    EXPECT_EQ(picker->textDatePicker()->date(), QDate(2024, 3, 4));
    EXPECT_EQ(picker->timePicker()->time(), QTime(10, 15, 30));
    EXPECT_TRUE(picker->eventsCollectionView()->hasFocus()) << "the day is not being edited";
    EXPECT_FALSE(picker->calendarDatePicker()->isVisible());

    // Showing the popover again must not report the preset a second time, so the count stays at
    // one.
    popover->hide();
    popover->show();
    EXPECT_EQ(delegate.reported.size(), 1);
}

TEST_F(DatePicker, WithoutADateNothingIsReported)
{
    open(std::nullopt);
    EXPECT_TRUE(delegate.reported.isEmpty());
}

// Trace: the preset is 10:15:30 on the 4th; setting the time to 9:00 reports 9:00:00 on the 4th;
// setting the day to the 9th then reports 9:00:00 on the 9th. The preset's 30 seconds never come
// back.
TEST_F(DatePicker, DayAndTimeAreRecombinedWithSecondsZero)
{
    DatePickerViewController* picker = open(local(4, 10, 15, 30));
    picker->timePicker()->setTime(QTime(9, 0));
    EXPECT_EQ(delegate.reported.last(), local(4, 9, 0)) << "a new time keeps the day";
    picker->textDatePicker()->setDate(QDate(2024, 3, 9));
    EXPECT_EQ(delegate.reported.last(), local(9, 9, 0)) << "a new day keeps the time";
    EXPECT_EQ(picker->calendarDatePicker()->selectedDate(), QDate(2024, 3, 9));
    EXPECT_EQ(picker->date(), local(9, 9, 0));
    EXPECT_EQ(delegate.reported.last()->time().second(), 0);
}

// Digits typed right after a click into the time or the day replace the part clicked, reported
// as editing the field ends (Return): they were dropped until an Up or Down key had selected the
// part.
TEST_F(DatePicker, DigitsTypedRightAfterAClickIntoTheTimeOrTheDayAreReported)
{
    const auto time = [](DatePickerViewController* picker) -> QDateTimeEdit* { return picker->timePicker(); };
    const auto day = [](DatePickerViewController* picker) -> QDateTimeEdit* { return picker->textDatePicker(); };
    const struct
    {
        const char* name;
        std::function<QDateTimeEdit*(DatePickerViewController*)> field;
        QDateTimeEdit::Section part;
        const char* typed;
        QDateTime reported;
    } cases[] {
        {"the hour", time, QDateTimeEdit::HourSection, "09", local(4, 9, 15)},
        {"the minutes", time, QDateTimeEdit::MinuteSection, "45", local(4, 10, 45)},
        {"the day", day, QDateTimeEdit::DaySection, "20", local(20, 10, 15)},
    };
    // Each case opens a fresh popover at 10:15 on the 4th. The hour case clicks the hour, types 09
    // and presses Return, and expects 9:15 on the 4th.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatePickerViewController* picker = open(local(4, 10, 15));
        clickDatePart(c.field(picker), c.part);
        QTest::keyClicks(c.field(picker), c.typed);
        QTest::keyClick(c.field(picker), Qt::Key_Return);
        EXPECT_EQ(delegate.reported.last(), c.reported);
        // Deleting here nulls the QPointer before the next case opens its own popover, so TearDown
        // only deletes the last one.
        delete popover;
    }
}

// Clear reports nullopt, leaves the picker without a date and closes the popover. Done closes
// without adding to the single report made when the popover opened.
TEST_F(DatePicker, ClearReportsNoDateAndClosesDoneOnlyCloses)
{
    DatePickerViewController* picker = open(local(4, 10, 0));
    QTest::mouseClick(picker->clearButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.reported.last(), std::nullopt);
    EXPECT_EQ(picker->date(), std::nullopt);
    QCoreApplication::processEvents();
    // Once events have run, the popover is either deleted, leaving the pointer null, or hidden;
    // both count as closed.
    EXPECT_TRUE(!popover || !popover->isVisible());

    // Emptied so that the size check after Done counts only the report made by the second opening.
    delegate.reported.clear();
    picker = open(local(4, 10, 0));
    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.reported.size(), 1) << "only the opening report";
    QCoreApplication::processEvents();
    EXPECT_TRUE(!popover || !popover->isVisible());
}

// Focusing the text date field shows the calendar and the invisible button. A click on that button
// hides both and puts focus back in eventsCollectionView.
TEST_F(DatePicker, EditingTheDayShowsTheCalendarAndAClickElsewhereHidesIt)
{
    DatePickerViewController* picker = open(local(4, 10, 0));
    picker->textDatePicker()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(picker->calendarDatePicker()->isVisible());
    EXPECT_TRUE(picker->invisibleButton()->isVisible());

    // The click lands four pixels in from the button's bottom-right corner, a point inside the
    // button.
    QTest::mouseClick(
        picker->invisibleButton(), Qt::LeftButton, {}, picker->invisibleButton()->rect().bottomRight() - QPoint(4, 4));
    EXPECT_FALSE(picker->calendarDatePicker()->isVisible());
    EXPECT_FALSE(picker->invisibleButton()->isVisible());
    EXPECT_TRUE(picker->eventsCollectionView()->hasFocus());
}

TEST_F(DatePicker, WidgetsCarryTheirOutletNames)
{
    DatePickerViewController* picker = open(std::nullopt);
    // findChild matches on objectName, so each widget must carry exactly this name, including the
    // spelling cutomAlertMenuField.
    for (const char* name : {"textDatePicker", "invisibleButton", "calendarDatePicker", "timePicker",
             "customAlertTimeField", "cutomAlertMenuField", "alertPopUpButton", "eventsContainingScrollView",
             "eventsCollectionView", "authoriseBox"})
        EXPECT_NE(picker->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}
