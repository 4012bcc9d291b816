/*
 * Turns the events of one JSON payload (scalar, text, beginContainer, key, endContainer) into the
 * nodes, items, texts, notes and runs of the plan's first part. A stack of frames, each with a
 * role and a target, decides what each event means: the root array gives entries, each object in
 * it is a wrapper whose first key names a class, and the value of that key is the body. Keys of a
 * body are resolved to the entity's properties, and the values become items on a stack that moves
 * into the part when the body ends. Runs of notes are written out as JSON text and shared through
 * run dictionaries, and a body whose URI was met earlier is rolled back to the marks taken when it
 * began. Calls must follow the nesting of the text: each key comes before its value, and each
 * begin has a matching end.
 */
#include "PelorinsKit/archive/NodePlanReader.h"

#include "PelorinsKit/archive/JSONTextWriter.h"
#include "PelorinsKit/archive/NodeDate.h"
#include "PelorinsKit/archive/NodeNumbers.h"
#include "PelorinsKit/archive/NodePlanRules.h"
#include "PelorinsKit/archive/NodePlanUtf8.h"
#include "Platform/core/objectgraph/ManagedObjectModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

using NodeNumbers::integerOf;
using NodeNumbers::isIntegral;
using NodePlanRules::attributeRefusal;
using NodePlanRules::isReadToMany;
using NodePlanRules::mainColumnKey;
using NodePlanRules::runRefusal;
using NodePlanRules::textRefusal;
using NodePlanUtf8::fromGeneralisedUtf8;
using NodePlanUtf8::generalisedUtf8;
using NodePlanUtf8::surrogateIn;
using NodePlanUtf8::utf16Length;

namespace {

// The body key that carries a node's URI; propertiesOf maps it to Target::URI.
const QString objectIDURIKey = QStringLiteral("objectIDURI");

// Compared inline: QByteArrayView's == is a call, even for keys of another length.
bool is(QByteArrayView name, std::string_view key)
{
    // Equal only when both the lengths and the bytes match.
    return std::string_view(name.data(), size_t(name.size())) == key;
}

} // namespace

// m_part is the plan's first part, so the plan must already hold at least one.
NodePlan::Reader::Reader(NodePlan& plan, const ManagedObjectModel& model, qsizetype textSize)
    : m_plan(plan)
    , m_part(plan.m_parts.front())
    , m_model(model)
{
    // About what the reference archives hold per byte, to spare most regrowing; the texts
    // decoded are never longer than the text they come from. Pages are only used once touched.
    m_part.nodes.reserve(size_t(textSize / 400));
    // For example, a 4,000,000-byte text reserves 10,000 nodes, 62,500 items and 2,000 notes.
    m_part.items.reserve(size_t(textSize / 64));
    m_part.members.reserve(size_t(textSize / 400));
    m_part.notes.reserve(size_t(textSize / 2000));
    m_part.runs.reserve(size_t(textSize / 400));
    m_part.texts.reserve(size_t(textSize));
    m_firstNodes.reserve(size_t(textSize / 500));
    // Reserving exactly classesCompared keeps namedClass's emplace_back from reallocating, so the
    // references it returns stay valid.
    m_classes.reserve(classesCompared);
}

// A string goes to text() as generalised UTF-8. Any other scalar is read according to the
// innermost frame.
bool NodePlan::Reader::scalar(const QJsonValue& value)
{
    if (value.isString())
        return text(generalisedUtf8(value.toString()));
    // A scalar with no frame open means the payload is not an array; returning false ends the
    // reading.
    if (m_frames.empty()) {
        m_notAnArray = true;
        return false;
    }
    Frame& frame = m_frames.back();
    switch (frame.role) {
    // An entry that is not an object still takes a place in the entries, as notANode.
    case Role::Top:
        m_plan.m_entries.push_back(notANode);
        return true;
    // The same holds for a member of a to-many list.
    case Role::Members:
        m_memberStack.push_back(notANode);
        return true;
    // A run that is not an object refuses the whole notes, unless an earlier refusal was already
    // kept.
    case Role::Runs:
        runIsNoObject();
        return true;
    case Role::Run:
    case Role::RunValue:
        // A scalar range is dropped; m_rangeIsObject stays false, so the run gets no range.
        if (frame.target == Target::RunRange)
            return true;
        // Any other scalar of a run is copied into the run's JSON text, after a separator when one
        // is due.
        separate();
        writeScalar(value);
        return true;
    case Role::Range:
        // Only location and length are kept; other keys of a range are ignored.
        if (frame.target == Target::Location)
            m_location = value;
        else if (frame.target == Target::Length)
            m_length = value;
        return true;
    case Role::Collect:
        gather(value);
        return true;
    case Role::Skip:
        return true;
    // In a wrapper, a body or notes, the current key's target decides.
    case Role::Wrapper:
    case Role::Body:
    case Role::Notes:
        keyedScalar(frame, value);
        return true;
    }
    // Not reached, since the switch covers every role.
    return true;
}

