#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinatorLayout.h"
#include "Platform/core/objectgraph/PersistentStoreSqlite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <thread>
#include <unordered_map>

using PersistentStoreSqlite::execute;
using PersistentStoreSqlite::OneOffStatement;
using PersistentStoreSqlite::openDatabase;
using PersistentStoreSqlite::openForReading;
using PersistentStoreSqlite::quoted;
using PersistentStoreSqlite::sqliteMessage;

namespace {

QVariant attributeValue(sqlite3_stmt* select, int column, AttributeDescription::Type type)
{
    using Type = AttributeDescription::Type;
    switch (type) {
    case Type::Integer16:
    case Type::Integer32:
    case Type::Integer64:
        return QVariant(qint64(sqlite3_column_int64(select, column)));
    case Type::Double:
        return QVariant(sqlite3_column_double(select, column));
    case Type::Boolean:
        return QVariant(sqlite3_column_int64(select, column) != 0);
    case Type::String: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(select, column)));
    }
    case Type::Date:
        // Qt::UTC, not QTimeZone::utc(): the same instant without a time-zone object built for
        // every date, which made dates most of a large store's load.
        return QVariant(QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(select, column), Qt::UTC));
    case Type::Binary: {
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(select, column));
        return QVariant(QByteArray(bytes ? bytes : "", sqlite3_column_bytes(select, column)));
    }
    case Type::StringList: {
        const QByteArray json(reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
            sqlite3_column_bytes(select, column));
        return QVariant(QJsonDocument::fromJson(json).array().toVariantList()).toStringList();
    }
    }
    return {};
}

// How many rows the tables were ever given, as SQLite keeps their largest keys: no table is
// walked. 0 when unknown.
qint64 rowsMadeIn(sqlite3* db, const QStringList& tables)
{
    QStringList names;
    for (const QString& table : tables)
        names << QStringLiteral("'%1'").arg(table);
    const OneOffStatement select(
        db, QStringLiteral("SELECT sum(seq) FROM sqlite_sequence WHERE name IN (%1)").arg(names.join(QLatin1Char(','))));
    return select && sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int64(select, 0) : 0;
}

} // namespace

// Reads rows of one table, on whatever connection it is given, into StoreRows: the values of
// their attributes, their to-one keys and sort keys, and the pairs of the joins they take part
// in. It makes no object and touches nothing but the layout and the model, which never change,
// so a loading thread can run it on a connection of its own.
class PersistentStoreCoordinator::RowReader
{
public:
    RowReader(const PersistentStoreCoordinator& store, sqlite3* db, StoreRows& rows)
        : m_store(store)
        , m_db(db)
        , m_rows(rows)
    {
    }

    // The rows of a table that `condition` (an SQL condition; empty for all) selects: in key
    // order, or at most `limit` of them (0 for no limit) in key order, or as the indexes give
    // them when `keyOrder` is false.
    bool readTable(const Layout::Table& table, const QString& condition, int limit = 0, bool keyOrder = true)
    {
        QStringList columns;
        for (const Layout::Column& column : table.columns)
            columns.append(quoted(column.name));
        const OneOffStatement select(m_db,
            QStringLiteral("SELECT %1 FROM %2%3%4%5")
                .arg(columns.join(QLatin1Char(',')), quoted(table.root->name()),
                    condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition,
                    keyOrder || limit > 0 ? QStringLiteral(" ORDER BY Z_PK") : QString(),
                    limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString()));
        if (!select)
            return cannotRead();
        RowKind kind;
        int result;
        while ((result = sqlite3_step(select)) == SQLITE_ROW) {
            if (!followKind(select, table, kind))
                return false;
            readRow(select, kind);
        }
        return result == SQLITE_DONE || cannotRead();
    }

