/*
 * Copies, cuts and pastes cards for a board column. Copying writes the selected cards as compact
 * JSON nodes to the clipboard under the card data type. Pasting reads those nodes back, makes
 * cards from them, inserts them through the mover of the column that owns the target row, and
 * files an undo step. insertPastedCards handles all three paths: a fresh paste or redo when the
 * undo manager is not undoing, and an undo when it is. The undo takes the pasted cards off again
 * and files a redo that reuses their identifiers. Each filed step finds its board, stage and
 * column again through LiveObjects and pasteColumn when it runs.
 */
#include "Pelorins/column/MacKanbanColumnController.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/BoardColumns.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/MacKanbanColumnDelegate.h"
#include "Pelorins/common/ClipboardNodes.h"
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/board/CardHistory.h"
#include "PelorinsKit/board/CardPlacement.h"
#include "PelorinsKit/board/KanbanColumnListItemsMover.h"
#include "PelorinsKit/board/LiveObjects.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "Platform/core/OrderedSet.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <algorithm>

using BoardColumns::liveColumnOf;
using BoardColumns::showChange;

const QString MacKanbanColumnController::pasteCardsActionName = QStringLiteral("Paste Cards");

namespace {

const QString cardEntityName = QStringLiteral("ListItem");

// The column where a paste into `target` (a stage, or the done column when null) shows on the
// board now: the one list when the paste was made there and the board still shows it.
MacKanbanColumnController* pasteColumn(
    MacKanbanColumnDelegate* board, Kanban* kanban, KanbanColumn* target, bool oneList)
{
    // A step filed for a board that no longer shows this kanban finds no column and does nothing.
    if (!board || board->kanban() != kanban)
        return nullptr;
    const QList<MacKanbanColumnController*> columns = board->columnControllers();
    if (oneList)
        for (MacKanbanColumnController* column : columns)
            if (column->showAllSections())
                return column;
    if (target)
        return liveColumnOf(board, target);
    // The done column's section is one past the last stage, so with three stages it has
    // specifiedSection 3.
    const int done = int(board->kanbanColumns().size());
    for (MacKanbanColumnController* column : columns)
        if (column->specifiedSection() == done)
            return column;
    return nullptr;
}

} // namespace

void MacKanbanColumnController::copy()
{
    // A whole column selected copies the column.
    if (m_selected && m_delegate) {
        m_delegate->copy();
        return;
    }
    copySelectedCards();
}

void MacKanbanColumnController::copySelectedCards()
{
    // The cards shown at the selected rows, days of the one list included.
    QJsonArray nodes;
    for (const IndexPath& path : sorted(m_collectionView->selectionIndexPaths()))
        if (ListItem* card = itemFor(path))
            nodes.append(JSONWriter::genericTraversingNode(card, true));
    // A copy of nothing leaves the user's clipboard as it was.
    if (nodes.isEmpty())
        return;
    // setMimeData hands ownership of the data to the clipboard.
    auto* data = new QMimeData;
    data->setData(NotesTextView::cardDataType, QJsonDocument(nodes).toJson(QJsonDocument::Compact));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(data);
}

void MacKanbanColumnController::cut()
{
    // Copy has to come first, while the selected rows still hold the cards that are about to be
    // deleted.
    copySelectedCards();
    deleteSelectedItems();
}

void MacKanbanColumnController::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    if (data->hasFormat(NotesTextView::cardDataType)) {
        // Card data takes precedence over column data; if it cannot be read, nothing is pasted and
        // the column paste is not tried.
        if (const std::optional<QJsonArray> nodes = ClipboardNodes::read(
                data->data(NotesTextView::cardDataType), cardEntityName, QStringLiteral("card data")))
            insertPastedCards(*nodes, std::nullopt, std::nullopt);
        return;
    }
    if (data->hasFormat(NotesTextView::columnDataType) && m_delegate)
        m_delegate->paste();
}