// Takes the same path as scalar(), but keeps the bytes as UTF-8 wherever they are kept verbatim.
bool NodePlan::Reader::text(QByteArrayView utf8)
{
    if (m_frames.empty()) {
        m_notAnArray = true;
        return false;
    }
    Frame& frame = m_frames.back();
    switch (frame.role) {
    // A text inside a range leaves m_location and m_length as they were, so that value does not
    // count toward the run's range.
    case Role::Skip:
    case Role::Range:
        return true;
    case Role::Run:
    case Role::RunValue:
        if (frame.target == Target::RunRange)
            return true;
        separate();
        appendEscaped(utf8);
        return true;
    case Role::Collect:
        // Gathered values are QJsonValues, so here the bytes are turned back into a QString.
        gather(QJsonValue(fromGeneralisedUtf8(utf8)));
        return true;
    case Role::Wrapper:
    case Role::Body:
    case Role::Notes:
        keyedText(frame, utf8);
        return true;
    // At the top, in members or in runs, a text counts as an unwanted scalar. Undefined is not a
    // string, so scalar() does not call back into text().
    default:
        return scalar(QJsonValue(QJsonValue::Undefined));
    }
}

// Returning false stops the reading: either the nesting is deeper than maximumJSONDepth, or the
// root is not an array.
bool NodePlan::Reader::beginContainer(bool isObject)
{
    if (int(m_frames.size()) >= maximumJSONDepth)
        return false;
    if (m_frames.empty()) {
        if (!isObject)
            return push(Role::Top);
        m_notAnArray = true;
        return false;
    }
    Frame& frame = m_frames.back();
    switch (frame.role) {
    case Role::Top:
        // A nested array takes an entry's place as notANode, and its contents are skipped.
        if (!isObject)
            return skipAfter(m_plan.m_entries, notANode);
        // beginNode pushes the wrapper frame on top of the frame Top.
        m_plan.m_entries.push_back(beginNode());
        return true;
    case Role::Members:
        if (!isObject)
            return skipAfter(m_memberStack, notANode);
        m_memberStack.push_back(beginNode());
        return true;
    case Role::Runs:
        // A non-object run refuses the notes, and its contents are skipped.
        if (!isObject) {
            runIsNoObject();
            return push(Role::Skip);
        }
        // A new run starts its text with '{' and a member count of zero, and clears the range kept
        // from the last run.
        m_run.assign(1, '{');
        m_runCounts.assign(1, 0);
        m_location = QJsonValue();
        m_length = QJsonValue();
        m_rangeIsObject = false;
        return push(Role::Run);
    case Role::Run:
    case Role::RunValue:
        // The value of "range" is read by a Range frame when it is an object; otherwise it is
        // skipped.
        if (frame.target == Target::RunRange) {
            m_rangeIsObject = isObject;
            return push(isObject ? Role::Range : Role::Skip);
        }
        // A nested container is copied into the run text. Its RunValue frame records whether it
        // closes with '}' or ']'.
        separate();
        m_run.push_back(isObject ? '{' : '[');
        m_runCounts.push_back(0);
        push(Role::RunValue);
        m_frames.back().isObject = isObject;
        return true;
    case Role::Range:
        return push(Role::Skip);
    case Role::Collect:
        return beginGathering(isObject);
    case Role::Skip:
        return push(Role::Skip);
    case Role::Wrapper:
    case Role::Body:
    case Role::Notes:
        return keyedContainer(frame, isObject);
    }
    return true;
}

