#include "Platform/widgets/DateSectionClicks.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMouseEvent>

void DateSectionClicks::install(QDateTimeEdit* field)
{
    new DateSectionClicks(field);
}

DateSectionClicks::DateSectionClicks(QDateTimeEdit* field)
    : QObject(field)
    , m_field(field)
{
    // The text of the field, which takes its clicks, is a line edit inside it.
    if (auto* text = field->findChild<QLineEdit*>())
        text->installEventFilter(this);
}

bool DateSectionClicks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Once the line edit has placed its caret, or kept the text the user dragged over.
        QMetaObject::invokeMethod(
            this,
            [this, text = static_cast<QLineEdit*>(watched)] {
                if (!text->hasSelectedText())
                    m_field->setSelectedSection(m_field->currentSection());
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
