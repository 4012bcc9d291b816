/*
 * Tests due-date reminders through the card cell's date popover. DueReminders builds on
 * CardCellFixture a board whose reminder center is a RecordingReminderCenter, with a clock the
 * test sets, plus one card due at local noon. choose selects an alert pop-up entry by its data and
 * emits activated, as a user's pick would. reminder() reads the last reminder the center holds.
 * Cases cover each choice's delivery moment and texts, a custom reminder surviving a reopened
 * popover, clearing the date, delivery on a tick, typed days and times counting only once complete
 * as one undo step, and the folded custom row refusing Tab.
 */
#include "Pelorins/card/DatePickerViewController.h"
#include "Pelorins/card/TextDatePickerWithDelegate.h"
#include "PelorinsKit/model/DueSoonDefinition.h"
#include "support/CardCellFixture.h"
#include "support/DateFieldClicks.h"
#include "support/RecordingReminderCenter.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace {

class DueReminders : public CardCellFixture
{
protected:
    void SetUp() override
    {
        CardCellFixture::SetUp();
        // Days before the due date, whatever the machine's clock says: nothing is due yet.
        center.setClock([this] { return due.addDays(-7); });
        // The board's reminder center is set to the recording center, so scheduling from the
        // popover lands where tests can read it.
        board.reminders = &center;
        // The notes' first line is expected as the reminder's title, so the title is "Pay rent"
        // without the second line.
        card = addCard(stage(0), QStringLiteral("Pay rent\nby transfer"));
        card->setUniqueIdentifier(QStringLiteral("CARD-1"));
        card->setDueDate(due);
        // The kanban's title is expected as the reminder's informativeText.
        kanban->setTitle(QStringLiteral("Home"));
        show();
    }

    DatePickerViewController* openPopover() { return openDatePopover(card); }

    // setCurrentIndex does not emit activated, so it is emitted here by hand. A data value with no
    // item gives index -1, which leaves no current item and emits activated(-1).
    static void choose(QComboBox* box, const QVariant& data)
    {
        box->setCurrentIndex(box->findData(data));
        emit box->activated(box->currentIndex());
    }

    // The number and unit are set before the choice with data 7 is made, so that the choice finds
    // them filled in. For example, 90 minutes schedules the reminder 5400 seconds before the due
    // moment.
    void chooseCustom(DatePickerViewController* picker, const QString& number, const QString& unit)
    {
        picker->customAlertTimeField()->setText(number);
        picker->cutomAlertMenuField()->setCurrentIndex(picker->cutomAlertMenuField()->findData(unit));
        choose(picker->alertPopUpButton(), 7);
    }

    // Returns nullopt when nothing is scheduled, so tests check it with ASSERT_TRUE before
    // dereferencing.
    std::optional<Reminder> reminder() const
    {
        const QList<Reminder> all = center.scheduledReminders();
        return all.isEmpty() ? std::nullopt : std::optional<Reminder>(all.last());
    }

    RecordingReminderCenter center;
    ListItem* card = nullptr;
    QDateTime due {QDate(2026, 6, 10), QTime(12, 0), Qt::LocalTime};
};

} // namespace

