/*
 * Records a card's tags at construction, each with its board and its index among that board's
 * tags, and later puts them back on the card. bringBack walks the entries in order. A deleted tag
 * is revived on its board, found again through LiveObjects, at its old index, unless a live tag of
 * the same name stands in. restore sets the result on the card and cleans up dropped tags.
 */
#include "PelorinsKit/board/CardTags.h"

#include "PelorinsKit/board/LiveObjects.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/OrderedSet.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

CardTags::CardTags(const ListItem* card)
{
    if (!card)
        return;
    for (Tag* tag : card->tags()) {
        Kanban* kanban = tag->kanban();
        m_tags.append({tag, kanban, kanban ? int(kanban->tags().indexOf(tag)) : 0});
    }
}

QList<Tag*> CardTags::bringBack() const
{
    QList<Tag*> tags;
    for (const Entry& entry : m_tags) {
        Tag* tag = entry.tag;
        if (tag->isDeleted()) {
            Kanban* kanban = LiveObjects::kanban(entry.kanban);
            if (!kanban)
                continue;
            QList<Tag*> boardTags = kanban->tags();
            Tag* sameName = nullptr;
            // When several live tags share the name, the last one found is used.
            for (Tag* other : std::as_const(boardTags))
                if (other->name() == tag->name())
                    sameName = other;
            if (sameName) {
                tag = sameName;
            } else {
                // The tag is undeleted before being put back at its old index, so the board lists
                // the same object again.
                kanban->managedObjectContext()->undeleteObject(tag);
                OrderedSet::insert(boardTags, tag, entry.position);
                kanban->setTags(boardTags);
            }
        }
        OrderedSet::append(tags, tag);
    }
    return tags;
}

void CardTags::restore(ListItem* card) const
{
    if (!card || card->isDeleted())
        return;
    const QList<Tag*> tags = bringBack();
    const QList<Tag*> before = card->tags();
    // An unchanged tag list leaves both the card and the board untouched.
    if (before == tags)
        return;
    card->setTags(tags);
    for (Tag* dropped : before) {
        if (tags.contains(dropped) || dropped->isDeleted())
            continue;
        if (Kanban* kanban = dropped->kanban())
            kanban->cleanupTags({dropped->name()});
    }
}
