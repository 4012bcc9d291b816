/*
 * Collects the undo action names that the board, card, column, notes and sidebar classes each
 * declare into one list. A check can then walk every step the Edit menu can name.
 */
#include "Pelorins/shell/UndoActionNames.h"

#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "PelorinsKit/board/DoneItemsMover.h"
#include "PelorinsKit/board/KanbanColumnListItemsMover.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelper.h"

namespace UndoActionNames {

// Built fresh on each call from static members of those classes, with 21 entries. A name added to
// one of those classes reaches any check only once it is listed here too.
QStringList all()
{
    // The entries are grouped by the class that declares them, and the list keeps this order.
    return {
        MacKanbanColumnController::addCardActionName,
        MacKanbanColumnController::pasteCardsActionName,
        ListItemCellView::typingActionName,
        ListItemCellView::changeDueDateActionName,
        NotesTextViewFormatHelper::styleChangeActionName,
        NotesTextView::toggleChecklistActionName,
        NotesTextView::addAttachmentActionName,
        NotesTextView::pasteTextActionName,
        DoneItemsMover::markDoneActionName,
        DoneItemsMover::unmarkDoneActionName,
        KanbanColumnListItemsMover::moveCardActionName,
        KanbanColumnListItemsMover::moveCardsActionName,
        KanbanColumnListItemsMover::rearrangeCardsActionName,
        KanbanColumnListItemsMover::deleteItemsActionName,
        ListItemHeaderCellView::changeTitleActionName,
        MacKanbanColumnsViewController::insertNewSectionActionName,
        MacKanbanColumnsViewController::deleteSectionsActionName,
        MacKanbanColumnsViewController::rearrangeSectionsActionName,
        MacKanbanColumnsViewController::changeTagColorActionName,
        MacKanbanColumnsViewController::renameTagActionName,
        KDLeftSidebarViewController::deleteItemActionName,
    };
}

}