TEST_F(DueReminders, EachChoiceDeliversAtItsMomentWithTheCardsTexts)
{
    struct Case
    {
        int tag;
        int dueSoonDefinition;
        QDateTime delivery;
    };
    // Expected delivery per case. Data 3 gives 3600 s before due and data 6 gives two days before.
    // Data 1 gives midnight of the due day when due-soon is 0, 345600 s (four days) with 4, and
    // 604800 s (seven days) with 6. Data 2 gives the due moment itself.
    const QList<Case> cases {{3, 0, due.addSecs(-3600)}, {6, 0, due.addDays(-2)},
        {1, 0, QDateTime(due.date(), QTime(0, 0), Qt::LocalTime)}, {1, 4, due.addSecs(-345600)},
        {1, 6, due.addSecs(-604800)}, {2, 0, due}};
    DatePickerViewController* picker = openPopover();
    // Every choice is made on the same open popover, so each must replace the reminder the
    // previous one left.
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << test.tag << ", due soon " << test.dueSoonDefinition);
        // Written before each choice, because the delivery for data 1 depends on this setting.
        board.defaults().setValue(dueSoonDefinitionKey, test.dueSoonDefinition);
        choose(picker->alertPopUpButton(), test.tag);
        ASSERT_EQ(center.scheduledReminders().size(), 1) << "never two reminders for one card";
        EXPECT_EQ(reminder()->deliveryDate, test.delivery);
        EXPECT_EQ(reminder()->userInfo.value("selectedMenuTag").toInt(), test.tag);
    }
    EXPECT_EQ(reminder()->title, QStringLiteral("Pay rent"));
    // The subtitle must start with "due on: ", the due day in the locale's short format and a
    // space, and must show the hour 12 but no seconds.
    EXPECT_TRUE(reminder()->subtitle.startsWith(
        QStringLiteral("due on: ") + QLocale().toString(due.date(), QLocale::ShortFormat) + QLatin1Char(' ')));
    EXPECT_TRUE(reminder()->subtitle.contains(QStringLiteral("12")));
    EXPECT_FALSE(reminder()->subtitle.contains(QStringLiteral("12:00:00"))) << "no seconds";
    EXPECT_EQ(reminder()->informativeText, QStringLiteral("Home"));
    EXPECT_EQ(reminder()->userInfo.value("urlString").toString(), QStringLiteral("pelorins://CARD-1"));
    EXPECT_FALSE(reminder()->userInfo.contains("customUnit"));

    // The last choice, data 2, sits at the due moment, so changing the time to 15:30 moves the
    // delivery to 15:30 on the due day and keeps the tag.
    picker->timePicker()->setTime(QTime(15, 30));
    EXPECT_EQ(reminder()->deliveryDate, QDateTime(due.date(), QTime(15, 30), Qt::LocalTime)) << "it follows the time";
    EXPECT_EQ(reminder()->userInfo.value("selectedMenuTag").toInt(), 2);

    // The choice with data 0 removes the card's reminder.
    choose(picker->alertPopUpButton(), 0);
    EXPECT_TRUE(center.scheduledReminders().isEmpty());
}

TEST_F(DueReminders, ACustomReminderIsRestoredWhenThePopoverOpensAgain)
{
    DatePickerViewController* picker = openPopover();
    chooseCustom(picker, QStringLiteral("90"), QStringLiteral("minutes"));
    ASSERT_TRUE(reminder());
    // 90 minutes is 5400 seconds before the due moment. The number and unit are stored in userInfo
    // alongside the tag.
    EXPECT_EQ(reminder()->deliveryDate, due.addSecs(-5400));
    EXPECT_EQ(reminder()->userInfo.value("customUnit").toString(), QStringLiteral("minutes"));
    EXPECT_EQ(reminder()->userInfo.value("customIntegers").toInt(), 90);

    // Reopening must bring back choice 7, the number 90, the unit minutes, and the custom row at
    // its full customRowHeight.
    picker = openPopover();
    EXPECT_EQ(picker->alertPopUpButton()->currentData().toInt(), 7);
    EXPECT_EQ(picker->customAlertTimeField()->text(), QStringLiteral("90"));
    EXPECT_EQ(picker->cutomAlertMenuField()->currentData().toString(), QStringLiteral("minutes"));
    EXPECT_EQ(picker->customAlertTimeBox()->height(), DatePickerViewController::customRowHeight);

    // A number that cannot be read schedules nothing and keeps the reminder in place.
    picker->customAlertTimeField()->setText(QStringLiteral("abc"));
    // setText does not emit editingFinished, so the signal is emitted by hand to make the picker
    // read "abc".
    emit picker->customAlertTimeField()->editingFinished();
    ASSERT_EQ(center.scheduledReminders().size(), 1);
    EXPECT_EQ(reminder()->deliveryDate, due.addSecs(-5400));
}

