#include "Platform/widgets/AccessibleFocusFilter.h"

#include <QAccessible>

namespace {

QAccessible::UpdateHandler installedBefore = nullptr;

void tell(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus && QAccessible::isActive()) {
        const QAccessibleInterface* target = event->accessibleInterface();
        if (target && (target->state().invisible || target->state().offscreen))
            return;
    }
    // On to whoever was told before, the platform's bridge when nobody was.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(installedBefore);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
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
