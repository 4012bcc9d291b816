/*
 * Brings cards and their history into a ManagedObjectContext when they are needed. The constructor
 * installs a pending loader, through which the context reports any relationship that still lacks
 * members. loadPending routes a column's or day group's cards to loadBoard and a card's history to
 * loadHistory. loadBoard reads a board's cards synchronously, then queues its history for the
 * background once start() has run, or keeps the board until then. start() also requests one
 * grouped count of open cards, which takeCounts folds per board for openCards(), and
 * loadWholeStore reads every remaining card synchronously.
 */
#include "PelorinsKit/store/StoreLoading.h"

#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "Platform/core/ConsoleLog.h"

namespace {

const QString listItemEntity = QStringLiteral("ListItem");
const QString historyEntity = QStringLiteral("ListItemHistory");
const QString columnKey = QStringLiteral("column");
const QString parentDoneGroupKey = QStringLiteral("parentDoneGroup");
const QString listItemKey = QStringLiteral("listItem");

// A column whose kanban() is null is traced through mainKanban(), matching columnsOf, which adds
// board->mainColumn(). A null column gives null.
Kanban* boardOfColumn(const KanbanColumn* column)
{
    if (!column)
        return nullptr;
    return column->kanban() ? column->kanban() : column->mainKanban();
}

// These are the objects whose "item" relationship isBoardLoaded checks, and the values that
// loadBoard matches against a card's column key: the board's columns, then its main column if it
// has one.
QList<ManagedObject*> columnsOf(const Kanban* board)
{
    QList<ManagedObject*> columns;
    for (KanbanColumn* column : board->column())
        columns << column;
    if (KanbanColumn* done = board->mainColumn())
        columns << done;
    return columns;
}

} // namespace

const QStringList StoreLoading::deferredEntities {listItemEntity, historyEntity};

// Clears the pending loader, whose lambda captures this, so the context keeps no callback into a
// destroyed object.
StoreLoading::~StoreLoading()
{
    m_context.setPendingLoader({});
}

StoreLoading::StoreLoading(ManagedObjectContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
    m_context.setPendingLoader([this](ManagedObject* object, const RelationshipDescription& relationship) {
        loadPending(object, relationship);
    });
    // The context signals once per entity, and only the arrival of ListItem counts as the whole
    // store.
    connect(&m_context, &ManagedObjectContext::objectsLoaded, this, [this](const QString& entity) {
        if (entity == listItemEntity)
            emit wholeStoreLoaded();
    });
}

void StoreLoading::start()
{
    // exchange returns the previous flag, so only the first call goes on.
    if (std::exchange(m_started, true))
        return;
    // The history of the boards shown so far comes first.
    for (Kanban* board : std::exchange(m_historyWanted, {}))
        if (!board->isDeleted())
            m_context.loadObjectsInBackground(historyEntity, listItemKey, cardsOf(board));
    // The count groups open cards by column and by parent done group and takes each group's
    // earliest due date, which takeCounts then folds by board.
    if (!m_countRequested) {
        m_countRequested = true;
        CountRequest request;
        request.entityName = listItemEntity;
        request.groupBy = {columnKey, parentDoneGroupKey};
        request.excludingTrue = QStringLiteral("done");
        request.minimumOf = QStringLiteral("dueDate");
        m_context.countInBackground(request, [this](const std::vector<CountRow>& counts) { takeCounts(counts); });
    }
    m_context.loadAllObjectsInBackground(listItemEntity);
}

void StoreLoading::loadBoard(Kanban* board)
{
    // Null and deleted boards are ignored, as in loadHistory and both releaseHistory overloads.
    if (!board || board->isDeleted())
        return;
    if (!isBoardLoaded(board)) {
        QList<ManagedObject*> groups;
        for (DoneDate* group : board->doneDates())
            groups << group;
        QString error;
        // Reads every ListItem whose column is one of the board's columns or whose parent done
        // group is one of its day groups. One synchronous call fills both kinds of relationship
        // that isBoardLoaded checks.
        m_context.loadObjects(listItemEntity, {{columnKey, columnsOf(board)}, {parentDoneGroupKey, groups}}, &error);
        if (!error.isEmpty()) {
            // What is missing is read when it is used.
            ConsoleLog::write(QStringLiteral("cannot read the cards of a board: ") + error);
            // Returning here leaves the history unrequested. The next use of a pending
            // relationship comes back through loadPending and tries again.
            return;
        }
    }
    // Before start(), the board waits in m_historyWanted, and start() then reads its history in
    // the background unless the board was deleted meanwhile.
    if (m_started)
        m_context.loadObjectsInBackground(historyEntity, listItemKey, cardsOf(board));
    else
        m_historyWanted.append(board);
}

// A board is loaded when none of its columns (main column included) is pending on "item" and none
// of its day groups on "items". A board with neither counts as loaded.
bool StoreLoading::isBoardLoaded(const Kanban* board) const
{
    const QList<ManagedObject*> columns = columnsOf(board);
    const auto pending
        = [this](const ManagedObject* object, const QString& key) { return m_context.isPending(object, key); };
    if (std::any_of(columns.cbegin(), columns.cend(), [&](const ManagedObject* c) { return pending(c, "item"); }))
        return false;
    const QList<DoneDate*> groups = board->doneDates();
    return std::none_of(groups.cbegin(), groups.cend(), [&](const DoneDate* g) { return pending(g, "items"); });
}

