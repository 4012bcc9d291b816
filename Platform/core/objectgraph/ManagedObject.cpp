/*
 * Holds one object's attribute values and relationship slots and checks every change before it
 * reaches the context. Attribute writes pass through storedForm, which fits a value to the
 * attribute's type or refuses it, and are announced through the context's objectWillChange and
 * objectDidChange signals. Relationship writes are checked by editableRelationship and handed to
 * the context's applyToOne or applyToMany, with the whole new list and the members added and
 * removed. Reads by PropertyKey keep the property's index in the key as a hint, checked by name on
 * each use. A relationship slot marked pending is completed through the context before any read of
 * it.
 */
#include "Platform/core/objectgraph/ManagedObject.h"

#include "Platform/core/OrderedSet.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// These are the variant types counted as numbers, Bool included, so true fits an integer attribute
// as 1 and a boolean one as true.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The value as the attribute stores it, or none when it does not fit the attribute's type.
std::optional<QVariant> storedForm(const AttributeDescription& attribute, const QVariant& value)
{
    using Type = AttributeDescription::Type;
    // A null string or byte array is an absent value too.
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isNull())
        || (value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull()))
        return QVariant();
    // Absent values were dealt with above, so each case sees a valid, non-null value.
    switch (attribute.type) {
    case Type::Integer16:
    case Type::Integer32:
    case Type::Integer64: {
        if (!isNumber(value))
            return std::nullopt;
        // Whole floating values fit: 3.0 becomes 3, while 3.5, infinity and NaN are refused.
        const double asDouble = value.toDouble();
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            if (!std::isfinite(asDouble) || asDouble != std::trunc(asDouble))
                return std::nullopt;
        }
        // Unsigned values above INT64_MAX would wrap when read as qint64, so they are refused
        // first.
        if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(INT64_MAX))
            return std::nullopt;
        const qint64 number = value.toLongLong();
        // Example: 70000 fits Integer32 and Integer64 but not Integer16.
        if (attribute.type == Type::Integer16 && (number < -32768 || number > 32767))
            return std::nullopt;
        if (attribute.type == Type::Integer32 && (number < INT32_MIN || number > INT32_MAX))
            return std::nullopt;
        return QVariant(number);
    }
    case Type::Double:
        if (!isNumber(value))
            return std::nullopt;
        return QVariant(value.toDouble());
    case Type::Boolean:
        if (!isNumber(value))
            return std::nullopt;
        // Any nonzero number is true, so 2 and -0.5 both store as true.
        return QVariant(value.toDouble() != 0);
    case Type::String:
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value;
    case Type::Date: {
        // Only a valid QDateTime fits. It is kept in UTC, so the same instant given in different
        // zones stores alike.
        if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
            return std::nullopt;
        return QVariant(value.toDateTime().toUTC());
    }
    case Type::Binary:
        if (value.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        return value;
    // A QVariantList fits only when every item is a QString. It is stored as a QStringList, so
    // reads see one type whichever was given.
    case Type::StringList: {
        if (value.typeId() == QMetaType::QStringList)
            return value;
        if (value.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QStringList list;
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            list.append(item.toString());
        }
        return QVariant(list);
    }
    }
    // Reached only by a type outside the cases above, which fits nothing.
    return std::nullopt;
}

// One shared empty list, so that objects() can return a reference even when the key names no
// to-many relationship.
const QList<ManagedObject*>& emptyList()
{
    static const QList<ManagedObject*> empty;
    return empty;
}

} // namespace

ManagedObject::ManagedObject(const Init& init)
    : m_entity(init.entity)
    , m_context(init.context)
{
    // Unless the values come from a row, every attribute starts absent. Relationship slots are
    // always made, one per relationship, indexed by the relationship's index.
    if (!init.valuesFromRow)
        m_values.resize(size_t(m_entity->attributes().size()));
    m_slots.resize(size_t(m_entity->relationships().size()));
}

ManagedObject::~ManagedObject() = default;

