/*
 * Reports how a section header looks to assistive technology. A header that is put away or has no
 * delegate keeps the base state; any other is selectable and selected along with its delegate.
 * Hidden controls are dropped from its children.
 */
#include "Pelorins/column/ListItemHeaderCellAccessible.h"

#include "Pelorins/column/ListItemHeaderCellDelegate.h"
#include "Pelorins/column/ListItemHeaderCellView.h"

#include <QWidget>

ListItemHeaderCellAccessible::ListItemHeaderCellAccessible(ListItemHeaderCellView* header)
    : ReusableItemAccessible(header, QAccessible::Heading)
{
}

QAccessible::State ListItemHeaderCellAccessible::state() const
{
    QAccessible::State state = ReusableItemAccessible::state();
    const auto* header = static_cast<const ListItemHeaderCellView*>(widget());
    if (isPutAway() || !header->delegate())
        return state;
    // A click on a header selects its column.
    state.selectable = true;
    state.selected = header->delegate()->isSelected();
    return state;
}

QList<QWidget*> ListItemHeaderCellAccessible::childWidgets() const
{
    QList<QWidget*> shown = ReusableItemAccessible::childWidgets();
    // The filter runs on each call, so a control is counted as shown or hidden at that moment.
    shown.removeIf([](const QWidget* control) { return control->isHidden(); });
    return shown;
}
