/*
 * Wraps one SQLite transaction on a borrowed connection: begin takes the write lock at once with
 * BEGIN IMMEDIATE, commit ends it, and the destructor rolls back any transaction that was begun
 * and never committed.
 */
#pragma once

#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"
#include "Platform/core/objectgraph/PersistentStoreSqlite.h"

// Rolls back unless committed, so that an error anywhere leaves the store as it was.
class PersistentStoreCoordinator::Transaction
{
public:
    explicit Transaction(sqlite3* db)
        : m_db(db)
    {
    }
    ~Transaction()
    {
        // A failed COMMIT leaves m_open set; get_autocommit is zero only while a transaction is
        // still pending.
        if (m_open && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool begin(QString* error)
    {
        return m_open = PersistentStoreSqlite::execute(m_db, QStringLiteral("BEGIN IMMEDIATE"), error);
    }
    bool commit(QString* error)
    {
        if (!PersistentStoreSqlite::execute(m_db, QStringLiteral("COMMIT"), error))
            return false;
        m_open = false;
        return true;
    }

private:
    sqlite3* m_db;
    bool m_open = false;
};