bool NodePlan::Reader::key(QByteArrayView name)
{
    // Keys arrive only inside objects, so a frame is always open here.
    Frame& frame = m_frames.back();
    switch (frame.role) {
    case Role::Wrapper: {
        Node& node = m_part.nodes[size_t(frame.node)];
        // Only the wrapper's first key names the class and opens the body. The values of any later
        // keys are ignored.
        if (node.classCount++ == 0) {
            const NamedClass& named = namedClass(name);
            node.className = named.name;
            node.entity = named.entity;
            frame.target = Target::WrapperBody;
        } else {
            frame.target = Target::Ignore;
        }
        return true;
    }
    case Role::Body:
        bodyKey(frame, name);
        return true;
    case Role::Notes:
        if (is(name, "string")) {
            m_notes.hasText = true;
            frame.target = Target::NotesText;
        } else if (is(name, "runs")) {
            m_notes.hasRuns = true;
            frame.target = Target::NotesRuns;
        } else {
            frame.target = Target::Ignore;
        }
        return true;
    case Role::Run:
        // "range" is kept out of the run text, so runs that differ only in their range share one
        // dictionary.
        if (is(name, "range")) {
            frame.target = Target::RunRange;
            return true;
        }
        // The key's value is written into the run text and is not taken as the range.
        frame.target = Target::Ignore;
        runKey(name);
        return true;
    case Role::RunValue:
        runKey(name);
        return true;
    case Role::Range:
        // Any key other than location or length has its value ignored.
        frame.target = is(name, "location") ? Target::Location : is(name, "length") ? Target::Length : Target::Ignore;
        return true;
    case Role::Collect:
        // The key is held until its value arrives in gather().
        m_gathering.back().key = QString::fromUtf8(name);
        return true;
    default:
        return true;
    }
}

bool NodePlan::Reader::endContainer()
{
    // The frame is copied because pop_back would leave a reference dangling.
    const Frame frame = m_frames.back();
    m_frames.pop_back();
    switch (frame.role) {
    case Role::Top:
    case Role::Skip:
    case Role::Wrapper:
    case Role::Runs:
    case Role::Range:
        return true;
    case Role::Body:
        endBody(frame);
        return true;
    case Role::Members:
        endMembers(frame);
        return true;
    case Role::Notes:
        endNotes();
        return true;
    case Role::Run:
        // The run text is complete only once its closing brace is written, so endRun can look it
        // up.
        m_run.push_back('}');
        endRun();
        return true;
    case Role::RunValue:
        m_run.push_back(frame.isObject ? '}' : ']');
        m_runCounts.pop_back();
        return true;
    case Role::Collect: {
        QJsonValue value = std::move(m_gathering.back().value);
        m_gathering.pop_back();
        // A finished inner container becomes a value of the enclosing one. The outermost goes to
        // the attribute of the body frame beneath it.
        if (!m_gathering.empty())
            gather(value);
        else
            attributeValue(m_frames.back(), value);
        return true;
    }
    }
    return true;
}

// Appends the bytes to the part's one text array and returns where they are. For example, with 10
// bytes held, keep("abc") returns offset 10 and size 3.
NodePlan::Text NodePlan::Reader::keep(QByteArrayView utf8)
{
    const Text text {qsizetype(m_part.texts.size()), utf8.size()};
    // Copied whole: an insert through the allocator would copy byte by byte.
    m_part.texts.resize(m_part.texts.size() + size_t(utf8.size()));
    // An empty view may have no data pointer to copy from.
    if (!utf8.isEmpty())
        std::memcpy(m_part.texts.data() + text.offset, utf8.data(), size_t(utf8.size()));
    return text;
}

// The new frame starts with target Ignore and no node. The return value lets callers return the
// push directly.
bool NodePlan::Reader::push(Role role)
{
    Frame frame;
    frame.role = role;
    m_frames.push_back(frame);
    return true;
}

bool NodePlan::Reader::skipAfter(std::vector<qsizetype>& list, qsizetype entry)
{
    list.push_back(entry);
    return push(Role::Skip);
}

// Adds an empty node at the end of the part and opens its wrapper frame. Pushing that frame may
// move earlier frames, so callers must not use frame references taken before the call.
qsizetype NodePlan::Reader::beginNode()
{
    const qsizetype index = qsizetype(m_part.nodes.size());
    m_part.nodes.emplace_back();
    Frame frame;
    frame.role = Role::Wrapper;
    frame.node = index;
    m_frames.push_back(frame);
    return index;
}

// Returns the class a wrapper key names. The name is made into a QString and looked up in the
// model only on its first appearance.
const NodePlan::Reader::NamedClass& NodePlan::Reader::namedClass(QByteArrayView name)
{
    const std::string_view bytes(name.data(), size_t(name.size()));
    for (const NamedClass& known : m_classes)
        if (std::string_view(known.utf8.constData(), size_t(known.utf8.size())) == bytes)
            return known;
    // The hash is searched only once the compared slots are full, because only then can a class be
    // kept there.
    if (m_classes.size() == classesCompared) {
        if (const auto known = m_moreClasses.constFind(QByteArray::fromRawData(name.data(), name.size()));
            known != m_moreClasses.cend())
            return *known;
    }
    NamedClass named {QByteArray(name.data(), name.size()), QString::fromUtf8(name), nullptr};
    const EntityDescription* entity = m_model.entity(named.name);
    // An abstract entity is treated as unknown, so keyedContainer skips its body.
    named.entity = entity && !entity->isAbstract() ? entity : nullptr;
    if (m_classes.size() < classesCompared)
        return m_classes.emplace_back(std::move(named));
    return *m_moreClasses.insert(named.utf8, named);
}

