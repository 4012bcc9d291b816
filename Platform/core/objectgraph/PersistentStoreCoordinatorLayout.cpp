/*
 * Works out from a model the SQL shape of its store. This means one table per root entity with its
 * columns, the join tables of many-to-many pairs, and for each entity its bindings (which column
 * holds which attribute, key or order). Each entity also gets its insert and update statements,
 * worded once. Columns of subentities with the same name share one column, and a clash of types is
 * recorded in `problem` rather than stopping the build. `createStatements` and `tableColumns` read
 * the finished layout, and both depend on the constructor having filled `tables`, `joins` and
 * `entities`.
 */
#include "Platform/core/objectgraph/PersistentStoreCoordinatorLayout.h"

#include "Platform/core/objectgraph/PersistentStoreSqlite.h"

#include <algorithm>
#include <array>

using PersistentStoreSqlite::quoted;

namespace {

// The columns of every join table.
constexpr std::array<const char*, 3> joinColumns {"Z_OWNER", "Z_MEMBER", "Z_ORDER"};
// Every join column holds a primary key or a sort key, so none may be null.
constexpr const char* joinColumnType = "INTEGER NOT NULL";

// Climbs to the topmost ancestor that still has a relationship of this name. A subentity
// inheriting "owner" from its parent Item therefore gets "Item.owner", so all entities sharing the
// relationship agree on one key and one join name.
const EntityDescription* declaringEntity(const EntityDescription* entity, const RelationshipDescription& relationship)
{
    while (entity->parentEntity() && entity->parentEntity()->relationship(relationship.name))
        entity = entity->parentEntity();
    return entity;
}

QString relationshipKey(const EntityDescription* entity, const RelationshipDescription& relationship)
{
    // These keys decide, by comparing as strings, which side of a pair stores a one-to-one key or
    // owns a join.
    return declaringEntity(entity, relationship)->name() + QLatin1Char('.') + relationship.name;
}

// Double maps to REAL, String and StringList to TEXT, and Binary to BLOB. Every other type,
// including any added later, is stored as INTEGER.
QString sqlType(AttributeDescription::Type type)
{
    using Type = AttributeDescription::Type;
    switch (type) {
    case Type::Double:
        return QStringLiteral("REAL");
    case Type::String:
    case Type::StringList:
        return QStringLiteral("TEXT");
    case Type::Binary:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("INTEGER");
    }
}
} // namespace

