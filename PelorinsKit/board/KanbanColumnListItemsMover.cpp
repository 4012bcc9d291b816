/*
 * Changes where cards sit when they are deleted, dropped from another column or rearranged within
 * one, and files an undo step for each change. Each public action reads undoing() from the served
 * controller's undo manager. Outside an undo it changes the model and the view, then files a step
 * in Steps. When that step runs as an undo, it calls the same method on the live mover of the
 * column. That call takes its reverse branch and files its own inverse as the redo. Cross-column
 * drops run through moveItems → moveCards, which removes the cards with removeItemsFromController
 * on the source and adds them with insertItems here. A done column's day groups are found through
 * CardPlacement, and the rows shown through the served controller.
 */
#include "PelorinsKit/board/KanbanColumnListItemsMover.h"

#include "PelorinsKit/board/CardHistory.h"
#include "PelorinsKit/board/KanbanColumnDelegate.h"
#include "PelorinsKit/board/ListItemsMoverDelegate.h"
#include "PelorinsKit/board/LiveStandIns.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/OrderedSet.h"
#include "Platform/core/UndoManager.h"

#include <QStringList>
#include <algorithm>
#include <functional>

using CardPlacement::dayOf;

namespace {

// A search field holding no text filters nothing here.
bool filterActive(const KanbanColumnDelegate* board)
{
    // Active when a tag filter is set or the search term has text; an absent term and an empty one
    // both leave only the tag filter to decide.
    const std::optional<QString> searchTerm = board->searchTerm();
    return board->tagFilter().has_value() || (searchTerm && !searchTerm->isEmpty());
}

bool isStageSection(const KanbanColumnDelegate* board, int section)
{
    // Sections below the number of stage columns are stages, so a negative section passes too;
    // stageColumnAt then answers null for it and callers skip the column.
    return section < board->kanbanColumns().size();
}

KanbanColumn* stageColumnAt(const KanbanColumnDelegate* board, int section)
{
    const QList<KanbanColumn*> stages = board->kanbanColumns();
    // Any section outside the stage list, negative ones included, answers null.
    return section >= 0 && section < stages.size() ? stages.at(section) : nullptr;
}

int clampedIndex(int index, qsizetype size)
{
    // The upper bound is `size` itself, so the clamped value can also mean "append": index 7 in a
    // list of 5 gives 5, and -2 gives 0.
    return int(std::clamp<qsizetype>(index, 0, size));
}

QString describe(const QList<ListItem*>& items)
{
    // Only used to log which cards were added while filtering, as "[a, b, c]".
    QStringList identifiers;
    for (const ListItem* card : items)
        identifiers.append(card->uniqueIdentifier());
    return QLatin1Char('[') + identifiers.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Moves one member of an ordered set to `to` of the others.
void moveMember(QList<ListItem*>& set, qsizetype from, int to)
{
    // takeAt shrinks the list first, so `to` counts among the remaining members: A B C D with from
    // 0 and to 2 leaves B C D, then inserts A at 2, giving B C A D.
    ListItem* card = set.takeAt(from);
    set.insert(clampedIndex(to, set.size()), card);
}

// Moves the stage's cards at `indexes` as one block to `toIndex`, or, undoing, takes the block
// standing at `toIndex` back to `indexes`. Answers the cards moved.
QList<ListItem*> reorderStage(KanbanColumn* column, const QList<int>& indexes, int toIndex, bool undoing)
{
    // Works on a copy of the stage's list and writes it back once, at the end.
    QList<ListItem*> cards = column->item();
    QList<ListItem*> moved;
    // Forward, the cards are collected in the order of `indexes`, skipping indexes past the end;
    // they are the cards the caller selects afterwards.
    if (!undoing) {
        for (int index : indexes)
            if (index >= 0 && index < cards.size())
                moved.append(cards.at(index));
        OrderedSet::moveIndexes(cards, indexes, toIndex);
    } else {
        // The undo branch expects the block where the forward branch left it. With A B C D E,
        // indexes {1,3} and toIndex 0, forward gives B D A C E; undoing takes B D from 0, leaving
        // A C E, and puts them back at 1 and 3.
        const int start = clampedIndex(toIndex, cards.size());
        // mid() stops at the list's end, so a short list gives a shorter block and removes only
        // what it took.
        moved = cards.mid(start, indexes.size());
        cards.remove(start, moved.size());
        OrderedSet::insertAtIndexes(cards, moved, indexes);
    }
    column->setItem(cards);
    return moved;
}

// Makes an empty day group for each date that has none, keeping the groups newest first.
void makeMissingGroups(Kanban* kanban, const QList<QDateTime>& datesToRestore)
{
    // Without a board, nothing is made.
    if (!kanban)
        return;
    // Duplicates are dropped both against existing groups and within the request, so each missing
    // day gets exactly one group.
    QSet<QDateTime> existing;
    for (const DoneDate* group : kanban->doneDates())
        existing.insert(group->doneDate());
    QList<QDateTime> missing;
    for (const QDateTime& date : datesToRestore)
        if (!existing.contains(date) && !missing.contains(date))
            missing.append(date);
    // The missing groups are made in ascending date order.
    std::sort(missing.begin(), missing.end());
    for (const QDateTime& date : missing)
        CardPlacement::makeGroup(kanban, date);
}

// Gives each card its recorded done date and puts it back at its recorded row of that day,
// making the day groups that are missing.
void restorePlacements(
    Kanban* kanban, const QHash<ListItem*, KanbanColumnListItemsMover::OriginalPlacement>& placements)
{
    QList<QDateTime> days;
    QHash<ListItem*, QDateTime> recordedDay;
    // First pass: each card takes its recorded done date, and its day is kept in `recordedDay` for
    // the moves that follow.
    for (auto it = placements.cbegin(); it != placements.cend(); ++it) {
        it.key()->setDoneDate(it.value().date);
        recordedDay.insert(it.key(), dayOf(it.value().date));
        days.append(dayOf(it.value().date));
    }
    // The groups are made before they are read below, so that each recorded day has a group to go
    // to.
    makeMissingGroups(kanban, days);
    // Without a board the cards keep their new done dates, but no group changes.
    if (!kanban)
        return;

    // Read after makeMissingGroups, so it includes the groups just made.
    const QList<DoneDate*> groups = kanban->doneDates();
    QSet<QDateTime> daysWithGroup;
    for (const DoneDate* group : groups)
        daysWithGroup.insert(group->doneDate());
    const QSet<QDateTime> recordedDays(days.cbegin(), days.cend());
    QSet<const DoneDate*> holdingRecordedCards;
    // The groups the cards sit in now are rewritten too, so that a card leaves a day it was not
    // recorded on.
    for (auto it = placements.cbegin(); it != placements.cend(); ++it)
        holdingRecordedCards.insert(it.key()->parentDoneGroup());

    for (DoneDate* group : groups) {
        const QDateTime day = group->doneDate();
        // Only the groups of the recorded days and those holding recorded cards change.
        if (!recordedDays.contains(day) && !holdingRecordedCards.contains(group))
            continue;
        QList<ListItem*> cards = group->items();
        // Cards of another day leave for that day's group; with none to go to, they stay.
        cards.removeIf([&](ListItem* card) {
            const auto recorded = recordedDay.constFind(card);
            return recorded != recordedDay.cend() && *recorded != day && daysWithGroup.contains(*recorded);
        });

        // The recorded cards of this day, paired with their recorded rows and sorted by row.
        QList<std::pair<int, ListItem*>> own;
        for (auto it = placements.cbegin(); it != placements.cend(); ++it)
            if (recordedDay.value(it.key()) == day)
                own.append({it.value().position, it.key()});
        std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // A group that only loses cards keeps the others in their order.
        if (own.isEmpty()) {
            group->setItems(cards);
            continue;
        }

        // The row count once every recorded card is in: with group [X, Y] and recorded {A at 0, X
        // at 2}, where A is absent, missing is 1 and total is 3.
        const int missing = int(
            std::count_if(own.cbegin(), own.cend(), [&](const auto& entry) { return !cards.contains(entry.second); }));
        const int total = int(cards.size()) + missing;
        // Rows are filled in ascending order. In the example above, A goes in at 0, giving A X Y;
        // row 1 has no recorded card; X then moves from 1 to 2, giving A Y X.
        for (int position = 0; position < total; ++position) {
            // find_if takes only the first card recorded at a row; a second card with the same row
            // is left to the passes below.
            const auto entry = std::find_if(
                own.cbegin(), own.cend(), [&](const auto& candidate) { return candidate.first == position; });
            if (entry == own.cend())
                continue;
            const qsizetype index = cards.indexOf(entry->second);
            if (index < 0)
                OrderedSet::insert(cards, entry->second, qsizetype(position));
            else if (index != position)
                moveMember(cards, index, position);
        }
        // Later moves can push earlier cards off their rows; settle them. Two cards recorded at
        // one row would trade places for ever, so the passes are bounded.
        for (qsizetype pass = 0; pass <= own.size(); ++pass) {
            // A pass that moves no card ends the settling early.
            bool movedAny = false;
            for (const auto& [position, card] : own) {
                const qsizetype index = cards.indexOf(card);
                if (index < 0) {
                    // Pushed out by a card recorded at the same row: it still belongs here.
                    OrderedSet::insert(cards, card, qsizetype(position));
                    movedAny = true;
                    continue;
                }
                // The card is already in the list, so its last valid row is size - 1: a card
                // recorded at row 5 in a group of 3 ends up at row 2.
                const int target = clampedIndex(position, cards.size() - 1);
                if (index == target)
                    continue;
                moveMember(cards, index, target);
                // The log line shows the card's old index and its recorded row, not the clamped
                // target.
                ConsoleLog::write(QStringLiteral("moved [%1] to %2").arg(index).arg(position));
                movedAny = true;
            }
            if (!movedAny)
                break;
        }
        // Written back once per group, after every move in it.
        group->setItems(cards);
    }
}

} // namespace

// The undo steps of the movers. Each holds the board, the column and the cards, never a mover
// or a controller: it runs on the mover of whichever controller shows the column when it runs,
// or, with none live, makes the same change in the model, where the undo before it recorded
// the cards' places, and files its own inverse there too. What it holds is first taken as it
// stands when it runs (LiveStandIns).
class KanbanColumnListItemsMover::Steps
{
public:
    using Mover = KanbanColumnListItemsMover;

