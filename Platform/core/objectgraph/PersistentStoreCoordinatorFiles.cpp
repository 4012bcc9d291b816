/*
 * Static helpers that work on a store file by its path, with no coordinator open on it: reading
 * its metadata, asking whether it is locked elsewhere or damaged, deleting it with its companion
 * files, copying one store over another, and folding its log. Each helper opens a short-lived
 * connection of its own and closes it before returning, whether it succeeded or not. The read-only
 * checks open the file through `immutableName` as a URI unless companion files are already beside
 * it.
 */
#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include "Platform/core/objectgraph/PersistentStoreSqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using PersistentStoreSqlite::BriefBusyTimeoutMilliseconds;
using PersistentStoreSqlite::companionSuffixes;
using PersistentStoreSqlite::execute;
using PersistentStoreSqlite::hasCompanions;
using PersistentStoreSqlite::immutableName;
using PersistentStoreSqlite::openDatabase;
using PersistentStoreSqlite::queryText;
using PersistentStoreSqlite::readMetadata;
using PersistentStoreSqlite::sqliteMessage;

std::optional<QVariantMap> PersistentStoreCoordinator::metadata(const QString& path)
{
    // A missing path, or a folder, gives no metadata without trying SQLite. A store that opens but
    // is not ours gives whatever `readMetadata` answers.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    // Inspecting a store must leave nothing beside it.
    sqlite3* db = hasCompanions(path) ? openDatabase(path, SQLITE_OPEN_READONLY, nullptr, BriefBusyTimeoutMilliseconds)
                                      : openDatabase(immutableName(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                          nullptr, BriefBusyTimeoutMilliseconds);
    if (!db)
        return std::nullopt;
    std::optional<QVariantMap> result = readMetadata(db);
    sqlite3_close(db);
    return result;
}

bool PersistentStoreCoordinator::isHeldElsewhere(const QString& path)
{
    // A program that holds a store in WAL mode keeps its log beside it. Without one, reading the
    // store to find out would make a log and an index beside a file that may be refused.
    if (!QFileInfo(path).isFile() || !hasCompanions(path))
        return false;
    // Only a store with a log beside it is probed. Masking the result with 0xff turns extended
    // codes such as SQLITE_BUSY_RECOVERY into SQLITE_BUSY. Any other failure, such as a file that
    // is not a database, counts as not held.
    sqlite3* db = nullptr;
    bool held = false;
    // No busy timeout: a lock held elsewhere answers SQLITE_BUSY at once.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* probe = nullptr;
        int result = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_step(probe);
        held = (result & 0xff) == SQLITE_BUSY;
        sqlite3_finalize(probe);
    }
    // SQLite may hand back a connection even when the open fails, so it is closed on every path.
    sqlite3_close(db);
    return held;
}

// Only a file that opens at all is judged. An open failure, or a busy lock, answers false rather
// than damaged.
bool PersistentStoreCoordinator::isDamaged(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    // Inspecting a store must leave nothing beside it.
    sqlite3* db = hasCompanions(path) ? openDatabase(path, SQLITE_OPEN_READONLY, nullptr, BriefBusyTimeoutMilliseconds)
                                      : openDatabase(immutableName(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                          nullptr, BriefBusyTimeoutMilliseconds);
    if (!db)
        return false;
    sqlite3_stmt* check = nullptr;
    // `quick_check(1)` stops at the first problem it finds. Either the check fails outright with
    // CORRUPT or NOTADB, or its first row says something other than "ok".
    int result = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(check);
    bool damaged = (result & 0xff) == SQLITE_CORRUPT || (result & 0xff) == SQLITE_NOTADB;
    if (result == SQLITE_ROW)
        damaged = QLatin1String(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) != QLatin1String("ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
    return damaged;
}

bool PersistentStoreCoordinator::destroyStore(const QString& path, QString* error)
{
    // The main file goes first, then each companion. The first file that exists but cannot be
    // removed stops the loop, leaving any later files in place.
    QStringList files {path};
    for (const char* suffix : companionSuffixes)
        files.append(path + QLatin1String(suffix));
    for (const QString& file : std::as_const(files)) {
        QFile companion(file);
        if (companion.exists() && !companion.remove()) {
            if (error)
                *error = QStringLiteral("cannot remove %1: %2").arg(file, companion.errorString());
            return false;
        }
    }
    return true;
}

bool PersistentStoreCoordinator::replaceStore(const QString& targetPath, const QString& sourcePath, QString* error)
{
    if (!QFileInfo(sourcePath).isFile()) {
        if (error)
            *error = QStringLiteral("there is no store at %1").arg(sourcePath);
        return false;
    }
    // The source is opened before the target folder or file is touched, so a missing or unreadable
    // source leaves the target as it was.
    sqlite3* source = openDatabase(sourcePath, SQLITE_OPEN_READONLY, error);
    if (!source)
        return false;
    if (!QDir().mkpath(QFileInfo(targetPath).absolutePath())) {
        sqlite3_close(source);
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(targetPath);
        return false;
    }
    sqlite3* target = openDatabase(targetPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!target) {
        sqlite3_close(source);
        return false;
    }
    bool ok = false;
    if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main")) {
        // A count of -1 copies every page in one step. Success needs both SQLITE_DONE from the
        // step and SQLITE_OK from finish, which also releases the backup. The error text is read
        // from the target connection.
        const int stepResult = sqlite3_backup_step(backup, -1);
        ok = sqlite3_backup_finish(backup) == SQLITE_OK && stepResult == SQLITE_DONE;
    }
    if (!ok && error)
        *error = QStringLiteral("cannot copy %1 to %2: %3").arg(sourcePath, targetPath, sqliteMessage(target));
    sqlite3_close(target);
    sqlite3_close(source);
    return ok;
}

bool PersistentStoreCoordinator::foldWriteAheadLog(const QString& path, QString* error)
{
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("there is no store at %1").arg(path);
        return false;
    }
    sqlite3* db = openDatabase(path, SQLITE_OPEN_READWRITE, error);
    if (!db)
        return false;
    QString problem;
    const bool ok = execute(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), &problem)
        && queryText(db, "PRAGMA journal_mode=DELETE").compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
    if (!ok && error)
        *error = QStringLiteral("cannot fold the write-ahead log of %1: %2")
                     .arg(path, problem.isEmpty() ? sqliteMessage(db) : problem);
    sqlite3_close(db);
    return ok;
}
