/*
 * Owns every object of the graph, grouped by entity and indexed by primary key, and builds them
 * through factories registered per entity name. Objects come from a store through the coordinator:
 * whole tables at load, or tables deferred and read later, on demand, in batches or on the
 * background loader, with relationship slots marked pending until their member rows are in. Every
 * relationship change goes through a Pending, which works out all inverse sides first, then
 * announces, applies and announces again. Changed objects are kept in m_changed, the source of the
 * inserted, updated and deleted lists and of hasChanges().
 */
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/BackgroundLoad.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <deque>

namespace {

// Positions in `before` of members missing from `after`, and positions in `after` of members
// missing from `before`.
std::pair<QList<int>, QList<int>> membershipDifference(
    const QList<ManagedObject*>& before, const QList<ManagedObject*>& after)
{
    // Sets make each membership test constant time. Example: before [A,B,C], after [B,D] gives
    // removed {0,2} and inserted {1}.
    const QSet<ManagedObject*> beforeSet(before.cbegin(), before.cend());
    const QSet<ManagedObject*> afterSet(after.cbegin(), after.cend());
    QList<int> removed;
    QList<int> inserted;
    for (int i = 0; i < before.size(); ++i)
        if (!afterSet.contains(before.at(i)))
            removed.append(i);
    for (int i = 0; i < after.size(); ++i)
        if (!beforeSet.contains(after.at(i)))
            inserted.append(i);
    return {removed, inserted};
}

// The one kind of relationship that may change while some of its members are not read: it has
// no order to keep, and its pairs are written member by member.
bool isUnorderedManyToMany(const RelationshipDescription& relationship)
{
    // Dereferences inverseRelationship, so the relationship passed must have an inverse.
    return relationship.isToMany && !relationship.isOrdered && relationship.inverseRelationship->isToMany;
}

// Rows of a whole table read per batch on the context's own thread.
constexpr int rowsPerReadingStep = 4096;

} // namespace

// One change of the graph with all the inverse sides it touches: it is worked out first, then
// announced (will), applied at once and announced again (did), so observers see consistent
// before and after states and balanced pairs.
class ManagedObjectContext::Pending
{
public:
    // A Pending is built, filled and committed within one call (applyToOne, applyToMany,
    // deleteObject, discardNewObjects); it only reads slots until commit().
    explicit Pending(ManagedObjectContext& context)
        : m_context(context)
    {
    }

    // Works on entries, not slots, so several changes in one Pending see each other's results;
    // when the destination is already the entry's value, nothing is recorded and commit() skips
    // the entry.
    void setToOne(ManagedObject* object, const RelationshipDescription& relationship, ManagedObject* destination)
    {
        Entry& entry = entryFor(object, relationship.index);
        ManagedObject* previous = entry.one;
        if (previous == destination)
            return;
        entry.one = destination;
        const RelationshipDescription& inverse = *relationship.inverseRelationship;
        // With a to-many inverse, the object moves from the former destination's list to the new
        // one's.
        if (inverse.isToMany) {
            if (previous)
                removeMember(entryFor(previous, inverse.index), object);
            if (destination)
                appendMember(entryFor(destination, inverse.index), object);
            return;
        }
        // One-to-one: both former partners are left alone.
        if (previous) {
            Entry& left = entryFor(previous, inverse.index);
            if (left.one == object)
                left.one = nullptr;
        }
        if (destination) {
            Entry& joined = entryFor(destination, inverse.index);
            ManagedObject* formerPartner = joined.one;
            joined.one = object;
            // Example: A paired with X and B with Y; setting A to Y clears X's side, pairs Y with
            // A, and clears B's side, leaving X and B unpaired.
            if (formerPartner && formerPartner != object) {
                Entry& abandoned = entryFor(formerPartner, relationship.index);
                // Cleared only while B still points at the destination, so a side already changed
                // in this Pending is not undone.
                if (abandoned.one == destination)
                    abandoned.one = nullptr;
            }
        }
    }

    // The caller gives the whole next list along with the members that leave and join; the given
    // change is kept as exact unless the entry was already edited in this Pending.
    void setToMany(ManagedObject* object, const RelationshipDescription& relationship,
        const QList<ManagedObject*>& next, const QList<ManagedObject*>& added, const QList<ManagedObject*>& removed,
        KeyChange change)
    {
        Entry& entry = entryFor(object, relationship.index);
        entry.many = next;
        noteEdit(entry, std::move(change));
        const RelationshipDescription& inverse = *relationship.inverseRelationship;
        // A to-one inverse is cleared only while it still points at this object.
        for (ManagedObject* member : removed) {
            Entry& side = entryFor(member, inverse.index);
            if (inverse.isToMany)
                removeMember(side, object);
            else if (side.one == object)
                side.one = nullptr;
        }
        for (ManagedObject* member : added) {
            Entry& side = entryFor(member, inverse.index);
            if (inverse.isToMany) {
                appendMember(side, object);
                continue;
            }
            // A member of an ordered or unordered to-many with a to-one inverse leaves its former owner.
            if (side.one && side.one != object)
                removeMember(entryFor(side.one, relationship.index), member);
            side.one = object;
        }
    }

