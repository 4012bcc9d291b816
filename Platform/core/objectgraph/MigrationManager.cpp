/*
 * Migrates a SQLite store through a chain of models in one pass. A fresh destination store is made
 * for the last model, the source is attached read-only, and each table is filled by a single
 * INSERT … SELECT whose column expressions compose every step's rules. ColumnValue and
 * ColumnValues describe what each column receives for each entity; Run::stepValues folds one
 * step's attribute rules onto the result of the steps before, and copyTable turns the final result
 * into SQL. The first mapping's entity policies then rewrite rows chunk by chunk, the source's
 * store identifier is copied over, and everything commits in one transaction. migrateStore checks
 * the source, the mappings and whether the steps may share a pass, and removes the destination
 * when the run fails.
 */
#include "Platform/core/objectgraph/MigrationManager.h"

#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace {

// Embedded double quotes are doubled and the whole is wrapped in double quotes, making an SQL
// identifier: a"b becomes "a""b".
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The same for a string literal with single quotes: it's becomes 'it''s'.
QString stringLiteral(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// Owns one prepared statement. A failed prepare leaves it null, which isValid reports; finalizing
// a null statement does nothing.
class Statement
{
public:
    Statement(sqlite3* db, const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }

    // A null QVariant binds SQL NULL, and integral and bool types all bind as 64-bit integers.
    // Text and blobs are bound with SQLITE_TRANSIENT, so SQLite copies the bytes before the local
    // array goes away. Any other type answers false, which writeChanges reports as an unsupported
    // value.
    bool bind(int index, const QVariant& value)
    {
        if (value.isNull())
            return sqlite3_bind_null(m_statement, index) == SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return sqlite3_bind_int64(m_statement, index, value.toLongLong()) == SQLITE_OK;
        case QMetaType::Double:
            return sqlite3_bind_double(m_statement, index, value.toDouble()) == SQLITE_OK;
        case QMetaType::QString: {
            const QByteArray utf8 = value.toString().toUtf8();
            return sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT)
                == SQLITE_OK;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT)
                == SQLITE_OK;
        }
        default:
            return false;
        }
    }

    // Follows the storage class of the value in the current row. SQL NULL gives an invalid
    // QVariant; text and blob lengths come from sqlite3_column_bytes, so embedded zero bytes are
    // kept.
    QVariant column(int index) const
    {
        switch (sqlite3_column_type(m_statement, index)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_statement, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_statement, index));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index)),
                sqlite3_column_bytes(m_statement, index)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, index)),
                sqlite3_column_bytes(m_statement, index)));
        default:
            return QVariant();
        }
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// What a column of a row gets from a step, or from the steps of a pass so far: nothing, a
// default, the value its source holds in the column of that name, or that value with a default
// in place of none.
struct ColumnValue
{
    // Null writes NULL, Literal writes the SQL in literal, Kept writes the source row's column of
    // that name, and KeptOrLiteral writes that column or the literal where it is NULL.
    enum class Kind { Null, Literal, Kept, KeptOrLiteral };
    Kind kind = Kind::Null;
    QString literal; // SQL
    bool operator==(const ColumnValue&) const = default;

    // This step's value after the steps before it gave `before` to the column it keeps.
    ColumnValue after(const ColumnValue& before) const
    {
        // Kept passes on whatever the earlier steps gave, and Null or Literal replace it outright;
        // only KeptOrLiteral depends on what came before.
        if (kind == Kind::Kept)
            return before;
        if (kind != Kind::KeptOrLiteral)
            return *this;
        // Examples with literal 0: after Null (the column did not exist) it becomes Literal 0;
        // after Kept it stays COALESCE-with-0; after Literal 5 it stays 5, since that is never
        // NULL.
        switch (before.kind) {
        case Kind::Null:
            return ColumnValue {Kind::Literal, literal};
        case Kind::Kept:
            return ColumnValue {Kind::KeptOrLiteral, literal};
        default:
            // A default never reads as none.
            return before;
        }
    }

    // The expression reads from the source row aliased s. Example: KeptOrLiteral 0 for the column
    // Title gives COALESCE(s."Title", 0).
    QString sql(const QString& column) const
    {
        switch (kind) {
        case Kind::Null:
            return QStringLiteral("NULL");
        case Kind::Literal:
            return literal;
        case Kind::Kept:
            return QLatin1String("s.") + quoted(column);
        case Kind::KeptOrLiteral:
            return QStringLiteral("COALESCE(s.%1, %2)").arg(quoted(column), literal);
        }
        return {};
    }
};