    // Files the undo of a deletion. With a live mover, the undo calls deleteItems again; that call
    // sees the undo in progress and reinserts the cards at their recorded rows or places. Without
    // a live mover, the model path clears each card's deletion mark, refiles the cards at their
    // recorded places and files the redo as a restoration step.
    static void fileDeletion(UndoManager* undoManager, KanbanColumnDelegate* board, const BoardColumn& column,
        const QList<ListItem*>& items, const QHash<ListItem*, IndexPath>& positions, const Places& places)
    {
        fileStep(
            undoManager, board, {column}, items, deleteItemsActionName,
            [=](Mover& mover, const LiveStandIns& now) {
                mover.deleteItems(now.cards(items), now.keys(positions), now.places(places));
            },
            [=](const LiveStandIns& now) {
                const QList<ListItem*> cards = now.cards(items);
                for (ListItem* card : cards)
                    card->setToBeDeleted(false);
                CardPlacement::refile(now.kanban(), now.places(places));
                fileRestoration(undoManager, board, now.column(column), cards);
            });
    }

    // Files the redo of a deletion. A live mover's deleteItems runs outside the undo branch, so it
    // records rows and places afresh. The model path records places first, then takes the cards
    // off and marks them; it files a deletion step with no rows and those places.
    static void fileRestoration(
        UndoManager* undoManager, KanbanColumnDelegate* board, const BoardColumn& column, const QList<ListItem*>& items)
    {
        fileStep(
            undoManager, board, {column}, items, deleteItemsActionName,
            [items](Mover& mover, const LiveStandIns& now) { mover.deleteItems(now.cards(items), std::nullopt, {}); },
            [=](const LiveStandIns& now) {
                const QList<ListItem*> cards = now.cards(items);
                const Places places = CardPlacement::placesOf(now.kanban(), cards);
                CardPlacement::takeOff(now.kanban(), cards);
                for (ListItem* card : cards)
                    card->setToBeDeleted(true);
                fileDeletion(undoManager, board, now.column(column), cards, {}, places);
            });
    }

