/*
 * A QDateTimeEdit that installs DateSectionClicks when built and, after normal focus-in handling,
 * logs to the console whether it then holds focus.
 */
#include "Pelorins/card/DueDatePickerField.h"

#include "Platform/core/ConsoleLog.h"
#include "Platform/widgets/DateSectionClicks.h"

#include <QFocusEvent>

DueDatePickerField::DueDatePickerField(QWidget* parent)
    : QDateTimeEdit(parent)
{
    DateSectionClicks::install(this);
}

void DueDatePickerField::focusInEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusInEvent(event);
    ConsoleLog::write(QStringLiteral("DueDatePickerField become first responder ") + (hasFocus() ? "true" : "false"));
}