void StoreLoading::loadHistory(Kanban* board)
{
    if (!board || board->isDeleted())
        return;
    // Cards come first, since the history read is keyed by card; if they could not be read,
    // nothing more is done.
    loadBoard(board);
    if (!isBoardLoaded(board))
        return;
    QList<ManagedObject*> cards;
    // Only cards whose history is still pending are read, so a repeated call finds the list empty
    // and returns without reading.
    for (ManagedObject* card : cardsOf(board))
        if (m_context.isPending(card, QStringLiteral("history")))
            cards << card;
    if (cards.isEmpty())
        return;
    QString error;
    m_context.loadObjects(historyEntity, listItemKey, cards, &error);
    if (!error.isEmpty())
        ConsoleLog::write(QStringLiteral("cannot read the history of a board: ") + error);
}

// Acts only on a board whose cards are read; the context unloads the "history" relationship of
// each card given.
void StoreLoading::releaseHistory(Kanban* board)
{
    if (board && !board->isDeleted() && isBoardLoaded(board))
        m_context.unloadMembers(cardsOf(board), QStringLiteral("history"));
}

void StoreLoading::releaseHistory(Kanban* board, const QList<ListItem*>& cards)
{
    if (board && !board->isDeleted() && isBoardLoaded(board))
        m_context.unloadMembers(QList<ManagedObject*>(cards.begin(), cards.end()), QStringLiteral("history"));
}

QList<ManagedObject*> StoreLoading::cardsOf(Kanban* board) const
{
    const QList<ListItem*> cards = board->allCards();
    return QList<ManagedObject*>(cards.begin(), cards.end());
}

void StoreLoading::loadPending(ManagedObject* object, const RelationshipDescription& relationship)
{
    // A column's or a day group's cards come with the rest of their board; a card's history
    // with the history of its board. Anything else (a tag's or a picture record's cards) waits
    // for every card.
    if (const auto* column = dynamic_cast<const KanbanColumn*>(object);
        column && relationship.name == QLatin1String("item")) {
        // boardOfColumn may give null, which loadBoard ignores.
        loadBoard(boardOfColumn(column));
    } else if (const auto* group = dynamic_cast<const DoneDate*>(object);
               group && relationship.name == QLatin1String("items")) {
        loadBoard(group->kanban());
    } else if (const auto* card = dynamic_cast<const ListItem*>(object);
               card && relationship.name == QLatin1String("history")) {
        loadHistory(card->board());
    }
}

void StoreLoading::takeCounts(const std::vector<CountRow>& counts)
{
    // Each result rebuilds the per-board totals from scratch.
    m_openCards.clear();
    for (const CountRow& row : counts) {
        // Destinations 0 and 1 follow the groupBy order in start(), column then parentDoneGroup;
        // value() gives null when a row has fewer.
        const auto* column = dynamic_cast<const KanbanColumn*>(row.destinations.value(0));
        const auto* group = dynamic_cast<const DoneDate*>(row.destinations.value(1));
        // Counted by its column, else by its day group, as the board's own counters do.
        const Kanban* board = row.keys.value(0) ? boardOfColumn(column) : (group ? group->kanban() : nullptr);
        if (!board)
            continue;
        OpenCards& open = m_openCards[board];
        // Rows of the same board add up: rows of 3 and 4 open cards give a count of 7.
        open.count += int(row.count);
        // An invalid minimum leaves the earliest due date as it was.
        if (row.minimum.isValid()) {
            const QDateTime due = row.minimum.toDateTime();
            if (!open.earliestDueDate || due < *open.earliestDueDate)
                open.earliestDueDate = due;
        }
    }
    // Set before the signal, so listeners already see isCounted() true.
    m_counted = true;
    emit openCardsCounted();
}

std::optional<StoreLoading::OpenCards> StoreLoading::openCards(const Kanban* board) const
{
    // A loaded board gets no value, because its own cards give the figure; isBoardLoaded is
    // evaluated on every call.
    if (!board || isBoardLoaded(board))
        return std::nullopt;
    // Before the count comes in, a board not read yet tells of no open card.
    return m_openCards.value(board);
}

bool StoreLoading::isCounted() const
{
    return m_counted;
}

bool StoreLoading::loadWholeStore(bool withHistory, const WaitReporter& reporter)
{
    // A given reporter replaces the stored one for this call only.
    const WaitReporter& told = reporter ? reporter : m_waitReporter;
    QString error;
    bool ok = m_context.loadAllObjects(listItemEntity, told, &error);
    // History is read only after the card read succeeded, so error names the first failure.
    if (ok && withHistory)
        ok = m_context.loadAllObjects(historyEntity, told, &error);
    // The final (1, 1) tells the reporter the wait is over, even when a read failed.
    if (told)
        told(1, 1);
    if (!ok)
        ConsoleLog::write(QStringLiteral("cannot read the whole store: ") + error);
    return ok;
}

bool StoreLoading::isWholeStoreLoaded() const
{
    // Only ListItem is checked; history entries may still be deferred.
    return m_context.isFullyLoaded(listItemEntity);
}