    // `places`: where the step puts the cards, in the source on undo, in the destination on redo.
    static void fileMove(UndoManager* undoManager, KanbanColumnDelegate* board, const BoardColumn& source,
        const BoardColumn& destination, const QList<ListItem*>& items,
        const QMap<IndexPath, ListItem*>& fromPathsAndItems, const IndexPath& to, const Places& places)
    {
        // The live mover is the destination's, being the first of the columns; the name is
        // singular for fewer than two cards.
        fileStep(
            undoManager, board, {destination, source}, items,
            items.size() < 2 ? moveCardActionName : moveCardsActionName,
            [=](Mover& mover, const LiveStandIns& now) {
                const BoardColumn from = now.column(source);
                // The source's live controller, when there is one, gets the cards back at their
                // recorded paths; otherwise moveCards refiles them at `places`.
                mover.moveCards(now.cards(items), from, from.liveController(board), now.values(fromPathsAndItems), to,
                    now.places(places));
            },
            [=](const LiveStandIns& now) {
                const QList<ListItem*> cards = now.cards(items);
                const BoardColumn into = now.column(destination);
                // Taken before refiling, so the inverse step can put the cards back where this
                // step found them.
                const Places at = CardPlacement::placesOf(now.kanban(), cards);
                const bool undoing = undoManager->isUndoing();
                CardPlacement::refile(now.kanban(), now.places(places));
                for (ListItem* card : cards) {
                    // An undo drops the card's last history entry; a redo appends the move into
                    // the destination again.
                    if (undoing)
                        CardHistory::removeLast(card);
                    else
                        CardHistory::append(card, ListItemAction::moved, into.identifier());
                }
                // Undo and redo share this body: each refiles to its own places and files the
                // other with `at`.
                fileMove(undoManager, board, now.column(source), into, cards, now.values(fromPathsAndItems), to, at);
            });
    }

    static void fileStageRearrangement(UndoManager* undoManager, KanbanColumnDelegate* board, const BoardColumn& column,
        const QList<int>& indexes, int toIndex)
    {
        // Undo and redo pass the same indexes and target; reorderStage reverses the move itself
        // when the undo manager is undoing.
        fileStep(
            undoManager, board, {column}, {}, rearrangeCardsActionName,
            [indexes, toIndex](Mover& mover, const LiveStandIns&) { mover.rearrangeInStageColumn(indexes, toIndex); },
            [=](const LiveStandIns& now) {
                const BoardColumn live = now.column(column);
                // A column that no longer resolves to a stage is left as it is, but the inverse is
                // still filed.
                if (live.stage)
                    reorderStage(live.stage, indexes, toIndex, undoManager->isUndoing());
                fileStageRearrangement(undoManager, board, live, indexes, toIndex);
            });
    }