void MacKanbanColumnController::insertPastedCards(const QJsonArray& nodes,
    const std::optional<QList<ListItem*>>& removing, const std::optional<QSet<IndexPath>>& restoringSelection,
    const QStringList& identifiers)
{
    Kanban* kanban = m_delegate ? m_delegate->kanban() : nullptr;
    if (!kanban)
        return;
    MacKanbanColumnDelegate* board = m_delegate;
    UndoManager* undo = undoManager();
    const bool oneList = m_showAllSections;
    // A fresh paste or a redo; a redo is told apart only by passing the identifiers of the cards
    // its undo removed.
    if (undo && !undo->isUndoing()) {
        // Where the cards go, settled before anything is made: after the highest selected card,
        // else at the end of the column's stage (of the stage at the top of the one list).
        const QSet<IndexPath> selection = m_collectionView->selectionIndexPaths();
        IndexPath at;
        if (!selection.isEmpty()) {
            const IndexPath highest = sorted(selection).last();
            at = IndexPath {highest.section, highest.item + 1};
        } else if (m_showAllSections) {
            const int stages = int(m_delegate->kanbanColumns().size());
            const int top = m_collectionView->contentOffset() + int(headerHeight);
            int section = stages - 1;
            qreal bottom = 0;
            for (int stage = 0; stage < stages; ++stage) {
                bottom += heightOfSection(stage);
                if (bottom > top) {
                    section = stage;
                    break;
                }
            }
            // The paste position is the last row's index, or 0 when the section is empty.
            at = IndexPath {section, std::max(numberOfItems(section) - 1, 0)};
        } else {
            // The done column pastes at its top row.
            at = IndexPath {0, isDoneColumn() ? 0 : std::max(numberOfItems(0) - 1, 0)};
        }
        // The one list of a board without stages has no section to paste into.
        if (at.section < 0)
            return;
        MacKanbanColumnController* owner = ownerOf(at);
        const IndexPath ownerPath = pathInOwner(at);
        KanbanColumn* stage = owner->stageAt(ownerPath);
        // The history records the main column when cards are pasted into the done column.
        KanbanColumn* target = stage ? stage : (owner->isDoneColumn() ? kanban->mainColumn() : nullptr);
        if (!target)
            return;

        JSONReader reader(kanban->managedObjectContext());
        QString error;
        // Any reader error drops the whole paste before any card is placed.
        const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(nodes, &error);
        if (!error.isEmpty())
            return;
        // Nodes that share an identifier make one card, which the reader answers for each.
        QList<ListItem*> cards;
        for (ManagedObject* object : made)
            if (auto* card = dynamic_cast<ListItem*>(object))
                cards.append(card);
        cards = OrderedSet::distinct(cards);
        // Identifiers are reused only when the count matches, so a redo gives each remade card the
        // identifier of the card its undo deleted. Steps filed for those cards can then find them
        // again.
        if (identifiers.size() == cards.size())
            for (qsizetype i = 0; i < cards.size(); ++i)
                cards.at(i)->setUniqueIdentifier(identifiers.at(i));
        m_delegate->cleanUpTagsIn(cards);
        for (ListItem* card : std::as_const(cards)) {
            // Cards pasted into a stage come back not done; the done column keeps their states.
            if (stage && card->done()) {
                card->setDone(false);
                card->applyRemoveStrikeThrough();
            }
        }
        owner->itemsMover()->insertItems(cards, ownerPath, true, false);
        for (ListItem* card : std::as_const(cards))
            CardHistory::append(card, ListItemAction::created, target->uniqueIdentifier());
        KanbanColumn* stageOrDone = stage;
        // The undo keeps the pasted cards, the original nodes and the selection from before the
        // paste. It calls this method again while undoing, which sends it down the removal path
        // below.
        undo->registerUndo(board->undoOwner(), [board, kanban, stageOrDone, oneList, nodes, cards, selection] {
            Kanban* liveKanban = LiveObjects::kanban(kanban);
            KanbanColumn* liveStage = LiveObjects::stage(kanban, stageOrDone);
            // If the stage was deleted and not rebuilt, the step does nothing.
            if (!liveKanban || (stageOrDone && !liveStage))
                return;
            if (MacKanbanColumnController* live = pasteColumn(board, liveKanban, liveStage, oneList))
                live->insertPastedCards(nodes, cards, selection);
        });
        undo->setActionName(MacKanbanColumnController::pasteCardsActionName);
        board->saveAction();
        return;
    }

    // These identifiers are carried into the redo so that it can reuse them.
    QStringList removed;
    if (removing) {
        // Cards deleted with their stage since and rebuilt by its undo are the rebuilt ones.
        QList<ListItem*> cards;
        for (ListItem* card : *removing)
            if (ListItem* live = LiveObjects::card(kanban, card))
                cards.append(live);
        for (const ListItem* card : std::as_const(cards))
            removed.append(card->uniqueIdentifier());
        // Only a single stage column removes the cards through its own mover; in the one list,
        // takeOff and deletion take them out.
        if (!m_showAllSections)
            m_itemsMover->removeItemsFromController(cards, this);
        CardPlacement::takeOff(kanban, cards);
        for (ListItem* card : std::as_const(cards))
            card->managedObjectContext()->deleteObject(card);
        showChange(board, kanban, std::nullopt);
    }
    // The undone paste chose the cards chosen before it again.
    if (restoringSelection) {
        selectItems(*restoringSelection);
        // Keyboard focus goes to the restored rows only when something was selected.
        if (!restoringSelection->isEmpty())
            giveKeyboardTo(sorted(*restoringSelection));
    }
    if (!undo)
        return;
    // Redo pastes anew into this column, after the selection just restored.
    KanbanColumn* stage = m_showAllSections ? nullptr : stageAt(IndexPath {0, 0});
    undo->registerUndo(board->undoOwner(), [board, kanban, stage, oneList, nodes, removed] {
        Kanban* liveKanban = LiveObjects::kanban(kanban);
        KanbanColumn* liveStage = LiveObjects::stage(kanban, stage);
        if (!liveKanban || (stage && !liveStage))
            return;
        if (MacKanbanColumnController* live = pasteColumn(board, liveKanban, liveStage, oneList))
            live->insertPastedCards(nodes, std::nullopt, std::nullopt, removed);
    });
    undo->setActionName(MacKanbanColumnController::pasteCardsActionName);
}
