/*
 * Checks a read node plan against the object model before any objects are made, walking each
 * top-level entry and its nested members depth first. Each node must have one known class, a kind
 * that fits the relationship holding it, an object body, a text URI, every required value, and its
 * required owner given by nesting. `Check` keeps one `Seen` record per URI node, so a URI met
 * again is compared by kind, and a URI met inside itself is refused. `NodePlan::check` returns a
 * stored refusal or an earlier result where it can, and otherwise runs a `Check`.
 */
#include "PelorinsKit/archive/NodePlan.h"

#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/NodePlanRules.h"
#include "PelorinsKit/archive/NodePlanUtf8.h"
#include "Platform/core/objectgraph/ManagedObject.h"
#include "Platform/core/objectgraph/ManagedObjectModel.h"

#include <QVarLengthArray>

using NodePlanRules::mainColumnKey;
using NodePlanRules::quotedWithArticle;
using NodePlanRules::where;
using NodePlanUtf8::fromGeneralisedUtf8;

namespace {

const QString stageColumnsKey = QStringLiteral("column");
const QString rootClassName = QStringLiteral("Root");

} // namespace

// The payload's rules, in the payload's order.
class NodePlan::Check
{
public:
    Check(const NodePlan& plan, const ManagedObjectModel& model, const QHash<QString, ManagedObject*>& importedObjects)
        : m_plan(plan)
        , m_model(model)
        , m_importedObjects(importedObjects)
    {
        // `m_seen` is indexed by a node's `uriNode`, which is itself a node index, so one slot per
        // node is enough.
        m_seen.resize(size_t(plan.nodeCount()));
    }

    const QString& error() const { return m_error; }

    bool entries()
    {
        // The walk stops at the first failure, so `m_error` holds only that one reason.
        for (const qsizetype entry : m_plan.m_entries) {
            if (entry == notANode)
                return fail(QStringLiteral("the payload holds something other than nodes"));
            // Top-level entries start at depth 1. With a maximum of 3, a chain of three nested
            // nodes passes and a fourth node fails.
            if (!node(entry, nullptr, 1))
                return false;
        }
        return true;
    }

private:
    bool fail(const QString& error)
    {
        // Returns false so that a rule can end with `return fail(...)`.
        m_error = error;
        return false;
    }

    // `via` is the relationship whose value holds the node; none at the top.
    bool node(qsizetype index, const RelationshipDescription* via, int depth)
    {
        const Node& node = m_plan.node(index);
        // A node with no class name passes, and its body is not walked.
        if (node.classCount == 0)
            return true;
        if (node.classCount != 1)
            return fail(QStringLiteral("a node has %1 class names instead of one").arg(node.classCount));
        if (depth > JSONReader::maximumNodeDepth)
            return fail(QStringLiteral("nodes nested deeper than %1").arg(JSONReader::maximumNodeDepth));
        const EntityDescription* entity = node.entity;
        if (!entity)
            return fail(QStringLiteral("unknown class \"%1\"").arg(node.className));
        // `isKindOfEntity` refuses subkinds of "Root" as well as "Root" itself.
        if (const EntityDescription* root = m_model.entity(rootClassName); root && entity->isKindOfEntity(root))
            return fail(QStringLiteral("a \"Root\" node"));
        // A member may be of the relationship's destination kind or of any subkind of it.
        if (via && !entity->isKindOfEntity(via->destinationEntity))
            return fail(QStringLiteral("%1 node where %2 belongs")
                            .arg(quotedWithArticle(node.className), quotedWithArticle(via->destinationEntity->name())));
        if (!node.bodyIsObject)
            return fail(QStringLiteral("the body of %1 node is not an object").arg(quotedWithArticle(node.className)));
        if (!node.uriIsText)
            return fail(QStringLiteral("an \"objectIDURI\" that is not a text"));
        // A node met before is not read again, but must name the same kind of object.
        // An empty URI names no object, so it is never met again (as when the objects are made).
        const QByteArrayView uri = m_plan.utf8(node.uri);
        if (!uri.isEmpty()) {
            // Imported objects come first. When the hash is empty, the text lookup is skipped.
            const ManagedObject* existing
                = m_importedObjects.isEmpty() ? nullptr : m_importedObjects.value(m_plan.string(node.uri));
            if (existing)
                return sameKind(node, existing->entity());
            Seen& seen = m_seen[size_t(node.uriNode)];
            if (seen.entity) {
                // An open record means the earlier node with this URI is an ancestor still being
                // checked. For example, A holds B, and B holds a node naming A's URI.
                if (seen.open)
                    return fail(QStringLiteral("\"%1\" would contain itself").arg(m_plan.string(node.uri)));
                return sameKind(node, seen.entity);
            }
            // The record is marked open before the body is walked, so a repeat nested inside it is
            // caught as containment.
            seen = Seen {entity, true};
        }
        // The rules run in this order, and the first one to fail gives the error. This means a
        // nested node's fault is reported before the outer node's missing values.
        const bool ok = body(node, depth) && complete(node, via) && columnsInOneRole(node);
        // The record is closed after the body is walked. A later sibling naming this URI is then
        // compared by kind and not refused as containment.
        if (!uri.isEmpty())
            m_seen[size_t(node.uriNode)].open = false;
        return ok;
    }

    // A node whose URI names an object met before must be of that object's kind.
    bool sameKind(const Node& node, const EntityDescription* met)
    {
        if (met != node.entity)
            return fail(
                QStringLiteral("\"%1\" names %2 and %3")
                    .arg(m_plan.string(node.uri), quotedWithArticle(met->name()), quotedWithArticle(node.className)));
        return true;
    }

