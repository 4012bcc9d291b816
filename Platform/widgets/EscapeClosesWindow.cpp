/*
 * Closes a window on an unmodified Escape through an event filter that is a child of the window,
 * so it lives and goes with it.
 */
#include "Platform/widgets/EscapeClosesWindow.h"

#include <QKeyEvent>
#include <QWidget>

void EscapeClosesWindow::install(QWidget& window)
{
    // Installing again finds the existing filter and adds none.
    if (window.findChild<EscapeClosesWindow*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    window.installEventFilter(new EscapeClosesWindow(&window));
}

bool EscapeClosesWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A key the focused widget left unhandled travels up to the window.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        static_cast<QWidget*>(watched)->close();
        // Consumed, so nothing else handles it; Escape with any modifier passes on.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