    // `placements`: where an undo puts the cards back; `rearranged`: where a redo puts them again.
    static void fileDoneRearrangement(UndoManager* undoManager, KanbanColumnDelegate* board, const BoardColumn& column,
        const QSet<IndexPath>& fromPaths, const IndexPath& to, const QHash<ListItem*, OriginalPlacement>& placements,
        const Places& rearranged)
    {
        // Of `placements` and `rearranged`, one is empty on each filing, so the cards come from
        // whichever is in use.
        fileStep(
            undoManager, board, {column}, placements.keys() + rearranged.keys(), rearrangeCardsActionName,
            [fromPaths, to, placements](Mover& mover, const LiveStandIns& now) {
                // A live mover repeats the drop from `fromPaths` on redo, and restores the
                // recorded placements on undo.
                mover.rearrangeInDoneColumn(fromPaths, to, now.keys(placements));
            },
            [=](const LiveStandIns& now) {
                const QHash<ListItem*, OriginalPlacement> original = now.keys(placements);
                if (undoManager->isUndoing()) {
                    // The places before restoring become the redo's `rearranged`, so the redo can
                    // refile there without a mover.
                    const Places at = CardPlacement::placesOf(now.kanban(), original.keys());
                    restorePlacements(now.kanban(), original);
                    fileDoneRearrangement(undoManager, board, column, fromPaths, to, {}, at);
                } else {
                    QHash<ListItem*, OriginalPlacement> recorded;
                    const Places again = now.places(rearranged);
                    // Before refiling, each card's current done date and index become what the
                    // next undo restores; a card without a done date is not recorded.
                    const Places from = CardPlacement::placesOf(now.kanban(), again.keys());
                    for (auto it = from.cbegin(); it != from.cend(); ++it)
                        if (const std::optional<QDateTime> date = it.key()->doneDate())
                            recorded.insert(it.key(), OriginalPlacement {*date, it.value().index});
                    CardPlacement::refile(now.kanban(), again);
                    fileDoneRearrangement(undoManager, board, column, fromPaths, to, recorded, {});
                }
                // Only the model path saves here; the mover's own rearrangeInDoneColumn saves for
                // the live path.
                CoreDataManager::shared().saveContext();
            });
    }

private:
    // Files, under the board, a step on `items` that runs `live` on the live mover of the first
    // of `columns`, or `model` followed by a reload of the columns the board shows. Both get the
    // stand-ins of what the step holds. Once one of the columns, their board or a card is deleted
    // with no stand-in (the board removed from the sidebar, say), the step does nothing: what it
    // names are tombstones.
    static void fileStep(UndoManager* undoManager, KanbanColumnDelegate* board, const QList<BoardColumn>& columns,
        const QList<ListItem*>& items, const QString& actionName, std::function<void(Mover&, const LiveStandIns&)> live,
        std::function<void(const LiveStandIns&)> model)
    {
        // Without an undo manager, a board or a column, nothing is filed.
        if (!undoManager || !board || columns.isEmpty())
            return;
        // The closure holds the board, the column names and the cards; it holds no mover, so it
        // still works after the controller that filed it is gone.
        undoManager->registerUndo(board->undoOwner(), [board, columns, items, live, model] {
            const LiveStandIns now(columns.first().kanban);
            const QList<BoardColumn> named = now.columns(columns);
            // A deleted card or column makes the whole step a no-op, with no inverse filed.
            const bool namesDeleted = CardPlacement::namesDeleted(nullptr, now.cards(items))
                || std::any_of(
                    named.cbegin(), named.cend(), [](const BoardColumn& column) { return column.isDeleted(); });
            if (namesDeleted)
                return;
            const BoardColumn& column = named.first();
            // The mover of whichever controller shows the first column now, if any.
            if (Mover* mover = column.liveMover(board)) {
                live(*mover, now);
                return;
            }
            model(now);
            // After a model-only change, the board's columns that are shown are reloaded to match.
            BoardColumn::reloadLiveColumns(board, now.kanban());
        });
        // Set after registering, so the name labels the step just filed.
        undoManager->setActionName(actionName);
    }
};

const QString KanbanColumnListItemsMover::moveCardActionName = QStringLiteral("Move Card");
const QString KanbanColumnListItemsMover::moveCardsActionName = QStringLiteral("Move Cards");
const QString KanbanColumnListItemsMover::rearrangeCardsActionName = QStringLiteral("Rearrange Cards");
const QString KanbanColumnListItemsMover::deleteItemsActionName = QStringLiteral("Delete Items");

KanbanColumnListItemsMover::KanbanColumnListItemsMover(ListItemsMoverDelegate* delegate)
    : m_delegate(delegate)
{
}

bool KanbanColumnListItemsMover::undoing() const
{
    // Without an undo manager, every action takes its forward branch.
    const UndoManager* undoManager = m_delegate->undoManager();
    return undoManager && undoManager->isUndoing();
}

RichTextCodec::AttributeEditor* KanbanColumnListItemsMover::notesEditor()
{
    // Made on first use and kept for the mover's life; it is passed to the strike-through and
    // done-column calls.
    if (!m_notesEditor)
        m_notesEditor = std::make_unique<RichTextCodec::AttributeEditor>();
    return m_notesEditor.get();
}

// ---- Deleting

void KanbanColumnListItemsMover::deleteItems(
    const QList<ListItem*>& itemsToDelete, const std::optional<QHash<ListItem*, IndexPath>>& undoIndexPaths)
{
    // Deleting with no recorded model places.
    deleteItems(itemsToDelete, undoIndexPaths, {});
}

void KanbanColumnListItemsMover::deleteItems(const QList<ListItem*>& itemsToDelete,
    const std::optional<QHash<ListItem*, IndexPath>>& undoIndexPaths, const Places& places)
{
    // Without a board, nothing changes and nothing is filed.
    KanbanColumnDelegate* board = m_delegate->kanbanColumnDelegate();
    if (!board)
        return;
    Kanban* kanban = board->kanban();
    // Stage or done is decided by the column this mover serves, not by the cards.
    const bool stage = isStageSection(board, m_delegate->specifiedSection());

    if (!undoing()) {
        QHash<ListItem*, IndexPath> positions;
        for (ListItem* card : itemsToDelete) {
            // A stage records the shown row. The done column records the unfiltered path among all
            // day groups, which returnItemsToDoneColumn hands back to insertItems on undo. A card
            // with no path is not recorded.
            const std::optional<IndexPath> path
                = stage ? m_delegate->indexPathFor(card) : m_delegate->indexPathOfItemInDoneColumn(card);
            if (path)
                positions.insert(card, *path);
        }
        // A card the column does not show (hidden by a filter), or a column gone by the time of
        // the undo, still has its place in the model to go back to.
        const Places places = CardPlacement::placesOf(kanban, itemsToDelete);
        // The rows are read before this removal, which changes the rows shown.
        removeItemsFromController(itemsToDelete, m_delegate);
        for (ListItem* card : itemsToDelete)
            card->setToBeDeleted(true);
        // The step names the column this controller shows, so its undo finds whichever mover shows
        // that column later.
        Steps::fileDeletion(
            m_delegate->undoManager(), board, BoardColumn::shownBy(*m_delegate), itemsToDelete, positions, places);
        return;
    }

    // Undoing with nothing recorded changes nothing and files no redo.
    if (!undoIndexPaths && places.isEmpty())
        return;
    // Cards from both records lose their deletion mark before they are reinserted.
    const QHash<ListItem*, IndexPath> positions = undoIndexPaths.value_or(QHash<ListItem*, IndexPath>());
    for (auto it = positions.cbegin(); it != positions.cend(); ++it)
        it.key()->setToBeDeleted(false);
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        it.key()->setToBeDeleted(false);

    if (stage) {
        QList<std::pair<IndexPath, ListItem*>> recorded;
        for (auto it = positions.cbegin(); it != positions.cend(); ++it)
            recorded.append({it.value(), it.key()});
        // Sorting by path lets consecutive rows form runs. Rows 2, 3 and 6 give the runs [2, 3]
        // and [6].
        std::sort(recorded.begin(), recorded.end());
        qsizetype start = 0;
        while (start < recorded.size()) {
            // A run of consecutive rows goes back together, before the first shown card that
            // now stands at or after the run's first row.
            qsizetype end = start + 1;
            while (end < recorded.size() && recorded.at(end).first.item == recorded.at(end - 1).first.item + 1)
                ++end;
            QList<ListItem*> run;
            for (qsizetype i = start; i < end; ++i)
                run.append(recorded.at(i).second);
            // The column's cards are read again for each run, because the insertion of the run
            // before changes them.
            const int firstRow = recorded.at(start).first.item;
            const KanbanColumn* column = stageColumnAt(board, m_delegate->specifiedSection());
            const QList<ListItem*> cards = column ? column->item() : QList<ListItem*>();
            // numberOfItems(0) counts the add-card cell, so j stops at shownRows - 2, the last
            // card.
            const int shownRows = m_delegate->numberOfItems(0);
            int row = -1;
            for (int j = 0; j <= shownRows - 2; ++j) {
                // For A B C D shown at rows 0-3 and a run from row 2, j = 2 finds C at model index
                // 2, which is ≥ 2, so the run goes in at row 2 before C.
                if (cards.indexOf(m_delegate->itemFor(IndexPath {0, j})) >= firstRow) {
                    row = j;
                    break;
                }
            }
            // The selection is replaced only when the run lands at row 0 and kept for any other
            // row.
            if (row >= 0)
                insertItems(run, IndexPath {0, row}, row == 0, row != 0);
            else // After the last card, a later run joins the runs chosen before it.
                insertItems(run, IndexPath {0, std::max(shownRows - 1, 0)}, true, start > 0);
            start = end;
        }
    } else {
        // The done column reinserts each card at its recorded unfiltered path, in path order.
        returnItemsToDoneColumn(positions);
    }
    // Cards the view did not put back, for example those hidden by a filter when deleted, go to
    // their recorded model places.
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        if (!CardPlacement::isFiled(kanban, it.key()))
            CardPlacement::restore(kanban, it.key(), it.value());

    // Reinstating files a restoration, whose undo deletes the cards again.
    Steps::fileRestoration(m_delegate->undoManager(), board, BoardColumn::shownBy(*m_delegate), itemsToDelete);
}

// ---- Moving between columns

void KanbanColumnListItemsMover::moveItems(
    const QSet<IndexPath>& fromPaths, const IndexPath& to, KanbanColumnController* sourceController)
{
    // Without a board, a drop does nothing and saves nothing.
    if (!m_delegate->kanbanColumnDelegate())
        return;
    // A drop within this same controller, or with no source, is a rearrangement, not a move.
    if (!sourceController || sourceController == m_delegate) {
        rearrangeItems(fromPaths, to);
    } else {
        // Sorted paths give the cards in shown order. Rows with no card (add-card, placeholder)
        // and repeated cards are skipped; the map keeps each card's source path for undo.
        QList<IndexPath> sorted(fromPaths.cbegin(), fromPaths.cend());
        std::sort(sorted.begin(), sorted.end());
        QList<ListItem*> items;
        QMap<IndexPath, ListItem*> pathsAndItems;
        for (const IndexPath& path : sorted) {
            ListItem* card = sourceController->itemFor(path);
            if (!card || items.contains(card))
                continue;
            items.append(card);
            pathsAndItems.insert(path, card);
        }
        move(items, sourceController, pathsAndItems, to);
    }
    // Only this column's headers are refreshed here; moveCards refreshes the source's.
    m_delegate->updateSectionHeaders(std::nullopt);
    // A drop is the user's whole step: it is kept at once, as a crash or a kill may follow.
    CoreDataManager::shared().saveContext();
}

void KanbanColumnListItemsMover::move(const QList<ListItem*>& items, KanbanColumnController* sourceController,
    const QMap<IndexPath, ListItem*>& fromPathsAndItems, const IndexPath& to)
{
    // A null source moves nothing.
    if (sourceController)
        moveCards(items, BoardColumn::shownBy(*sourceController), sourceController, fromPathsAndItems, to, {});
}

void KanbanColumnListItemsMover::moveCards(const QList<ListItem*>& items, const BoardColumn& source,
    KanbanColumnController* sourceController, const QMap<IndexPath, ListItem*>& fromPathsAndItems, const IndexPath& to,
    const Places& places)
{
    KanbanColumnDelegate* board = m_delegate->kanbanColumnDelegate();
    if (!board)
        return;
    Kanban* kanban = board->kanban();
    const BoardColumn destination = BoardColumn::shownBy(*m_delegate);

    if (!undoing()) {
        // Read before removal, these places are where an undo without the source's mover refiles
        // the cards.
        const Places from = CardPlacement::placesOf(kanban, items);
        if (sourceController) {
            // Removing through the source controller also updates the model and animates its rows;
            // without one, only the model changes.
            removeItemsFromController(items, sourceController);
            sourceController->updateSectionHeaders(std::nullopt);
        } else {
            CardPlacement::takeOff(kanban, items);
        }
        // Each card's history records this column as where it moved to.
        const QString identifier = destination.identifier();
        for (ListItem* card : items)
            CardHistory::append(card, ListItemAction::moved, identifier);
        // Done cards take a new date from their landing section, and the drop replaces the
        // selection.
        insertItems(items, to, true, false);
        Steps::fileMove(m_delegate->undoManager(), board, source, destination, items, fromPathsAndItems, to, from);
    } else {
        // Without a board to put them back into, the cards stay where they are.
        if (!kanban)
            return;
        // The places in this column before removal become the redo's `places`.
        const Places at = CardPlacement::placesOf(kanban, items);
        removeItemsFromController(items, m_delegate);
        m_delegate->updateSectionHeaders(std::nullopt);
        // Undoing drops the history entry the move appended.
        for (ListItem* card : items)
            CardHistory::removeLast(card);
        returnToSource(items, source, sourceController, fromPathsAndItems, places);
        Steps::fileMove(m_delegate->undoManager(), board, source, destination, items, fromPathsAndItems, to, at);
    }
}

// Puts undone cards back into their source. Without a live source mover, the cards are refiled at
// `places`. A done source reinserts at the recorded paths, and a stage source inserts the cards
// one by one in ascending path order, with only the first replacing the selection.
void KanbanColumnListItemsMover::returnToSource(const QList<ListItem*>& items, const BoardColumn& source,
    KanbanColumnController* sourceController, const QMap<IndexPath, ListItem*>& fromPathsAndItems, const Places& places)
{
    // Called from moveCards only after it found a board, so the board is present here.
    Kanban* kanban = m_delegate->kanbanColumnDelegate()->kanban();
    KanbanColumnListItemsMover* sourceMover = sourceController ? sourceController->itemsMover() : nullptr;
    if (!sourceMover) {
        CardPlacement::refile(kanban, places);
    } else if (source.isDoneColumn()) {
        QHash<ListItem*, IndexPath> positions;
        for (auto it = fromPathsAndItems.cbegin(); it != fromPathsAndItems.cend(); ++it)
            positions.insert(it.value(), it.key());
        sourceMover->returnItemsToDoneColumn(positions);
    } else {
        int i = 0;
        for (auto it = fromPathsAndItems.cbegin(); it != fromPathsAndItems.cend(); ++it, ++i)
            sourceMover->insertItems({it.value()}, it.key(), i == 0, i != 0);
    }
    // A card without a recorded path or place goes to the head of the column it came from.
    for (ListItem* card : items)
        if (!CardPlacement::isFiled(kanban, card))
            CardPlacement::restore(kanban, card, CardPlacement::Place {source.stage, std::nullopt, 0});
}

// Adds cards to this column at `to` and animates them in. In a stage they land at a model index
// translated through the shown cards. In the done column they go into the group of the first
// card's day, which is made if missing. The inserted rows are then selected.
void KanbanColumnListItemsMover::insertItems(
    const QList<ListItem*>& givenItems, const IndexPath& to, bool assignDoneDate, bool retainSelections)
{
    KanbanColumnDelegate* board = m_delegate->kanbanColumnDelegate();
    if (!board)
        return;
    // A card given twice comes in once and takes one row, so that the rows chosen afterwards are
    // the cards that came in.
    const QList<ListItem*> itemsToMove = OrderedSet::distinct(givenItems);
    // Every branch reads the model through the board; a null board there means there is no group
    // to add to.
    Kanban* kanban = board->kanban();
    const int section = m_delegate->specifiedSection();
    const qsizetype count = itemsToMove.size();
    QSet<IndexPath> pathsToSelect;
    bool placeholderShown = false;
    bool newSection = false;
    int newSectionIndex = 0;
    // The cards land no further than right after the section's last card shown (a path past it,
    // on the add-card row or today's placeholder, means there), and the rows chosen are theirs.
    // The cards shown are counted only for a path past the first row: a column of hundreds of
    // cards was counted for every card put at its head.
    IndexPath landing = to;
    // A target at or before row 0 lands at 0 without counting the cards shown. For one past the
    // end, the shown count caps it: row 9 with 4 cards shown lands at 4.
    const auto landAfterAtMost
        = [&](const auto& shownCards) { landing.item = to.item <= 0 ? 0 : std::clamp(to.item, 0, int(shownCards())); };
    // The inserted rows are taken as `count` consecutive rows from the landing row.
    const auto selectInsertedRows = [&] {
        for (qsizetype i = 0; i < count; ++i)
            pathsToSelect.insert(IndexPath {landing.section, landing.item + int(i)});
    };

    if (isStageSection(board, section)) {
        if (KanbanColumn* column = stageColumnAt(board, section)) {
            QList<ListItem*> cards = column->item();
            // The count is of shown cards, so the landing row is a shown row; `at` below is the
            // model index.
            landAfterAtMost([&] { return m_delegate->filteredItemsFor(column).size(); });
            int at = landing.item;
            // With model A B C D where only B and D are shown, a drop at row 1 finds B (index 1)
            // on row 0 and inserts at 2, ahead of the hidden C.
            if (filterActive(board)) {
                // Right after the card shown before the drop row, whatever hidden cards follow it.
                if (landing.item > 0)
                    if (ListItem* previous = m_delegate->itemFor(IndexPath {to.section, landing.item - 1}))
                        if (const qsizetype index = cards.indexOf(previous); index >= 0)
                            at = int(index) + 1;
                // The cards stay shown while filtering even if they do not match it.
                m_delegate->addFilteredModeItems(itemsToMove);
            }
            // A card still filed in the done column leaves it, so that it is never in both.
            QList<ListItem*> stillDone;
            for (ListItem* card : itemsToMove)
                if (card->parentDoneGroup())
                    stillDone.append(card);
            // Cards still filed in a done group leave it before joining the stage.
            if (!stillDone.isEmpty())
                CardPlacement::leaveDoneColumn(kanban, stillDone);
            OrderedSet::insertRun(cards, itemsToMove, at);
            column->setItem(cards);
            selectInsertedRows();
        }
    } else if (kanban) {
        // The day sections are read only when a card goes to another day than today, which always
        // has one: marking a card done read a year of day groups for nothing.
        std::optional<QList<QDateTime>> daysRead;
        // Read on first use and kept for the rest of this call.
        const auto days = [&]() -> const QList<QDateTime>& {
            if (!daysRead)
                daysRead = m_delegate->distinctDoneDates();
            return *daysRead;
        };
        // Read before the cards go in, because animateInsertion needs to know whether the
        // placeholder row was shown.
        placeholderShown = m_delegate->showsEmptyCell();
        const auto sectionDay = [&] {
            // The target section is clamped into the day list; with no days, today is used.
            return days().isEmpty() ? CardPlacement::today()
                                    : days().at(std::clamp<qsizetype>(to.section, 0, days().size() - 1));
        };
        // One timestamp for every card in the batch.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (ListItem* card : itemsToMove) {
            // A card without a done date is given one too: it could not be filed otherwise.
            if (assignDoneDate || !card->doneDate()) {
                // Section 0 is today, so the cards get the current time. Another section gives its
                // day, unless the card already lies on it. Without assignDoneDate, only a card
                // with no date gets one, so returned cards keep their own day.
                if (to.section <= 0)
                    card->setDoneDate(now);
                else if (!card->doneDate() || dayOf(*card->doneDate()) != sectionDay())
                    card->setDoneDate(sectionDay());
            }
            card->setDone(true);
            card->applyRemoveStrikeThrough(notesEditor());
        }
        if (!itemsToMove.isEmpty()) {
            // The first card's day chooses the group for every card in the batch.
            const QDateTime day = dayOf(*itemsToMove.first()->doneDate());
            // Today always has a section, so only another day that is not listed makes a new one.
            if (day != m_delegate->doneToday() && !days().contains(day)) {
                newSection = true;
                // Days are newest first, so the new section goes before the first older day. With
                // days [today, d-2, d-4], day d-3 gets index 2; with no older day, it gets the
                // list's end.
                const auto older
                    = std::find_if(days().cbegin(), days().cend(), [&](const QDateTime& shown) { return shown < day; });
                newSectionIndex = int(older - days().cbegin());
            }
            // A card in the done column is taken out of the stage columns, so that it is never in
            // both.
            CardPlacement::takeOutOfStageColumns(kanban, itemsToMove);
            if (DoneDate* group = CardPlacement::groupOn(kanban, day)) {
                QList<ListItem*> cards = group->items();
                // The count is of the group's cards that the filter shows.
                landAfterAtMost([&] { return m_delegate->doneItemsOn(group->doneDate(), true).size(); });
                int at = landing.item;
                if (filterActive(board)) {
                    if (landing.item > 0) {
                        // The translation works as in a stage: the insertion goes just after the
                        // shown card before the landing row.
                        const QList<ListItem*> shown = m_delegate->doneItemsOn(group->doneDate(), true);
                        if (landing.item - 1 < shown.size())
                            if (const qsizetype index = cards.indexOf(shown.at(landing.item - 1)); index >= 0)
                                at = int(index) + 1;
                    }
                    ConsoleLog::write(QStringLiteral("append contents of itemsToMove ") + describe(itemsToMove));
                    m_delegate->setItemsAddedWhenInFilteredMode(
                        m_delegate->itemsAddedWhenInFilteredMode() + itemsToMove);
                }
                OrderedSet::insertRun(cards, itemsToMove, at);
                group->setItems(cards);
            } else if (DoneDate* created = CardPlacement::makeGroup(kanban, day)) {
                // A new group has no cards shown, so the landing row is 0.
                landAfterAtMost([] { return qsizetype(0); });
                created->setItems(itemsToMove);
            }
            selectInsertedRows();
        }
    }