    // The pairs of a join that `condition` (on its columns; empty for all) selects, in each
    // owner's order.
    bool readJoin(int joinIndex, const QString& condition)
    {
        const Layout::Join& join = m_store.m_layout->joins[size_t(joinIndex)];
        const OneOffStatement select(m_db,
            QStringLiteral("SELECT Z_OWNER, Z_MEMBER, Z_ORDER FROM %1%2")
                .arg(quoted(join.name), condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition));
        if (!select)
            return cannotRead();
        std::vector<OrderedPair> pairs;
        int result;
        while ((result = sqlite3_step(select)) == SQLITE_ROW)
            pairs.push_back({{joinIndex, sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1)},
                sqlite3_column_int64(select, 2)});
        if (result != SQLITE_DONE)
            return cannotRead();
        if (m_unsortedPairs)
            m_unsortedPairs->push_back(std::move(pairs));
        else
            addSorted(pairs, m_rows);
        return true;
    }

    // A pair of a join with its place in its owner's order.
    struct OrderedPair
    {
        StoreRows::Pair pair;
        qint64 order;
    };

    // Keeps the pairs of each join read apart and unsorted, one list a read in the order of the
    // reads, for pairs read in parts to be sorted once they are together.
    void keepPairsUnsorted(std::vector<std::vector<OrderedPair>>* reads) { m_unsortedPairs = reads; }

    // Adds the pairs to `rows` in each owner's order.
    static void addSorted(std::vector<OrderedPair>& pairs, StoreRows& rows)
    {
        // Sorted here rather than by the statement, which would sort the whole result on disk.
        std::stable_sort(pairs.begin(), pairs.end(), [](const OrderedPair& a, const OrderedPair& b) {
            return a.pair.owner != b.pair.owner ? a.pair.owner < b.pair.owner : a.order < b.order;
        });
        for (const OrderedPair& ordered : pairs)
            rows.pairs.push_back(ordered.pair);
    }

    // The keys of the rows a query pointing at objects names: how many at most (a row pointing
    // at objects of more than one of its links counts once for each; no more are counted once
    // there are `enough`), the lowest and the highest.
    struct KeySpan
    {
        qint64 count = 0;
        qint64 lowest = 0;
        qint64 highest = 0;
    };

    // The span of the rows `query` names, read from the indexes of their links alone, without
    // reading a row; none when they cannot be read.
    std::optional<KeySpan> keySpan(const RowQuery& query, qint64 enough)
    {
        QStringList conditions;
        if (!pointingConditions(query, conditions))
            return std::nullopt;
        KeySpan span;
        bool found = false;
        // Apart, since SQLite finds the lowest and the highest key of each destination from its
        // index at once, but walks it to count.
        const auto number = [&](const char* expression, const QString& condition) -> std::optional<qint64> {
            const OneOffStatement select(m_db,
                QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                    .arg(QLatin1String(expression), quoted(tableOf(query).root->name()), condition));
            if (!select || sqlite3_step(select) != SQLITE_ROW) {
                cannotRead();
                return std::nullopt;
            }
            return sqlite3_column_type(select, 0) == SQLITE_NULL ? -1 : sqlite3_column_int64(select, 0);
        };
        for (const QString& condition : std::as_const(conditions)) {
            if (span.count < enough) {
                const std::optional<qint64> count = number("count(*)", condition);
                if (!count)
                    return std::nullopt;
                span.count += *count;
            }
            const std::optional<qint64> lowest = number("min(Z_PK)", condition);
            const std::optional<qint64> highest = number("max(Z_PK)", condition);
            if (!lowest || !highest)
                return std::nullopt;
            if (*lowest < 0)
                continue;
            span.lowest = found ? std::min(span.lowest, *lowest) : *lowest;
            span.highest = found ? std::max(span.highest, *highest) : *highest;
            found = true;
        }
        return span;
    }

    // The rows `query` names, with the pairs of every join of their table; of a query pointing
    // at objects, only those with keys from `lowest` to `highest` when they are given.
    bool read(const RowQuery& query, std::optional<std::pair<qint64, qint64>> keys = std::nullopt)
    {
        const Layout& layout = *m_store.m_layout;
        const Layout::Table& table = tableOf(query);
        QString condition;
        if (!query.pointingAt.empty()) {
            if (!pointingCondition(query, condition, keys))
                return false;
            if (condition.isEmpty())
                return true;
        } else if (query.afterKey > 0) {
            condition = QStringLiteral("Z_PK > %1").arg(query.afterKey);
        }
        const size_t first = m_rows.rows.size();
        // Rows pointing at objects go into lists sorted by their own keys, so any order will do.
        if (!readTable(table, condition, query.limit, query.pointingAt.empty()))
            return false;
        if (m_rows.rows.size() == first)
            return true;
        // The pairs of the rows read. Rows pointing at objects mostly come in runs of keys (a
        // board's cards were mostly made together): their pairs are then read by the span of
        // their keys, far cheaper than probing the join once per row; the pairs of rows in the
        // span that were not read count for nothing when taken in, as neither side is new.
        // Rows scattered over the table choose their pairs as they were chosen.
        qint64 lowest = 0;
        qint64 highest = 0;
        if (!query.pointingAt.empty()) {
            const auto [low, high] = std::minmax_element(m_rows.rows.cbegin() + qsizetype(first), m_rows.rows.cend(),
                [](const StoreRows::Row& a, const StoreRows::Row& b) { return a.primaryKey < b.primaryKey; });
            lowest = low->primaryKey;
            highest = high->primaryKey;
        }
        const bool bySpan = highest - lowest < 2 * qint64(m_rows.rows.size() - first);
        const auto pairsOf = [&](const char* side) {
            if (query.pointingAt.empty())
                return QStringLiteral("%1 > %2 AND %1 <= %3")
                    .arg(QLatin1String(side))
                    .arg(query.afterKey)
                    .arg(m_rows.rows.back().primaryKey);
            if (bySpan)
                return QStringLiteral("%1 BETWEEN %2 AND %3").arg(QLatin1String(side)).arg(lowest).arg(highest);
            return QStringLiteral("%1 IN (SELECT Z_PK FROM %2 WHERE %3)")
                .arg(QLatin1String(side), quoted(table.root->name()), condition);
        };
        for (int j = 0; j < int(layout.joins.size()); ++j) {
            const Layout::Join& join = layout.joins[size_t(j)];
            if (join.owner->rootEntity() == table.root && !readJoin(j, pairsOf("Z_OWNER")))
                return false;
            if (join.member->rootEntity() == table.root && !readJoin(j, pairsOf("Z_MEMBER")))
                return false;
        }
        return true;
    }

    const QString& problem() const { return m_problem; }

