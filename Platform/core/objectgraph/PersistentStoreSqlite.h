#pragma once

#include <QString>
#include <QVariantMap>
#include <array>
#include <optional>
#include <sqlite3.h>

// The SQLite plumbing the store coordinator's files share: connections, statements and errors.
namespace PersistentStoreSqlite {

// How long a connection waits for another program's lock. Connections of other threads (a
// migration, a loading thread) may wait; the store's own connection and the probes serve the
// window, which must not freeze: they give up almost at once, and the caller tries again later.
constexpr int BusyTimeoutMilliseconds = 5000;
constexpr int BriefBusyTimeoutMilliseconds = 100;
// The files SQLite keeps beside a store while it is open or after a crash.
constexpr std::array<const char*, 3> companionSuffixes {"-wal", "-shm", "-journal"};

QString quoted(const QString& identifier);
QString sqliteMessage(sqlite3* db);
bool execute(sqlite3* db, const QString& sql, QString* error);
// A one-off query's first column of the first row, as text; empty when there is none.
QString queryText(sqlite3* db, const char* sql);

// A statement prepared for one use and finalised with its scope.
class OneOffStatement
{
public:
    OneOffStatement(sqlite3* db, const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
    }
    ~OneOffStatement() { sqlite3_finalize(m_statement); }
    OneOffStatement(const OneOffStatement&) = delete;
    OneOffStatement& operator=(const OneOffStatement&) = delete;

    // Null when it could not be prepared.
    operator sqlite3_stmt*() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

std::optional<QVariantMap> readMetadata(sqlite3* db);
// Every connection is used by one thread at a time (the main thread's, a loading thread's, the
// migration's), so SQLite's locking of each call on a connection is left out.
sqlite3* openDatabase(const QString& path, int flags, QString* error, int busyTimeout = BusyTimeoutMilliseconds);
// The name that opens a store as a file nobody changes: no lock is taken, and nothing is made
// beside it.
QString immutableName(const QString& path);
// Whether a program may have the store open for writing: SQLite keeps files beside it then.
bool hasCompanions(const QString& path);
// A connection that only reads the store and leaves nothing beside it. A read-only connection
// to a store in WAL mode makes a log and an index that it cannot remove, and in a folder it may
// not write cannot even make them. A store without companions is open nowhere and holds all it
// has in its file, so it is read as immutable, which makes none. A store with companions may be
// open for writing: it is read through them.
sqlite3* openForReading(const QString& path, QString* error, int busyTimeout = BusyTimeoutMilliseconds);

} // namespace PersistentStoreSqlite