    // The placeholder path is always (0, 0), today's first row.
    m_delegate->animateInsertion(
        pathsToSelect, placeholderShown, IndexPath {0, 0}, newSection, newSectionIndex, retainSelections, int(count));
}

// Removes cards from the source controller's column in both the model and the view, with
// animation. A stage deletes its rows. The done column deletes whole day sections that every shown
// card leaves and the rows of the others; today's last row becomes the placeholder.
void KanbanColumnListItemsMover::removeItemsFromController(
    const QList<ListItem*>& itemsToMove, KanbanColumnController* sourceController)
{
    KanbanColumnDelegate* board = m_delegate->kanbanColumnDelegate();
    if (!sourceController || !board)
        return;
    Kanban* kanban = board->kanban();
    // A snapshot taken before any change; only cards in it are removed from the
    // added-while-filtering list.
    const QList<ListItem*> addedWhileFiltering = sourceController->itemsAddedWhenInFilteredMode();
    const auto forgetAddedWhileFiltering = [&] {
        for (ListItem* card : itemsToMove)
            if (addedWhileFiltering.contains(card))
                sourceController->removeFilteredModeItem(card);
    };

    if (isStageSection(board, sourceController->specifiedSection())) {
        // Paths are read before the model changes, because indexPathFor reads the cards as shown
        // now.
        QSet<IndexPath> paths;
        for (ListItem* card : itemsToMove)
            if (std::optional<IndexPath> path = sourceController->indexPathFor(card))
                paths.insert(*path);
        forgetAddedWhileFiltering();
        if (KanbanColumn* column = stageColumnAt(board, sourceController->specifiedSection())) {
            QList<ListItem*> cards = column->item();
            const QSet<ListItem*> leaving(itemsToMove.cbegin(), itemsToMove.cend());
            cards.removeIf([&](ListItem* card) { return leaving.contains(card); });
            column->setItem(cards);
        }
        // The rows animate out only after the model lost the cards, so the view's counts match the
        // model.
        sourceController->deleteItems(paths);
        sourceController->updateSectionHeaders(std::nullopt);
        return;
    }

    // A day's section disappears when every card it shows leaves; today's section always stays.
    const QDateTime today = CardPlacement::today();
    // Every day section is read only when one goes: a card leaving a day of other cards reads the
    // day groups up to its own.
    std::optional<QList<QDateTime>> days;
    const QSet<ListItem*> leaving(itemsToMove.cbegin(), itemsToMove.cend());
    QList<int> removedSections;
    QSet<ListItem*> inRemovedSections;
    QSet<QDateTime> daysSeen;
    // Each day is checked once, no matter how many leaving cards share it.
    for (const ListItem* card : itemsToMove) {
        if (!card->doneDate())
            continue;
        const QDateTime day = dayOf(*card->doneDate());
        if (day == today || daysSeen.contains(day))
            continue;
        daysSeen.insert(day);
        // Cards shown under the filter: a day whose shown cards all leave loses its section even
        // if hidden cards stay in the group.
        const QList<ListItem*> shown = sourceController->doneItemsOn(day, true);
        const bool allLeave = !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [&](ListItem* shownCard) {
            return leaving.contains(shownCard);
        });
        if (allLeave && !days)
            days = sourceController->distinctDoneDates();
        // A section index comes only from a day that all its shown cards leave; any other day
        // gives -1 and keeps its section.
        const qsizetype section = allLeave ? days->indexOf(day) : -1;
        if (section >= 0) {
            removedSections.append(int(section));
            // Cards in a removed section get no row deletion of their own: deleting the section
            // removes them.
            inRemovedSections.unite(QSet<ListItem*>(shown.cbegin(), shown.cend()));
        }
    }
    // Ascending section order, as animateRemoval receives it.
    std::sort(removedSections.begin(), removedSections.end());

    QSet<IndexPath> paths;
    // Paths are taken from the day list already read when there is one, which spares indexPathFor
    // from reading it again.
    for (ListItem* card : itemsToMove)
        if (!inRemovedSections.contains(card))
            if (std::optional<IndexPath> path
                = days ? sourceController->indexPathFor(card, *days) : sourceController->indexPathFor(card))
                paths.insert(*path);
    forgetAddedWhileFiltering();
    // Paths and sections are all read before the cards leave the done column.
    CardPlacement::leaveDoneColumn(kanban, itemsToMove, notesEditor());

    // Today's last card gives way to the placeholder instead of disappearing.
    const IndexPath first {0, 0};
    bool reload = false;
    // Checked after the cards left: if today shows no card now, row (0, 0) is reloaded as the
    // placeholder instead of deleted.
    if (paths.contains(first) && sourceController->doneItemsOn(today, true).isEmpty()) {
        paths.remove(first);
        reload = true;
    }
    sourceController->animateRemoval(removedSections, paths, reload, first);
}

