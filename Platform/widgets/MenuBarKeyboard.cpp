#include "Platform/widgets/MenuBarKeyboard.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

void MenuBarKeyboard::install(QMenuBar* bar)
{
    new MenuBarKeyboard(bar);
}

MenuBarKeyboard::MenuBarKeyboard(QMenuBar* bar)
    : QObject(bar)
    , m_bar(bar)
{
    for (QAction* action : bar->actions())
        if (QMenu* menu = action->menu())
            menu->installEventFilter(this);
}

bool MenuBarKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape
        || static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    static_cast<QMenu*>(watched)->hide();
    // A menu opened from the keyboard (Alt and a letter, F10) left the bar holding the keyboard,
    // which the bar gives back on an Escape of its own.
    if (m_bar->hasFocus()) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(m_bar, &escape);
    }
    return true;
}