QUrl ManagedObject::objectIDURI() const
{
    return QUrl(
        QStringLiteral("x-coredata://%1/%2/p%3").arg(m_context->m_storeIdentifier, m_entity->name()).arg(m_primaryKey));
}

namespace {

// A key's hint is checked at every read of a property, thousands of cards' flags at each keystroke
// of a search: compared in place, the names' bytes.
bool sameName(const QString& name, const QString& key)
{
    // Compares the length first, then the shared data pointer, then the UTF-16 units. The match is
    // exact, with no case folding.
    return name.size() == key.size()
        && (name.constData() == key.constData()
            || std::memcmp(name.constData(), key.constData(), size_t(name.size()) * sizeof(QChar)) == 0);
}

} // namespace

const AttributeDescription* ManagedObject::attributeOf(const PropertyKey& key) const
{
    const QList<AttributeDescription>& attributes = m_entity->attributes();
    // The slot kept in the key is only a hint, so relaxed loads suffice: a stale or foreign slot
    // fails the name check and falls back to the lookup by name, which stores the right index. One
    // key used on entities that hold the property at different indexes is still answered
    // correctly, only more slowly.
    const int slot = key.m_slot.load(std::memory_order_relaxed);
    if (slot >= 0 && slot < attributes.size() && sameName(attributes.at(slot).name, key.m_name))
        return &attributes.at(slot);
    const AttributeDescription* found = m_entity->attribute(key.m_name);
    if (found)
        key.m_slot.store(found->index, std::memory_order_relaxed);
    return found;
}

const RelationshipDescription* ManagedObject::relationshipOf(const PropertyKey& key) const
{
    const QList<RelationshipDescription>& relationships = m_entity->relationships();
    const int slot = key.m_slot.load(std::memory_order_relaxed);
    // Uses the same hint and name check as attributeOf, over the relationships.
    if (slot >= 0 && slot < relationships.size() && sameName(relationships.at(slot).name, key.m_name))
        return &relationships.at(slot);
    const RelationshipDescription* found = m_entity->relationship(key.m_name);
    if (found)
        key.m_slot.store(found->index, std::memory_order_relaxed);
    return found;
}

QVariant ManagedObject::value(const QString& key) const
{
    // Returns a copy, absent for a name that is no attribute; the PropertyKey form returns a
    // reference instead.
    const AttributeDescription* attribute = m_entity->attribute(key);
    return attribute ? m_values[size_t(attribute->index)] : QVariant();
}

const QVariant& ManagedObject::value(const PropertyKey& key) const
{
    // A static absent value keeps the returned reference valid for an unknown key.
    static const QVariant absent;
    const AttributeDescription* found = attributeOf(key);
    return found ? m_values[size_t(found->index)] : absent;
}

bool ManagedObject::setValue(const QString& key, const QVariant& value)
{
    return assign(m_entity->attribute(key), key, value);
}

bool ManagedObject::setValue(const PropertyKey& key, const QVariant& value)
{
    return assign(attributeOf(key), key.m_name, value);
}

bool ManagedObject::assign(const AttributeDescription* attribute, const QString& key, const QVariant& value)
{
    // An unknown attribute, a deleted object or a value that does not fit leaves everything as it
    // was and returns false.
    if (!attribute || m_deleted)
        return false;
    const std::optional<QVariant> stored = storedForm(*attribute, value);
    if (!stored)
        return false;
    const KeyChange change = KeyChange::setting(key);
    // Will-change and did-change are sent even when the value stays the same; only a differing
    // value marks the object changed in the context.
    willChange(change);
    QVariant& slot = m_values[size_t(attribute->index)];
    // A change between absent and present counts as a change whatever == says of the two values.
    const bool differs = slot.isValid() != stored->isValid() || slot != *stored;
    slot = *stored;
    if (differs)
        m_context->markChanged(this);
    didChange(change);
    return true;
}

bool ManagedObject::assignUnannounced(const AttributeDescription& attribute, const QVariant& value)
{
    // For writes no observer hears of: there is no deleted check and no change signal, and the
    // object is marked changed even when the value is the same.
    std::optional<QVariant> stored = storedForm(attribute, value);
    if (!stored)
        return false;
    m_values[size_t(attribute.index)] = std::move(*stored);
    m_context->markChanged(this);
    return true;
}

