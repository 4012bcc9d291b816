#include "Platform/widgets/ApplicationAccessible.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

QList<QAccessibleInterface*> ApplicationAccessible::windows() const
{
    QList<QAccessibleInterface*> found;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Desktop)
            continue;
        const bool popup = window->type() == Qt::Popup;
        if (popup && !window->isVisible())
            continue;
        QAccessibleInterface* root = window->accessibleRoot();
        if (!root || !root->object())
            continue;
        if (popup) {
            const QAccessibleInterface* owner = root->parent();
            if (owner && owner != this && owner->indexOfChild(root) >= 0)
                continue;
        }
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
    return windows().value(index);
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return int(windows().indexOf(const_cast<QAccessibleInterface*>(child)));
}

QAccessibleInterface* ApplicationAccessible::focusChild() const
{
    // A popup holds the keyboard without being the window system's focus window.
    if (QWidget* focus = QApplication::focusWidget())
        return QAccessible::queryAccessibleInterface(focus->window());
    return QAccessibleApplication::focusChild();
}