    bool body(const Node& node, int depth)
    {
        for (const Item& item : m_plan.items(node)) {
            switch (item.kind) {
            case Item::Kind::Refusal:
                // A refusal item carries the reader's own reason, which becomes the check's error.
                return fail(m_plan.refusal(item.first));
            case Item::Kind::Members:
                for (const qsizetype member : m_plan.members(item)) {
                    if (member == notANode)
                        return fail(where(item.relationship->name, node.entity)
                            + QStringLiteral(" holds something other than nodes"));
                    if (!this->node(member, item.relationship, depth + 1))
                        return false;
                }
                break;
            case Item::Kind::Member:
                if (!this->node(item.first, item.relationship, depth + 1))
                    return false;
                break;
            case Item::Kind::Value:
            // These items hold no nodes, so they have nothing to check.
            case Item::Kind::Notes:
            case Item::Kind::Skipped:
                break;
            }
        }
        return true;
    }

    // What the store requires of every object: the values that have no default, and the owner of
    // an object that cannot stand alone (a day group belongs to its board's "doneDates").
    bool complete(const Node& node, const RelationshipDescription* via)
    {
        const EntityDescription* entity = node.entity;
        // `present` is indexed by attribute index. It stays on the stack for up to 64 attributes.
        QVarLengthArray<bool, 64> present(entity->attributes().size(), false);
        for (const Item& item : m_plan.items(node))
            if (const AttributeDescription* attribute = item.attribute)
                present[attribute->index] = true;
        // An attribute is required when it is neither optional nor given a valid default.
        for (const AttributeDescription& attribute : entity->attributes())
            if (!attribute.isOptional && !attribute.defaultValue.isValid() && !present[attribute.index])
                return fail(QStringLiteral("%1 without \"%2\"").arg(quotedWithArticle(entity->name()), attribute.name));
        for (const RelationshipDescription& relationship : entity->relationships()) {
            // Only required to-one relationships name an owner that must be given.
            if (relationship.isToMany || relationship.isOptional)
                continue;
            // The owner can be given only by nesting: the node must be reached through the inverse
            // of that relationship. A top-level node with such a relationship always fails here.
            if (!via || !via->inverseRelationship || via->inverseRelationship->name != relationship.name)
                return fail(
                    QStringLiteral("%1 outside its \"%2\"").arg(quotedWithArticle(entity->name()), relationship.name));
        }
        return true;
    }

    // A board's done column is never one of its stage columns. An object is made once per URI,
    // so a URI named in both places would give one column both roles.
    bool columnsInOneRole(const Node& node)
    {
        QByteArrayView doneColumn;
        const std::span<const Item> items = m_plan.items(node);
        for (const Item& item : items) {
            // If the main column appears more than once, the last one found is used.
            if (item.kind == Item::Kind::Member && item.relationship->name == mainColumnKey)
                doneColumn = m_plan.utf8(m_plan.node(item.first).uri);
        }
        // An empty URI names no object, so it cannot clash with a stage column.
        if (doneColumn.isEmpty())
            return true;
        for (const Item& item : items) {
            if (item.kind != Item::Kind::Members || item.relationship->name != stageColumnsKey)
                continue;
            for (const qsizetype member : m_plan.members(item))
                if (m_plan.utf8(m_plan.node(member).uri) == doneColumn)
                    return fail(QStringLiteral("\"%1\" is both the done column and a stage column of a board")
                                    .arg(fromGeneralisedUtf8(doneColumn)));
        }
        return true;
    }

    const NodePlan& m_plan;
    const ManagedObjectModel& m_model;
    // This is held by reference, so the hash must outlive the `Check`.
    const QHash<QString, ManagedObject*>& m_importedObjects;
    // By the node that stands for a URI: the kind of the node met under it (none yet), and
    // whether that node is being checked still.
    struct Seen
    {
        const EntityDescription* entity = nullptr;
        bool open = false;
    };
    // Each record is copied in as `{entity, open}` when its URI is first met.
    std::vector<Seen> m_seen;
    QString m_error;
};

bool NodePlan::check(
    const ManagedObjectModel& model, const QHash<QString, ManagedObject*>& importedObjects, QString* error) const
{
    // A refusal stored by the reader ends the check before any node is walked.
    if (!m_refusal.isEmpty()) {
        *error = m_refusal;
        return false;
    }
    // An earlier result holds only for the same model with no imports. Imported objects can change
    // the outcome, because a URI may then name an existing object of another kind.
    if (m_checkedWith == &model && importedObjects.isEmpty()) {
        *error = m_checkRefusal;
        // An empty stored refusal means the earlier check passed.
        return m_checkRefusal.isEmpty();
    }
    Check check(*this, model, importedObjects);
    if (check.entries())
        return true;
    *error = check.error();
    return false;
}

QString NodePlan::misplacedTopLevelNode() const
{
    for (const qsizetype entry : m_entries) {
        // Entries that are not nodes, and nodes without exactly one class, are left for `check` to
        // report.
        if (entry == notANode)
            continue;
        const Node& node = this->node(entry);
        if (node.classCount != 1)
            continue;
        // The test compares class names as text, so only these two exact names are accepted at the
        // top.
        if (node.className != QLatin1String("Folder") && node.className != QLatin1String("Kanban"))
            return QStringLiteral("%1 node at the top, where only folders and boards belong")
                .arg(quotedWithArticle(node.className));
    }
    return {};
}