// Resolves the body's next key into the frame's target, attribute and relationship.
void NodePlan::Reader::bodyKey(Frame& frame, QByteArrayView name)
{
    const EntityDescription* entity = entityOf(frame);
    // Bodies of one class mostly follow each other.
    if (entity != m_lastEntity) {
        // operator[] may insert into m_properties, which can move its values; the pointer is taken
        // afresh after that insert.
        m_lastEntity = entity;
        m_lastProperties = &m_properties[entity];
        if (m_lastProperties->byName.isEmpty())
            m_lastProperties->byName = propertiesOf(entity);
    }
    // The key's position in this body is its count of keys read so far.
    const Property property = this->property(*m_lastProperties, frame.keys++, name);
    frame.target = property.target;
    frame.attribute = property.attribute;
    frame.relationship = property.relationship;
}

// Finds what a key names, trying first the key held at the same position in earlier bodies of the
// entity, then the neighbouring places.
NodePlan::Reader::Property NodePlan::Reader::property(Properties& properties, qsizetype position, QByteArrayView name)
{
    const auto at = size_t(position);
    const auto heldAt = [&](size_t place) {
        if (place >= properties.byPosition.size())
            return false;
        const QByteArray& known = properties.byPosition[place].first;
        return std::string_view(known.constData(), size_t(known.size()))
            == std::string_view(name.data(), size_t(name.size()));
    };
    // For example, if the last body held id, title, due, tags and this one lacks due, then tags at
    // position 2 misses place 2 and is found at place 3.
    if (heldAt(at))
        return properties.byPosition[at].second;
    // A body without a key the last one had (a card without a due date), or with one more, has
    // its later keys a place off.
    if (heldAt(at + 1))
        return properties.byPosition[at + 1].second;
    if (at > 0 && heldAt(at - 1))
        return properties.byPosition[at - 1].second;
    // A key the entity lacks is returned as Property(), with target Ignore.
    const auto found = properties.byName.constFind(QByteArray::fromRawData(name.data(), name.size()));
    const Property property = found == properties.byName.cend() ? Property() : *found;
    // The position is overwritten with this key, or appended when it is next in line and below
    // keyPositionsKept. Positions beyond a gap are never recorded.
    if (at < properties.byPosition.size())
        properties.byPosition[at] = {name.toByteArray(), property};
    else if (at == properties.byPosition.size() && position < keyPositionsKept)
        properties.byPosition.emplace_back(name.toByteArray(), property);
    return property;
}

// Builds the name table for one entity. The URI key goes in first, so an attribute or relationship
// of the same name would replace it.
QHash<QByteArray, NodePlan::Reader::Property> NodePlan::Reader::propertiesOf(const EntityDescription* entity)
{
    QHash<QByteArray, Property> properties;
    // Binary attributes are read as notes.
    properties.insert(objectIDURIKey.toUtf8(), Property {Target::URI, nullptr, nullptr});
    for (const AttributeDescription& attribute : entity->attributes()) {
        const bool isNotes = attribute.type == AttributeDescription::Type::Binary;
        properties.insert(
            attribute.name.toUtf8(), Property {isNotes ? Target::Notes : Target::Attribute, &attribute, nullptr});
    }
    for (const RelationshipDescription& relationship : entity->relationships()) {
        Target target = Target::Ignore;
        // A to-many relationship is read when isReadToMany allows it, and otherwise recorded as
        // Skipped. Only the to-one named mainColumnKey is read; other to-ones are ignored.
        if (relationship.isToMany)
            target = isReadToMany(entity, relationship) ? Target::ToMany : Target::Skipped;
        else if (relationship.name == mainColumnKey)
            target = Target::ToOne;
        properties.insert(relationship.name.toUtf8(), Property {target, nullptr, &relationship});
    }
    return properties;
}

// The value for the frame's key is refused for `reason`, said after where it stands.
void NodePlan::Reader::refuseAt(const Frame& frame, const QString& reason)
{
    // The frame must carry an attribute or a relationship; its name gives the refusal's place.
    const QString& key = frame.attribute ? frame.attribute->name : frame.relationship->name;
    refuse(NodePlanRules::where(key, entityOf(frame)) + reason);
}

