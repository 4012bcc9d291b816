/*
 * Checks that a date or time field with DateSectionClicks installed turns a click into a selection
 * of the whole part clicked, so that digits typed next replace that part. Each case builds a
 * field, sets its format and value, installs the handler, shows and activates the field, clicks a
 * part through clickDatePart and then types. The second test also sends a bare mouse release over
 * a selection made directly in the inner line edit and checks that the selection survives.
 */
#include "Platform/widgets/DateSectionClicks.h"
#include "support/DateFieldClicks.h"

#include <QDateEdit>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <memory>

// Digits typed right after a click replace the part clicked into, in every kind of field and
// every part: before, the caret stood inside the part and the digits were dropped.
TEST(DateSectionClicks, DigitsTypedAfterAClickReplaceThePartClicked)
{
    // Every expected value differs from this 17:00 on 14 March 2026 only in the part typed; for
    // example, "45" typed into the minutes reads as 17:45 on the same day.
    const QDateTime start(QDate(2026, 3, 14), QTime(17, 0));
    const struct
    {
        const char* name;
        std::function<QDateTimeEdit*()> make;
        const char* format;
        QDateTimeEdit::Section part;
        const char* typed;
        QDateTime read;
    } cases[] {
        {"the hour of a time field", [] { return new QTimeEdit; }, "HH:mm", QDateTimeEdit::HourSection, "09",
            QDateTime(start.date(), QTime(9, 0))},
        {"the minutes of a time field", [] { return new QTimeEdit; }, "HH:mm", QDateTimeEdit::MinuteSection, "45",
            QDateTime(start.date(), QTime(17, 45))},
        {"the day of a date field", [] { return new QDateEdit; }, "dd/MM/yyyy", QDateTimeEdit::DaySection, "20",
            QDateTime(QDate(2026, 3, 20), QTime(17, 0))},
        {"the month of a date and time field", [] { return new QDateTimeEdit; }, "dd/MM/yyyy HH:mm",
            QDateTimeEdit::MonthSection, "11", QDateTime(QDate(2026, 11, 14), QTime(17, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDateTimeEdit> field(c.make());
        field->setDisplayFormat(QLatin1String(c.format));
        field->setDateTime(start);
        DateSectionClicks::install(field.get());
        field->show();
        // The field is made the active window so the key clicks sent next reach it.
        QApplication::setActiveWindow(field.get());
        clickDatePart(field.get(), c.part);
        // The test stops here when the click did not make the part current, since the typed digits
        // would then land in another part and the value check would say nothing about the click.
        ASSERT_EQ(field->currentSection(), c.part);
        QTest::keyClicks(field.get(), c.typed);
        EXPECT_EQ(field->dateTime(), c.read);
    }
}

// A part the user dragged over keeps its selection; a click elsewhere moves to that part.
TEST(DateSectionClicks, ADragKeepsItsSelectionAndALaterClickSelectsItsPart)
{
    QTimeEdit field;
    field.setDisplayFormat(QStringLiteral("HH:mm"));
    field.setTime(QTime(17, 30));
    DateSectionClicks::install(&field);
    field.show();
    QApplication::setActiveWindow(&field);
    clickDatePart(&field, QDateTimeEdit::HourSection);
    clickDatePart(&field, QDateTimeEdit::MinuteSection);
    QTest::keyClicks(&field, "05");
    // Typing "05" changes only the minutes, from 30 to 05, so the second click has moved the
    // selection from the hour to the minutes.
    EXPECT_EQ(field.time(), QTime(17, 5));

    auto* text = field.findChild<QLineEdit*>();
    // Selects "17:0" of "17:05", which runs across the hour and into the minutes, as a drag would.
    text->setSelection(0, 4);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), text->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(text, &release);
    QCoreApplication::processEvents();
    // A release with no click before it leaves a selection that spans two parts untouched.
    EXPECT_EQ(text->selectedText(), QStringLiteral("17:0"));
}