const QList<ManagedObject*>& ManagedObject::members(int index) const
{
    // A pending slot is filled through the context before it is read; the const_cast lets a const
    // read complete it.
    if (m_slots[size_t(index)].pending)
        m_context->completePending(const_cast<ManagedObject*>(this), index);
    return m_slots[size_t(index)].objects;
}

ManagedObject* ManagedObject::destination(int index) const
{
    if (m_slots[size_t(index)].pending)
        m_context->completePending(const_cast<ManagedObject*>(this), index);
    return m_slots[size_t(index)].object;
}

ManagedObject* ManagedObject::object(const QString& key) const
{
    const RelationshipDescription* relationship = m_entity->relationship(key);
    // A name that is no relationship, or names a to-many one, gives nullptr.
    return relationship && !relationship->isToMany ? destination(relationship->index) : nullptr;
}

const QList<ManagedObject*>& ManagedObject::objects(const QString& key) const
{
    const RelationshipDescription* relationship = m_entity->relationship(key);
    // A name that is not a to-many relationship gives the shared empty list.
    return relationship && relationship->isToMany ? members(relationship->index) : emptyList();
}

ManagedObject* ManagedObject::object(const PropertyKey& key) const
{
    const RelationshipDescription* found = relationshipOf(key);
    return found && !found->isToMany ? destination(found->index) : nullptr;
}

const QList<ManagedObject*>& ManagedObject::objects(const PropertyKey& key) const
{
    const RelationshipDescription* found = relationshipOf(key);
    return found && found->isToMany ? members(found->index) : emptyList();
}

namespace {

// A relationship that may be changed on `owner` to hold `members`.
const RelationshipDescription* editableRelationship(
    const ManagedObject* owner, const QString& key, bool toMany, const QList<ManagedObject*>& members)
{
    const RelationshipDescription* relationship = owner->entity()->relationship(key);
    // Fails on an unknown name, the wrong kind of relationship or a deleted owner.
    if (!relationship || relationship->isToMany != toMany || owner->isDeleted())
        return nullptr;
    // Every member must be non-null, in the same context, not deleted, and of an entity that is a
    // kind of the destination entity. One failing member refuses the whole change.
    for (const ManagedObject* member : members)
        if (!member || member->managedObjectContext() != owner->managedObjectContext() || member->isDeleted()
            || !member->entity()->isKindOfEntity(relationship->destinationEntity))
            return nullptr;
    return relationship;
}

} // namespace

bool ManagedObject::setObject(const QString& key, ManagedObject* object)
{
    // A null object passes an empty list, so it is checked as clearing the relationship.
    const RelationshipDescription* relationship
        = editableRelationship(this, key, false, object ? QList<ManagedObject*> {object} : QList<ManagedObject*> {});
    if (!relationship)
        return false;
    m_context->applyToOne(this, *relationship, object);
    return true;
}

namespace {

// The members `next` puts in one place among those of `current`, all kept in order, when that is
// all it changes, and a few that are neither members yet nor given twice; none otherwise.
std::optional<QList<ManagedObject*>> insertedRun(
    const QList<ManagedObject*>& current, const QList<ManagedObject*>& next)
{
    constexpr qsizetype fewest = 1;
    constexpr qsizetype most = 8;
    // Example: current [A, B, C] and next [A, X, Y, B, C] give inserted 2 and head 1. [B, C] then
    // matches next from index 3, so the run is [X, Y]. Only 1 to 8 added members take this path.
    const qsizetype inserted = next.size() - current.size();
    if (inserted < fewest || inserted > most)
        return std::nullopt;
    qsizetype head = 0;
    // head stops at the first difference; next.at(head) stays in range because next is longer than
    // current.
    while (head < current.size() && current.at(head) == next.at(head))
        ++head;
    // The rest of current must be the tail of next, all of it after the run.
    if (!std::equal(current.cbegin() + head, current.cend(), next.cbegin() + head + inserted))
        return std::nullopt;
    QList<ManagedObject*> run(next.cbegin() + head, next.cbegin() + head + inserted);
    // A run member already in current, as in a move, or one given twice sends the change to the
    // general path.
    for (qsizetype i = 0; i < run.size(); ++i)
        if (current.contains(run.at(i)) || run.indexOf(run.at(i)) != i)
            return std::nullopt;
    return run;
}

} // namespace

