#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinatorLayout.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinatorTransaction.h"
#include "Platform/core/objectgraph/PersistentStoreSqlite.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <functional>
#include <unistd.h>

using PersistentStoreSqlite::quoted;
using PersistentStoreSqlite::sqliteMessage;

namespace {

// Sort keys of ordered members are spread this far apart, so that most insertions and moves
// find room between their neighbours and rewrite only the rows that moved.
constexpr qint64 OrderGap = qint64(1) << 32;

// Of the members' current sort keys (none where `valid` is false), the positions of a longest
// strictly increasing run: those members keep their keys.
QList<bool> keysToKeep(const std::vector<qint64>& keys, const std::vector<bool>& valid)
{
    const int n = int(keys.size());
    std::vector<int> tails; // position of the smallest tail of each run length
    std::vector<int> previous(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        if (!valid[size_t(i)])
            continue;
        const auto it = std::lower_bound(tails.begin(), tails.end(), keys[size_t(i)],
            [&](int position, qint64 key) { return keys[size_t(position)] < key; });
        if (it != tails.begin())
            previous[size_t(i)] = *(it - 1);
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    QList<bool> keep(n, false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        keep[i] = true;
    return keep;
}

// Gives the members of an ordered list increasing sort keys, keeping as many of their stored
// keys as possible; `assign` receives the members whose key changes.
void assignOrderKeys(const QList<ManagedObject*>& members, const std::function<qint64(const ManagedObject*)>& storedKey,
    const std::function<bool(const ManagedObject*)>& hasStoredKey,
    const std::function<void(ManagedObject*, qint64)>& assign)
{
    const int n = int(members.size());
    std::vector<qint64> keys(static_cast<size_t>(n));
    std::vector<bool> valid(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        valid[size_t(i)] = hasStoredKey(members.at(i));
        keys[size_t(i)] = valid[size_t(i)] ? storedKey(members.at(i)) : 0;
    }
    // Keys already increasing all stay, as a list that only lost members has them.
    bool increasing = true;
    for (int i = 0; i < n && increasing; ++i)
        increasing = valid[size_t(i)] && (i == 0 || keys[size_t(i - 1)] < keys[size_t(i)]);
    if (increasing)
        return;
    const QList<bool> keep = keysToKeep(keys, valid);
    std::vector<qint64> next = keys;
    bool room = true;
    for (int i = 0; i < n && room;) {
        if (keep.at(i)) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && !keep.at(end))
            ++end;
        const int count = end - i;
        const bool hasLow = i > 0;
        const bool hasHigh = end < n;
        const qint64 low = hasLow ? keys[size_t(i - 1)] : (hasHigh ? keys[size_t(end)] - OrderGap * (count + 1) : 0);
        const qint64 high = hasHigh ? keys[size_t(end)] : low + OrderGap * (count + 1);
        const qint64 step = (high - low) / (count + 1);
        if (step < 1) {
            room = false;
            break;
        }
        for (int k = 0; k < count; ++k)
            next[size_t(i + k)] = low + step * (k + 1);
        i = end;
    }
    if (!room)
        for (int i = 0; i < n; ++i)
            next[size_t(i)] = OrderGap * (i + 1);
    for (int i = 0; i < n; ++i)
        if (!valid[size_t(i)] || next[size_t(i)] != keys[size_t(i)])
            assign(members.at(i), next[size_t(i)]);
}

} // namespace

// Writes the changes of a context in one transaction: the rows of deleted, inserted and updated
// objects, the pairs of changed many-to-many relationships and the sort keys of members that
// only moved. Members hold their new sort keys while the rows are written, and get their former
// ones back when the transaction fails.
//
// A long save tells its steps between objects, where the thread may turn its event loop: each
// object is written as it is when its turn comes, and the list written is the one the save began
// with, whatever is changed meanwhile.
class PersistentStoreCoordinator::Saver
{
public:
    using Steps = std::function<bool(qint64 done, qint64 total)>;