private:
    const Layout::Table& tableOf(const RowQuery& query) const
    {
        const Layout& layout = *m_store.m_layout;
        return layout.tables[size_t(layout.of(query.entity).table)];
    }

    // The SQL condition of a query pointing at objects, of the rows with keys in `keys` alone
    // when they are given; empty when it points at none. False, with the problem, when the rows
    // keep no key of a relationship it names.
    bool pointingCondition(
        const RowQuery& query, QString& condition, std::optional<std::pair<qint64, qint64>> keys = std::nullopt)
    {
        QStringList alternatives;
        if (!pointingConditions(query, alternatives, keys))
            return false;
        condition = alternatives.join(QStringLiteral(" OR "));
        return true;
    }

    // The same, one condition a link that points at some objects.
    bool pointingConditions(
        const RowQuery& query, QStringList& alternatives, std::optional<std::pair<qint64, qint64>> keys = std::nullopt)
    {
        const Layout::EntityLayout& entityLayout = m_store.m_layout->of(query.entity);
        const Layout::Table& table = tableOf(query);
        for (const RowQuery::Link& link : query.pointingAt) {
            const auto binding = std::find_if(entityLayout.bindings.cbegin(), entityLayout.bindings.cend(),
                [&](const Layout::Binding& b) {
                    return b.kind == Layout::Binding::Kind::ForeignKey && b.index == link.relationship;
                });
            if (binding == entityLayout.bindings.cend()) {
                m_problem = QStringLiteral("%1 keeps no key of \"%2\"")
                                .arg(query.entity->name(), query.entity->relationships().at(link.relationship).name);
                return false;
            }
            if (link.destinations.empty())
                continue;
            QString alternative = QStringLiteral("%1 IN (%2)")
                                      .arg(quoted(table.columns.at(binding->column).name), keyList(link.destinations));
            // In each alternative, so that each index search covers those keys alone.
            if (keys)
                alternative = QStringLiteral("(%1 AND Z_PK BETWEEN %2 AND %3)").arg(alternative).arg(keys->first).arg(keys->second);
            alternatives << alternative;
        }
        return true;
    }

    // What the rows of one entity share; a table's rows come sorted by key, mostly in runs of
    // one entity, so this changes seldom.
    struct RowKind
    {
        QByteArray name;
        const EntityDescription* entity = nullptr;
        const Layout::EntityLayout* layout = nullptr;
    };

    static QString keyList(const std::vector<qint64>& keys)
    {
        QString list;
        list.reserve(qsizetype(keys.size()) * 7);
        for (const qint64 key : keys) {
            if (!list.isEmpty())
                list.append(QLatin1Char(','));
            list.append(QString::number(key));
        }
        return list;
    }

    bool cannotRead()
    {
        m_problem = QStringLiteral("cannot read %1: %2").arg(m_store.m_path, sqliteMessage(m_db));
        return false;
    }

    // Points `kind` at the entity the row names (its second column).
    bool followKind(sqlite3_stmt* select, const Layout::Table& table, RowKind& kind)
    {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        const int nameLength = sqlite3_column_bytes(select, 1);
        if (kind.entity && kind.name == QByteArrayView(name, nameLength))
            return true;
        kind.name = QByteArray(name, nameLength);
        kind.entity = m_store.m_model->entity(QString::fromUtf8(kind.name));
        if (!kind.entity || !kind.entity->isKindOfEntity(table.root)) {
            m_problem = QStringLiteral("%1 holds an object of unknown entity \"%2\"")
                            .arg(m_store.m_path, QString::fromUtf8(kind.name));
            return false;
        }
        kind.layout = &m_store.m_layout->of(kind.entity);
        return true;
    }

    void readRow(sqlite3_stmt* select, const RowKind& kind)
    {
        StoreRows::Row& row = m_rows.rows.emplace_back();
        row.entity = kind.entity;
        row.primaryKey = sqlite3_column_int64(select, 0);
        row.values.resize(size_t(kind.entity->attributes().size()));
        for (const Layout::Binding& binding : kind.layout->bindings) {
            const int column = binding.column;
            if (sqlite3_column_type(select, column) == SQLITE_NULL)
                continue;
            switch (binding.kind) {
            case Layout::Binding::Kind::ForeignKey:
                row.links.append({binding.index, sqlite3_column_int64(select, column)});
                break;
            case Layout::Binding::Kind::Order:
                row.orders.append({binding.index, sqlite3_column_int64(select, column)});
                break;
            case Layout::Binding::Kind::Attribute: {
                const AttributeDescription::Type type = kind.entity->attributes().at(binding.index).type;
                row.values[size_t(binding.index)] = type == AttributeDescription::Type::String
                    ? QVariant(m_strings.take(kind.entity, binding.index, select, column))
                    : attributeValue(select, column, type);
                break;
            }
            }
        }
    }

    // The strings of an attribute that repeat row after row (the stage each history entry
    // names: 28,000 entries of a board name 9) are kept once, shared by the rows of the read,
    // instead of a copy each. An attribute whose values mostly differ (an identifier) is soon
    // read plainly.
    class RepeatedStrings
    {
    public:
        QString take(const EntityDescription* entity, int attribute, sqlite3_stmt* select, int column)
        {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
            const QByteArrayView bytes(text, sqlite3_column_bytes(select, column));
            if (entity != m_entity) {
                m_entity = entity;
                m_seen = &m_byEntity[entity];
            }
            if (size_t(attribute) >= m_seen->size())
                m_seen->resize(size_t(attribute) + 1);
            Seen& seen = (*m_seen)[size_t(attribute)];
            if (seen.misses > missesAllowed && seen.misses > seen.hits)
                return QString::fromUtf8(bytes);
            for (const auto& [kept, string] : seen.values)
                if (kept == bytes) {
                    ++seen.hits;
                    return string;
                }
            ++seen.misses;
            QString string = QString::fromUtf8(bytes);
            if (seen.values.size() < valuesKept)
                seen.values.push_back({bytes.toByteArray(), string});
            else
                seen.values[size_t(seen.misses) % valuesKept] = {bytes.toByteArray(), string};
            return string;
        }

    private:
        static constexpr size_t valuesKept = 16;
        static constexpr int missesAllowed = 64;
        struct Seen
        {
            std::vector<std::pair<QByteArray, QString>> values;
            int hits = 0;
            int misses = 0;
        };
        // By attribute, for each entity; the rows of a table come mostly in runs of one entity.
        std::unordered_map<const EntityDescription*, std::vector<Seen>> m_byEntity;
        const EntityDescription* m_entity = nullptr;
        std::vector<Seen>* m_seen = nullptr;
    };

    const PersistentStoreCoordinator& m_store;
    sqlite3* m_db;
    StoreRows& m_rows;
    QString m_problem;
    std::vector<std::vector<OrderedPair>>* m_unsortedPairs = nullptr;
    RepeatedStrings m_strings;
};