// After Clear removes the reminder, a picker whose delegate is a bare ListItemCellView, with no
// card or date, must schedule nothing for choice 3.
TEST_F(DueReminders, ClearingTheDateRemovesTheReminderAndWithoutADateNothingIsScheduled)
{
    DatePickerViewController* picker = openPopover();
    choose(picker->alertPopUpButton(), 3);
    ASSERT_TRUE(reminder());
    QTest::mouseClick(picker->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(center.scheduledReminders().isEmpty());

    picker = openPopover();
    picker->clearDate();
    ListItemCellView loose;
    DatePickerViewController undated;
    undated.setDelegate(&loose);
    choose(undated.alertPopUpButton(), 3);
    EXPECT_TRUE(center.scheduledReminders().isEmpty());
}

TEST_F(DueReminders, ADueReminderIsDeliveredOnceWithItsCardLink)
{
    DatePickerViewController* picker = openPopover();
    choose(picker->alertPopUpButton(), 2);
    // With the clock moved one second past the due moment, a single tick delivers the reminder
    // once and leaves nothing scheduled.
    center.setClock([this] { return due.addSecs(1); });
    center.tick();
    ASSERT_EQ(center.delivered.size(), 1);
    EXPECT_EQ(center.delivered.first().userInfo.value("urlString").toString(), QStringLiteral("pelorins://CARD-1"));
    EXPECT_TRUE(center.scheduledReminders().isEmpty());
}

// A day typed into the due date is the card's once the user means it: when editing the field
// ends, however it ends, as one "Change Due Date" step, whose undo gives back the date before;
// the day passed through on the way ("1" of "14") is never the card's, nor reminded of.
TEST_F(DueReminders, ADayTypedIsOneChangeOnceTheFieldIsLeft)
{
    const struct
    {
        const char* how;
        std::function<void(DatePickerViewController*)> end;
    } endings[] = {
        {"Return", [](DatePickerViewController* picker) { QTest::keyClick(picker->textDatePicker(), Qt::Key_Return); }},
        {"Done", [](DatePickerViewController* picker) { QTest::mouseClick(picker->doneButton(), Qt::LeftButton); }},
        {"the popover closing", [](DatePickerViewController* picker) { picker->containingPopover()->close(); }},
        {"Tab out of the field",
            [](DatePickerViewController* picker) {
                // Tab is pressed at most four times, stopping as soon as the day field has lost
                // focus, so the loop ends even if focus never leaves.
                for (int tries = 0; tries < 4 && picker->textDatePicker()->hasFocus(); ++tries)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.how);
        // The due date and undo stack are reset so that every ending starts from the same card and
        // an empty undo history.
        card->setDueDate(due);
        undo.removeAllActions();
        DatePickerViewController* picker = openPopover();
        // Choice 3 puts a reminder one hour before the due moment, so it has to follow whatever
        // day is finally meant.
        choose(picker->alertPopUpButton(), 3);
        picker->window()->activateWindow();
        // The popover's window is made active so that the clicks and keys that follow reach the
        // date field.
        QApplication::setActiveWindow(picker->window());
        clickDatePart(picker->textDatePicker(), QDateTimeEdit::DaySection);
        // Keys a moment apart, as a user types them.
        QTest::keyClicks(picker->textDatePicker(), QStringLiteral("14"), Qt::NoModifier, 20);
        EXPECT_EQ(card->dueDate(), due) << "not meant yet";
        ending.end(picker);
        // qWait runs the event loop so that work queued by the ending takes effect before the
        // checks.
        QTest::qWait(20);
        const QDateTime meant(QDate(2026, 6, 14), QTime(12, 0), Qt::LocalTime);
        EXPECT_EQ(card->dueDate(), meant);
        ASSERT_TRUE(reminder());
        // One hour before noon on the 14th.
        EXPECT_EQ(reminder()->deliveryDate, meant.addSecs(-3600));
        EXPECT_TRUE(center.delivered.isEmpty()) << "reminded of a day passed through";
        // Cleared so that a failure here does not carry over into the next ending's check.
        center.delivered.clear();
        ASSERT_EQ(undo.undoActionName(), ListItemCellView::changeDueDateActionName);
        // A single undo must restore the earlier date and leave nothing more to undo.
        undo.undo();
        EXPECT_EQ(card->dueDate(), due);
        EXPECT_FALSE(undo.canUndo()) << "more than one step";
    }
}

// A time typed today with the alert at the due time reminds once, at the time meant, as soon as
// it is typed whole: the times passed through on the way (01:46, 18:46, 18:04), already past,
// were delivered at once.
TEST_F(DueReminders, ATimeTypedWholeRemindsOnlyAtTheTimeMeant)
{
    // The clock stands at 18:30 on the due day, so the card's 9:46 and the times passed through
    // while typing are already past.
    const QDateTime now(due.date(), QTime(18, 30), Qt::LocalTime);
    center.setClock([now] { return now; });
    const QDateTime before(due.date(), QTime(9, 46), Qt::LocalTime);
    card->setDueDate(before);
    DatePickerViewController* picker = openPopover();
    choose(picker->alertPopUpButton(), 2);
    // The reminder of the time it had, past already, is delivered at once, as chosen.
    QTest::qWait(20);
    // The setup's delivery and undo steps are dropped so that only what typing does is counted.
    undo.removeAllActions();
    center.delivered.clear();
    picker->window()->activateWindow();
    QApplication::setActiveWindow(picker->window());
    clickDatePart(picker->timePicker(), QDateTimeEdit::HourSection);
    QTest::keyClicks(picker->timePicker(), QStringLiteral("1845"), Qt::NoModifier, 20);
    QTest::qWait(20);

    const QDateTime meant(due.date(), QTime(18, 45), Qt::LocalTime);
    EXPECT_EQ(card->dueDate(), meant) << "whole once its minutes are typed";
    EXPECT_TRUE(center.delivered.isEmpty()) << center.delivered.size() << " reminders of times passed through";
    ASSERT_TRUE(reminder());
    // 18:45 is after the clock's 18:30, so the reminder stays scheduled instead of being
    // delivered.
    EXPECT_EQ(reminder()->deliveryDate, meant);
    ASSERT_EQ(undo.undoActionName(), ListItemCellView::changeDueDateActionName);
    undo.undo();
    EXPECT_EQ(card->dueDate(), before);
    EXPECT_FALSE(undo.canUndo());
}

// The custom reminder's row, folded away while another reminder is chosen, takes no Tab and is
// not read: the keyboard went from the Alert pop-up into its fields, which nobody could see.
TEST_F(DueReminders, TheFoldedCustomRowTakesNoTab)
{
    DatePickerViewController* picker = openPopover();
    picker->window()->activateWindow();
    QApplication::setActiveWindow(picker->window());
    // Focuses the alert pop-up, presses Tab, and returns whichever widget then holds focus.
    const auto tabFromTheAlert = [picker] {
        picker->alertPopUpButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker->alertPopUpButton(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    choose(picker->alertPopUpButton(), 3);
    // qWait runs the event loop for customRowHeight plus 400 ms, so timers started by the choice
    // fire before Tab is pressed.
    QTest::qWait(DatePickerViewController::customRowHeight + 400);
    QWidget* next = tabFromTheAlert();
    EXPECT_FALSE(picker->customAlertTimeBox()->isAncestorOf(next)) << next->objectName().toStdString();
    // The folded number field must report itself invisible to accessibility.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(picker->customAlertTimeField())->state().invisible);

    // Choice 7 unfolds the row, after which Tab from the alert lands in the number field.
    choose(picker->alertPopUpButton(), 7);
    QTest::qWait(400);
    EXPECT_EQ(tabFromTheAlert(), picker->customAlertTimeField());
}