// ---- Returning cards to the done column

void KanbanColumnListItemsMover::returnItemsToDoneColumn(const QHash<ListItem*, IndexPath>& itemsAndPositions)
{
    // Lowest section and row first: every earlier insertion lies before the later targets.
    QList<std::pair<IndexPath, ListItem*>> entries;
    for (auto it = itemsAndPositions.cbegin(); it != itemsAndPositions.cend(); ++it)
        entries.append({it.value(), it.key()});
    std::sort(entries.begin(), entries.end());
    // Each card goes back alone, keeps its done date (assignDoneDate false) and adds to the
    // current selection.
    for (const auto& [path, card] : entries)
        insertItems({card}, path, false, true);
}

// ---- Rearranging

void KanbanColumnListItemsMover::rearrangeItems(const QSet<IndexPath>& fromPaths, const IndexPath& to)
{
    // Sorting the rows lets the collected indexes come out in shown order.
    QList<IndexPath> sorted(fromPaths.cbegin(), fromPaths.cend());
    std::sort(sorted.begin(), sorted.end());
    KanbanColumnDelegate* board = m_delegate->kanbanColumnDelegate();
    if (!board)
        return;
    const int section = m_delegate->specifiedSection();
    // The done column has its own rearrangement, which records placements for undo.
    if (!isStageSection(board, section)) {
        rearrangeInDoneColumn(fromPaths, to, std::nullopt);
        return;
    }
    const KanbanColumn* column = stageColumnAt(board, section);
    if (!column)
        return;
    const QList<ListItem*> cards = column->item();

    int target = to.item;
    QList<int> indexes;
    // Under a filter, each shown row maps to its card's model index. A card that is not found
    // contributes nothing.
    if (filterActive(board)) {
        // Shown rows are not the column's indexes: both ends are translated through the cards.
        for (const IndexPath& path : sorted)
            if (const qsizetype index = cards.indexOf(m_delegate->itemFor(path)); index >= 0)
                indexes.append(int(index));
        // The target moves to just after the model index of the shown card above the drop row, as
        // in insertItems.
        if (target > 0)
            if (const qsizetype index = cards.indexOf(m_delegate->itemFor(IndexPath {0, target - 1})); index >= 0)
                target = int(index) + 1;
    } else {
        // Without a filter, the rows are the model indexes; the add-card row and anything past the
        // cards are skipped.
        for (const IndexPath& path : sorted)
            if (path.item >= 0 && path.item < cards.size())
                indexes.append(path.item);
    }
    std::sort(indexes.begin(), indexes.end());
    // Repeated indexes are removed, so that each card moves once.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    target = clampedIndex(target, cards.size());
    // The target is counted among the cards that stay. For A B C D E, moving rows 0 and 1 to row 4
    // gives target 4 and before 2, so the block goes to 2 among C D E, giving C D A B E.
    const int before = int(std::count_if(indexes.cbegin(), indexes.cend(), [&](int index) { return index < target; }));
    rearrangeInStageColumn(indexes, target - before);
}

