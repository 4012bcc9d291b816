#include "Platform/widgets/AccessibleFocusFilter.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

namespace {

QAccessible::UpdateHandler installedBefore = nullptr;

// On to whoever was told before, the platform's bridge when nobody was.
void passOn(QAccessibleEvent* event)
{
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(installedBefore);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// The object that reads as having the keyboard: the focus widget, or the row of it that has it.
QAccessibleInterface* focusedObject()
{
    QWidget* focus = QApplication::focusWidget();
    QAccessibleInterface* at = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    if (at && !at->state().focused) {
        if (QAccessibleInterface* inner = at->focusChild(); inner && inner != at)
            at = inner;
    }
    return at && at->state().focused ? at : nullptr;
}

bool liesIn(QAccessibleInterface* inner, const QAccessibleInterface* outer)
{
    int depth = 0;
    for (QAccessibleInterface* up = inner->parent(); up && depth < 32; up = up->parent(), ++depth) {
        if (up == outer)
            return true;
    }
    return false;
}

void tell(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus && QAccessible::isActive()) {
        QAccessibleInterface* target = event->accessibleInterface();
        if (target && (target->state().invisible || target->state().offscreen))
            return;
        // A list or a tree that takes the keyboard tells of itself after its current row did:
        // the row, which has the keyboard, is what a listener hears last.
        if (target && !target->state().focused) {
            QAccessibleInterface* focused = focusedObject();
            if (focused && liesIn(focused, target)) {
                QAccessibleEvent onRow(focused, QAccessible::Focus);
                passOn(&onRow);
                return;
            }
        }
    }
    passOn(event);
}

} // namespace

void AccessibleFocusFilter::install()
{
    static const bool installed = [] {
        installedBefore = QAccessible::installUpdateHandler(&tell);
        return true;
    }();
    Q_UNUSED(installed)
}
