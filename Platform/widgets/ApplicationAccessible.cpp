/*
 * Lists the application's windows for assistive technology, with each open popup as a window of
 * its own unless its owner or opener already lists it. windows() is rebuilt on every call, and
 * childCount, child and indexOfChild all read from it, so an index holds only while the set of
 * windows stays the same. focusChild follows the focus widget rather than the focus window.
 */
#include "Platform/widgets/ApplicationAccessible.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

QAccessibleInterface* ApplicationAccessible::opener(QAccessibleInterface* popup)
{
    // The popup's parent widget is taken as what it drops from.
    auto* window = qobject_cast<QWidget*>(popup->object());
    QWidget* from = window ? window->parentWidget() : nullptr;
    return from ? QAccessible::queryAccessibleInterface(from) : nullptr;
}

bool ApplicationAccessible::listedBy(const QAccessibleInterface* owner, QAccessibleInterface* popup) const
{
    // A popup whose parent is the application itself would otherwise ask indexOfChild here, which
    // calls windows() again without end.
    if (!owner || owner == this)
        return false;
    if (owner->indexOfChild(popup) >= 0)
        return true;
    // Or what the pop-up holds, as a combo box lists the list it drops.
    auto* window = qobject_cast<QWidget*>(popup->object());
    // Checks whether any child of `owner` lies inside the popup's window.
    for (int i = 0; window && i < owner->childCount(); ++i) {
        QAccessibleInterface* child = owner->child(i);
        auto* held = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
        if (held && window->isAncestorOf(held))
            return true;
    }
    return false;
}

QList<QAccessibleInterface*> ApplicationAccessible::windows() const
{
    QList<QAccessibleInterface*> found;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Desktop)
            continue;
        const bool popup = window->type() == Qt::Popup;
        // Only popups are dropped when hidden; other windows are listed whether shown or not.
        if (popup && !window->isVisible())
            continue;
        QAccessibleInterface* root = window->accessibleRoot();
        if (!root || !root->object())
            continue;
        if (popup && (listedBy(root->parent(), root) || listedBy(opener(root), root)))
            continue;
        found << root;
    }
    return found;
}

int ApplicationAccessible::childCount() const
{
    return int(windows().size());
}

QAccessibleInterface* ApplicationAccessible::child(int index) const
{
    // Out of range gives nullptr.
    return windows().value(index);
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return int(windows().indexOf(const_cast<QAccessibleInterface*>(child)));
}

QAccessibleInterface* ApplicationAccessible::focusChild() const
{
    // A popup holds the keyboard without being the window system's focus window; a combo box's
    // list is read inside the combo box, in the window that holds it.
    if (QWidget* focus = QApplication::focusWidget()) {
        QAccessibleInterface* at = QAccessible::queryAccessibleInterface(focus);
        // Climbs until the next parent is the application or there is none, giving the top-level
        // interface that holds the focus.
        for (QAccessibleInterface* up = at ? at->parent() : nullptr; up && up != this; up = at->parent())
            at = up;
        return at;
    }
    return QAccessibleApplication::focusChild();
}