void KanbanColumnListItemsMover::rearrangeInStageColumn(const QList<int>& indexes, int toIndex)
{
    KanbanColumnDelegate* board = m_delegate->kanbanColumnDelegate();
    // Without a board or a resolvable stage, nothing moves, but a step is still filed. fileStep
    // files nothing without a board.
    if (KanbanColumn* column = board ? stageColumnAt(board, m_delegate->specifiedSection()) : nullptr) {
        // Undoing, reorderStage takes the block at `toIndex` back to `indexes`; forward, it moves
        // it there.
        const QList<ListItem*> moved = reorderStage(column, indexes, toIndex, undoing());
        m_delegate->reloadData();
        // The moved cards become the whole selection, in either direction.
        selectOnly(moved);
    }
    Steps::fileStageRearrangement(
        m_delegate->undoManager(), board, BoardColumn::shownBy(*m_delegate), indexes, toIndex);
}

void KanbanColumnListItemsMover::rearrangeInDoneColumn(const QSet<IndexPath>& fromPaths, const IndexPath& to,
    const std::optional<QHash<ListItem*, OriginalPlacement>>& placements)
{
    KanbanColumnDelegate* board = m_delegate->kanbanColumnDelegate();
    if (!board)
        return;
    Kanban* kanban = board->kanban();
    // Also decides which record is filed: forward files the cards' original placements, undo files
    // where it found them.
    const bool forward = !undoing();
    QList<ListItem*> moved;
    QHash<ListItem*, OriginalPlacement> recorded;
    // Where an undo finds the cards, for a redo without the column's mover.
    Places rearranged;

    if (forward) {
        QList<IndexPath> sorted(fromPaths.cbegin(), fromPaths.cend());
        std::sort(sorted.begin(), sorted.end());
        // The recorded row is the row the card was shown at, together with its done date; cards
        // with no date are moved but not recorded.
        for (const IndexPath& path : sorted) {
            ListItem* card = m_delegate->itemFor(path);
            if (!card || moved.contains(card))
                continue;
            moved.append(card);
            if (card->doneDate())
                recorded.insert(card, OriginalPlacement {*card->doneDate(), path.item});
        }
        // A drop on rows with no card changes nothing and files nothing.
        if (moved.isEmpty())
            return;
        // The groups a drop can leave empty: those the cards leave.
        QList<DoneDate*> mayEmpty;
        for (const ListItem* card : moved)
            if (DoneDate* group = card->parentDoneGroup(); group && !mayEmpty.contains(group))
                mayEmpty.append(group);

        // The target section is clamped into the day list read before anything moves.
        const QList<QDateTime> days = m_delegate->distinctDoneDates();
        const int section = days.isEmpty() ? 0 : int(std::clamp<qsizetype>(to.section, 0, days.size() - 1));
        DoneDate* destination = nullptr;
        // Section 0 always means today's group, which is made if today has none.
        if (kanban && section == 0) {
            // A drop into today's section when today has no group yet makes one.
            const QDateTime today = CardPlacement::today();
            destination = CardPlacement::groupOn(kanban, today);
            if (!destination)
                destination = CardPlacement::makeGroup(kanban, today);
        }
        // Other sections go to the group whose date equals that section's day.
        if (!destination && kanban && section < days.size())
            for (DoneDate* group : kanban->doneDates())
                if (group->doneDate() == days.at(section))
                    destination = group;

        if (destination) {
            const QDateTime day = destination->doneDate();
            QList<ListItem*> cards = destination->items();
            int target = to.item;
            // With a filter, the target becomes the index just after the shown card above the drop
            // row, as in a stage.
            if (filterActive(board) && target > 0)
                if (const qsizetype index = cards.indexOf(m_delegate->itemFor(IndexPath {section, target - 1}));
                    index >= 0)
                    target = int(index) + 1;
            target = clampedIndex(target, cards.size());

            // Cards already in this group on its day move as one block. Cards from other days, or
            // not in this group, are inserted after the block and take this day.
            QList<int> sameDay;
            QList<ListItem*> otherDays;
            for (ListItem* card : moved) {
                const qsizetype index = cards.indexOf(card);
                if (index >= 0 && card->doneDate() && dayOf(*card->doneDate()) == day)
                    sameDay.append(int(index));
                else
                    otherDays.append(card);
            }
            std::sort(sameDay.begin(), sameDay.end());
            // The block's target counts only the cards that stay. With same-day cards at 0 and 1
            // and a target of 3 in [A, B, C, D], before is 2, so A B go to 1 among C D, giving C A
            // B D.
            const int before
                = int(std::count_if(sameDay.cbegin(), sameDay.cend(), [&](int index) { return index < target; }));
            OrderedSet::moveIndexes(cards, sameDay, target - before);
            // The cards from other days follow the block. `at` moves on only when the insert
            // answers true, so a card that is not inserted does not leave a gap.
            int at = target - before + int(sameDay.size());
            for (ListItem* card : otherDays) {
                if (!card->doneDate() || dayOf(*card->doneDate()) != day)
                    card->setDoneDate(day);
                if (OrderedSet::insert(cards, card, clampedIndex(at, cards.size())))
                    ++at;
            }
            destination->setItems(cards);
        }

        // Groups the cards left that now have no cards are deleted.
        CardPlacement::deleteEmptiedGroups(kanban, mayEmpty);
    } else if (placements) {
        // The places before restoring are what a redo without a mover refiles to.
        rearranged = CardPlacement::placesOf(kanban, placements->keys());
        restorePlacements(kanban, *placements);
    }

    // Forward files the original placements for the undo; undo files the found places for the
    // redo.
    Steps::fileDoneRearrangement(m_delegate->undoManager(), board, BoardColumn::shownBy(*m_delegate), fromPaths, to,
        forward ? recorded : QHash<ListItem*, OriginalPlacement>(), rearranged);

    // The day list cache is cleared before the day list is read below, so that it includes the
    // groups just made or deleted.
    m_delegate->clearDistinctDoneDatesCache();
    if (m_delegate->useDoneItemsOnDateCache()) {
        const QList<QDateTime> days = m_delegate->distinctDoneDates();
        // Only the target section's day loses its cached cards; other days keep their cache
        // entries.
        if (to.section >= 0 && to.section < days.size()) {
            QHash<QDateTime, QList<ListItem*>> cache = m_delegate->doneItemsOnDateCached();
            cache.remove(days.at(to.section));
            m_delegate->setDoneItemsOnDateCached(cache);
        }
    }
    m_delegate->reloadData();

    // Forward selects the dropped cards; undo selects the cards it restored.
    selectOnly(forward ? moved : (placements ? placements->keys() : QList<ListItem*>()));

    // Saved at once, in both directions.
    CoreDataManager::shared().saveContext();
}

void KanbanColumnListItemsMover::selectOnly(const QList<ListItem*>& cards)
{
    // Cards the column does not show now are left out of the selection.
    QSet<IndexPath> paths;
    for (ListItem* card : cards)
        if (std::optional<IndexPath> path = m_delegate->indexPathFor(card))
            paths.insert(*path);
    // The selection is cleared first, so only these cards end up selected.
    m_delegate->deselectAllItems();
    m_delegate->selectItems(paths);
}

void KanbanColumnListItemsMover::restoreDoneDates(const QList<QDateTime>& datesToRestore)
{
    KanbanColumnDelegate* board = m_delegate->kanbanColumnDelegate();
    // Only empty day groups are made, one for each date without a group; without a board, nothing
    // happens.
    makeMissingGroups(board ? board->kanban() : nullptr, datesToRestore);
}