// Handles a non-text, non-container value for the body's current key.
void NodePlan::Reader::keyedScalar(Frame& frame, const QJsonValue& value)
{
    // A null body is no object; a null value in a body is no value at all.
    if (value.isNull())
        return;
    switch (frame.target) {
    // A URI that is not a text marks the node, and nothing is kept.
    case Target::URI:
        m_part.nodes[size_t(frame.node)].uriIsText = false;
        return;
    case Target::Attribute:
        attributeValue(frame, value);
        return;
    // Notes, to-many and to-one values each need a container, so a scalar is refused with an item
    // in its place.
    case Target::Notes:
        refuseAt(frame, QStringLiteral(" is not notes"));
        return;
    case Target::ToMany:
        refuseAt(frame, QStringLiteral(" is not an array of nodes"));
        return;
    case Target::ToOne:
        refuseAt(frame, QStringLiteral(" is not a node"));
        return;
    // endNotes later refuses notes whose "string" was not a text.
    case Target::NotesText:
        m_notes.textIsText = false;
        return;
    // A skipped relationship is recorded whatever its value is.
    case Target::Skipped:
        skipped(frame);
        return;
    default:
        return;
    }
}

// Texts are kept as UTF-8 bytes for URIs, string attributes and notes. Any other target treats a
// text like any other scalar.
void NodePlan::Reader::keyedText(Frame& frame, QByteArrayView utf8)
{
    switch (frame.target) {
    case Target::URI: {
        Node& node = m_part.nodes[size_t(frame.node)];
        node.uriIsText = true;
        node.uri = keep(utf8);
        return;
    }
    case Target::Attribute:
        attributeText(frame, utf8);
        return;
    case Target::NotesText:
        m_notes.textIsText = true;
        m_notes.notes.text = keep(utf8);
        // The length is counted in UTF-16 units, not in bytes.
        m_notes.notes.length = utf16Length(utf8);
        return;
    default:
        // Anything but a text where a text is not wanted: as for any such value.
        keyedScalar(frame, QJsonValue(QJsonValue::Undefined));
        return;
    }
}

// Reads a text given for an attribute, according to the attribute's type.
void NodePlan::Reader::attributeText(const Frame& frame, QByteArrayView utf8)
{
    const AttributeDescription& attribute = *frame.attribute;
    // Dates are parsed from the text as milliseconds; a text that does not parse is refused.
    if (attribute.type == AttributeDescription::Type::Date) {
        attributeDate(frame, NodeDate::milliseconds(utf8));
        return;
    }
    // Any other non-string type goes through attributeValue as a QJsonValue, like a value that is
    // not a text.
    if (attribute.type != AttributeDescription::Type::String) {
        attributeValue(frame, QJsonValue(fromGeneralisedUtf8(utf8)));
        return;
    }
    // Strings pass textRefusal first. A string that passes is kept by offset and size into the
    // texts, with no QString made of it.
    const QString refusal = textRefusal(attribute, utf8);
    if (!refusal.isEmpty()) {
        refuseAt(frame, refusal);
        return;
    }
    const Text text = keep(utf8);
    keepValue(attribute, text.offset, qint32(text.size));
}

void NodePlan::Reader::attributeDate(const Frame& frame, std::optional<qint64> milliseconds)
{
    if (!milliseconds) {
        refuseAt(frame, QStringLiteral(" is not a date"));
        return;
    }
    keepValue(*frame.attribute, *milliseconds);
}

// Puts a Skipped item among the body's items, so the relationship can be reported later.
void NodePlan::Reader::skipped(const Frame& frame)
{
    Item item;
    item.kind = Item::Kind::Skipped;
    item.relationship = frame.relationship;
    m_itemStack.push_back(item);
}

