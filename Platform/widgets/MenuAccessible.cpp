/*
 * Serves a QMenu to assistive technology through QAccessibleWidget, its actions being its children
 * in order. Focus follows the innermost open popup: the menu itself reads focused only while it
 * holds the keyboard with no usable item chosen, and focusChild gives the chosen item otherwise.
 */
#include "Platform/widgets/MenuAccessible.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

MenuAccessible::MenuAccessible(QMenu* menu)
    : QAccessibleWidget(menu, QAccessible::PopupMenu)
{
}

QMenu* MenuAccessible::menu() const
{
    return static_cast<QMenu*>(widget());
}

QMenu* MenuAccessible::menuWithKeyboard()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QString MenuAccessible::text(QAccessible::Text t) const
{
    QString own = QAccessibleWidget::text(t);
    // Only an empty Name is filled in; other texts, and a name set on the widget, pass through as
    // Qt gives them.
    if (t != QAccessible::Name || !own.isEmpty())
        return own;
    // The title loses its mnemonic markers, so "&Edit" is read as "Edit".
    own = menu()->title().remove(QLatin1Char('&'));
    // A menu a button drops is named as the button is ("Colour of #tips").
    if (auto* button = qobject_cast<QToolButton*>(menu()->parentWidget());
        own.isEmpty() && button && button->menu() == menu())
        own = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    return own;
}

QAccessible::State MenuAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    const QAction* chosen = menu()->activeAction();
    // A hidden item or a separator counts as no choice, leaving the focus on the menu itself.
    state.focused = menu() == menuWithKeyboard() && (!chosen || !chosen->isVisible() || chosen->isSeparator());
    return state;
}

QAccessibleInterface* MenuAccessible::parent() const
{
    // A submenu is the child of the item that opens it; any other menu is a window of its own.
    if (QAction* opener = menu()->menuAction()) {
        for (QObject* shown : opener->associatedObjects()) {
            // Only another menu or a menu bar showing the opener makes this a submenu; otherwise
            // the application is the parent.
            if ((qobject_cast<QMenu*>(shown) || qobject_cast<QMenuBar*>(shown)) && shown != menu())
                return QAccessible::queryAccessibleInterface(opener);
        }
    }
    return QAccessible::queryAccessibleInterface(qApp);
}

int MenuAccessible::childCount() const
{
    return int(menu()->actions().size());
}

QAccessibleInterface* MenuAccessible::child(int index) const
{
    const QList<QAction*> items = menu()->actions();
    return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items.at(index)) : nullptr;
}

int MenuAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Children are matched by their QAction; a null child or one not in the list gives -1.
    return child ? int(menu()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
}

QAccessibleInterface* MenuAccessible::childAt(int x, int y) const
{
    // x and y are global, while actionAt takes the menu's own coordinates.
    QAction* item = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

QAccessibleInterface* MenuAccessible::focusChild() const
{
    QAction* chosen = menu()->activeAction();
    return chosen && menu() == menuWithKeyboard() ? QAccessible::queryAccessibleInterface(chosen) : nullptr;
}