    Saver(PersistentStoreCoordinator& store, ManagedObjectContext& context, const QList<ManagedObject*>& changed,
        Steps steps)
        : m_store(store)
        , m_context(context)
        , m_layout(*store.m_layout)
        , m_changed(changed)
        , m_steps(std::move(steps))
        , m_rowKept(size_t(changed.size()), false)
    {
    }

    // Whether the save failed waiting for another program's lock.
    bool lockedOut() const { return m_lockedOut; }
    // Whether the steps stopped it.
    bool stopped() const { return m_stopped; }
    std::vector<bool>& rowKept() { return m_rowKept; }

    bool run(QString* error)
    {
        assignChangedOrders();
        if (!tell(0)) {
            restoreOrders();
            return failed(error);
        }
        if (write()) {
            tell(m_changed.size());
            forgetOrdersOfRowsWithoutOwner();
            tell(2 * qint64(m_changed.size()));
            return true;
        }
        restoreOrders();
        return failed(error);
    }

private:
    // A member of an ordered list whose sort key changes in this save.
    struct AssignedOrder
    {
        ManagedObject* member;
        int index;
        qint64 previous;
    };

    bool write()
    {
        Transaction transaction(m_store.m_db);
        if (!transaction.begin(&m_problem)) {
            m_lockedOut = (sqlite3_errcode(m_store.m_db) & 0xff) == SQLITE_BUSY;
            return false;
        }
        for (qint64 done = 0; done < m_changed.size(); ++done) {
            ManagedObject* object = m_changed.at(done);
            if (!writeObject(object))
                return false;
            m_rowKept[size_t(done)] = !object->m_deleted;
            if ((done + 1) % ManagedObjectContext::objectsPerSaveStep == 0) {
                sendLogToDisk();
                if (!tell(done + 1))
                    return false;
            }
        }
        return writeWaitingRows() && writeMovedOrders() && transaction.commit(&m_problem);
    }

    // The steps: every object written, then every object's sort keys settled after the commit,
    // when the save can no longer be stopped.
    bool tell(qint64 done)
    {
        if (!m_steps || m_steps(done, 2 * qint64(m_changed.size())) || done > m_changed.size())
            return true;
        m_stopped = true;
        m_problem = QStringLiteral("the save was stopped");
        return false;
    }

    void restoreOrders()
    {
        for (auto it = m_orders.crbegin(); it != m_orders.crend(); ++it)
            it->member->m_slots[size_t(it->index)].storedOrder = it->previous;
    }

    // A long save's log, which the commit syncs, goes to the disk in parts as the rows are
    // written: the commit then has little left to wait for.
    void sendLogToDisk()
    {
        if (!m_steps || sqlite3_db_cacheflush(m_store.m_db) != SQLITE_OK)
            return;
        if (!m_log.isOpen()) {
            m_log.setFileName(m_store.m_path + QStringLiteral("-wal"));
            if (!m_log.open(QIODevice::ReadOnly))
                return;
        }
        if (m_log.size() - m_logSent >= logBytesPerSync && ::fdatasync(m_log.handle()) == 0)
            m_logSent = m_log.size();
    }

    // What writeObject writes a row for: rewriting an unchanged row would still rewrite its
    // index entries, pages the commit then writes and syncs for nothing.
    static bool writesRow(const ManagedObject* object)
    {
        return !object->m_deleted && (object->m_inserted || (object->m_updated && object->m_rowChanged));
    }

    bool failed(QString* error) const
    {
        if (error)
            *error = QStringLiteral("cannot save to %1: %2").arg(m_store.m_path, m_problem);
        return false;
    }