// Handles a container given as the value of the current key.
bool NodePlan::Reader::keyedContainer(Frame& frame, bool isObject)
{
    switch (frame.target) {
    case Target::WrapperBody: {
        Node& node = m_part.nodes[size_t(frame.node)];
        node.bodyIsObject = isObject;
        // A body of an unknown class is refused unread.
        if (!isObject || !node.entity)
            return push(Role::Skip);
        // The body's items start at the current top of the item stack.
        Frame body;
        body.role = Role::Body;
        body.node = frame.node;
        body.start = qsizetype(m_itemStack.size());
        m_frames.push_back(body);
        // Each size taken here lets forget() cut the part back to the moment the body began.
        m_bodyMarks.push_back(BodyMark {m_part.texts.size(), m_part.items.size(), m_part.members.size(),
            m_part.notes.size(), m_part.runs.size(), m_part.otherValues.size(), m_part.refusals.size()});
        return true;
    }
    case Target::URI:
        m_part.nodes[size_t(frame.node)].uriIsText = false;
        return push(Role::Skip);
    case Target::Attribute:
        return beginGathering(isObject);
    case Target::Notes:
        if (!isObject) {
            refuseAt(frame, QStringLiteral(" is not notes"));
            return push(Role::Skip);
        }
        // Notes never nest, so each one starts a fresh reading; its runs begin at the part's next
        // run.
        m_notes = NotesReading();
        m_notes.notes.firstRun = qsizetype(m_part.runs.size());
        return push(Role::Notes);
    case Target::ToMany: {
        if (isObject) {
            refuseAt(frame, QStringLiteral(" is not an array of nodes"));
            return push(Role::Skip);
        }
        // The item is pushed now so it keeps its place among the body's items; endMembers fills in
        // its first and count.
        Item item;
        item.kind = Item::Kind::Members;
        item.relationship = frame.relationship;
        m_itemStack.push_back(item);
        Frame members;
        members.role = Role::Members;
        members.item = qsizetype(m_itemStack.size()) - 1;
        members.start = qsizetype(m_memberStack.size());
        m_frames.push_back(members);
        return true;
    }
    case Target::ToOne: {
        if (!isObject) {
            refuseAt(frame, QStringLiteral(" is not a node"));
            return push(Role::Skip);
        }
        // The member item's first holds the index of the node that beginNode opens.
        Item item;
        item.kind = Item::Kind::Member;
        item.relationship = frame.relationship;
        m_itemStack.push_back(item);
        const qsizetype index = qsizetype(m_itemStack.size()) - 1;
        // Pushing the node's frame may move `frame`; the item is reached by index.
        m_itemStack[size_t(index)].first = beginNode();
        return true;
    }
    case Target::NotesRuns:
        // Runs must be an array; an object is skipped, and runsIsArray stays false.
        if (isObject)
            return push(Role::Skip);
        m_notes.runsIsArray = true;
        return push(Role::Runs);
    case Target::Skipped:
        skipped(frame);
        return push(Role::Skip);
    default:
        return push(Role::Skip);
    }
}

// The body's value for the current key is refused for `reason`.
void NodePlan::Reader::refuse(const QString& reason)
{
    // The item's first is the index of the reason in the part's refusals.
    Item item;
    item.kind = Item::Kind::Refusal;
    item.first = m_part.refusals.size();
    m_part.refusals.append(reason);
    m_itemStack.push_back(item);
}

// attributeRefusal decides whether the value fits the attribute; one that fits is encoded into an
// item.
void NodePlan::Reader::attributeValue(const Frame& frame, const QJsonValue& value)
{
    const AttributeDescription& attribute = *frame.attribute;
    const QString refusal = attributeRefusal(attribute, value);
    if (!refusal.isEmpty()) {
        refuseAt(frame, refusal);
        return;
    }
    keepValue(attribute, encoded(attribute, value));
}

// A value of `attribute` the body keeps, as value() and its kin read it.
void NodePlan::Reader::keepValue(const AttributeDescription& attribute, qint64 first, qint32 count)
{
    // first and count hold what the type needs: an offset and size, a number, or an index.
    Item item;
    item.kind = Item::Kind::Value;
    item.attribute = &attribute;
    item.first = first;
    item.count = count;
    m_itemStack.push_back(item);
}

// A value that passed attributeRefusal, in the form value() reads.
qint64 NodePlan::Reader::encoded(const AttributeDescription& attribute, const QJsonValue& value)
{
    using Type = AttributeDescription::Type;
    // Doubles are bit-cast into the 64 bits, with a bool read as 1.0 or 0.0. A string list goes
    // into otherValues, and its index is returned.
    switch (attribute.type) {
    case Type::Integer16:
    case Type::Integer32:
    case Type::Integer64:
        return integerOf(value);
    case Type::Double:
        return std::bit_cast<qint64>(value.isBool() ? (value.toBool() ? 1.0 : 0.0) : value.toDouble());
    case Type::Boolean:
        return NodeNumbers::booleanOf(value);
    case Type::String:
    // These types carry nothing in the encoded value and give 0.
    case Type::Date:
    case Type::Binary:
        break;
    case Type::StringList:
        m_part.otherValues.push_back(value.toVariant().toStringList());
        return qint64(m_part.otherValues.size()) - 1;
    }
    return 0;
}