bool ManagedObject::setObjects(const QString& key, const QList<ManagedObject*>& objects)
{
    const RelationshipDescription* relationship = editableRelationship(this, key, true, objects);
    if (!relationship)
        return false;
    const QList<ManagedObject*>& current = members(relationship->index);
    // Most settings take members out and keep the rest in order: one walk over both lists finds
    // those that leave, without a set of either, though a column holds hundreds of cards.
    QList<ManagedObject*> leaving;
    qsizetype kept = 0;
    // Example: current [A, B, C, D] and objects [A, C] keep A and C in order and let B and D
    // leave, and kept 2 equals objects.size(). Equal lists leave no one, so the call returns true
    // with nothing applied.
    for (ManagedObject* member : current) {
        if (kept < objects.size() && objects.at(kept) == member)
            ++kept;
        else
            leaving.append(member);
    }
    // Every given object was matched in order, so the change only removes members.
    if (kept == objects.size()) {
        if (!leaving.isEmpty())
            m_context->applyToMany(this, *relationship, objects, {}, leaving, KeyChange::setting(key));
        return true;
    }
    // Most others put a few new members in one place and keep the rest in order, as a card put
    // at the head of a column: those are found by the ends both lists share, without a set.
    if (const std::optional<QList<ManagedObject*>> run = insertedRun(current, objects)) {
        m_context->applyToMany(this, *relationship, objects, *run, {}, KeyChange::setting(key));
        return true;
    }
    QList<ManagedObject*> next;
    next.reserve(objects.size());
    QSet<ManagedObject*> nextSet;
    nextSet.reserve(objects.size());
    // Duplicates in objects are dropped, and the first of each is kept.
    for (ManagedObject* object : objects)
        if (!nextSet.contains(object)) {
            nextSet.insert(object);
            next.append(object);
        }
    const QSet<ManagedObject*> currentSet(current.cbegin(), current.cend());
    QList<ManagedObject*> added;
    QList<ManagedObject*> removed;
    for (ManagedObject* object : std::as_const(next))
        if (!currentSet.contains(object))
            added.append(object);
    for (ManagedObject* object : current)
        if (!nextSet.contains(object))
            removed.append(object);
    // A list that equals current once deduplicated, as [A, B, A] for [A, B], changes nothing. A
    // reordering that adds and removes no one still goes to the context.
    if (next == current)
        return true;
    m_context->applyToMany(this, *relationship, next, added, removed, KeyChange::setting(key));
    return true;
}

bool ManagedObject::insertObject(const QString& key, ManagedObject* object, int index)
{
    const RelationshipDescription* relationship = editableRelationship(this, key, true, {object});
    if (!relationship)
        return false;
    const QList<ManagedObject*>& current = members(relationship->index);
    // An object that is already a member is refused rather than moved.
    if (current.contains(object))
        return false;
    QList<ManagedObject*> next = current;
    // An unordered relationship ignores index and appends. An ordered one clamps it, so index 99
    // among 3 members puts the object last, at 3.
    const int at = relationship->isOrdered ? int(std::clamp<qsizetype>(index, 0, next.size())) : int(next.size());
    next.insert(at, object);
    // Only an ordered relationship reports where the member went.
    const KeyChange change = relationship->isOrdered ? KeyChange::insertion(key, {at}) : KeyChange::insertion(key, {});
    m_context->applyToMany(this, *relationship, next, {object}, {}, change);
    return true;
}