bool PersistentStoreCoordinator::loadObjects(
    ManagedObjectContext& context, const QSet<const EntityDescription*>& deferred, QString* error)
{
    // Every table but the deferred ones, then the joins between them: one batch, so that every
    // to-one finds its destination.
    StoreRows rows;
    RowReader reader(*this, m_db, rows);
    const auto fail = [&] {
        if (error)
            *error = reader.problem();
        return false;
    };
    std::vector<const Layout::Table*> tables;
    QStringList names;
    for (const Layout::Table& table : m_layout->tables)
        if (!deferred.contains(table.root)) {
            tables.push_back(&table);
            names << table.root->name();
        }
    // Of a big store, the tables but the first are read at the same time as it, each on a
    // connection of its own.
    struct Apart
    {
        StoreRows rows;
        bool read = false;
    };
    std::vector<Apart> apart(tables.size());
    std::vector<std::thread> threads;
    if (tables.size() > 1 && rowsMadeIn(m_db, names) >= 2 * rowsPerPart)
        for (size_t t = 1; t < tables.size(); ++t)
            threads.emplace_back([this, &tables, &apart, t] {
                const std::shared_ptr<sqlite3> connection = openReadConnection(nullptr);
                if (!connection)
                    return;
                RowReader reader(*this, connection.get(), apart[t].rows);
                apart[t].read = reader.readTable(*tables[t], QString());
            });
    const bool tableRead = tables.empty() || reader.readTable(*tables.front(), QString());
    for (std::thread& thread : threads)
        thread.join();
    if (!tableRead)
        return fail();
    // In the order of the tables, as one connection reads them; what could not be read apart is
    // read again here, and what fails then is told.
    for (size_t t = 1; t < tables.size(); ++t) {
        if (apart[t].read)
            std::move(apart[t].rows.rows.begin(), apart[t].rows.rows.end(), std::back_inserter(rows.rows));
        else if (!reader.readTable(*tables[t], QString()))
            return fail();
    }
    for (int j = 0; j < int(m_layout->joins.size()); ++j) {
        const Layout::Join& join = m_layout->joins[size_t(j)];
        if (!deferred.contains(join.owner->rootEntity()) && !deferred.contains(join.member->rootEntity())
            && !reader.readJoin(j, QString()))
            return fail();
    }
    continueKeySequences(context);
    ingest(context, rows);
    return true;
}