    // Three passes: collect the entries whose value really changed, send every willChange, apply
    // all of them, then send every didChange.
    void commit()
    {
        QList<std::pair<ManagedObject*, KeyChange>> announced;
        QList<Entry*> changed;
        for (Entry& entry : m_entries) {
            const ManagedObject::Slot& slot = entry.object->m_slots[size_t(entry.relationship->index)];
            // To-many lists compare in order, so a pure reordering counts as a change; to-one
            // values compare by pointer.
            if (entry.relationship->isToMany ? entry.many == before(entry) : entry.one == slot.object)
                continue;
            // An entry edited once keeps its exact change; one edited several times gets it
            // derived from before and after.
            announced.append({entry.object, entry.change ? *entry.change : derivedChange(entry)});
            changed.append(&entry);
        }
        for (const auto& [object, change] : std::as_const(announced))
            object->willChange(change);
        for (Entry* entry : std::as_const(changed)) {
            ManagedObject::Slot& slot = entry->object->m_slots[size_t(entry->relationship->index)];
            if (entry->partial)
                applyDifference(slot.objects, entry->before, entry->many);
            else if (entry->relationship->isToMany)
                slot.objects = entry->many;
            else
                slot.object = entry->one;
            slot.changed = true;
            // Only a to-one change alters the stored row; to-many membership is stored apart, so
            // it marks the object changed without marking its row.
            m_context.markChanged(entry->object, !entry->relationship->isToMany);
        }
        // didChange runs in reverse order of willChange so the announcements nest as balanced
        // pairs.
        for (auto it = announced.crbegin(); it != announced.crend(); ++it)
            it->first->didChange(it->second);
    }

private:
    struct Entry
    {
        ManagedObject* object;
        const RelationshipDescription* relationship;
        // The working to-one value, starting from the slot's.
        ManagedObject* one;
        // The working to-many list, starting from the slot's.
        QList<ManagedObject*> many;
        // Set on the first edit and reset on the second, so it is present only for an entry edited
        // exactly once.
        std::optional<KeyChange> change;
        int edits = 0;
        // A pending unordered many-to-many, changed by its difference: members may be read
        // into it before the change is applied.
        bool partial = false;
        // Snapshot of the slot's members when the entry was made, used only for partial entries.
        QList<ManagedObject*> before;
    };

    // For a partial entry the snapshot, since members may be read into the live slot meanwhile;
    // otherwise the slot, which only commit() alters.
    const QList<ManagedObject*>& before(const Entry& entry) const
    {
        return entry.partial ? entry.before : entry.object->m_slots[size_t(entry.relationship->index)].objects;
    }

    // Applies only what this change did, keeping members read in meanwhile. Example: before [A,B],
    // after [B,C], slot now [A,B,D]: A goes, giving [B,D], then C is appended, giving [B,D,C].
    static void applyDifference(
        QList<ManagedObject*>& members, const QList<ManagedObject*>& before, const QList<ManagedObject*>& after)
    {
        const QSet<ManagedObject*> afterSet(after.cbegin(), after.cend());
        const QSet<ManagedObject*> beforeSet(before.cbegin(), before.cend());
        members.removeIf(
            [&](ManagedObject* member) { return beforeSet.contains(member) && !afterSet.contains(member); });
        const QSet<ManagedObject*> present(members.cbegin(), members.cend());
        for (ManagedObject* member : after)
            if (!beforeSet.contains(member) && !present.contains(member))
                members.append(member);
    }

    // Inverse upkeep on a to-many side. A side changed once gets its exact change at once; one
    // changed several times has it worked out from before and after at commit.
    static void removeMember(Entry& entry, ManagedObject* member)
    {
        // A member that is absent records no edit; an ordered side records the index it left, an
        // unordered side no indexes.
        const qsizetype at = entry.many.indexOf(member);
        if (at < 0)
            return;
        entry.many.removeAt(at);
        noteEdit(entry,
            KeyChange::removal(
                entry.relationship->name, entry.relationship->isOrdered ? QList<int> {int(at)} : QList<int>()));
    }
    static void appendMember(Entry& entry, ManagedObject* member)
    {
        // A member already present is not added again: members form a set.
        if (entry.many.contains(member))
            return;
        entry.many.append(member);
        noteEdit(entry,
            KeyChange::insertion(entry.relationship->name,
                entry.relationship->isOrdered ? QList<int> {int(entry.many.size() - 1)} : QList<int>()));
    }
    // Example: the first edit keeps its change; the second resets it, and so does every later one,
    // since edits stays above zero.
    static void noteEdit(Entry& entry, KeyChange change)
    {
        if (entry.edits++ == 0)
            entry.change = std::move(change);
        else
            entry.change.reset();
    }

    // Entries live in a deque, whose push_back keeps existing references valid; setToOne and
    // setToMany hold one entry while asking for others.
    Entry& entryFor(ManagedObject* object, int relationshipIndex)
    {
        const auto key = std::make_pair(object, relationshipIndex);
        if (const auto it = m_index.constFind(key); it != m_index.cend())
            return m_entries[*it];
        const RelationshipDescription& relationship = object->entity()->relationships().at(relationshipIndex);
        const ManagedObject::Slot& slot = object->m_slots[size_t(relationshipIndex)];
        // A pending unordered many-to-many can be changed by its difference alone; any other
        // pending slot is read in full first, so its entry starts from every member.
        const bool partial = slot.pending && isUnorderedManyToMany(relationship);
        if (slot.pending && !partial)
            m_context.completePending(object, relationshipIndex);
        m_entries.push_back(Entry {object, &relationship, slot.object, slot.objects, std::nullopt, 0, false, {}});
        if (partial) {
            m_entries.back().partial = true;
            m_entries.back().before = slot.objects;
        }
        // Maps object and relationship index to the entry's position in m_entries, so each pair
        // has one entry per Pending.
        m_index.insert(key, m_entries.size() - 1);
        return m_entries.back();
    }

    // Example for an ordered list [A,B] becoming [A]: removal at index 1; becoming [A,B,C]:
    // insertion at 2; becoming [B,A] or [A,C]: setting, as nothing or both kinds changed.
    KeyChange derivedChange(const Entry& entry) const
    {
        const QString& key = entry.relationship->name;
        if (!entry.relationship->isToMany)
            return KeyChange::setting(key);
        const auto [removed, inserted] = membershipDifference(before(entry), entry.many);
        if (!removed.isEmpty() && inserted.isEmpty())
            return KeyChange::removal(key, entry.relationship->isOrdered ? removed : QList<int>());
        if (removed.isEmpty() && !inserted.isEmpty())
            return KeyChange::insertion(key, entry.relationship->isOrdered ? inserted : QList<int>());
        return KeyChange::setting(key);
    }