bool ManagedObject::insertObjects(const QString& key, const QList<ManagedObject*>& objects, const QList<int>& indexes)
{
    const RelationshipDescription* relationship = editableRelationship(this, key, true, objects);
    // Accepted only for ordered relationships, with one index per object and the indexes
    // ascending.
    if (!relationship || !relationship->isOrdered || objects.size() != indexes.size()
        || !std::is_sorted(indexes.cbegin(), indexes.cend()))
        return false;
    const QList<ManagedObject*>& current = members(relationship->index);
    QList<ManagedObject*> next = current;
    OrderedSet::insertAtIndexes(next, objects, indexes);
    // A list that did not grow had nothing inserted, and the call fails with no change.
    if (next.size() == current.size())
        return false;
    const QSet<ManagedObject*> currentSet(current.cbegin(), current.cend());
    QList<ManagedObject*> added;
    QList<int> at;
    // The added members and their final positions are read off next, not taken from objects and
    // indexes.
    for (int i = 0; i < next.size(); ++i)
        if (!currentSet.contains(next.at(i))) {
            added.append(next.at(i));
            at.append(i);
        }
    m_context->applyToMany(this, *relationship, next, added, {}, KeyChange::insertion(key, at));
    return true;
}

bool ManagedObject::addObject(const QString& key, ManagedObject* object)
{
    // Appends by passing the current count as the index.
    return insertObject(key, object, int(objects(key).size()));
}

bool ManagedObject::removeObject(const QString& key, ManagedObject* object)
{
    // No members are checked, so any object may be named; one that is not a member fails below.
    const RelationshipDescription* relationship = editableRelationship(this, key, true, {});
    if (!relationship)
        return false;
    const QList<ManagedObject*>& current = members(relationship->index);
    const int at = int(current.indexOf(object));
    if (at < 0)
        return false;
    QList<ManagedObject*> next = current;
    next.removeAt(at);
    const KeyChange change = relationship->isOrdered ? KeyChange::removal(key, {at}) : KeyChange::removal(key, {});
    m_context->applyToMany(this, *relationship, next, {}, {object}, change);
    return true;
}

bool ManagedObject::removeObjectsAtIndexes(const QString& key, const QList<int>& indexes)
{
    const RelationshipDescription* relationship = editableRelationship(this, key, true, {});
    if (!relationship || !relationship->isOrdered)
        return false;
    const QList<ManagedObject*>& current = members(relationship->index);
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    // Duplicate indexes are dropped, so {2, 0, 2} becomes [0, 2].
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.isEmpty() || sorted.first() < 0 || sorted.last() >= current.size())
        return false;
    QList<ManagedObject*> next = current;
    QList<ManagedObject*> removed;
    // Taking from the highest index down keeps the lower ones valid, and prepend keeps removed in
    // ascending order. [A, B, C, D] with [0, 2] removes C, then A, giving removed [A, C] and next
    // [B, D].
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        removed.prepend(next.takeAt(*it));
    m_context->applyToMany(this, *relationship, next, {}, removed, KeyChange::removal(key, sorted));
    return true;
}

bool ManagedObject::replaceObjectAtIndex(const QString& key, int index, ManagedObject* object)
{
    const RelationshipDescription* relationship = editableRelationship(this, key, true, {object});
    if (!relationship || !relationship->isOrdered)
        return false;
    const QList<ManagedObject*>& current = members(relationship->index);
    if (index < 0 || index >= current.size())
        return false;
    // Replacing a member with itself succeeds with no change sent.
    if (current.at(index) == object)
        return true;
    // An ordered set holds each member once.
    if (current.contains(object))
        return false;
    QList<ManagedObject*> next = current;
    ManagedObject* previous = next.at(index);
    next[index] = object;
    // The context gets the new member as added and the old one as removed, with a replacement
    // change at index.
    m_context->applyToMany(this, *relationship, next, {object}, {previous}, KeyChange::replacement(key, {index}));
    return true;
}

void ManagedObject::willChange(const KeyChange& change)
{
    // Change signals are emitted on the context and carry the object, so one connection to the
    // context observes all of its objects.
    emit m_context->objectWillChange(this, change);
}

void ManagedObject::didChange(const KeyChange& change)
{
    emit m_context->objectDidChange(this, change);
}