PersistentStoreCoordinator::Layout::Layout(const ManagedObjectModel& model)
{
    // First pass: one table per root entity, in the order the roots are first met in
    // `model.entities()`. Z_PK and Z_ENT are always columns 0 and 1. The index of each table is
    // kept so that every entity can find its root's table.
    QHash<const EntityDescription*, int> tableOfRoot;
    for (const EntityDescription* entity : model.entities()) {
        const EntityDescription* root = entity->rootEntity();
        if (!tableOfRoot.contains(root)) {
            tableOfRoot.insert(root, int(tables.size()));
            tables.push_back(Table {root,
                {{QStringLiteral("Z_PK"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
                    {QStringLiteral("Z_ENT"), QStringLiteral("TEXT NOT NULL")}},
                {}});
        }
    }
    for (const EntityDescription* entity : model.entities()) {
        // Second pass: the attribute bindings come first, in attribute order, then the
        // relationship bindings. Each binding keeps an index into its table's columns, not the
        // column name.
        EntityLayout layout;
        layout.table = tableOfRoot.value(entity->rootEntity());
        Table& table = tables[size_t(layout.table)];
        for (const AttributeDescription& attribute : entity->attributes())
            layout.bindings.append(
                {Binding::Kind::Attribute, attribute.index, column(table, attribute.name, sqlType(attribute.type))});
        // Indexed by relationship index. -1 means the relationship owns no join table.
        layout.ownedJoins = QList<int>(entity->relationships().size(), -1);
        for (const RelationshipDescription& relationship : entity->relationships()) {
            const RelationshipDescription& inverse = *relationship.inverseRelationship;
            const QString key = relationshipKey(entity, relationship);
            const QString inverseKey = relationshipKey(relationship.destinationEntity, inverse);
            if (!relationship.isToMany) {
                // A to-one whose inverse is to-many always holds the key. For one-to-one, only the
                // side with the smaller or equal key does. With "A.b" and "B.a", only A gets
                // column "b". A relationship that is its own inverse compares equal and so still
                // gets its column.
                if (inverse.isToMany || key <= inverseKey) {
                    layout.bindings.append({Binding::Kind::ForeignKey, relationship.index,
                        column(table, relationship.name, QStringLiteral("INTEGER"))});
                    if (inverse.isOrdered)
                        layout.bindings.append({Binding::Kind::Order, relationship.index,
                            column(table, relationship.name + QLatin1String("_ORDER"), QStringLiteral("INTEGER"))});
                }
                continue;
            }
            if (!inverse.isToMany)
                continue;
            // For many-to-many, an ordered side owns the join. When neither side is ordered, the
            // side with the strictly smaller key owns it.
            const bool owns = relationship.isOrdered || (!inverse.isOrdered && key < inverseKey);
            if (!owns)
                continue;
            const EntityDescription* declaring = declaringEntity(entity, relationship);
            const QString name = declaring->name() + QLatin1Char('_') + relationship.name;
            // Subentities inheriting the same relationship produce the same join name and reuse
            // that one join instead of adding another.
            auto existing = std::find_if(joins.cbegin(), joins.cend(), [&](const Join& j) { return j.name == name; });
            if (existing == joins.cend()) {
                joins.push_back(Join {name, declaring, relationship.index, relationship.destinationEntity});
                existing = joins.cend() - 1;
            }
            layout.ownedJoins[relationship.index] = int(existing - joins.cbegin());
        }
        layout.entityName = entity->name().toUtf8();
        entities.insert(entity, layout);
    }
    for (EntityLayout& layout : entities)
        wordRowStatements(layout);
}

QList<std::pair<QString, QString>> PersistentStoreCoordinator::Layout::foreignKeyIndexes() const
{
    QList<std::pair<QString, QString>> indexes; // name, statement
    // Walks every entity's foreign-key bindings, so a column shared by subentities comes up once
    // per entity. The name check keeps only the first of these.
    for (const EntityLayout& layout : entities) {
        const Table& table = tables[size_t(layout.table)];
        for (const Binding& binding : layout.bindings) {
            if (binding.kind != Binding::Kind::ForeignKey)
                continue;
            const QString& column = table.columns.at(binding.column).name;
            const QString name = table.root->name() + QLatin1Char('_') + column + QLatin1String("_INDEX");
            if (std::any_of(indexes.cbegin(), indexes.cend(), [&](const auto& known) { return known.first == name; }))
                continue;
            indexes.append({name,
                QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                    .arg(quoted(name), quoted(table.root->name()), quoted(column))});
        }
    }
    // Sorting by name makes the list come out the same whatever order `entities` is iterated in.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void PersistentStoreCoordinator::Layout::wordRowStatements(EntityLayout& layout) const
{
    const Table& table = tables[size_t(layout.table)];
    QStringList columns;
    for (const Binding& binding : layout.bindings)
        columns.append(quoted(table.columns.at(binding.column).name));
    const QString tableName = quoted(table.root->name());
    // With bindings on columns a and b this gives `UPDATE "T" SET "a"=?,"b"=? WHERE Z_PK=?`, so
    // values are bound in binding order and the key goes last.
    layout.updateRow = QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK=?")
                           .arg(tableName, columns.join(QStringLiteral("=?,")) + QStringLiteral("=?"));
    columns.append(QStringLiteral("Z_PK"));
    columns.append(QStringLiteral("Z_ENT"));
    // The insert takes the binding columns, then Z_PK and Z_ENT, with one placeholder per column.
    // Values must be bound in that order, and a row whose key already exists fails instead of
    // being replaced.
    layout.insertRow = QStringLiteral("INSERT OR FAIL INTO %1 (%2) VALUES (%3)")
                           .arg(tableName, columns.join(QLatin1Char(',')),
                               QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
}

int PersistentStoreCoordinator::Layout::column(Table& table, const QString& name, const QString& type)
{
    // A name already in the table is reused. Two subentities with an INTEGER "count" share one
    // column. If their types differ, `problem` is set (the last clash wins), yet the existing
    // index is still returned.
    if (const auto it = table.columnIndexes.constFind(name); it != table.columnIndexes.cend()) {
        if (table.columns.at(*it).type != type)
            problem = QStringLiteral("the column %1 of %2 is used with two types").arg(name, table.root->name());
        return *it;
    }
    table.columns.append({name, type});
    table.columnIndexes.insert(name, int(table.columns.size() - 1));
    return int(table.columns.size() - 1);
}

QStringList PersistentStoreCoordinator::Layout::createStatements(bool lookupIndexes) const
{
    // Statements come in order: root tables, then each join with its optional owner and member
    // indexes, then the foreign-key indexes, and the metadata table last.
    QStringList statements;
    for (const Table& table : tables) {
        QStringList columns;
        for (const Column& column : table.columns)
            columns.append(quoted(column.name) + QLatin1Char(' ') + column.type);
        statements.append(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.root->name()), columns.join(QStringLiteral(", "))));
    }
    for (const Join& join : joins) {
        QStringList columns;
        for (const char* column : joinColumns)
            columns.append(QLatin1String(column) + QLatin1Char(' ') + QLatin1String(joinColumnType));
        statements.append(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(join.name), columns.join(QStringLiteral(", "))));
        if (!lookupIndexes)
            continue;
        statements.append(QStringLiteral("CREATE INDEX %1 ON %2 (Z_OWNER)")
                              .arg(quoted(join.name + QLatin1String("_OWNER")), quoted(join.name)));
        statements.append(QStringLiteral("CREATE INDEX %1 ON %2 (Z_MEMBER)")
                              .arg(quoted(join.name + QLatin1String("_MEMBER")), quoted(join.name)));
    }
    if (lookupIndexes) {
        for (const auto& index : foreignKeyIndexes())
            statements.append(index.second);
    }
    statements.append(QStringLiteral("CREATE TABLE Z_METADATA (Z_KEY TEXT PRIMARY KEY, Z_VALUE TEXT)"));
    return statements;
}

QHash<QString, QList<std::pair<QString, QString>>> PersistentStoreCoordinator::tableColumns(
    const ManagedObjectModel& model)
{
    // Any type clash found while laying out the model gives an empty result. Z_METADATA is never
    // included, since it is added only by `createStatements`.
    const Layout layout(model);
    QHash<QString, QList<std::pair<QString, QString>>> result;
    if (!layout.problem.isEmpty())
        return result;
    for (const Layout::Table& table : layout.tables) {
        QList<std::pair<QString, QString>>& columns = result[table.root->name()];
        for (const Layout::Column& column : table.columns)
            columns.append({column.name, column.type});
    }
    for (const Layout::Join& join : layout.joins) {
        QList<std::pair<QString, QString>>& columns = result[join.name];
        for (const char* column : joinColumns)
            columns.append({QLatin1String(column), QLatin1String(joinColumnType)});
    }
    return result;
}
