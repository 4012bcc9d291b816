/*
 * Attaches a helper object, owned by the field, to a QDateTimeEdit. With keyboard tracking off,
 * the field commits only when editing ends. Each key press that carries text also queues a check,
 * run after the field has handled the key, which commits via interpretText once the whole value is
 * typed.
 */
#include "Platform/widgets/TypedDateCommits.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

void TypedDateCommits::install(QDateTimeEdit* field)
{
    new TypedDateCommits(field);
}

TypedDateCommits::TypedDateCommits(QDateTimeEdit* field)
    : QObject(field)
    , m_field(field)
{
    field->setKeyboardTracking(false);
    field->installEventFilter(this);
}

bool TypedDateCommits::typedWhole() const
{
    const auto* text = m_field->findChild<QLineEdit*>();
    // The field's inner line edit, with its cursor required at the end of the text.
    if (!text || text->cursorPosition() < text->text().size())
        return false;
    const QLocale locale = m_field->locale();
    const QDateTime read = locale.toDateTime(text->text(), m_field->displayFormat(), m_field->calendar());
    // Reading the text and writing it back must give the same text, so only text in the exact
    // display format counts.
    return read.isValid() && locale.toString(read, m_field->displayFormat(), m_field->calendar()) == text->text();
}

bool TypedDateCommits::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->text().isEmpty()) {
        // Once the field has taken the key, and moved on to its next part if the key filled one.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (typedWhole())
                    m_field->interpretText();
            },
            Qt::QueuedConnection);
    }
    // Keys are never consumed; the field still handles each one.
    return QObject::eventFilter(watched, event);
}