bool PersistentStoreCoordinator::readRows(sqlite3* db, const RowQuery& query, StoreRows& rows, QString* error) const
{
    if (!db && readRowsInParts(query, rows))
        return true;
    RowReader reader(*this, db ? db : m_db, rows);
    if (reader.read(query))
        return true;
    if (error)
        *error = reader.problem();
    return false;
}

bool PersistentStoreCoordinator::readRowsInParts(const RowQuery& query, StoreRows& rows) const
{
    if (query.pointingAt.empty())
        return false;
    const int cores = int(std::max(1U, std::thread::hardware_concurrency()));
    StoreRows counted;
    RowReader counter(*this, m_db, counted);
    const std::optional<RowReader::KeySpan> span = counter.keySpan(query, maximumParts * rowsPerPart);
    const int parts = span ? int(std::min<qint64>({maximumParts, cores, span->count / rowsPerPart})) : 0;
    if (parts < 2)
        return false;
    // Equal spans of keys: a board's cards were mostly made together, so their keys run nearly
    // unbroken and each span holds about as many.
    struct Part
    {
        std::pair<qint64, qint64> keys;
        StoreRows rows;
        std::vector<std::vector<RowReader::OrderedPair>> pairs;
        bool read = false;
    };
    std::vector<Part> pieces(static_cast<size_t>(parts));
    const qint64 width = (span->highest - span->lowest) / parts + 1;
    for (int i = 0; i < parts; ++i)
        pieces[size_t(i)].keys = {span->lowest + i * width, i == parts - 1 ? span->highest : span->lowest + (i + 1) * width - 1};
    std::vector<std::thread> threads;
    for (Part& part : pieces)
        threads.emplace_back([this, &query, &part] {
            const std::shared_ptr<sqlite3> connection = openReadConnection(nullptr);
            if (!connection)
                return;
            RowReader reader(*this, connection.get(), part.rows);
            reader.keepPairsUnsorted(&part.pairs);
            part.read = reader.read(query, part.keys);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Whatever went wrong is met again, and told, reading on the store's own connection.
    if (!std::all_of(pieces.cbegin(), pieces.cend(), [](const Part& part) { return part.read; }))
        return false;
    size_t reads = 0;
    for (Part& part : pieces) {
        reads = std::max(reads, part.pairs.size());
        std::move(part.rows.rows.begin(), part.rows.rows.end(), std::back_inserter(rows.rows));
    }
    // Every part reads the same joins in the same order (but a part that found no rows, which
    // reads none): the pairs of each read, together, in each owner's order.
    for (size_t r = 0; r < reads; ++r) {
        std::vector<RowReader::OrderedPair> pairs;
        for (Part& part : pieces)
            if (r < part.pairs.size())
                pairs.insert(pairs.end(), part.pairs[r].begin(), part.pairs[r].end());
        RowReader::addSorted(pairs, rows);
    }
    return true;
}

bool PersistentStoreCoordinator::countRows(
    sqlite3* db, const CountRequest& request, std::vector<CountRow>& counts, QString* error) const
{
    const EntityDescription* entity = m_model->entity(request.entityName);
    const auto fail = [&](const QString& problem) {
        if (error)
            *error = problem;
        return false;
    };
    if (!entity)
        return fail(QStringLiteral("no entity named \"%1\"").arg(request.entityName));
    const Layout::EntityLayout& layout = m_layout->of(entity);
    const Layout::Table& table = m_layout->tables[size_t(layout.table)];
    const auto columnOf = [&](const QString& name, Layout::Binding::Kind kind) -> QString {
        for (const Layout::Binding& binding : layout.bindings) {
            // A binding's index counts in the list of its own kind.
            if (binding.kind != kind)
                continue;
            const QString& property = kind == Layout::Binding::Kind::Attribute
                ? entity->attributes().at(binding.index).name
                : entity->relationships().at(binding.index).name;
            if (property == name)
                return quoted(table.columns.at(binding.column).name);
        }
        return {};
    };
    QStringList groups;
    for (const QString& name : request.groupBy) {
        const QString column = columnOf(name, Layout::Binding::Kind::ForeignKey);
        if (column.isEmpty())
            return fail(QStringLiteral("%1 keeps no key of \"%2\"").arg(entity->name(), name));
        groups << column;
    }
    const AttributeDescription* minimum = request.minimumOf.isEmpty() ? nullptr : entity->attribute(request.minimumOf);
    QStringList conditions {QStringLiteral("Z_ENT = '%1'").arg(entity->name())};
    if (!request.excludingTrue.isEmpty()) {
        const QString column = columnOf(request.excludingTrue, Layout::Binding::Kind::Attribute);
        if (column.isEmpty())
            return fail(QStringLiteral("%1 has no attribute \"%2\"").arg(entity->name(), request.excludingTrue));
        conditions << QStringLiteral("(%1 IS NULL OR %1 = 0)").arg(column);
    }
    const QString minimumColumn = minimum ? columnOf(minimum->name, Layout::Binding::Kind::Attribute) : QString();
    const OneOffStatement select(db ? db : m_db,
        QStringLiteral("SELECT %1%2count(*), %3 FROM %4 WHERE %5%6%7")
            .arg(groups.join(QLatin1Char(',')), groups.isEmpty() ? QString() : QStringLiteral(","),
                minimumColumn.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("min(%1)").arg(minimumColumn),
                quoted(table.root->name()), conditions.join(QStringLiteral(" AND ")),
                groups.isEmpty() ? QString() : QStringLiteral(" GROUP BY "), groups.join(QLatin1Char(','))));
    if (!select)
        return fail(QStringLiteral("cannot read %1: %2").arg(m_path, sqliteMessage(db ? db : m_db)));
    int result;
    while ((result = sqlite3_step(select)) == SQLITE_ROW) {
        CountRow row;
        for (int g = 0; g < groups.size(); ++g)
            row.keys << sqlite3_column_int64(select, g);
        row.count = sqlite3_column_int64(select, int(groups.size()));
        if (minimum && sqlite3_column_type(select, int(groups.size()) + 1) != SQLITE_NULL)
            row.minimum = attributeValue(select, int(groups.size()) + 1, minimum->type);
        counts.push_back(std::move(row));
    }
    if (result != SQLITE_DONE)
        return fail(QStringLiteral("cannot read %1: %2").arg(m_path, sqliteMessage(db ? db : m_db)));
    return true;
}

QList<ManagedObject*> PersistentStoreCoordinator::ingest(ManagedObjectContext& context, StoreRows& rows)
{
    // Rows the context knows already are its own: they were read before, or saved from it.
    QList<ManagedObject*> made;
    std::vector<ManagedObject*> byRow(rows.rows.size(), nullptr);
    // Rows come in runs of one entity: its key index and list are looked up once a run. Nothing
    // else adds to the context's tables of them meanwhile, which would move them.
    const EntityDescription* runEntity = nullptr;
    ManagedObjectContext::KeyIndex* runKeys = nullptr;
    QList<ManagedObject*>* runObjects = nullptr;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        StoreRows::Row& row = rows.rows[i];
        if (row.entity != runEntity) {
            runEntity = row.entity;
            runKeys = &context.keyIndex(row.entity);
            runObjects = &context.m_objectsByEntity[row.entity];
        }
        if (runKeys->find(row.primaryKey))
            continue;
        ManagedObject* object = context.factoryFor(row.entity)(ManagedObject::Init(row.entity, &context, true));
        object->m_primaryKey = row.primaryKey;
        object->m_persisted = true;
        object->m_values.swap(row.values);
        for (const auto& [index, order] : std::as_const(row.orders))
            object->m_slots[size_t(index)].storedOrder = order;
        runObjects->append(object);
        runKeys->insert(row.primaryKey, object);
        context.markPendingSlots(object);
        object->m_justRead = true;
        byRow[i] = object;
        made.append(object);
    }

    // The objects the links and pairs name, by key: each entity's index looked up once, and
    // left as it is from here on.
    std::vector<std::pair<const EntityDescription*, const ManagedObjectContext::KeyIndex*>> indexes;
    const auto find = [&](const EntityDescription* entity, qint64 key) -> ManagedObject* {
        const EntityDescription* root = entity->rootEntity();
        auto known = std::find_if(indexes.cbegin(), indexes.cend(), [root](const auto& i) { return i.first == root; });
        if (known == indexes.cend()) {
            const auto found = context.m_objectsByKey.constFind(root);
            indexes.push_back({root, found == context.m_objectsByKey.cend() ? nullptr : &found.value()});
            known = indexes.cend() - 1;
        }
        return known->second ? known->second->find(key) : nullptr;
    };

    // To-one links and their inverses; the ordered inverses are sorted by the stored keys after.
    QSet<std::pair<ManagedObject*, int>> orderedLists;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        ManagedObject* object = byRow[i];
        if (!object)
            continue;
        for (const auto& [index, key] : std::as_const(rows.rows[i].links)) {
            const RelationshipDescription& relationship = object->entity()->relationships().at(index);
            ManagedObject* destination = find(relationship.destinationEntity, key);
            // A dangling reference, or one to an object deleted since, reads as none.
            if (!destination || !destination->entity()->isKindOfEntity(relationship.destinationEntity)
                || destination->m_deleted)
                continue;
            const RelationshipDescription& inverse = *relationship.inverseRelationship;
            object->m_slots[size_t(index)].object = destination;
            ManagedObject::Slot& inverseSlot = destination->m_slots[size_t(inverse.index)];
            if (inverse.isToMany) {
                inverseSlot.objects.append(object);
                if (inverse.isOrdered)
                    orderedLists.insert({destination, inverse.index});
            } else {
                inverseSlot.object = object;
            }
        }
    }
    for (const auto& [owner, index] : std::as_const(orderedLists))
        sortByStoredOrder(owner, index);

    // A pair counts once one of its sides is new here: the pairs of objects read before came
    // with them.
    for (const StoreRows::Pair& pair : std::as_const(rows.pairs)) {
        const Layout::Join& join = m_layout->joins[size_t(pair.join)];
        ManagedObject* owner = find(join.owner, pair.owner);
        ManagedObject* member = find(join.member, pair.member);
        if (!owner || !member || !owner->entity()->isKindOfEntity(join.owner)
            || !member->entity()->isKindOfEntity(join.member) || owner->m_deleted || member->m_deleted
            || !(owner->m_justRead || member->m_justRead))
            continue;
        const RelationshipDescription& relationship = join.owner->relationships().at(join.relationship);
        QList<ManagedObject*>& ownerSide = owner->m_slots[size_t(relationship.index)].objects;
        if (ownerSide.contains(member))
            continue;
        ownerSide.append(member);
        member->m_slots[size_t(relationship.inverseRelationship->index)].objects.append(owner);
    }

    for (ManagedObject* object : std::as_const(made))
        object->m_justRead = false;
    for (ManagedObject* object : std::as_const(made))
        object->awakeFromFetch();
    return made;
}

