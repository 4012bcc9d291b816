#include "Platform/widgets/ReusableItemAccessible.h"

#include <QWidget>

ReusableItemAccessible::ReusableItemAccessible(QWidget* widget, QAccessible::Role role)
    : WidgetAccessible(widget, role)
{
}

bool ReusableItemAccessible::isPutAway() const
{
    // The list hides the item it keeps for reuse, which may hold this widget; a window not
    // shown yet hides nothing inside it.
    for (const QWidget* shown = widget(); shown && !shown->isWindow(); shown = shown->parentWidget())
        if (shown->isHidden())
            return true;
    return false;
}

QString ReusableItemAccessible::text(QAccessible::Text t) const
{
    return isPutAway() ? QString() : WidgetAccessible::text(t);
}

QList<QWidget*> ReusableItemAccessible::childWidgets() const
{
    return isPutAway() ? QList<QWidget*>() : WidgetAccessible::childWidgets();
}