    ManagedObjectContext& m_context;
    std::deque<Entry> m_entries;
    QHash<std::pair<ManagedObject*, int>, size_t> m_index;
};

// Until a store is loaded, the identifier is a fresh uppercase UUID without braces, the host that
// objectForURI() compares against.
ManagedObjectContext::ManagedObjectContext(std::shared_ptr<const ManagedObjectModel> model, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_storeIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

ManagedObjectContext::~ManagedObjectContext()
{
    // The loading thread reads for our objects; it stops first.
    m_background.reset();
    // Undo handlers may point at our objects; they must go before the objects do.
    if (m_undoManager)
        m_undoManager->removeAllActions();
    // The context owns every object it made and deletes them all here.
    for (const QList<ManagedObject*>& objects : std::as_const(m_objectsByEntity))
        qDeleteAll(objects);
}

// The cache of factories resolved per entity is cleared, since a newly registered class may now
// answer for an entity or its subentities.
void ManagedObjectContext::registerClass(const QString& entityName, Factory factory)
{
    m_factories.insert(entityName, std::move(factory));
    m_resolvedFactories.clear();
}

// With no deferred entities, every table is read during the load.
bool ManagedObjectContext::loadPersistentStore(std::shared_ptr<PersistentStoreCoordinator> coordinator, QString* error)
{
    return loadPersistentStore(std::move(coordinator), {}, error);
}

bool ManagedObjectContext::loadPersistentStore(
    std::shared_ptr<PersistentStoreCoordinator> coordinator, const QStringList& deferredEntities, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // Loading happens once, into an empty context, from a coordinator with an open store built on
    // this very model instance (compared by address).
    if (m_coordinator || !m_objectsByEntity.isEmpty() || !coordinator || !coordinator->hasPersistentStore()
        || &coordinator->model() != m_model.get())
        return fail(QStringLiteral("the context cannot load this store: it needs an empty context and an open store "
                                   "of the same model"));
    // Deferral works per table, so only root entities may be named; an unknown or derived name
    // fails before anything changes.
    QSet<const EntityDescription*> deferred;
    for (const QString& name : deferredEntities) {
        const EntityDescription* entity = m_model->entity(name);
        if (!entity || entity->parentEntity())
            return fail(QStringLiteral("\"%1\" is not a root entity of the model").arg(name));
        deferred.insert(entity);
    }
    // Each relationship's members: in the object's own row, or in the rows of this table.
    for (const EntityDescription* entity : m_model->entities()) {
        // Per relationship, null when the object's own row holds the destination's key, else the
        // root entity whose table holds the rows that point at the object.
        std::vector<const EntityDescription*> tables(size_t(entity->relationships().size()), nullptr);
        for (const RelationshipDescription& relationship : entity->relationships()) {
            if (coordinator->holdsKeyOf(entity, relationship.index))
                continue;
            tables[size_t(relationship.index)] = relationship.destinationEntity->rootEntity();
            // An ordered many-to-many keeps its order in pairs read with its owner.
            if (relationship.isOrdered && relationship.inverseRelationship->isToMany
                && deferred.contains(relationship.destinationEntity->rootEntity()))
                return fail(QStringLiteral("the members of %1.%2 cannot be read later than their owner")
                                .arg(entity->name(), relationship.name));
        }
        // markPendingSlots() and finishTable() read this map to tell which slots wait on which
        // unread table.
        m_memberTables.insert(entity, std::move(tables));
    }
    m_coordinator = std::move(coordinator);
    // The store's own UUID replaces the generated one, so object URIs stay the same across
    // reopening.
    m_storeIdentifier
        = m_coordinator->storeMetadata().value(QLatin1String(PersistentStoreCoordinator::StoreUUIDKey)).toString();
    // Set before the load, as markPendingSlots() checks it for each object made from then on.
    m_unread = deferred;
    if (!m_coordinator->loadObjects(*this, deferred, error)) {
        // On failure, every object made so far is deleted and the context is left empty with no
        // coordinator, so the condition above lets another load be tried.
        for (const QList<ManagedObject*>& objects : std::as_const(m_objectsByEntity))
            qDeleteAll(objects);
        m_objectsByEntity.clear();
        m_objectsByKey.clear();
        m_unread.clear();
        m_coordinator.reset();
        return false;
    }
    return true;
}

bool ManagedObjectContext::isFullyLoaded(const QString& entityName) const
{
    const EntityDescription* entity = m_model->entity(entityName);
    // An unknown entity name answers false.
    return entity && !isUnread(entity);
}

bool ManagedObjectContext::isPending(const ManagedObject* object, const QString& key) const
{
    // Null objects, unknown keys and attribute keys all answer false.
    const RelationshipDescription* relationship = object ? object->entity()->relationship(key) : nullptr;
    return relationship && object->m_slots[size_t(relationship->index)].pending;
}

void ManagedObjectContext::markPendingSlots(ManagedObject* object) const
{
    // Once every table is read, no slot can be pending.
    if (m_unread.isEmpty())
        return;
    const auto tables = m_memberTables.constFind(object->entity());
    if (tables == m_memberTables.cend())
        return;
    for (size_t index = 0; index < tables->size(); ++index)
        if ((*tables)[index] && m_unread.contains((*tables)[index]))
            object->m_slots[index].pending = true;
}

// Reads the missing members of one slot on this thread. A loader hook, when set, gets the first
// try, and only if the slot is still pending does the context read itself.
void ManagedObjectContext::completePending(ManagedObject* object, int index)
{
    if (!object->m_slots[size_t(index)].pending)
        return;
    const RelationshipDescription& relationship = object->entity()->relationships().at(index);
    if (m_pendingLoader)
        m_pendingLoader(object, relationship);
    if (!object->m_slots[size_t(index)].pending)
        return;
    const RelationshipDescription& inverse = *relationship.inverseRelationship;
    QString error;
    // When the destination rows hold the key of a to-one inverse, only the rows pointing at this
    // object are read; otherwise the whole destination table is.
    if (!inverse.isToMany && m_coordinator->holdsKeyOf(relationship.destinationEntity, inverse.index))
        loadObjects(relationship.destinationEntity->name(), inverse.name, {object}, &error);
    else
        loadAllObjects(relationship.destinationEntity->rootEntity()->name(), {}, &error);
    if (!error.isEmpty())
        ConsoleLog::write(QStringLiteral("cannot read the members of %1.%2: %3")
                              .arg(object->entity()->name(), relationship.name, error));
    // What could be read is in; asking again would only fail again.
    markComplete(object, index);
}

// Does nothing for a slot that is not pending.
void ManagedObjectContext::markComplete(ManagedObject* object, int index)
{
    ManagedObject::Slot& slot = object->m_slots[size_t(index)];
    if (!slot.pending)
        return;
    slot.pending = false;
    const RelationshipDescription& relationship = object->entity()->relationships().at(index);
    // An ordered to-many whose members hold a to-one back is re-sorted by the order stored with
    // them, since its members came in row order.
    if (relationship.isToMany && relationship.isOrdered && !relationship.inverseRelationship->isToMany)
        PersistentStoreCoordinator::sortByStoredOrder(object, index);
}

QList<ManagedObject*> ManagedObjectContext::takeIn(StoreRows& rows, const RowQuery& covered)
{
    // The coordinator builds objects from the rows; the list returned holds the objects it made.
    QList<ManagedObject*> made = m_coordinator->ingest(*this, rows);
    // Every row pointing at a listed destination was in this read, so the destination's inverse
    // slot is complete.
    for (const RowQuery::Link& link : covered.pointingAt) {
        const RelationshipDescription& relationship = covered.entity->relationships().at(link.relationship);
        const KeyIndex& keys = keyIndex(relationship.destinationEntity);
        for (const qint64 key : link.destinations)
            if (ManagedObject* destination = keys.find(key))
                markComplete(destination, relationship.inverseRelationship->index);
    }
    return made;
}

void ManagedObjectContext::finishTable(const EntityDescription* root)
{
    // Runs only the first time a table finishes, as remove() reports whether it was still unread.
    if (!m_unread.remove(root))
        return;
    for (const EntityDescription* entity : m_model->entities()) {
        // Every slot whose members live in this table becomes complete, in every object of every
        // entity.
        const std::vector<const EntityDescription*>& tables = m_memberTables[entity];
        for (size_t index = 0; index < tables.size(); ++index)
            if (tables[index] == root)
                for (ManagedObject* object : std::as_const(m_objectsByEntity[entity]))
                    markComplete(object, int(index));
        // Store order, as a whole load gives it: the rows came in several batches.
        if (entity->rootEntity() == root) {
            QList<ManagedObject*>& objects = m_objectsByEntity[entity];
            std::stable_sort(objects.begin(), objects.end(),
                [](const ManagedObject* a, const ManagedObject* b) { return a->m_primaryKey < b->m_primaryKey; });
        }
    }
    emit objectsLoaded(root->name());
}

// Only to-one relationships whose key is held in the entity's own row can select rows, as the
// query matches those keys.
bool ManagedObjectContext::makeQuery(const QString& entityName, const QList<Pointing>& pointingAt, bool pendingOnly,
    RowQuery& query, QList<ManagedObject*>& unsaved, QString* error) const
{
    query.entity = m_model->entity(entityName);
    if (!query.entity) {
        if (error)
            *error = QStringLiteral("no entity named \"%1\"").arg(entityName);
        return false;
    }
    for (const Pointing& pointing : pointingAt) {
        const RelationshipDescription* relationship = query.entity ? query.entity->relationship(pointing.key) : nullptr;
        if (!m_coordinator || !relationship || relationship->isToMany
            || !m_coordinator->holdsKeyOf(query.entity, relationship->index)) {
            if (error)
                *error = QStringLiteral("cannot read %1 objects by \"%2\"").arg(entityName, pointing.key);
            return false;
        }
        RowQuery::Link link {relationship->index, {}};
        const int inverse = relationship->inverseRelationship->index;
        for (ManagedObject* destination : pointing.destinations) {
            // Null destinations and those of another context are skipped; with pendingOnly, so are
            // destinations whose inverse slot is already complete.
            if (!destination || destination->m_context != this
                || (pendingOnly && !destination->m_slots[size_t(inverse)].pending))
                continue;
            // Objects never saved have no rows pointing at them.
            if (destination->m_persisted)
                link.destinations.push_back(destination->m_primaryKey);
            else
                unsaved.append(destination);
        }
        query.pointingAt.push_back(std::move(link));
    }
    return true;
}

QList<ManagedObject*> ManagedObjectContext::loadObjects(
    const QString& entityName, const QString& key, const QList<ManagedObject*>& destinations, QString* error)
{
    return loadObjects(entityName, {{key, destinations}}, error);
}

// Returns only the objects made by this read; a table already fully read returns nothing, as its
// objects are all in memory.
QList<ManagedObject*> ManagedObjectContext::loadObjects(
    const QString& entityName, const QList<Pointing>& pointingAt, QString* error)
{
    RowQuery query;
    QList<ManagedObject*> unsaved;
    if (!makeQuery(entityName, pointingAt, false, query, unsaved, error) || !isUnread(query.entity))
        return {};
    StoreRows rows;
    if (!m_coordinator->readRows(nullptr, query, rows, error))
        return {};
    QList<ManagedObject*> made = takeIn(rows, query);
    // Unsaved destinations were left out of the query, yet nothing stored points at them, so their
    // inverse slots are complete too.
    for (ManagedObject* destination : std::as_const(unsaved))
        for (const RowQuery::Link& link : query.pointingAt)
            markComplete(destination, query.entity->relationships().at(link.relationship).inverseRelationship->index);
    return made;
}

// Works on the whole root table; a table already read answers true at once, and a table the
// background loader is reading is finished by it instead of read twice.
bool ManagedObjectContext::loadAllObjects(const QString& entityName, const Progress& progress, QString* error)
{
    const EntityDescription* entity = m_model->entity(entityName);
    if (!entity) {
        if (error)
            *error = QStringLiteral("no entity named \"%1\"").arg(entityName);
        return false;
    }
    const EntityDescription* root = entity->rootEntity();
    if (!isUnread(root))
        return true;
    if (m_background && m_background->isReadingAll(root))
        return m_background->finishReadingAll(root, progress, error);
    return readRemainingRows(root, 0, progress, error);
}

// Reads the table in batches of rowsPerReadingStep rows after the last key taken. Example: 10000
// rows come in three reads of 4096, 4096 and 1808; the shorter third batch ends the loop. With
// exactly 8192, a third read returns no rows and ends it.
bool ManagedObjectContext::readRemainingRows(
    const EntityDescription* root, qint64 afterKey, const Progress& progress, QString* error)
{
    RowQuery query;
    query.entity = root;
    query.limit = rowsPerReadingStep;
    query.afterKey = afterKey;
    for (;;) {
        StoreRows rows;
        if (!m_coordinator->readRows(nullptr, query, rows, error))
            return false;
        const bool last = int(rows.rows.size()) < query.limit;
        if (!rows.rows.empty())
            query.afterKey = rows.rows.back().primaryKey;
        // An empty query has no links, so no slot is marked complete here; finishTable() marks
        // them all at once.
        takeIn(rows, RowQuery {});
        if (progress)
            progress(query.afterKey, keyIndex(root).last);
        if (last)
            break;
    }
    finishTable(root);
    return true;
}

// For const readers such as fetch(): a failed read is only logged, and the caller goes on with the
// objects already in memory.
void ManagedObjectContext::loadAllUnread(const EntityDescription* entity) const
{
    if (!isUnread(entity))
        return;
    QString error;
    if (!const_cast<ManagedObjectContext*>(this)->loadAllObjects(entity->name(), {}, &error))
        ConsoleLog::write(QStringLiteral("cannot read every %1: %2").arg(entity->name(), error));
}

// Made on first use and destroyed first in the destructor, as it reads for this context's objects.
BackgroundLoad& ManagedObjectContext::background()
{
    if (!m_background)
        m_background = std::make_unique<BackgroundLoad>(*this, *m_coordinator);
    return *m_background;
}

void ManagedObjectContext::loadAllObjectsInBackground(const QString& entityName)
{
    const EntityDescription* entity = m_model->entity(entityName);
    // Without a store, or with the table already read, nothing starts.
    if (entity && m_coordinator && isUnread(entity))
        background().readAll(entity->rootEntity());
}

// Frees the members of clean to-many relationships and marks those slots pending, so they are read
// again from the store when asked for. Returns how many members were deleted.
int ManagedObjectContext::unloadMembers(const QList<ManagedObject*>& objects, const QString& key)
{
    QSet<ManagedObject*> going;
    for (ManagedObject* object : objects) {
        const RelationshipDescription* relationship = object ? object->entity()->relationship(key) : nullptr;
        // Members that point at anything but their owner could be reached from there.
        if (!relationship || !relationship->isToMany || relationship->inverseRelationship->isToMany
            || relationship->destinationEntity->relationships().size() != 1
            || !isUnread(relationship->destinationEntity) || object->m_context != this || object->hasChanges()
            || object->m_listedAsChanged)
            continue;
        ManagedObject::Slot& slot = object->m_slots[size_t(relationship->index)];
        if (slot.pending || slot.changed)
            continue;
        // Every member must be saved and unchanged, or unloading would drop work not yet saved.
        const bool clean = std::none_of(slot.objects.cbegin(), slot.objects.cend(), [](const ManagedObject* member) {
            return !member->m_persisted || member->hasChanges() || member->m_listedAsChanged;
        });
        if (!clean)
            continue;
        for (ManagedObject* member : std::as_const(slot.objects)) {
            going.insert(member);
            KeyIndex& keys = keyIndex(member->entity());
            // A member is removed from the dense part of the key index when it sits there at its
            // key, otherwise from the sparse part, so a later read can make it again.
            if (member->m_primaryKey >= 0 && member->m_primaryKey < qint64(keys.dense.size())
                && keys.dense[size_t(member->m_primaryKey)] == member)
                keys.dense[size_t(member->m_primaryKey)] = nullptr;
            else
                keys.sparse.remove(member->m_primaryKey);
        }
        slot.objects.clear();
        slot.pending = true;
    }
    if (going.isEmpty())
        return 0;
    QSet<const EntityDescription*> entities;
    for (const ManagedObject* member : std::as_const(going))
        entities.insert(member->entity());
    for (const EntityDescription* entity : std::as_const(entities))
        m_objectsByEntity[entity].removeIf([&going](ManagedObject* object) { return going.contains(object); });
    qDeleteAll(going);
    return int(going.size());
}

void ManagedObjectContext::loadObjectsInBackground(
    const QString& entityName, const QString& key, const QList<ManagedObject*>& destinations)
{
    RowQuery query;
    QList<ManagedObject*> unsaved;
    // pendingOnly leaves out destinations already complete; one relationship is given, so
    // pointingAt has exactly one link.
    if (!makeQuery(entityName, {{key, destinations}}, true, query, unsaved, nullptr) || !isUnread(query.entity))
        return;
    for (ManagedObject* destination : std::as_const(unsaved))
        markComplete(destination,
            query.entity->relationships().at(query.pointingAt.front().relationship).inverseRelationship->index);
    // When only unsaved or already complete destinations were given, no read is started.
    if (!query.pointingAt.front().destinations.empty())
        background().readRelated(std::move(query));
}

// Turns the grouped keys of each counted row into objects: a key with no object in memory, a
// deleted object or an unknown grouping key gives null. Keys beyond the grouped relationships are
// ignored.
void ManagedObjectContext::resolveCounted(const CountRequest& request, std::vector<CountRow>& counts) const
{
    const EntityDescription* entity = m_model->entity(request.entityName);
    if (!entity)
        return;
    QList<const KeyIndex*> indexes;
    for (const QString& key : request.groupBy) {
        const RelationshipDescription* relationship = entity->relationship(key);
        const auto index = relationship ? m_objectsByKey.constFind(relationship->destinationEntity->rootEntity())
                                        : m_objectsByKey.cend();
        indexes << (index == m_objectsByKey.cend() ? nullptr : &*index);
    }
    for (CountRow& row : counts) {
        row.destinations.clear();
        for (qsizetype g = 0; g < row.keys.size() && g < indexes.size(); ++g) {
            ManagedObject* destination = indexes.at(g) ? indexes.at(g)->find(row.keys.at(g)) : nullptr;
            row.destinations << (destination && !destination->m_deleted ? destination : nullptr);
        }
    }
}

void ManagedObjectContext::countInBackground(
    const CountRequest& request, std::function<void(const std::vector<CountRow>&)> done)
{
    // Without a store, nothing is counted and done is never called.
    if (m_coordinator)
        background().count(request, std::move(done));
}

void ManagedObjectContext::setUndoManager(UndoManager* undoManager)
{
    // The context does not delete it; the destructor only removes its actions.
    m_undoManager = undoManager;
}

// Looks for a factory registered for the entity, then for each parent in turn; the plain
// ManagedObject is made when none is found. Example: with only Item registered, its subentity Task
// is built by Item's factory. The result is cached per entity.
const ManagedObjectContext::Factory& ManagedObjectContext::factoryFor(const EntityDescription* entity)
{
    auto factory = m_resolvedFactories.constFind(entity);
    if (factory == m_resolvedFactories.cend()) {
        Factory found;
        for (const EntityDescription* e = entity; e && !found; e = e->parentEntity())
            found = m_factories.value(e->name());
        if (!found)
            found = [](const ManagedObject::Init& init) { return new ManagedObject(init); };
        factory = m_resolvedFactories.insert(entity, found);
    }
    return *factory;
}

ManagedObject* ManagedObjectContext::makeObject(const EntityDescription* entity, qint64 primaryKey)
{
    // The object goes into the per-entity list and the key index at once, so lookups by key find
    // it.
    ManagedObject* object = factoryFor(entity)(ManagedObject::Init(entity, this));
    object->m_primaryKey = primaryKey;
    m_objectsByEntity[entity].append(object);
    keyIndex(entity).insert(primaryKey, object);
    return object;
}

ManagedObject* ManagedObjectContext::insertNewObject(const QString& entityName)
{
    return insertNewObject(m_model->entity(entityName), {});
}

// Returns null for an unknown or abstract entity. The new key is one above the highest key in the
// entity's index.
ManagedObject* ManagedObjectContext::insertNewObject(
    const EntityDescription* entity, std::initializer_list<std::pair<const AttributeDescription*, QVariant>> values)
{
    if (!entity || entity->isAbstract())
        return nullptr;
    ManagedObject* object = makeObject(entity, keyIndex(entity).last + 1);
    // Defaults are written directly, unannounced, as nobody can observe the object yet.
    for (const AttributeDescription& attribute : entity->attributes())
        object->m_values[size_t(attribute.index)] = attribute.defaultValue;
    object->m_inserted = true;
    markChanged(object);
    // The given values go through setNewValue(), which accepts only attributes of this object's
    // own entity.
    for (const auto& [attribute, value] : values)
        setNewValue(object, *attribute, value);
    object->awakeFromInsert();
    return object;
}

// Inserted in this context, never saved and not deleted: free to be built unannounced.
bool ManagedObjectContext::isNew(const ManagedObject* object) const
{
    return object && object->m_context == this && object->m_inserted && !object->m_persisted && !object->m_deleted;
}

// An object is listed once however often it changes. Inserted and deleted objects are not marked
// updated, and rowChanged accumulates until the next save.
void ManagedObjectContext::markChanged(ManagedObject* object, bool rowChanged)
{
    if (!object->m_listedAsChanged) {
        object->m_listedAsChanged = true;
        m_changed.append(object);
    }
    if (!object->m_inserted && !object->m_deleted) {
        object->m_updated = true;
        object->m_rowChanged |= rowChanged;
    }
    object->m_changedSinceWillSave = true;
    // A change during a save keeps the object to be saved again.
    object->m_changedWhileSaving |= m_saving;
}

void ManagedObjectContext::applyToOne(
    ManagedObject* object, const RelationshipDescription& relationship, ManagedObject* destination)
{
    Pending pending(*this);
    pending.setToOne(object, relationship, destination);
    pending.commit();
}

void ManagedObjectContext::applyToMany(ManagedObject* object, const RelationshipDescription& relationship,
    const QList<ManagedObject*>& next, const QList<ManagedObject*>& added, const QList<ManagedObject*>& removed,
    const KeyChange& change)
{
    Pending pending(*this);
    pending.setToMany(object, relationship, next, added, removed, change);
    pending.commit();
}

bool ManagedObjectContext::setNewValue(
    ManagedObject* object, const AttributeDescription& attribute, const QVariant& value)
{
    // Unannounced writes are allowed only on new objects.
    if (!isNew(object))
        return false;
    const QList<AttributeDescription>& attributes = object->entity()->attributes();
    // The description must be the very one at its index in this object's entity (compared by
    // address), so an attribute of another entity with the same index is refused.
    if (attribute.index < 0 || attribute.index >= attributes.size() || &attributes.at(attribute.index) != &attribute)
        return false;
    return object->assignUnannounced(attribute, value);
}

bool ManagedObjectContext::fillNewToMany(
    ManagedObject* object, const RelationshipDescription& relationship, const QList<ManagedObject*>& members)
{
    // Builds a relationship of new objects unannounced; all checks come before any change, so a
    // refusal changes nothing. The object's list must still be empty.
    if (!relationship.isToMany || !isNew(object))
        return false;
    // The relationship is the object's own when it stands at its index: found without hashing its
    // name for each list filled.
    const QList<RelationshipDescription>& relationships = object->entity()->relationships();
    if (relationship.index < 0 || relationship.index >= relationships.size()
        || &relationships.at(relationship.index) != &relationship
        || !object->m_slots[size_t(relationship.index)].objects.isEmpty())
        return false;
    const RelationshipDescription& inverse = *relationship.inverseRelationship;
    // Every member must be new and of the destination entity or one of its subentities.
    for (const ManagedObject* member : members) {
        if (!isNew(member) || !member->entity()->isKindOfEntity(relationship.destinationEntity))
            return false;
        // Taking a member from an object that is not new would change it unannounced.
        const ManagedObject* former = inverse.isToMany ? nullptr : member->m_slots[size_t(inverse.index)].object;
        if (former && !isNew(former))
            return false;
    }
    for (ManagedObject* member : members) {
        ManagedObject::Slot& side = member->m_slots[size_t(inverse.index)];
        if (inverse.isToMany) {
            // The object's list was empty, so it is in no member's list yet.
            side.objects.append(object);
        } else {
            if (side.object) {
                ManagedObject::Slot& former = side.object->m_slots[size_t(relationship.index)];
                // The former owner, new as well, loses the member and is marked changed.
                former.objects.removeOne(member);
                former.changed = true;
                markChanged(side.object, false);
            }
            side.object = object;
        }
        side.changed = true;
        markChanged(member);
    }
    ManagedObject::Slot& slot = object->m_slots[size_t(relationship.index)];
    slot.objects = members;
    slot.changed = true;
    markChanged(object);
    return true;
}

void ManagedObjectContext::deleteObject(ManagedObject* object)
{
    if (!object || object->m_context != this || object->m_deleted)
        return;
    QList<ManagedObject*> cascaded;
    // Every member a deletion must reach is read first; an unordered many-to-many only loses
    // its pairs, those of unread members included.
    for (const RelationshipDescription& relationship : object->entity()->relationships())
        if (relationship.deleteRule == RelationshipDescription::DeleteRule::Cascade
            || !isUnorderedManyToMany(relationship))
            completePending(object, relationship.index);
    // One Pending for all relationships, so the object leaves them all in one set of
    // announcements.
    Pending pending(*this);
    for (const RelationshipDescription& relationship : object->entity()->relationships()) {
        const ManagedObject::Slot& slot = object->m_slots[size_t(relationship.index)];
        if (relationship.deleteRule == RelationshipDescription::DeleteRule::Cascade) {
            // Targets are taken before commit(), which empties the slots.
            if (slot.object)
                cascaded.append(slot.object);
            cascaded.append(slot.objects);
        }
        if (relationship.isToMany)
            pending.setToMany(object, relationship, {}, {}, slot.objects, KeyChange::setting(relationship.name));
        else
            pending.setToOne(object, relationship, nullptr);
    }
    pending.commit();

    object->m_deleted = true;
    // A tombstone has left every relationship: nothing of it is waiting to be read.
    for (ManagedObject::Slot& slot : object->m_slots)
        slot.pending = false;
    markChanged(object);
    // A deleted object is no longer updated; one never saved is no longer inserted either, so
    // hasChanges() is false and it drops out of every pending list.
    object->m_updated = false;
    object->m_rowChanged = false;
    if (!object->m_persisted)
        object->m_inserted = false;
    // Cascades run after the object is fully deleted; a target already deleted returns at once,
    // which ends cycles.
    for (ManagedObject* target : std::as_const(cascaded))
        deleteObject(target);
}

// The relationships left at deletion are not restored; every slot is marked changed so the empty
// relationships are written afresh.
void ManagedObjectContext::undeleteObject(ManagedObject* object)
{
    if (!object || object->m_context != this || !object->m_deleted)
        return;
    object->m_deleted = false;
    // A row whose deletion was saved, or never written, is written anew; one still stored is
    // updated, the relationships it left written afresh.
    object->m_inserted = !object->m_persisted;
    object->m_changedSinceWillSave = true;
    for (ManagedObject::Slot& slot : object->m_slots)
        slot.changed = true;
    markChanged(object);
}

// Only new objects are discarded; others in the list are ignored. Links to objects outside the set
// are undone with announcements first, then the discarded objects are cleared silently.
void ManagedObjectContext::discardNewObjects(const QList<ManagedObject*>& objects)
{
    QSet<const ManagedObject*> gone;
    for (const ManagedObject* object : objects)
        if (isNew(object))
            gone.insert(object);
    // Null members and members inside the set do not count as outside.
    const auto outside = [&gone](const ManagedObject* member) { return member && !gone.contains(member); };
    for (ManagedObject* object : objects) {
        if (!gone.contains(object))
            continue;
        // What was there before lets go of it, announced.
        for (const RelationshipDescription& relationship : object->entity()->relationships()) {
            const ManagedObject::Slot& slot = object->m_slots[size_t(relationship.index)];
            if (relationship.isToMany) {
                if (std::none_of(slot.objects.cbegin(), slot.objects.cend(), outside))
                    continue;
                QList<ManagedObject*> inside;
                QList<ManagedObject*> left;
                for (ManagedObject* member : slot.objects)
                    (outside(member) ? left : inside).append(member);
                Pending pending(*this);
                pending.setToMany(object, relationship, inside, {}, left, KeyChange::setting(relationship.name));
                pending.commit();
            } else if (outside(slot.object)) {
                Pending pending(*this);
                pending.setToOne(object, relationship, nullptr);
                pending.commit();
            }
        }
    }
    for (ManagedObject* object : objects) {
        if (!gone.contains(object))
            continue;
        // Discarded objects stay owned by the context as tombstones; fetch() skips them, as they
        // are deleted.
        object->m_deleted = true;
        object->m_inserted = false;
        object->m_listedAsChanged = false;
        for (ManagedObject::Slot& slot : object->m_slots) {
            slot.object = nullptr;
            slot.objects.clear();
            slot.changed = false;
            slot.pending = false;
        }
    }
    // They leave the changed list, so no save or pending list sees them.
    m_changed.removeIf([&gone](const ManagedObject* object) { return gone.contains(object); });
}

QList<ManagedObject*> ManagedObjectContext::fetch(const FetchRequest& request, QString* error) const
{
    const EntityDescription* entity = m_model->entity(request.entityName);
    if (!entity) {
        if (error)
            *error = QStringLiteral("no entity named \"%1\"").arg(request.entityName);
        return {};
    }
    // Subentities are gathered breadth-first, the list growing as the loop walks it.
    QList<const EntityDescription*> entities {entity};
    if (request.includesSubentities)
        for (qsizetype i = 0; i < entities.size(); ++i)
            entities.append(entities.at(i)->subentities());

    // A fetch sees every stored object: a walk over an entity waits for its last rows.
    for (const EntityDescription* e : std::as_const(entities))
        loadAllUnread(e);
    QList<ManagedObject*> result;
    for (const EntityDescription* e : std::as_const(entities))
        for (ManagedObject* object : m_objectsByEntity.value(e))
            if (!object->m_deleted && (!request.predicate || request.predicate(object)))
                result.append(object);
    // A given order is stable; several entities with no order are merged by primary key; a single
    // entity keeps its list order, which is store order after a whole load.
    if (request.lessThan)
        std::stable_sort(result.begin(), result.end(), request.lessThan);
    else if (entities.size() > 1)
        std::sort(result.begin(), result.end(),
            [](const ManagedObject* a, const ManagedObject* b) { return a->m_primaryKey < b->m_primaryKey; });
    // The limit applies after sorting; zero or less means no limit.
    if (request.fetchLimit > 0 && result.size() > request.fetchLimit)
        result.resize(request.fetchLimit);
    return result;
}

int ManagedObjectContext::count(const FetchRequest& request, QString* error) const
{
    // Sorting cannot change how many objects match, so it is dropped.
    FetchRequest unsorted = request;
    unsorted.lessThan = {};
    return int(fetch(unsorted, error).size());
}

ManagedObject* ManagedObjectContext::objectForURI(const QUrl& uri) const
{
    // The scheme must match and the host must equal the store identifier, ignoring case.
    if (uri.scheme() != QLatin1String("x-coredata") || uri.host().compare(m_storeIdentifier, Qt::CaseInsensitive) != 0)
        return nullptr;
    // Example: path "/ListItem/p42" splits into ["ListItem", "p42"], giving entity ListItem and
    // key 42.
    const QStringList parts = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || !parts.at(1).startsWith(QLatin1Char('p')))
        return nullptr;
    const EntityDescription* entity = m_model->entity(parts.at(0));
    bool ok = false;
    const qint64 primaryKey = parts.at(1).mid(1).toLongLong(&ok);
    if (!entity || !ok)
        return nullptr;
    // Keys are indexed per root entity, so a subentity's object is found in its root's index.
    const auto find = [&]() -> ManagedObject* {
        const auto index = m_objectsByKey.constFind(entity->rootEntity());
        return index == m_objectsByKey.cend() ? nullptr : index->find(primaryKey);
    };
    ManagedObject* object = find();
    // A miss in an unread table reads the whole table, then looks again.
    if (!object && isUnread(entity)) {
        loadAllUnread(entity);
        object = find();
    }
    // The entity must match exactly: a URI naming a parent entity does not find a subentity's
    // object.
    return object && object->entity() == entity ? object : nullptr;
}

