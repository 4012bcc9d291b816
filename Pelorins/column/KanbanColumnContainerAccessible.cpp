/*
 * Exposes a column container to assistive technology as a vertical grouping built on the
 * reading-order base. Its name falls back to the content view's own accessible name when the base
 * gives none, and its state mirrors the container's selection flag.
 */
#include "Pelorins/column/KanbanColumnContainerAccessible.h"

#include "Pelorins/column/KanbanColumnContainerView.h"

KanbanColumnContainerAccessible::KanbanColumnContainerAccessible(KanbanColumnContainerView* container)
    : ReadingOrderAccessible(container, Qt::Vertical, QAccessible::Grouping)
{
}

KanbanColumnContainerView* KanbanColumnContainerAccessible::container() const
{
    // The cast holds because the constructor accepts only a KanbanColumnContainerView as the
    // widget.
    return static_cast<KanbanColumnContainerView*>(widget());
}

QString KanbanColumnContainerAccessible::text(QAccessible::Text t) const
{
    QString own = ReadingOrderAccessible::text(t);
    if (t == QAccessible::Name && own.isEmpty()) {
        if (QWidget* list = container()->contentView())
            own = QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name);
    }
    return own;
}

QAccessible::State KanbanColumnContainerAccessible::state() const
{
    QAccessible::State state = ReadingOrderAccessible::state();
    state.selectable = true;
    state.selected = container()->isSelected();
    return state;
}