void PersistentStoreCoordinator::sortByStoredOrder(ManagedObject* owner, int index)
{
    ManagedObject::Slot& slot = owner->m_slots[size_t(index)];
    const int inverseIndex = owner->entity()->relationships().at(index).inverseRelationship->index;
    const auto byStoredOrder = [inverseIndex](const ManagedObject* a, const ManagedObject* b) {
        return a->m_slots[size_t(inverseIndex)].storedOrder < b->m_slots[size_t(inverseIndex)].storedOrder;
    };
    if (!std::is_sorted(slot.objects.cbegin(), slot.objects.cend(), byStoredOrder))
        std::stable_sort(slot.objects.begin(), slot.objects.end(), byStoredOrder);
}

// Keys of deleted rows are never handed out again, so an object URI names one object for the
// store's life: SQLite remembers the largest key each table ever held.
void PersistentStoreCoordinator::continueKeySequences(ManagedObjectContext& context)
{
    const OneOffStatement select(m_db, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
    if (!select)
        return;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const EntityDescription* root = m_model->entity(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))));
        if (root && !root->parentEntity()) {
            ManagedObjectContext::KeyIndex& keys = context.keyIndex(root);
            keys.last = std::max(keys.last, qint64(sqlite3_column_int64(select, 1)));
        }
    }
}

bool PersistentStoreCoordinator::holdsKeyOf(const EntityDescription* entity, int relationshipIndex) const
{
    const QList<Layout::Binding>& bindings = m_layout->of(entity).bindings;
    return std::any_of(bindings.cbegin(), bindings.cend(), [&](const Layout::Binding& binding) {
        return binding.kind == Layout::Binding::Kind::ForeignKey && binding.index == relationshipIndex;
    });
}

std::shared_ptr<sqlite3> PersistentStoreCoordinator::openReadConnection(QString* error) const
{
    if (!m_db) {
        if (error)
            *error = QStringLiteral("the store is closed");
        return nullptr;
    }
    // A store we may not write is read as it was opened, since no log may be made beside it.
    sqlite3* db = isReadOnly() ? openForReading(m_path, error) : openDatabase(m_path, SQLITE_OPEN_READONLY, error);
    if (!db)
        return nullptr;
    // Such a connection reads tables through once, in key order: pages kept for reuse would
    // only hold memory.
    execute(db, QStringLiteral("PRAGMA cache_size=-512"), nullptr);
    return std::shared_ptr<sqlite3>(db, [](sqlite3* connection) { sqlite3_close(connection); });
}
