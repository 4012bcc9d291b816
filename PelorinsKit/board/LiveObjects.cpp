/*
 * Maps a board, stage or card that may have been deleted to the live object now carrying its
 * unique identifier. kanban() fetches boards from the object's own context. stage() and card()
 * first resolve the board through kanban(), then search only that board's stages, and for cards
 * also its day groups. An object that is null or not deleted comes back unchanged, so callers can
 * pass anything they hold; null means nothing live carries the identifier.
 */
#include "PelorinsKit/board/LiveObjects.h"

#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/UniqueIdentifier.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

namespace LiveObjects {

Kanban* kanban(const Kanban* kanban)
{
    // A null or live board is returned as it came; const_cast only drops the constness the
    // parameter added.
    if (!kanban || !kanban->isDeleted())
        return const_cast<Kanban*>(kanban);
    const QString identifier = kanban->uniqueIdentifier();
    ManagedObjectContext* context = kanban->managedObjectContext();
    // Without an identifier or a context there is nothing to look the board up by, so the deleted
    // board yields null rather than itself.
    if (identifier.isEmpty() || !context)
        return nullptr;
    const QList<Kanban*> found
        = context->fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban"), [&identifier](const ManagedObject* object) {
              return object->stringValue(UniqueIdentifier::key) == identifier;
          }));
    // value(0) gives null when no board matched, and the first fetched board when several share
    // the identifier.
    return found.value(0);
}

KanbanColumn* stage(const Kanban* kanban, KanbanColumn* stage)
{
    if (!stage || !stage->isDeleted())
        return stage;
    kanban = LiveObjects::kanban(kanban);
    const QString identifier = stage->uniqueIdentifier();
    // The search needs a board that is not deleted, so a stage whose board has no live replacement
    // resolves to null.
    if (!kanban || kanban->isDeleted() || identifier.isEmpty())
        return nullptr;
    for (KanbanColumn* candidate : kanban->column())
        if (candidate->uniqueIdentifier() == identifier)
            return candidate;
    return nullptr;
}

ListItem* card(const Kanban* kanban, ListItem* card)
{
    if (!card || !card->isDeleted())
        return card;
    kanban = LiveObjects::kanban(kanban);
    const QString identifier = card->uniqueIdentifier();
    if (!kanban || kanban->isDeleted() || identifier.isEmpty())
        return nullptr;
    for (const KanbanColumn* column : kanban->column())
        for (ListItem* candidate : column->item())
            if (candidate->uniqueIdentifier() == identifier)
                return candidate;
    // A card may sit in a day group rather than a stage, so the day groups are searched after
    // every stage.
    for (const DoneDate* group : kanban->doneDates())
        for (ListItem* candidate : group->items())
            if (candidate->uniqueIdentifier() == identifier)
                return candidate;
    return nullptr;
}

}