// A container inside a value is gathered whole into a QJsonValue.
bool NodePlan::Reader::beginGathering(bool isObject)
{
    // The Collect frame routes everything inside the container to gather() until the container
    // ends.
    m_gathering.push_back(Gathering(isObject ? QJsonValue(QJsonObject()) : QJsonValue(QJsonArray())));
    return push(Role::Collect);
}

void NodePlan::Reader::gather(const QJsonValue& value)
{
    // Adds a value to the innermost gathering: appended to an array, or put under the held key in
    // an object.
    Gathering& into = m_gathering.back();
    // into.value is emptied before the change, so the container's data is not shared and need not
    // be copied.
    if (into.value.isArray()) {
        QJsonArray array = into.value.toArray();
        into.value = QJsonValue();
        array.append(value);
        into.value = std::move(array);
    } else {
        QJsonObject object = into.value.toObject();
        into.value = QJsonValue();
        object.insert(into.key, value);
        into.value = std::move(object);
    }
}

// The run's JSON text: a separator before each key, and before each value of an array.
void NodePlan::Reader::separate()
{
    // Only array members are counted here. Members of objects are counted and separated by runKey.
    const Frame& frame = m_frames.back();
    if (frame.role == Role::RunValue && !frame.isObject && m_runCounts.back()++ > 0)
        m_run.push_back(',');
}

void NodePlan::Reader::runKey(QByteArrayView name)
{
    // For example, {"a":1,"b":2} gets its comma before "b", when the count already holds one
    // member.
    if (m_runCounts.back()++ > 0)
        m_run.push_back(',');
    appendEscaped(name);
    m_run.push_back(':');
}

void NodePlan::Reader::appendEscaped(QByteArrayView utf8)
{
    // A lone surrogate cannot be written as raw UTF-8, so the text is converted to a QString and
    // escaped by JSONTextWriter.
    if (surrogateIn(utf8)) {
        QByteArray escaped;
        JSONTextWriter::appendEscaped(escaped, fromGeneralisedUtf8(utf8));
        m_run.append(escaped.constData(), size_t(escaped.size()));
        return;
    }
    m_run.push_back('"');
    // Plain stretches go in whole; keys and values of runs rarely hold anything to escape.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '"' && c != '\\' && uchar(c) >= 0x20)
            continue;
        m_run.append(utf8.data() + plain, size_t(i - plain));
        plain = i + 1;
        if (c == '"' || c == '\\') {
            m_run.push_back('\\');
            m_run.push_back(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uchar(c)));
            m_run.append(escape);
        }
    }
    m_run.append(utf8.data() + plain, size_t(utf8.size() - plain));
    m_run.push_back('"');
}

void NodePlan::Reader::writeScalar(const QJsonValue& value)
{
    if (value.isBool()) {
        m_run.append(value.toBool() ? "true" : "false");
    } else if (value.isDouble()) {
        // 32 bytes hold any shortest round-trip form of a double from to_chars.
        char number[32];
        const auto written = std::to_chars(number, number + sizeof number, value.toDouble());
        m_run.append(number, size_t(written.ptr - number));
    } else {
        m_run.append("null");
    }
}

// Only the first refusal of the notes is kept.
void NodePlan::Reader::runIsNoObject()
{
    if (m_notes.refusal.isEmpty())
        m_notes.refusal = QStringLiteral(": a run of the notes is not an object");
}

// Shares one dictionary among runs with equal text. A new text is parsed into attributes and
// judged once by runRefusal.
void NodePlan::Reader::endRun()
{
    const auto known = m_runDictionaries.constFind(QByteArray::fromRawData(m_run.data(), qsizetype(m_run.size())));
    const RunDictionary* dictionary = nullptr;
    if (known != m_runDictionaries.cend()) {
        dictionary = &*known;
    } else {
        // The key is copied, because the lookup key only points into m_run, which the next run
        // overwrites.
        const QByteArray run(m_run.data(), qsizetype(m_run.size()));
        const QJsonObject attributes = QJsonDocument::fromJson(run).object();
        RunDictionary made {qsizetype(m_part.runDictionaries.size()), runRefusal(attributes)};
        m_part.runDictionaries.push_back(attributes);
        dictionary = &*m_runDictionaries.insert(run, made);
    }
    // A run's refusal counts only when the notes have no earlier one.
    if (m_notes.refusal.isEmpty())
        m_notes.refusal = dictionary->refusal;
    Run run;
    // A range counts only when it was an object whose location and length are both integral.
    run.hasRange = m_rangeIsObject && isIntegral(m_location) && isIntegral(m_length);
    run.location = integerOf(m_location);
    run.length = integerOf(m_length);
    run.dictionary = dictionary->index;
    m_part.runs.push_back(run);
}

