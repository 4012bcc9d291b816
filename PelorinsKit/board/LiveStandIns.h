#pragma once

#include "PelorinsKit/board/BoardColumn.h"
#include "PelorinsKit/board/CardPlacement.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

class Kanban;
class KanbanColumn;
class ListItem;

// What an undo step holds, as it stands when the step runs. Undoing a deletion (of a board from
// the sidebar, or of a stage, with their cards) and redoing an insertion (of a card, a pasted
// card or a stage) make the objects anew under the identifiers they had; a step recorded on the
// earlier objects acts on the new ones, found on the step's board (LiveObjects.h). Anything else
// is itself, deleted or not: a step finding a deleted object among what it holds does nothing.
class LiveStandIns
{
public:
    explicit LiveStandIns(const Kanban* kanban);

    // The step's board, or the board rebuilt under its identifier; the deleted board when none
    // is.
    Kanban* kanban() const { return m_kanban; }

    ListItem* card(ListItem* card) const;
    KanbanColumn* stage(KanbanColumn* stage) const;
    BoardColumn column(BoardColumn column) const;

    QList<ListItem*> cards(QList<ListItem*> items) const;
    QSet<ListItem*> cards(const QSet<ListItem*>& items) const;
    QList<BoardColumn> columns(QList<BoardColumn> columns) const;
    QHash<ListItem*, CardPlacement::Place> places(const QHash<ListItem*, CardPlacement::Place>& places) const;
    template <typename Key> QMap<Key, ListItem*> values(QMap<Key, ListItem*> map) const
    {
        for (ListItem*& item : map)
            item = card(item);
        return map;
    }
    template <typename Value> QHash<ListItem*, Value> keys(const QHash<ListItem*, Value>& hash) const
    {
        QHash<ListItem*, Value> live;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            live.insert(card(it.key()), it.value());
        return live;
    }

private:
    Kanban* m_kanban;
};