// A column's values by the entity a row names in Z_ENT; rows of every other entity get `others`.
struct ColumnValues
{
    // Only entities whose value differs from others are listed, as stepValues fills it.
    QHash<QString, ColumnValue> byEntity;
    ColumnValue others;

    const ColumnValue& of(const QString& entity) const
    {
        const auto it = byEntity.constFind(entity);
        return it == byEntity.cend() ? others : *it;
    }

    // With no per-entity entries the column has one plain expression for every row. Otherwise a
    // CASE on Z_ENT is built with entity names sorted, so the same input always yields the same
    // SQL. ELSE is left out when others is Null, since a CASE without a matching branch already
    // gives NULL. Example: {Card: Literal 1}, others Kept gives CASE Z_ENT WHEN 'Card' THEN 1 ELSE
    // s."col" END.
    QString sql(const QString& column) const
    {
        if (byEntity.isEmpty())
            return others.sql(column);
        QStringList entities = byEntity.keys();
        entities.sort();
        QString cases;
        for (const QString& entity : std::as_const(entities))
            cases += QStringLiteral(" WHEN %1 THEN %2").arg(stringLiteral(entity), byEntity.value(entity).sql(column));
        if (others.kind != ColumnValue::Kind::Null)
            cases += QLatin1String(" ELSE ") + others.sql(column);
        return QStringLiteral("CASE Z_ENT%1 END").arg(cases);
    }
};

// One migration run on the destination store, with the source attached read-only as "src", over
// the steps from the first model to the last.
class Run
{
public:
    // Only references are kept, so the models, mappings and registry must outlive the Run; the
    // destination model is the last of the chain.
    Run(const QList<std::shared_ptr<const ManagedObjectModel>>& models, const QList<MappingModel>& mappings,
        const MigrationPolicyRegistry& policies)
        : m_models(models)
        , m_mappings(mappings)
        , m_policies(policies)
        , m_destination(*models.last())
    {
    }
    // Closing a null handle does nothing. Closing with the transaction still open, after an early
    // failure, rolls its changes back.
    ~Run() { sqlite3_close(m_db); }

    // Where the last failure happened: a step's index, or -1 for the whole run.
    int failedStep() const { return m_failedStep; }

