/*
 * Wraps LiveObjects for an undo step's board and the containers a step records. Each lookup falls
 * back to the object it was given when nothing live replaces it, so a step sees either the rebuilt
 * object or the deleted one and never null for a non-null input. The board is resolved once at
 * construction and every stage and card is then searched on it.
 */
#include "PelorinsKit/board/LiveStandIns.h"

#include "PelorinsKit/board/LiveObjects.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"

LiveStandIns::LiveStandIns(const Kanban* kanban)
{
    Kanban* live = LiveObjects::kanban(kanban);
    // Keeps the original board when no replacement exists, so m_kanban is null only when the board
    // passed in was null.
    m_kanban = live ? live : const_cast<Kanban*>(kanban);
}

ListItem* LiveStandIns::card(ListItem* card) const
{
    ListItem* live = LiveObjects::card(m_kanban, card);
    return live ? live : card;
}

KanbanColumn* LiveStandIns::stage(KanbanColumn* stage) const
{
    KanbanColumn* live = LiveObjects::stage(m_kanban, stage);
    return live ? live : stage;
}

BoardColumn LiveStandIns::column(BoardColumn column) const
{
    // A column's own board is replaced only when it is null or deleted, through a LiveStandIns
    // built on that board; its stage is still resolved on this object's board.
    if (column.kanban == nullptr || column.kanban->isDeleted())
        column.kanban = LiveStandIns(column.kanban).kanban();
    column.stage = stage(column.stage);
    return column;
}

QList<ListItem*> LiveStandIns::cards(QList<ListItem*> items) const
{
    for (ListItem*& item : items)
        item = card(item);
    return items;
}

// Two held cards resolving to the same live card collapse into one element, so the result can be
// smaller than the input.
QSet<ListItem*> LiveStandIns::cards(const QSet<ListItem*>& items) const
{
    QSet<ListItem*> live;
    for (ListItem* item : items)
        live.insert(card(item));
    return live;
}

QList<BoardColumn> LiveStandIns::columns(QList<BoardColumn> columns) const
{
    for (BoardColumn& column : columns)
        column = this->column(column);
    return columns;
}

// Keys are resolved through keys(), which keeps just one value when two cards resolve alike; then
// each place's stage is resolved too.
QHash<ListItem*, CardPlacement::Place> LiveStandIns::places(const QHash<ListItem*, CardPlacement::Place>& places) const
{
    QHash<ListItem*, CardPlacement::Place> live = keys(places);
    for (CardPlacement::Place& place : live)
        place.column = stage(place.column);
    return live;
}