// Called with the Notes frame popped, so the back frame is the body, which holds the notes
// attribute.
void NodePlan::Reader::endNotes()
{
    const Frame& frame = m_frames.back();
    // The run count covers every run added since firstRun.
    m_notes.notes.runCount = qsizetype(m_part.runs.size()) - m_notes.notes.firstRun;
    // A missing "string" or "runs" key refuses first, then a wrong type, then any run's refusal.
    if (!m_notes.hasText || !m_notes.hasRuns) {
        refuseAt(frame, QStringLiteral(" is not notes"));
    } else if (!m_notes.textIsText || !m_notes.runsIsArray) {
        refuseAt(frame, QStringLiteral(": notes without a text or runs"));
    } else if (!m_notes.refusal.isEmpty()) {
        refuseAt(frame, m_notes.refusal);
    } else {
        Item item;
        item.kind = Item::Kind::Notes;
        item.attribute = frame.attribute;
        item.first = qsizetype(m_part.notes.size());
        m_part.notes.push_back(m_notes.notes);
        m_itemStack.push_back(item);
        m_notes = NotesReading();
        return;
    }
    // Refused notes keep no runs.
    m_part.runs.resize(size_t(m_notes.notes.firstRun));
    m_notes = NotesReading();
}

// Moves this list's members from the stack into the part. Inner lists were moved when they ended,
// so the stack from start up holds only this list's entries.
void NodePlan::Reader::endMembers(const Frame& frame)
{
    Item& item = m_itemStack[size_t(frame.item)];
    item.first = qsizetype(m_part.members.size());
    item.count = qint32(qsizetype(m_memberStack.size()) - frame.start);
    m_part.members.insert(m_part.members.end(), m_memberStack.begin() + frame.start, m_memberStack.end());
    m_memberStack.resize(size_t(frame.start));
}

// Moves the body's items from the item stack into the part, unless the node repeats an earlier
// one.
void NodePlan::Reader::endBody(const Frame& frame)
{
    const BodyMark mark = m_bodyMarks.back();
    m_bodyMarks.pop_back();
    Node& node = m_part.nodes[size_t(frame.node)];
    if (!node.uri.isEmpty()) {
        // findOrInsert returns the index of the first node read under this URI, which is this node
        // when the URI is new.
        const qsizetype first = m_firstNodes.findOrInsert(m_plan, frame.node);
        // A node met before by its URI, and wholly before this one (not inside it), is given
        // again when the plan is checked or built: this body is never read. It keeps the
        // first's items, and what it added goes.
        node.uriNode = qint32(first);
        if (first < frame.node) {
            forget(frame, mark);
            const Node& earlier = m_part.nodes[size_t(first)];
            node.uri = earlier.uri;
            node.firstItem = earlier.firstItem;
            node.itemCount = earlier.itemCount;
            return;
        }
    }
    // The items from the body's start up to the top of the stack are this body's items.
    node.firstItem = qsizetype(m_part.items.size());
    node.itemCount = qint32(qsizetype(m_itemStack.size()) - frame.start);
    m_part.items.insert(m_part.items.end(), m_itemStack.begin() + frame.start, m_itemStack.end());
    m_itemStack.resize(size_t(frame.start));
}

// Drops all that the body of `frame` and the nodes inside it added to the plan.
void NodePlan::Reader::forget(const Frame& frame, const BodyMark& mark)
{
    // Inner nodes registered as the first of their URI are removed from the index before those
    // nodes are dropped.
    for (size_t inner = size_t(frame.node) + 1; inner < m_part.nodes.size(); ++inner) {
        if (m_part.nodes[inner].uriNode == qint32(inner))
            m_firstNodes.erase(m_plan, qsizetype(inner));
    }
    // The node itself stays, and the nodes opened inside it are dropped.
    m_part.nodes.resize(size_t(frame.node) + 1);
    m_itemStack.resize(size_t(frame.start));
    m_part.texts.resize(mark.texts);
    m_part.items.resize(mark.items);
    m_part.members.resize(mark.members);
    m_part.notes.resize(mark.notes);
    m_part.runs.resize(mark.runs);
    m_part.otherValues.resize(mark.otherValues);
    m_part.refusals.resize(mark.refusals);
}
