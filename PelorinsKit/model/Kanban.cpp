#include "PelorinsKit/model/Kanban.h"

#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QSet>
#include <algorithm>

namespace {
const ManagedObject::PropertyKey titleKey(QStringLiteral("title"));
const ManagedObject::PropertyKey columnKey(QStringLiteral("column"));
const ManagedObject::PropertyKey mainColumnKey(QStringLiteral("mainColumn"));
const ManagedObject::PropertyKey tagsKey(QStringLiteral("tags"));
const ManagedObject::PropertyKey doneDatesKey(QStringLiteral("doneDates"));

// Visits the cards of the stage columns in order, then, when asked, the done cards: those the
// done column lists, then those of its day groups, where marking done files them. A card of a
// day group that also sits in a column was visited with that column.
// Stops once `visit` answers true, and says whether it did.
template <typename Visit> bool forEachCardUntil(const Kanban& board, bool includeDoneCards, Visit visit)
{
    for (const KanbanColumn* column : board.column())
        for (const ListItem* card : column->item())
            if (visit(*card))
                return true;
    if (!includeDoneCards)
        return false;
    if (const KanbanColumn* doneColumn = board.mainColumn())
        for (const ListItem* card : doneColumn->item())
            if (visit(*card))
                return true;
    for (const DoneDate* group : board.doneDates())
        for (const ListItem* card : group->items())
            if (!card->column() && visit(*card))
                return true;
    return false;
}

template <typename Visit> void forEachCard(const Kanban& board, bool includeDoneCards, Visit visit)
{
    forEachCardUntil(board, includeDoneCards, [&visit](const ListItem& card) {
        visit(card);
        return false;
    });
}

// Deletes those of the tags, in their order, that no card carries and whose names no card's
// notes use, `besides` left out. A tag a card carries without a hashtag in its notes is the
// card's all the same. The cards are read only until every name has been found in use.
void deleteUnusedTags(const Kanban& board, const QList<Tag*>& candidates, const ListItem* besides = nullptr)
{
    QList<Tag*> uncarried;
    for (Tag* tag : candidates) {
        const QList<ListItem*> carriers = tag->items();
        if (std::all_of(
                carriers.cbegin(), carriers.cend(), [besides](const ListItem* card) { return card == besides; }))
            uncarried.append(tag);
    }
    QStringList unseen;
    for (const Tag* tag : std::as_const(uncarried))
        unseen.append(tag->name());
    if (unseen.isEmpty())
        return;
    // Asked of every card of a board on a hashtag keystroke: the names each card keeps are read
    // in place, never copied, and compared by length first.
    forEachCardUntil(board, true, [&unseen, besides](const ListItem& card) {
        if (&card == besides)
            return false;
        const QStringList names = card.getAllTagNames();
        for (const QString& name : names)
            unseen.removeIf([&name](const QString& wanted) { return wanted == name; });
        return unseen.isEmpty();
    });
    for (Tag* tag : std::as_const(uncarried)) {
        if (!unseen.contains(tag->name()))
            continue;
        ConsoleLog::write(QStringLiteral("deleting tag ") + tag->name());
        tag->managedObjectContext()->deleteObject(tag);
    }
}

// A deleted card stays in the store until the program quits, in case the deletion is undone; a
// done one even stays listed by the done column, unmarked. It counts for nothing meanwhile.
template <typename Predicate> int countCards(const Kanban& board, bool includeDoneCards, Predicate counts)
{
    int count = 0;
    forEachCard(board, includeDoneCards, [&](const ListItem& card) {
        if (!card.toBeDeleted() && counts(card))
            ++count;
    });
    return count;
}
}

Kanban::Kanban(const Init& init)
    : DisplayItem(init)
{
}

QString Kanban::title() const
{
    return stringValue(titleKey);
}

void Kanban::setTitle(const QString& title)
{
    setValue(titleKey, title);
}

QList<KanbanColumn*> Kanban::column() const
{
    return objectsAs<KanbanColumn>(columnKey);
}

void Kanban::setColumn(const QList<KanbanColumn*>& column)
{
    setObjects(columnKey.name(), QList<ManagedObject*>(column.cbegin(), column.cend()));
}

KanbanColumn* Kanban::mainColumn() const
{
    return objectAs<KanbanColumn>(mainColumnKey);
}

void Kanban::setMainColumn(KanbanColumn* mainColumn)
{
    setObject(mainColumnKey.name(), mainColumn);
}

QList<Tag*> Kanban::tags() const
{
    return objectsAs<Tag>(tagsKey);
}

void Kanban::setTags(const QList<Tag*>& tags)
{
    setObjects(tagsKey.name(), QList<ManagedObject*>(tags.cbegin(), tags.cend()));
}

QList<DoneDate*> Kanban::doneDates() const
{
    return objectsAs<DoneDate>(doneDatesKey);
}

void Kanban::setDoneDates(const QList<DoneDate*>& doneDates)
{
    setObjects(doneDatesKey.name(), QList<ManagedObject*>(doneDates.cbegin(), doneDates.cend()));
}

bool Kanban::isItemExpandable() const
{
    return false;
}

int Kanban::numberOfItemsWith(const Tag* tag) const
{
    return countCards(*this, true, [tag](const ListItem& card) { return card.tags().contains(tag); });
}

QList<ListItem*> Kanban::allCards() const
{
    QList<ListItem*> cards;
    QSet<const ListItem*> seen;
    const auto add = [&](const QList<ListItem*>& members) {
        for (ListItem* card : members)
            if (!seen.contains(card)) {
                seen.insert(card);
                cards << card;
            }
    };
    for (const KanbanColumn* stage : column())
        add(stage->item());
    if (const KanbanColumn* done = mainColumn())
        add(done->item());
    for (const DoneDate* group : doneDates())
        add(group->items());
    return cards;
}

int Kanban::numberOfDone() const
{
    return countCards(*this, true, [](const ListItem& card) { return card.done(); });
}

int Kanban::numberOfNotDone(std::optional<bool> rightColumnsOnly) const
{
    return countCards(*this, !rightColumnsOnly.value_or(true), [](const ListItem& card) { return !card.done(); });
}

int Kanban::numberOfOverdueCards(std::optional<bool> rightColumnsOnly, const QDateTime& now) const
{
    return countCards(*this, !rightColumnsOnly.value_or(true), [&now](const ListItem& card) {
        const std::optional<QDateTime> dueDate = card.dueDate();
        return !card.done() && dueDate && now > *dueDate;
    });
}

int Kanban::numberOfDueSoonCards(
    std::optional<bool> rightColumnsOnly, const QDateTime& now, const UserDefaults& defaults) const
{
    return countCards(*this, !rightColumnsOnly.value_or(true), [&](const ListItem& card) {
        const std::optional<QDateTime> dueDate = card.dueDate();
        return !card.done() && dueDate && DateHelpers::dueSoon(*dueDate, now, defaults);
    });
}

void Kanban::cleanupTags()
{
    deleteUnusedTags(*this, tags());
}

void Kanban::cleanupTags(const QStringList& names, const ListItem* editedCard)
{
    QList<Tag*> named;
    for (Tag* tag : tags())
        if (names.contains(tag->name()))
            named.append(tag);
    deleteUnusedTags(*this, named, editedCard);
}
