#pragma once

#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/KanbanColumnListItem.h"
#include "Pelorins/column/MacKanbanColumnController.h"

#include <QAccessible>
#include <QList>
#include <QSet>

// The cards a board shows as the user sees them, what is drawn and read of their selection, and
// the selection it holds.
namespace ShownCards {

// The card views of the columns on screen.
inline QList<ListItemCellView*> cells(const MacKanbanColumnsViewController& board)
{
    QList<ListItemCellView*> shown;
    for (MacKanbanColumnController* column : board.columnControllers()) {
        if (!column->containerView()->isVisibleTo(board.window()))
            continue;
        SectionedListView* list = column->collectionView();
        for (const IndexPath& path : list->indexPathsWithWidgets())
            if (auto* row = qobject_cast<KanbanColumnListItem*>(list->itemWidget(path)))
                shown.append(row->view());
    }
    return shown;
}

// The cards drawn as selected.
inline QSet<ListItem*> drawnSelected(const MacKanbanColumnsViewController& board)
{
    QSet<ListItem*> drawn;
    for (ListItemCellView* cell : cells(board))
        if (cell->isSelected())
            drawn.insert(cell->objectValue());
    return drawn;
}

// The cards assistive technology reads as selected.
inline QSet<ListItem*> readSelected(const MacKanbanColumnsViewController& board)
{
    QSet<ListItem*> read;
    for (ListItemCellView* cell : cells(board))
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(cell); face && face->state().selected)
            read.insert(cell->objectValue());
    return read;
}

// What the board holds as selected, which Copy and Delete act on: the cards at the selected rows
// of every column, shown or not.
inline QSet<ListItem*> held(const MacKanbanColumnsViewController& board)
{
    QSet<ListItem*> cards;
    for (MacKanbanColumnController* column : board.columnControllers())
        for (const IndexPath& path : column->collectionView()->selectionIndexPaths())
            if (ListItem* card = column->itemFor(path))
                cards.insert(card);
    return cards;
}

} // namespace ShownCards