    // Runs in order: open the destination and attach the source, copy each table, run the
    // policies, keep the identifier, then commit. Any failure returns early, before the commit.
    bool migrate(const QString& sourcePath, const QString& destinationPath, QString* error)
    {
        m_error = error;
        // The destination is scratch until it replaces a store, so it needs no journal, and a
        // large cache lets the commit write each of its pages once. The source is immutable
        // while we read it, which lets SQLite map it without a lock or a companion file.
        const QString sourceUri
            = QUrl::fromLocalFile(QFileInfo(sourcePath).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QLatin1String("?immutable=1");
        // The destination is opened without a shared-cache mutex since only this Run uses it;
        // every failure here is reported with SQLite's own message.
        if (sqlite3_open_v2(QFile::encodeName(destinationPath).constData(), &m_db,
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
                != SQLITE_OK
            || !exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-524288"))
            || !exec(QStringLiteral("ATTACH DATABASE %1 AS src").arg(stringLiteral(sourceUri)))
            || !exec(QStringLiteral("PRAGMA src.mmap_size=1073741824")) || !exec(QStringLiteral("BEGIN")))
            return sqliteFailure();
        // The stores between the steps would be laid out as their models are.
        for (qsizetype i = 1; i + 1 < m_models.size(); ++i)
            m_betweenColumns.append(PersistentStoreCoordinator::tableColumns(*m_models.at(i)));
        // With only two models m_betweenColumns is empty, so the all_of below holds for every
        // table and each table present in both stores is copied.
        const QStringList sourceTables = tables(QStringLiteral("src"));
        // Z_METADATA is skipped because the new store already has its own; keepStoreIdentity only
        // carries the identifier across. A table the source lacks, or that some intermediate store
        // lacks, is not copied, since its rows would not survive that step.
        for (const QString& table : tables(QStringLiteral("main"))) {
            if (table == QLatin1String("Z_METADATA"))
                continue;
            // A table missing from a store on the way starts empty after it.
            if (sourceTables.contains(table)
                && std::all_of(m_betweenColumns.cbegin(), m_betweenColumns.cend(),
                    [&](const auto& columns) { return columns.contains(table); })) {
                // A failed copy has already recorded its message, so it is returned as it stands.
                if (!copyTable(table))
                    return false;
            } else if (!m_betweenColumns.isEmpty() && m_betweenColumns.last().contains(table)) {
                // The last step would copy it empty, which starts its key sequence as an insert
                // of nothing does.
                if (!exec(QStringLiteral("INSERT INTO main.%1 SELECT * FROM main.%1 WHERE 0").arg(quoted(table))))
                    return sqliteFailure();
            }
        }
        // Policies run after every table is filled so they can read and rewrite the destination
        // rows; detaching happens only after the commit.
        return runPolicies() && keepStoreIdentity() && exec(QStringLiteral("COMMIT"))
            && exec(QStringLiteral("DETACH DATABASE src"));
    }

private:
    // The step is kept alongside the message so that migrateStore can narrow its failure range; -1
    // blames the whole run.
    bool fail(const QString& message, int step = -1)
    {
        if (m_error)
            *m_error = message;
        m_failedStep = step;
        return false;
    }
    // With an open connection, the error text is SQLite's last message.
    bool sqliteFailure()
    {
        return fail(
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("cannot open the destination store"));
    }
    bool exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // SQLite's internal tables are excluded. A statement that fails to prepare gives an empty
    // list.
    QStringList tables(const QString& schema)
    {
        QStringList names;
        Statement statement(m_db,
            QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
                .arg(schema));
        while (statement.isValid() && sqlite3_step(statement.get()) == SQLITE_ROW)
            names.append(statement.column(0).toString());
        return names;
    }

    // table_info reports one row per column, in declared order, with the name in its second
    // column, index 1.
    QStringList columns(const QString& schema, const QString& table)
    {
        QStringList names;
        Statement statement(m_db, QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, quoted(table)));
        while (statement.isValid() && sqlite3_step(statement.get()) == SQLITE_ROW)
            names.append(statement.column(1).toString());
        return names;
    }

    // The entities whose rows live in the table of `root`.
    static QList<const EntityDescription*> tree(const EntityDescription* root)
    {
        // Breadth-first: the list grows while it is walked, so each added entity's subentities are
        // appended in turn, root first.
        QList<const EntityDescription*> entities {root};
        for (qsizetype i = 0; i < entities.size(); ++i)
            entities.append(entities.at(i)->subentities());
        return entities;
    }

    // Integers and booleans are written in decimal, and doubles with 17 significant digits so the
    // value reads back exactly. Strings are quoted; any other type fails, blaming this step.
    std::optional<QString> literal(const AttributeDescription& attribute, int step)
    {
        const QVariant& value = attribute.defaultValue;
        switch (attribute.type) {
        case AttributeDescription::Type::Integer16:
        case AttributeDescription::Type::Integer32:
        case AttributeDescription::Type::Integer64:
        case AttributeDescription::Type::Boolean:
            return QString::number(value.toLongLong());
        case AttributeDescription::Type::Double:
            return QString::number(value.toDouble(), 'g', 17);
        case AttributeDescription::Type::String:
            return stringLiteral(value.toString());
        default:
            fail(QStringLiteral("the default value of the attribute %1 cannot be written by a migration")
                     .arg(attribute.name),
                step);
            return std::nullopt;
        }
    }

    // What a row of `entity` gets from the step in the attribute column `column`: its old value,
    // its default, or nothing.
    std::optional<ColumnValue> attributeValue(
        int step, const EntityDescription& entity, const AttributeDescription& attribute, bool sourceHasColumn)
    {
        // The attribute is looked up by the same entity and attribute name in the step's source
        // model. Example: Count was optional and is now required with default 0, so it becomes
        // KeptOrLiteral 0 and old NULLs get 0. A kept attribute that needs no filling stays Kept.
        // A new attribute, or one whose column the source lacks, gets its default, or NULL when it
        // has none.
        const EntityDescription* old = m_models.at(step)->entity(entity.name());
        const AttributeDescription* oldAttribute = old ? old->attribute(attribute.name) : nullptr;
        if (oldAttribute && sourceHasColumn) {
            if (!oldAttribute->isOptional || attribute.isOptional || attribute.defaultValue.isNull())
                return ColumnValue {ColumnValue::Kind::Kept, {}};
            const std::optional<QString> fallback = literal(attribute, step);
            if (!fallback)
                return std::nullopt;
            return ColumnValue {ColumnValue::Kind::KeptOrLiteral, *fallback};
        }
        if (attribute.defaultValue.isNull())
            return ColumnValue {};
        const std::optional<QString> value = literal(attribute, step);
        if (!value)
            return std::nullopt;
        return ColumnValue {ColumnValue::Kind::Literal, *value};
    }

    // The columns of `table` with their values after step `step`, from those before it.
    std::optional<QHash<QString, ColumnValues>> stepValues(int step, const QString& table,
        const QStringList& destinationColumns, const QHash<QString, ColumnValues>& before,
        const QStringList& entityNames)
    {
        // Entities are only gathered when the table names a root entity of the step's destination
        // model. Otherwise the list is empty and every column is treated as one no entity
        // declares.
        const EntityDescription* root = m_models.at(step + 1)->entity(table);
        const QList<const EntityDescription*> entities
            = root && !root->parentEntity() ? tree(root) : QList<const EntityDescription*> {};
        QHash<QString, ColumnValues> after;
        // Columns left out of this step's layout get no entry in after, so later steps see them as
        // absent from their source.
        for (const QString& column : destinationColumns) {
            const auto previous = before.constFind(column);
            const bool sourceHasColumn = previous != before.cend();
            QHash<QString, ColumnValue> declared;
            for (const EntityDescription* entity : entities) {
                const AttributeDescription* attribute = entity->attribute(column);
                if (!attribute)
                    continue;
                const std::optional<ColumnValue> value = attributeValue(step, *entity, *attribute, sourceHasColumn);
                if (!value)
                    return std::nullopt;
                declared.insert(entity->name(), *value);
            }
            // A column no entity declares as an attribute (a key, a sort key, a join's) is kept
            // as it is; one that all declare alike is the same in every row; otherwise each
            // entity's rows get their own, and rows of entities without it nothing.
            std::optional<ColumnValue> shared;
            // Example: entities Card and Note both declare Title as Kept, so Title is shared and
            // Kept. If only Card declares it, no value is shared, Card's rows get Card's value and
            // Note's rows get Null.
            if (declared.isEmpty())
                shared = ColumnValue {sourceHasColumn ? ColumnValue::Kind::Kept : ColumnValue::Kind::Null, {}};
            else if (declared.size() == entities.size()
                && std::all_of(declared.cbegin(), declared.cend(),
                    [&](const ColumnValue& value) { return value == *declared.cbegin(); }))
                shared = *declared.cbegin();
            const ColumnValue nothing;
            // A null entity stands for others. Each value is composed with what the earlier steps
            // gave the same entity's rows, or with nothing when the column was absent before this
            // step.
            const auto valueFor = [&](const QString* entity) {
                const ColumnValue given = shared ? *shared : entity ? declared.value(*entity) : nothing;
                return given.after(!sourceHasColumn ? nothing : entity ? previous->of(*entity) : previous->others);
            };
            ColumnValues values;
            values.others = valueFor(nullptr);
            // Entities named in entityNames come from every model of the chain, so a row of an
            // entity that exists only in some steps is still matched by name.
            for (const QString& entity : entityNames) {
                const ColumnValue value = valueFor(&entity);
                if (!(value == values.others))
                    values.byEntity.insert(entity, value);
            }
            after.insert(column, values);
        }
        return after;
    }

    // The entity names gathered here span every model of the chain, so a row is matched by its
    // Z_ENT whichever step named its entity.
    bool copyTable(const QString& table)
    {
        const QStringList sourceColumns = columns(QStringLiteral("src"), table);
        const QStringList destinationColumns = columns(QStringLiteral("main"), table);
        // Every entity that may own a row of the table on the way.
        QSet<QString> entityNames;
        for (const auto& model : std::as_const(m_models))
            if (const EntityDescription* root = model->entity(table); root && !root->parentEntity())
                for (const EntityDescription* entity : tree(root))
                    entityNames.insert(entity->name());
        const QStringList entities(entityNames.cbegin(), entityNames.cend());

        // The starting state keeps every source column as it is for every row.
        QHash<QString, ColumnValues> values;
        for (const QString& column : sourceColumns)
            values.insert(column, ColumnValues {{}, ColumnValue {ColumnValue::Kind::Kept, {}}});
        // Intermediate steps use that store's own layout, while the last step uses the columns the
        // destination actually has.
        for (int step = 0; step + 1 < m_models.size(); ++step) {
            QStringList stepColumns;
            if (step + 2 < m_models.size()) {
                for (const auto& column : m_betweenColumns.at(step).value(table))
                    stepColumns.append(column.first);
            } else {
                stepColumns = destinationColumns;
            }
            std::optional<QHash<QString, ColumnValues>> after = stepValues(step, table, stepColumns, values, entities);
            if (!after)
                return false;
            values = std::move(*after);
        }

        QStringList names;
        QStringList expressions;
        // unchanged starts true only when the destination's columns match the source's in the same
        // order. It stays true only while every column is a plain Kept for all rows.
        bool unchanged = destinationColumns == sourceColumns;
        for (const QString& column : destinationColumns) {
            const ColumnValues& value = values[column];
            const QString expression = value.sql(column);
            // A column that is NULL in every row is left out of the insert, so the table
            // definition decides its value.
            if (expression == QLatin1String("NULL")) {
                unchanged = false;
                continue;
            }
            unchanged = unchanged && value.byEntity.isEmpty() && value.others.kind == ColumnValue::Kind::Kept;
            names.append(quoted(column));
            expressions.append(expression);
        }
        // With no column to write, nothing is inserted and the table stays empty.
        if (names.isEmpty())
            return true;
        // A table whose layout did not change is copied record by record, without decoding
        // its values: most steps leave most tables alone.
        if (unchanged)
            return exec(QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%1").arg(quoted(table)))
                || sqliteFailure();
        // Example: INSERT INTO main."Card" ("Z_PK", "Title") SELECT s."Z_PK", COALESCE(s."Title",
        // '') FROM src."Card" AS s.
        const QString sql
            = QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM src.%1 AS s")
                  .arg(quoted(table), names.join(QLatin1String(", ")), expressions.join(QLatin1String(", ")));
        return exec(sql) || sqliteFailure();
    }

    // Only a pass of one step names policies.
    bool runPolicies()
    {
        // Only the first mapping is read. With more than one step, migrateStore rejects any
        // mapping that names a policy, so this loop matters only for a single step.
        for (const MappingModel::EntityMapping& entityMapping : m_mappings.first().entityMappings()) {
            if (entityMapping.policyName.isEmpty())
                continue;
            std::unique_ptr<EntityMigrationPolicy> policy = m_policies.makePolicy(entityMapping.policyName);
            if (!policy)
                return fail(
                    QStringLiteral("no entity migration policy is registered as %1").arg(entityMapping.policyName));
            const EntityDescription* entity = m_destination.entity(entityMapping.entityName);
            if (!runPolicy(*policy, *entity))
                return false;
        }
        return true;
    }

    // Source and destination rows are read side by side in key order, a chunk at a time, and
    // the policy's changes are written once the chunk's readers are done.
    bool runPolicy(EntityMigrationPolicy& policy, const EntityDescription& entity)
    {
        // The same WHERE clause serves both tables: rows of the entity and its subentities, with
        // keys above the parameter, in key order, at most chunkSize at a time.
        constexpr int chunkSize = 1000;
        const QString table = quoted(entity.rootEntity()->name());
        QStringList names;
        for (const EntityDescription* e : tree(&entity))
            names.append(stringLiteral(e->name()));
        const QString rows = QStringLiteral("WHERE Z_ENT IN (%1) AND Z_PK > ? ORDER BY Z_PK LIMIT %2")
                                 .arg(names.join(QLatin1String(", ")))
                                 .arg(chunkSize);
        const QStringList destinationColumns = columns(QStringLiteral("main"), entity.rootEntity()->name());
        const std::optional<QString> sourceRead
            = selection(policy.sourceColumnsRead(), columns(QStringLiteral("src"), entity.rootEntity()->name()), table);
        const std::optional<QString> destinationRead
            = selection(policy.destinationColumnsRead(), destinationColumns, table);
        if (!sourceRead || !destinationRead)
            return false;
        Statement readSource(m_db, QStringLiteral("SELECT %1 FROM src.%2 %3").arg(*sourceRead, table, rows));
        Statement readDestination(m_db, QStringLiteral("SELECT %1 FROM main.%2 %3").arg(*destinationRead, table, rows));
        if (!readSource.isValid() || !readDestination.isValid())
            return sqliteFailure();
        // The first chunk starts below every possible key.
        qint64 after = std::numeric_limits<qint64>::min();
        for (;;) {
            const QList<MigrationRecord> sources = records(readSource, after);
            QList<MigrationRecord> destinations = records(readDestination, after);
            // Source and destination rows are paired by position, so both chunks must hold the
            // same keys in the same order, or the run fails.
            if (sources.size() != destinations.size())
                return fail(QStringLiteral("the rows of %1 do not match those of its source").arg(table));
            for (qsizetype i = 0; i < sources.size(); ++i) {
                MigrationRecord& destination = destinations[i];
                if (destination.primaryKey != sources.at(i).primaryKey)
                    return fail(QStringLiteral("the rows of %1 do not match those of its source").arg(table));
                // before shares its data with destination.values until the policy writes to them,
                // which is how writeChanges tells an untouched record.
                const QVariantMap before = destination.values;
                QString policyError;
                if (!policy.createDestinationInstances(sources.at(i), destination, &policyError))
                    return fail(policyError);
                if (!writeChanges(table, destinationColumns, destination.primaryKey, before, destination.values))
                    return false;
            }
            // A short chunk is the last one. A full chunk continues after its last key, so a table
            // of exactly 1000 rows ends with one empty read.
            if (sources.size() < chunkSize)
                return true;
            after = sources.last().primaryKey;
        }
    }

    // What a policy's rows are read with: the key, the entity and the columns the policy reads,
    // or every column.
    std::optional<QString> selection(
        const std::optional<QStringList>& read, const QStringList& tableColumns, const QString& table)
    {
        // Z_PK and Z_ENT always lead the list so that records can fill primaryKey and entityName;
        // a column the table lacks fails before any row is read.
        if (!read)
            return QStringLiteral("*");
        QStringList selected {QStringLiteral("Z_PK"), QStringLiteral("Z_ENT")};
        for (const QString& column : *read) {
            if (!tableColumns.contains(column)) {
                fail(QStringLiteral("a migration policy reads %1, which is not a column of %2").arg(column, table));
                return std::nullopt;
            }
            selected.append(quoted(column));
        }
        return selected.join(QLatin1String(", "));
    }

    static QStringList columnNames(const Statement& statement)
    {
        QStringList names;
        for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
            names.append(QString::fromUtf8(sqlite3_column_name(statement.get(), i)));
        return names;
    }

    // The next chunk of rows with keys above `after`; the statement is reset when it returns.
    QList<MigrationRecord> records(Statement& statement, qint64 after)
    {
        // Columns are visited in name order and each value is inserted at the map's end, so every
        // insert appends without a search.
        const QStringList names = columnNames(statement);
        // The values go into each record in the order of their names, each at the end.
        QList<int> columns;
        for (int i = 0; i < names.size(); ++i)
            columns.append(i);
        std::sort(columns.begin(), columns.end(), [&names](int a, int b) { return names.at(a) < names.at(b); });
        const qsizetype primaryKey = names.indexOf(QLatin1String("Z_PK"));
        const qsizetype entity = names.indexOf(QLatin1String("Z_ENT"));
        QList<MigrationRecord> result;
        // The statement is reset before the new key is bound, and reset again after the loop so it
        // holds no open read while the chunk's changes are written.
        sqlite3_reset(statement.get());
        statement.bind(1, after);
        while (sqlite3_step(statement.get()) == SQLITE_ROW) {
            MigrationRecord record;
            for (const int i : std::as_const(columns)) {
                if (i == primaryKey)
                    record.primaryKey = statement.column(i).toLongLong();
                else if (i == entity)
                    record.entityName = statement.column(i).toString();
                else
                    record.values.insert(record.values.cend(), names.at(i), statement.column(i));
            }
            result.append(std::move(record));
        }
        sqlite3_reset(statement.get());
        return result;
    }

    // Only values that differ from before, or keys that were not there before, become assignments.
    // Example: a policy changes Title and keeps Count, so the result is UPDATE … SET "Title" = ?
    // WHERE Z_PK = ? with the key bound last.
    bool writeChanges(const QString& table, const QStringList& columns, qint64 key, const QVariantMap& before,
        const QVariantMap& after)
    {
        // A policy that left the values alone left them shared.
        if (after.isSharedWith(before))
            return true;
        QStringList assignments;
        QVariantList values;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // The contains check makes a key the policy added count as changed even when its value
            // is invalid, like an absent key's.
            if (before.value(it.key()) == it.value() && before.contains(it.key()))
                continue;
            // A key the policy may not set is refused here, before anything of this row is
            // written.
            if (!columns.contains(it.key()) || it.key() == QLatin1String("Z_PK") || it.key() == QLatin1String("Z_ENT"))
                return fail(
                    QStringLiteral("a migration policy set %1, which is not a column of %2").arg(it.key(), table));
            assignments.append(quoted(it.key()) + QLatin1String(" = ?"));
            values.append(it.value());
        }
        if (assignments.isEmpty())
            return true;
        Statement update(m_db,
            QStringLiteral("UPDATE main.%1 SET %2 WHERE Z_PK = ?").arg(table, assignments.join(QLatin1String(", "))));
        if (!update.isValid())
            return sqliteFailure();
        for (int i = 0; i < values.size(); ++i)
            if (!update.bind(i + 1, values.at(i)))
                return fail(QStringLiteral("a migration policy set a value of an unsupported type in %1").arg(table));
        update.bind(int(values.size()) + 1, key);
        return sqlite3_step(update.get()) == SQLITE_DONE || sqliteFailure();
    }

    // Objects keep their URIs across migrations, so the store keeps its identifier.
    bool keepStoreIdentity()
    {
        // ?1 is bound once and used three times. The EXISTS guard leaves the destination's
        // identifier as it is when the source has none, instead of setting it to NULL.
        Statement update(m_db,
            QStringLiteral("UPDATE main.Z_METADATA SET Z_VALUE = (SELECT Z_VALUE FROM src.Z_METADATA WHERE Z_KEY = ?1) "
                           "WHERE Z_KEY = ?1 AND EXISTS (SELECT 1 FROM src.Z_METADATA WHERE Z_KEY = ?1)"));
        if (!update.isValid() || !update.bind(1, QString::fromLatin1(PersistentStoreCoordinator::StoreUUIDKey)))
            return sqliteFailure();
        return sqlite3_step(update.get()) == SQLITE_DONE || sqliteFailure();
    }

    const QList<std::shared_ptr<const ManagedObjectModel>>& m_models;
    const QList<MappingModel>& m_mappings;
    const MigrationPolicyRegistry& m_policies;
    const ManagedObjectModel& m_destination;
    // The tables and columns of the stores between the steps.
    QList<QHash<QString, QList<std::pair<QString, QString>>>> m_betweenColumns;
    sqlite3* m_db = nullptr;
    QString* m_error = nullptr;
    int m_failedStep = -1;
};

// The same as Run::fail for checks made before a Run exists, without a step.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

// Two models make a single step.
MigrationManager::MigrationManager(std::shared_ptr<const ManagedObjectModel> sourceModel,
    std::shared_ptr<const ManagedObjectModel> destinationModel, const MigrationPolicyRegistry& policies)
    : MigrationManager(QList {std::move(sourceModel), std::move(destinationModel)}, policies)
{
}

// The failure range starts as the whole chain, from the first model to the last.
MigrationManager::MigrationManager(
    QList<std::shared_ptr<const ManagedObjectModel>> models, const MigrationPolicyRegistry& policies)
    : m_models(std::move(models))
    , m_policies(policies)
    , m_failedBetween(0, int(m_models.size()) - 1)
{
}

// A step may share a pass only when no entity mapping names a policy and no column kept under the
// same name changes the second member of its pair. Added or dropped columns do not prevent
// sharing.
bool MigrationManager::canShareAPass(
    const ManagedObjectModel& source, const ManagedObjectModel& destination, const MappingModel& mapping)
{
    const QList<MappingModel::EntityMapping>& entityMappings = mapping.entityMappings();
    if (std::any_of(entityMappings.cbegin(), entityMappings.cend(),
            [](const MappingModel::EntityMapping& entityMapping) { return !entityMapping.policyName.isEmpty(); }))
        return false;
    const auto sourceTables = PersistentStoreCoordinator::tableColumns(source);
    const auto destinationTables = PersistentStoreCoordinator::tableColumns(destination);
    for (auto table = destinationTables.cbegin(); table != destinationTables.cend(); ++table) {
        const QList<std::pair<QString, QString>> sourceColumns = sourceTables.value(table.key());
        for (const std::pair<QString, QString>& column : table.value()) {
            const auto kept = std::find_if(sourceColumns.cbegin(), sourceColumns.cend(),
                [&column](const auto& sourceColumn) { return sourceColumn.first == column.first; });
            if (kept != sourceColumns.cend() && kept->second != column.second)
                return false;
        }
    }
    return true;
}

bool MigrationManager::migrateStore(
    const QString& sourcePath, const MappingModel& mapping, const QString& destinationPath, QString* error)
{
    return migrateStore(sourcePath, QList<MappingModel> {mapping}, destinationPath, error);
}

// Checks run before anything is made: the source's metadata, a folded write-ahead log, one mapping
// per step, each mapping's version names, and pass sharing. Only then is the destination created.
bool MigrationManager::migrateStore(
    const QString& sourcePath, const QList<MappingModel>& mappings, const QString& destinationPath, QString* error)
{
    const int steps = int(m_models.size()) - 1;
    m_failedBetween = {0, steps};
    const std::optional<QVariantMap> metadata = PersistentStoreCoordinator::metadata(sourcePath);
    if (!metadata || !sourceModel().isCompatibleWithStoreMetadata(*metadata))
        return fail(error, QStringLiteral("%1 is not a store of %2").arg(sourcePath, sourceModel().versionName()));
    // Reading the file alone would miss what its log still holds.
    if (QFileInfo(sourcePath + QLatin1String("-wal")).size() > 0)
        return fail(error, QStringLiteral("the write-ahead log of %1 is not folded").arg(sourcePath));
    if (mappings.size() != steps)
        return fail(error, QStringLiteral("%1 mappings for %2 steps").arg(mappings.size()).arg(steps));
    for (int step = 0; step < steps; ++step) {
        const ManagedObjectModel& source = *m_models.at(step);
        const ManagedObjectModel& destination = *m_models.at(step + 1);
        const MappingModel& mapping = mappings.at(step);
        // While each step is checked, the failure range narrows to that step; it widens again once
        // all steps pass.
        m_failedBetween = {step, step + 1};
        if (mapping.sourceVersionName() != source.versionName()
            || mapping.destinationVersionName() != destination.versionName())
            return fail(error,
                QStringLiteral("the mapping does not map %1 to %2")
                    .arg(source.versionName(), destination.versionName()));
        // A single step is not held to canShareAPass, so its mapping may name policies.
        if (steps > 1 && !canShareAPass(source, destination, mapping))
            return fail(error,
                QStringLiteral("the step from %1 to %2 cannot share a pass")
                    .arg(source.versionName(), destination.versionName()));
    }
    m_failedBetween = {0, steps};
    // An existing file is never overwritten.
    if (QFileInfo::exists(destinationPath))
        return fail(error, QStringLiteral("a file already exists at %1").arg(destinationPath));

    if (!PersistentStoreCoordinator::createScratchStore(
            destinationPath, destinationModel(), m_pageSize, m_lookupIndexes, error))
        return false;
    bool migrated = false;
    {
        // The Run lives in its own block so that its connection is closed before a failed
        // destination is destroyed.
        Run run(m_models, mappings, m_policies);
        migrated = run.migrate(sourcePath, destinationPath, error);
        // Only a failure inside a step narrows the range; failures of the whole run leave it
        // spanning every step.
        if (!migrated && run.failedStep() >= 0)
            m_failedBetween = {run.failedStep(), run.failedStep() + 1};
    }
    if (!migrated)
        PersistentStoreCoordinator::destroyStore(destinationPath);
    return migrated;
}
