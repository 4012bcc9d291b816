/*
 * Implements the SQLite helpers: error text, one-shot statements and queries, reading Z_METADATA,
 * and opening connections. openForReading opens the plain file read-only only when companion files
 * exist, and keeps that connection only if the metadata can be read through it. Otherwise it opens
 * the store through its immutable URI.
 */
#include "Platform/core/objectgraph/PersistentStoreSqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace {

const QString immutableQuery = QStringLiteral("?immutable=1");

} // namespace

namespace PersistentStoreSqlite {

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

QString sqliteMessage(sqlite3* db)
{
    // sqlite3_open_v2 can leave the handle null when it cannot allocate one, hence this message.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

bool execute(sqlite3* db, const QString& sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? QString::fromUtf8(message) : sqliteMessage(db);
    sqlite3_free(message);
    return false;
}

QString queryText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    QString result;
    // A failed prepare or a query with no row leaves the result empty; finalize accepts the null
    // statement a failed prepare leaves.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return result;
}

std::optional<QVariantMap> readMetadata(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Z_KEY, Z_VALUE FROM Z_METADATA", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    QVariantMap metadata;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        metadata.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))));
    sqlite3_finalize(statement);
    // A step that ends in an error rather than SQLITE_DONE discards the partial map, so a store
    // that cannot be read is not taken for one with fewer keys.
    if (result != SQLITE_DONE)
        return std::nullopt;
    return metadata;
}

sqlite3* openDatabase(const QString& path, int flags, QString* error, int busyTimeout)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("cannot open store %1: %2").arg(path, sqliteMessage(db));
        // SQLite may hand back a handle even when opening fails, and that handle must still be
        // closed.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyTimeout);
    return db;
}

QString immutableName(const QString& path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded()) + immutableQuery;
}

bool hasCompanions(const QString& path)
{
    return std::any_of(companionSuffixes.cbegin(), companionSuffixes.cend(),
        [&](const char* suffix) { return QFileInfo::exists(path + QLatin1String(suffix)); });
}

sqlite3* openForReading(const QString& path, QString* error, int busyTimeout)
{
    if (hasCompanions(path)) {
        sqlite3* db = openDatabase(path, SQLITE_OPEN_READONLY, error, busyTimeout);
        if (db && readMetadata(db))
            return db;
        sqlite3_close(db);
    }
    // Also the fallback when the connection through the companions could not read the metadata.
    return openDatabase(immutableName(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error, busyTimeout);
}

} // namespace PersistentStoreSqlite
