#pragma once

#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Where the objects of a model go in the store: its tables and their columns, the join tables of
// many-to-many pairs, and each entity's row bindings and statements, worked out once per model.
struct PersistentStoreCoordinator::Layout
{
    struct Column
    {
        QString name;
        QString type;
    };
    struct Table
    {
        const EntityDescription* root;
        QList<Column> columns; // Z_PK and Z_ENT first
        QHash<QString, int> columnIndexes;
    };
    // One value of an entity's row: an attribute, a to-one's primary key or its sort key.
    struct Binding
    {
        enum class Kind { Attribute, ForeignKey, Order } kind;
        int index; // attribute or relationship index
        int column; // position in the table's columns
    };
    struct Join
    {
        QString name;
        const EntityDescription* owner; // the declaring entity of the owning side
        int relationship; // index of the owning side
        const EntityDescription* member; // the destination entity
    };
    struct EntityLayout
    {
        int table = -1;
        QList<Binding> bindings;
        // Per relationship index: the join table this entity owns for it, or -1.
        QList<int> ownedJoins;
        // The INSERT and the UPDATE of the entity's row, binding `bindings` in order (then Z_PK,
        // and Z_ENT for the INSERT): worded once, not at every save.
        QString insertRow;
        QString updateRow;
        // What Z_ENT holds for the entity's rows, in the form SQLite binds.
        QByteArray entityName;
    };

    std::vector<Table> tables;
    std::vector<Join> joins;
    QHash<const EntityDescription*, EntityLayout> entities;
    QString problem;

    explicit Layout(const ManagedObjectModel& model);

    const EntityLayout& of(const EntityDescription* entity) const { return *entities.constFind(entity); }

    // An index on every column that holds a to-one key, so that the rows pointing at some
    // objects are found without reading their whole table.
    QList<std::pair<QString, QString>> foreignKeyIndexes() const;
    void wordRowStatements(EntityLayout& layout) const;
    int column(Table& table, const QString& name, const QString& type);
    // Without `lookupIndexes`, the indexes that only speed up finding rows are left out.
    QStringList createStatements(bool lookupIndexes = true) const;
};