    // Sort keys of the ordered lists that changed.
    void assignChangedOrders()
    {
        for (ManagedObject* owner : std::as_const(m_changed)) {
            if (owner->m_deleted)
                continue;
            for (const RelationshipDescription& relationship : owner->entity()->relationships()) {
                const ManagedObject::Slot& slot = owner->m_slots[size_t(relationship.index)];
                const RelationshipDescription& inverse = *relationship.inverseRelationship;
                if (!relationship.isOrdered || inverse.isToMany || !slot.changed)
                    continue;
                const int index = inverse.index;
                // Each member is in one list of the relationship, so the keys read for one list
                // are never those assigned for another.
                assignOrderKeys(
                    slot.objects, [index](const ManagedObject* m) { return m->m_slots[size_t(index)].storedOrder; },
                    [index](const ManagedObject* m) {
                        return m->m_persisted && m->m_slots[size_t(index)].storedOrder != ManagedObject::NoStoredOrder;
                    },
                    [this, index](ManagedObject* m, qint64 key) {
                        qint64& stored = m->m_slots[size_t(index)].storedOrder;
                        m_orders.push_back(AssignedOrder {m, index, stored});
                        stored = key;
                    });
            }
        }
    }

    bool writeObject(ManagedObject* object)
    {
        const Layout::EntityLayout& layout = m_layout.of(object->entity());
        if (object->m_deleted)
            return !object->m_persisted || (deleteRow(object, layout) && leaveJoins(object));
        if (writesRow(object) && !writeRow(object, layout))
            return false;
        return writeOwnedJoins(object, layout);
    }

    bool deleteRow(const ManagedObject* object, const Layout::EntityLayout& layout)
    {
        sqlite3_stmt* remove = statement(QStringLiteral("DELETE FROM %1 WHERE Z_PK=?").arg(tableName(layout)));
        if (!remove)
            return false;
        sqlite3_bind_int64(remove, 1, object->m_primaryKey);
        return step(remove);
    }

    // A deleted object's pairs, on either side.
    bool leaveJoins(const ManagedObject* object)
    {
        for (const Layout::Join& join : m_layout.joins) {
            for (const auto& [side, column] :
                {std::pair {join.owner, "Z_OWNER"}, std::pair {join.member, "Z_MEMBER"}}) {
                if (!object->entity()->isKindOfEntity(side))
                    continue;
                sqlite3_stmt* unlink = statement(
                    QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quoted(join.name), QLatin1String(column)));
                if (!unlink)
                    return false;
                sqlite3_bind_int64(unlink, 1, object->m_primaryKey);
                if (!step(unlink))
                    return false;
            }
        }
        return true;
    }

    bool writeRow(ManagedObject* object, const Layout::EntityLayout& layout)
    {
        if (object->m_inserted)
            return addNewRow(object, layout);
        // A row of nothing but its key and entity has nothing to update.
        if (layout.bindings.isEmpty())
            return true;
        sqlite3_stmt* write = rowStatement(layout, false);
        if (!write)
            return false;
        const int parameter = bindRow(write, object, layout);
        sqlite3_bind_int64(write, parameter, object->m_primaryKey);
        return step(write);
    }

    // The INSERT or UPDATE of an entity's rows, looked up once per save and reused for every row
    // of it instead of hashing its text per row.
    sqlite3_stmt* rowStatement(const Layout::EntityLayout& layout, bool insert)
    {
        sqlite3_stmt*& known = m_rowStatements[{&layout, insert}];
        if (known) {
            sqlite3_reset(known);
            sqlite3_clear_bindings(known);
            return known;
        }
        known = statement(insert ? layout.insertRow : layout.updateRow);
        return known;
    }

    // Binds the entity's row values from parameter `parameter` on; returns the next parameter.
    int bindRow(
        sqlite3_stmt* statement, ManagedObject* object, const Layout::EntityLayout& layout, int parameter = 1)
    {
        for (const Layout::Binding& binding : layout.bindings) {
            switch (binding.kind) {
            case Layout::Binding::Kind::ForeignKey:
                bindForeignKey(statement, parameter, object->m_slots[size_t(binding.index)].object);
                break;
            case Layout::Binding::Kind::Order:
                bindOrder(statement, parameter, object, binding.index);
                break;
            case Layout::Binding::Kind::Attribute:
                bindAttribute(statement, parameter, object->m_values[size_t(binding.index)],
                    object->entity()->attributes().at(binding.index).type);
                break;
            }
            ++parameter;
        }
        return parameter;
    }

