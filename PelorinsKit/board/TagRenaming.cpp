/*
 * Holds the tag operations the board's undo steps use. It builds and reads the userInfo entries
 * naming a tag or a colour, and collects a board's cards without repeats. It renames hashtags in
 * card notes, saving the old notes data so restoreNotes can put it back. Merging records where the
 * tag stood on its board and on each card before deleting it, and unmerge replays that record on
 * the live board through LiveObjects and liveTag.
 */
#include "PelorinsKit/board/TagRenaming.h"

#include "PelorinsKit/board/LiveObjects.h"
#include "PelorinsKit/board/LiveStandIns.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/OrderedSet.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QSet>

namespace TagRenaming {

QVariantMap tagValueChange(Tag* tag)
{
    return {{affectedTagKey, QVariant::fromValue(tag)}};
}

Tag* affectedTag(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(affectedTagKey);
    // Only a Tag* value is read; a value of any other type gives null rather than being converted.
    return value.metaType() == QMetaType::fromType<Tag*>() ? value.value<Tag*>() : nullptr;
}

std::optional<int> newColour(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(newColourKey);
    // Only a qint16 counts as a colour; any other type, or a missing key, gives nullopt.
    if (value.metaType() != QMetaType::fromType<qint16>())
        return std::nullopt;
    return int(value.value<qint16>());
}

QList<ListItem*> cardsOf(const Kanban* kanban)
{
    QList<ListItem*> cards;
    if (!kanban)
        return cards;
    QSet<ListItem*> seen;
    const auto add = [&](const QList<ListItem*>& more) {
        for (ListItem* card : more)
            if (!seen.contains(card)) {
                seen.insert(card);
                cards.append(card);
            }
    };
    // The main column's cards come first, and the seen set keeps a card listed in several places
    // at its first position.
    if (KanbanColumn* doneColumn = kanban->mainColumn())
        add(doneColumn->item());
    for (const KanbanColumn* column : kanban->column())
        add(column->item());
    for (const DoneDate* group : kanban->doneDates())
        add(group->items());
    return cards;
}

void replaceHashtag(const QList<ListItem*>& cards, const QString& from, const QString& to, SavedNotes& savedNotes)
{
    for (ListItem* card : cards) {
        std::optional<AttributedString> notes = card->attributedNotes();
        // Cards without notes, or whose notes name no such hashtag, are left untouched and not
        // saved.
        if (!notes || renameHashtags(*notes, from, to) == 0)
            continue;
        // The old data is saved before the change so restoreNotes can write it back.
        savedNotes.insert(card, card->attributedNotesData());
        card->setAttributedNotes(notes);
    }
}

void restoreNotes(const SavedNotes& savedNotes)
{
    for (auto saved = savedNotes.cbegin(); saved != savedNotes.cend(); ++saved)
        if (!saved.key()->isDeleted())
            saved.key()->setAttributedNotesData(saved.value());
}

QString nameRefusal(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("A tag needs a name.");
    if (!isTagName(name))
        return QStringLiteral("\"%1\" cannot name a tag: a tag's name is one word, without spaces, signs or "
                              "full stops.")
            .arg(name);
    // An empty string means the name is accepted.
    return {};
}

Tag* otherTagNamed(const Kanban* kanban, const Tag* tag, const QString& name)
{
    if (!kanban)
        return nullptr;
    for (Tag* other : kanban->tags())
        if (other != tag && other->name() == name)
            return other;
    return nullptr;
}

Tag* liveTag(const Kanban* kanban, Tag* tag)
{
    if (!tag || !tag->isDeleted())
        return tag;
    kanban = LiveObjects::kanban(kanban);
    if (!kanban)
        return nullptr;
    const QList<Tag*> tags = kanban->tags();
    // A match on identifier is tried on every tag first, and only then a match on name.
    for (Tag* candidate : tags)
        if (candidate->uniqueIdentifier() == tag->uniqueIdentifier())
            return candidate;
    for (Tag* candidate : tags)
        if (candidate->name() == tag->name())
            return candidate;
    return nullptr;
}

MergedTag merge(Tag* tag, Tag* survivor, const QList<ListItem*>& rewritten)
{
    MergedTag merged;
    merged.tag = tag;
    merged.kanban = tag->kanban();
    merged.name = tag->name();
    merged.colour = tag->colour();
    merged.uniqueIdentifier = tag->uniqueIdentifier();
    // The board position is recorded so unmerge can put the tag back where it was; it is 0 without
    // a board.
    merged.indexOnBoard = merged.kanban ? int(merged.kanban->tags().indexOf(tag)) : 0;
    merged.survivor = survivor;

    // Cards carrying the tag come first, then the cards whose notes were rewritten.
    QList<ListItem*> cards = tag->items();
    for (ListItem* card : rewritten)
        OrderedSet::append(cards, card);
    for (ListItem* card : std::as_const(cards)) {
        QList<Tag*> tags = card->tags();
        const qsizetype index = tags.indexOf(tag);
        // Only cards that carried the tag get a place to restore.
        if (index >= 0)
            merged.places.append({card, int(index)});
        // A card already carrying the survivor just loses the tag and is not recorded as having
        // gained it.
        if (tags.contains(survivor)) {
            tags.removeOne(tag);
        } else {
            // The survivor takes the merged tag's place, or comes last on a card that named the tag
            // without carrying it.
            if (index >= 0)
                tags[index] = survivor;
            else
                tags.append(survivor);
            merged.gainedSurvivor.append(card);
        }
        card->setTags(tags);
    }
    // The tag is deleted only after everything unmerge needs has been read from it.
    tag->managedObjectContext()->deleteObject(tag);
    return merged;
}

MergedTag MergedTag::live(const LiveStandIns& now) const
{
    MergedTag live = *this;
    // Only the cards are resolved; the tag, survivor and board are resolved later by unmerge.
    for (auto& [card, index] : live.places)
        card = now.card(card);
    live.gainedSurvivor = now.cards(gainedSurvivor);
    return live;
}

Tag* unmerge(const MergedTag& merged)
{
    Kanban* kanban = LiveObjects::kanban(merged.kanban);
    ManagedObjectContext* context = kanban ? kanban->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    // The very tag the merge deleted comes back, for the steps that hold it.
    Tag* tag = merged.tag;
    // Undeleting the same object keeps valid the pointers other steps hold to it; a new tag is
    // made only when that object cannot be revived.
    if (tag && tag->isDeleted())
        context->undeleteObject(tag);
    else
        tag = context->insertNewObject<Tag>(QStringLiteral("Tag"));
    if (!tag)
        return nullptr;
    tag->setName(merged.name);
    tag->setColour(merged.colour);
    // The identifier is restored so liveTag and later steps find this tag again.
    tag->setUniqueIdentifier(merged.uniqueIdentifier);
    QList<Tag*> boardTags = kanban->tags();
    OrderedSet::insert(boardTags, tag, merged.indexOnBoard);
    kanban->setTags(boardTags);

    // The survivor is taken only from cards that gained it in the merge; cards that already
    // carried it keep it.
    if (Tag* survivor = liveTag(kanban, merged.survivor)) {
        for (ListItem* card : merged.gainedSurvivor) {
            QList<Tag*> tags = card->tags();
            if (tags.removeOne(survivor))
                card->setTags(tags);
        }
    }
    for (const auto& [card, index] : merged.places) {
        QList<Tag*> tags = card->tags();
        // The tag returns at its recorded index on each card, and setTags runs only when insert
        // returns true.
        if (OrderedSet::insert(tags, tag, index))
            card->setTags(tags);
    }
    return tag;
}

} // namespace TagRenaming