bool ManagedObjectContext::hasChanges() const
{
    // The changed list can hold objects whose changes no longer count, such as objects deleted
    // before they were ever saved, so each is asked.
    return std::any_of(m_changed.cbegin(), m_changed.cend(), [](const ManagedObject* o) { return o->hasChanges(); });
}

QList<ManagedObject*> ManagedObjectContext::insertedObjects() const
{
    QList<ManagedObject*> result;
    // Objects appear in the order they were first changed, which holds for all three lists.
    std::copy_if(m_changed.cbegin(), m_changed.cend(), std::back_inserter(result),
        [](const ManagedObject* o) { return o->isInserted(); });
    return result;
}

QList<ManagedObject*> ManagedObjectContext::updatedObjects() const
{
    QList<ManagedObject*> result;
    std::copy_if(m_changed.cbegin(), m_changed.cend(), std::back_inserter(result),
        [](const ManagedObject* o) { return o->isUpdated(); });
    return result;
}

QList<ManagedObject*> ManagedObjectContext::deletedObjects() const
{
    QList<ManagedObject*> result;
    // Only deletions of saved objects are listed; an object never saved leaves nothing to delete.
    std::copy_if(m_changed.cbegin(), m_changed.cend(), std::back_inserter(result),
        [](const ManagedObject* o) { return o->isDeleted() && o->m_persisted; });
    return result;
}