    static void bindForeignKey(sqlite3_stmt* statement, int parameter, const ManagedObject* destination)
    {
        if (destination)
            sqlite3_bind_int64(statement, parameter, destination->m_primaryKey);
        else
            sqlite3_bind_null(statement, parameter);
    }

    // The member's sort key in its owner's ordered list (the one assigned in this save, if any);
    // none outside a list.
    static void bindOrder(sqlite3_stmt* statement, int parameter, ManagedObject* object, int index)
    {
        const ManagedObject::Slot& slot = object->m_slots[size_t(index)];
        if (slot.object && slot.storedOrder != ManagedObject::NoStoredOrder)
            sqlite3_bind_int64(statement, parameter, slot.storedOrder);
        else
            sqlite3_bind_null(statement, parameter);
    }

    void bindAttribute(sqlite3_stmt* statement, int parameter, const QVariant& value, AttributeDescription::Type type)
    {
        using Type = AttributeDescription::Type;
        if (!value.isValid()) {
            sqlite3_bind_null(statement, parameter);
            return;
        }
        switch (type) {
        case Type::Integer16:
        case Type::Integer32:
        case Type::Integer64:
            sqlite3_bind_int64(statement, parameter, value.toLongLong());
            return;
        case Type::Double:
            sqlite3_bind_double(statement, parameter, value.toDouble());
            return;
        case Type::Boolean:
            sqlite3_bind_int(statement, parameter, value.toBool() ? 1 : 0);
            return;
        case Type::String:
            bindText(statement, parameter, value.toString().toUtf8());
            return;
        case Type::Date:
            sqlite3_bind_int64(statement, parameter, value.toDateTime().toMSecsSinceEpoch());
            return;
        case Type::Binary: {
            const QByteArray& bytes = m_bound.emplace_back(value.toByteArray());
            sqlite3_bind_blob(statement, parameter, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            return;
        }
        case Type::StringList:
            bindText(statement, parameter,
                QJsonDocument(QJsonArray::fromStringList(value.toStringList())).toJson(QJsonDocument::Compact));
            return;
        }
    }

    void bindText(sqlite3_stmt* statement, int parameter, QByteArray utf8)
    {
        const QByteArray& text = m_bound.emplace_back(std::move(utf8));
        sqlite3_bind_text(statement, parameter, text.constData(), int(text.size()), SQLITE_STATIC);
    }

    // The pairs of each changed many-to-many relationship the object owns, written afresh. A new
    // owner has no pairs yet to remove.
    bool writeOwnedJoins(const ManagedObject* object, const Layout::EntityLayout& layout)
    {
        for (int index = 0; index < layout.ownedJoins.size(); ++index) {
            const int joinIndex = layout.ownedJoins.at(index);
            if (joinIndex < 0 || !object->m_slots[size_t(index)].changed)
                continue;
            JoinStatements* join = joinStatements(joinIndex);
            if (!join)
                return false;
            const ManagedObject::Slot& slot = object->m_slots[size_t(index)];
            if (slot.pending) {
                if (!writePairsOfMembersHeld(joinIndex, object, slot.objects))
                    return false;
                continue;
            }
            if ((!object->m_inserted && !unlinkMembers(join->unlink, object))
                || !linkMembers(joinIndex, object, slot.objects))
                return false;
        }
        return true;
    }

    // An owner whose members are not all read: the pairs of the members it holds are brought in
    // line, those of the others stay as they are.
    bool writePairsOfMembersHeld(int joinIndex, const ManagedObject* owner, const QList<ManagedObject*>& members)
    {
        const QString name = quoted(m_layout.joins[size_t(joinIndex)].name);
        sqlite3_stmt* stored = statement(QStringLiteral("SELECT Z_MEMBER FROM %1 WHERE Z_OWNER=?").arg(name));
        sqlite3_stmt* unlink = statement(QStringLiteral("DELETE FROM %1 WHERE Z_OWNER=? AND Z_MEMBER=?").arg(name));
        if (!stored || !unlink)
            return false;
        sqlite3_bind_int64(stored, 1, owner->m_primaryKey);
        QSet<qint64> storedKeys;
        int result;
        while ((result = sqlite3_step(stored)) == SQLITE_ROW)
            storedKeys.insert(sqlite3_column_int64(stored, 0));
        if (result != SQLITE_DONE) {
            m_problem = sqliteMessage(m_store.m_db);
            return false;
        }
        const QSet<const ManagedObject*> held(members.cbegin(), members.cend());
        const ManagedObjectContext::KeyIndex& keys = m_context.keyIndex(m_layout.joins[size_t(joinIndex)].member);
        for (const qint64 key : std::as_const(storedKeys)) {
            const ManagedObject* member = keys.find(key);
            if (!member || held.contains(member))
                continue;
            sqlite3_reset(unlink);
            sqlite3_bind_int64(unlink, 1, owner->m_primaryKey);
            sqlite3_bind_int64(unlink, 2, key);
            if (!step(unlink))
                return false;
        }
        QList<ManagedObject*> added;
        for (ManagedObject* member : members)
            if (!storedKeys.contains(member->m_primaryKey))
                added.append(member);
        return linkMembers(joinIndex, owner, added);
    }

    bool unlinkMembers(sqlite3_stmt* unlink, const ManagedObject* owner)
    {
        sqlite3_reset(unlink);
        sqlite3_bind_int64(unlink, 1, owner->m_primaryKey);
        return step(unlink);
    }

    bool linkMembers(int joinIndex, const ManagedObject* owner, const QList<ManagedObject*>& members)
    {
        for (int position = 0; position < members.size(); ++position)
            if (!addNewPair(joinIndex, NewPair {owner->m_primaryKey, members.at(position)->m_primaryKey, position}))
                return false;
        return true;
    }

    // New rows and pairs wait to be written many to a statement: a statement's own work (opening
    // its table and indexes, stepping its table's key sequence) then counts once for all of them,
    // which halves what a large import costs SQLite. The order of writes within the transaction
    // does not matter: no constraint or trigger ties one row to another.
    static constexpr int rowsPerStatement = 64;

    // How many rows of `values` values each one statement writes, within SQLite's limit.
    int rowsAtOnce(int values) const
    {
        const int limit = sqlite3_limit(m_store.m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
        return std::clamp(limit / std::max(values, 1), 1, rowsPerStatement);
    }

    // The statement writing `rows` rows at once: `oneRow`, an INSERT ending with the values of its
    // row, with the values of the other rows after them.
    sqlite3_stmt* manyRows(sqlite3_stmt* oneRow, int rows)
    {
        sqlite3_stmt*& known = m_manyRows[{oneRow, rows}];
        if (known) {
            sqlite3_reset(known);
            sqlite3_clear_bindings(known);
            return known;
        }
        const int values = sqlite3_bind_parameter_count(oneRow);
        const QString row = QStringLiteral(",(") + QStringLiteral("?,").repeated(values - 1) + QStringLiteral("?)");
        known = statement(QString::fromUtf8(sqlite3_sql(oneRow)) + row.repeated(rows - 1));
        return known;
    }

    bool addNewRow(ManagedObject* object, const Layout::EntityLayout& layout)
    {
        std::vector<ManagedObject*>& rows = m_newRows[&layout];
        rows.push_back(object);
        if (int(rows.size()) < rowsAtOnce(int(layout.bindings.size()) + 2))
            return true;
        const bool written = writeNewRows(layout, rows.data(), int(rows.size()));
        rows.clear();
        return written;
    }

    bool writeNewRows(const Layout::EntityLayout& layout, ManagedObject* const* rows, int count)
    {
        sqlite3_stmt* oneRow = rowStatement(layout, true);
        sqlite3_stmt* write = oneRow && count > 1 ? manyRows(oneRow, count) : oneRow;
        if (!write)
            return false;
        int parameter = 1;
        for (int i = 0; i < count; ++i) {
            parameter = bindRow(write, rows[i], layout, parameter);
            sqlite3_bind_int64(write, parameter, rows[i]->m_primaryKey);
            // The layout outlives every statement of the store.
            sqlite3_bind_text(write, parameter + 1, layout.entityName.constData(), int(layout.entityName.size()),
                SQLITE_STATIC);
            parameter += 2;
        }
        return step(write);
    }

    // A join's pair waiting to be written.
    struct NewPair
    {
        qint64 owner;
        qint64 member;
        int position;
    };

    bool addNewPair(int joinIndex, const NewPair& pair)
    {
        if (m_newPairs.empty())
            m_newPairs.resize(m_layout.joins.size());
        std::vector<NewPair>& pairs = m_newPairs[size_t(joinIndex)];
        pairs.push_back(pair);
        if (int(pairs.size()) < rowsAtOnce(3))
            return true;
        const bool written = writeNewPairs(joinIndex, pairs.data(), int(pairs.size()));
        pairs.clear();
        return written;
    }

    bool writeNewPairs(int joinIndex, const NewPair* pairs, int count)
    {
        JoinStatements* join = joinStatements(joinIndex);
        if (!join)
            return false;
        sqlite3_reset(join->link);
        sqlite3_stmt* write = count > 1 ? manyRows(join->link, count) : join->link;
        if (!write)
            return false;
        for (int i = 0; i < count; ++i) {
            sqlite3_bind_int64(write, 3 * i + 1, pairs[i].owner);
            sqlite3_bind_int64(write, 3 * i + 2, pairs[i].member);
            sqlite3_bind_int(write, 3 * i + 3, pairs[i].position);
        }
        return step(write);
    }

    // The rows and pairs still waiting, one to a statement, so that a save of a few rows adds no
    // statements of its own.
    bool writeWaitingRows()
    {
        for (auto it = m_newRows.cbegin(); it != m_newRows.cend(); ++it)
            for (ManagedObject* row : it.value())
                if (!writeNewRows(*it.key(), &row, 1))
                    return false;
        for (size_t joinIndex = 0; joinIndex < m_newPairs.size(); ++joinIndex)
            for (const NewPair& pair : m_newPairs[joinIndex])
                if (!writeNewPairs(int(joinIndex), &pair, 1))
                    return false;
        return true;
    }

    // A join's statements, prepared once per save instead of formatting their text per pair.
    struct JoinStatements
    {
        sqlite3_stmt* unlink = nullptr;
        sqlite3_stmt* link = nullptr;
    };
    JoinStatements* joinStatements(int joinIndex)
    {
        if (m_joinStatements.empty())
            m_joinStatements.resize(m_layout.joins.size());
        JoinStatements& known = m_joinStatements[size_t(joinIndex)];
        if (!known.link) {
            const QString joinName = quoted(m_layout.joins[size_t(joinIndex)].name);
            known.unlink = statement(QStringLiteral("DELETE FROM %1 WHERE Z_OWNER=?").arg(joinName));
            known.link = known.unlink
                ? statement(QStringLiteral("INSERT OR FAIL INTO %1 VALUES (?, ?, ?)").arg(joinName))
                : nullptr;
        }
        return known.link ? &known : nullptr;
    }

    // Members that only moved within their list get their new sort key alone.
    bool writeMovedOrders()
    {
        for (const AssignedOrder& order : m_orders) {
            ManagedObject* member = order.member;
            if (writesRow(member) || member->m_deleted)
                continue;
            const Layout::EntityLayout& layout = m_layout.of(member->entity());
            const auto binding
                = std::find_if(layout.bindings.cbegin(), layout.bindings.cend(), [&](const Layout::Binding& b) {
                      return b.kind == Layout::Binding::Kind::Order && b.index == order.index;
                  });
            sqlite3_stmt* update = statement(
                QStringLiteral("UPDATE %1 SET %2=? WHERE Z_PK=?").arg(tableName(layout), columnName(layout, *binding)));
            if (!update)
                return false;
            sqlite3_bind_int64(update, 1, member->m_slots[size_t(order.index)].storedOrder);
            sqlite3_bind_int64(update, 2, member->m_primaryKey);
            if (!step(update))
                return false;
        }
        return true;
    }

    // A row written outside any list holds no sort key.
    void forgetOrdersOfRowsWithoutOwner()
    {
        for (qint64 done = 0; done < m_changed.size(); ++done) {
            if ((done + 1) % ManagedObjectContext::objectsPerSaveStep == 0)
                tell(m_changed.size() + done + 1);
            ManagedObject* object = m_changed.at(done);
            if (!writesRow(object))
                continue;
            for (const Layout::Binding& binding : m_layout.of(object->entity()).bindings)
                if (binding.kind == Layout::Binding::Kind::Order && !object->m_slots[size_t(binding.index)].object)
                    object->m_slots[size_t(binding.index)].storedOrder = ManagedObject::NoStoredOrder;
        }
    }

    sqlite3_stmt* statement(const QString& sql) { return m_store.statement(sql, &m_problem); }

    bool step(sqlite3_stmt* statement)
    {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        // What was bound is in the rows now; the statement is reset and bound afresh before it
        // runs again.
        m_bound.clear();
        if (done)
            return true;
        m_problem = sqliteMessage(m_store.m_db);
        return false;
    }

    QString tableName(const Layout::EntityLayout& layout) const
    {
        return quoted(m_layout.tables[size_t(layout.table)].root->name());
    }
    QString columnName(const Layout::EntityLayout& layout, const Layout::Binding& binding) const
    {
        return quoted(m_layout.tables[size_t(layout.table)].columns.at(binding.column).name);
    }

    PersistentStoreCoordinator& m_store;
    ManagedObjectContext& m_context;
    Layout& m_layout;
    const QList<ManagedObject*>& m_changed;
    Steps m_steps;
    // By object of m_changed: whether its row is in the store once the save commits.
    std::vector<bool> m_rowKept;
    bool m_stopped = false;
    static constexpr qint64 logBytesPerSync = 8 * 1024 * 1024;
    QFile m_log;
    qint64 m_logSent = 0;
    std::vector<AssignedOrder> m_orders;
    QHash<std::pair<const Layout::EntityLayout*, bool>, sqlite3_stmt*> m_rowStatements;
    std::vector<JoinStatements> m_joinStatements;
    QHash<std::pair<sqlite3_stmt*, int>, sqlite3_stmt*> m_manyRows;
    QHash<const Layout::EntityLayout*, std::vector<ManagedObject*>> m_newRows;
    // By join.
    std::vector<std::vector<NewPair>> m_newPairs;
    // The texts and bytes bound to the statement about to run, held until it has run, so that
    // SQLite reads them where they are instead of copying each first (the notes of a large
    // import are tens of megabytes).
    std::vector<QByteArray> m_bound;
    QString m_problem;
    bool m_lockedOut = false;
};

SaveFailure PersistentStoreCoordinator::saveChanges(ManagedObjectContext& context, const QList<ManagedObject*>& changed,
    const std::function<bool(qint64 done, qint64 total)>& steps, std::vector<bool>& rowKept, QString* error)
{
    if (!m_db) {
        if (error)
            *error = QStringLiteral("the store is closed");
        return SaveFailure::Other;
    }
    Saver saver(*this, context, changed, steps);
    if (saver.run(error)) {
        rowKept.swap(saver.rowKept());
        return SaveFailure::None;
    }
    return saver.stopped() ? SaveFailure::Stopped : saver.lockedOut() ? SaveFailure::HeldElsewhere : SaveFailure::Other;
}
