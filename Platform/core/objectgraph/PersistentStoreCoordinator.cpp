#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include "Platform/core/objectgraph/LogFolder.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinatorLayout.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinatorTransaction.h"
#include "Platform/core/objectgraph/PersistentStoreSqlite.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

using PersistentStoreSqlite::BriefBusyTimeoutMilliseconds;
using PersistentStoreSqlite::execute;
using PersistentStoreSqlite::OneOffStatement;
using PersistentStoreSqlite::openDatabase;
using PersistentStoreSqlite::openForReading;
using PersistentStoreSqlite::queryText;
using PersistentStoreSqlite::readMetadata;
using PersistentStoreSqlite::sqliteMessage;

namespace {

// How long the log may grow before it is folded into the store's file, as SQLite would have it.
constexpr int LogPagesBeforeFolding = 1000;

// What SQLite answers when a store's file or folder may not be written.
bool writingRefused(sqlite3* db)
{
    const int code = sqlite3_errcode(db) & 0xff;
    return code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM;
}

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model))
    , m_layout(std::make_unique<Layout>(*m_model))
{
}

PersistentStoreCoordinator::~PersistentStoreCoordinator()
{
    closeDatabase();
}

void PersistentStoreCoordinator::closeDatabase()
{
    // Its connection goes first, so that the store's own, the last, removes the log.
    m_logFolder.reset();
    for (sqlite3_stmt* statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
    sqlite3_close(m_db);
    m_db = nullptr;
    m_unwritablePath.clear();
}

sqlite3_stmt* PersistentStoreCoordinator::statement(const QString& sql, QString* error)
{
    if (sqlite3_stmt* cached = m_statements.value(sql)) {
        sqlite3_reset(cached);
        sqlite3_clear_bindings(cached);
        return cached;
    }
    sqlite3_stmt* prepared = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &prepared, nullptr)
        != SQLITE_OK) {
        if (error)
            *error = sqliteMessage(m_db);
        sqlite3_finalize(prepared);
        return nullptr;
    }
    m_statements.insert(sql, prepared);
    return prepared;
}

int PersistentStoreCoordinator::logGrew(void* coordinator, sqlite3*, const char*, int pages)
{
    // In place of SQLite's own folding, which would fold the log in the commit.
    if (pages >= LogPagesBeforeFolding)
        static_cast<PersistentStoreCoordinator*>(coordinator)->m_logFolder->fold();
    return SQLITE_OK;
}

bool PersistentStoreCoordinator::addPersistentStore(const QString& path, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        closeDatabase();
        return false;
    };
    if (m_db)
        return fail(QStringLiteral("the coordinator already has a store"));
    if (!m_layout->problem.isEmpty())
        return fail(m_layout->problem);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(path));
    m_db = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error, BriefBusyTimeoutMilliseconds);
    if (!m_db)
        return false;
    m_path = path;

    QString problem;
    // SQLite opens a file it may not write for reading only, without saying so; a folder it may
    // not write shows when the log cannot be made in it.
    QString unwritable;
    if (sqlite3_db_readonly(m_db, "main") == 1)
        unwritable = path;
    else if (queryText(m_db, "PRAGMA journal_mode=WAL").compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        if (!writingRefused(m_db))
            return fail(QStringLiteral("cannot use write-ahead logging for %1: %2").arg(path, sqliteMessage(m_db)));
        unwritable = QFileInfo(path).absolutePath();
    }
    if (!unwritable.isEmpty()) {
        // A store we may not write is still read, so that its boards can be seen.
        closeDatabase();
        m_db = openForReading(path, error, BriefBusyTimeoutMilliseconds);
        if (!m_db)
            return false;
        m_unwritablePath = unwritable;
    }
    if (!execute(m_db, QStringLiteral("PRAGMA synchronous=FULL"), &problem))
        return fail(problem);
    if (!isReadOnly()) {
        m_logFolder = std::make_unique<LogFolder>(path);
        sqlite3_wal_hook(m_db, &PersistentStoreCoordinator::logGrew, this);
    }

    const bool hasMetadata = !queryText(m_db, "SELECT name FROM sqlite_master WHERE name='Z_METADATA'").isEmpty();
    if (!hasMetadata) {
        if (queryText(m_db, "SELECT count(*) FROM sqlite_master").toInt() != 0)
            return fail(QStringLiteral("%1 is not a store of this program").arg(path));
        if (!createTables(m_db, *m_model, *m_layout, true, &problem))
            return fail(QStringLiteral("cannot create store %1: %2").arg(path, problem));
    }

    const std::optional<QVariantMap> metadata = readMetadata(m_db);
    if (!metadata)
        return fail(QStringLiteral("cannot read the metadata of %1: %2").arg(path, sqliteMessage(m_db)));
    if (!m_model->isCompatibleWithStoreMetadata(*metadata))
        return fail(QStringLiteral("the store %1 (model version \"%2\") does not fit model version \"%3\"")
                        .arg(path, metadata->value(QLatin1String(VersionNameKey)).toString(), m_model->versionName()));
    m_metadata = *metadata;
    if (!isReadOnly())
        addMissingIndexes();
    return true;
}

bool PersistentStoreCoordinator::createTables(
    sqlite3* db, const ManagedObjectModel& model, const Layout& layout, bool lookupIndexes, QString* error)
{
    Transaction transaction(db);
    if (!transaction.begin(error))
        return false;
    for (const QString& sql : layout.createStatements(lookupIndexes))
        if (!execute(db, sql, error))
            return false;
    const QList<std::pair<QString, QString>> entries = {
        {QLatin1String(VersionNameKey), model.versionName()},
        {QLatin1String(LayoutHashKey), QString::fromLatin1(model.layoutHash())},
        {QLatin1String(StoreUUIDKey), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
    };
    const OneOffStatement insert(db, QStringLiteral("INSERT INTO Z_METADATA VALUES (?, ?)"));
    for (const auto& [key, value] : entries) {
        const QByteArray keyUtf8 = key.toUtf8();
        const QByteArray valueUtf8 = value.toUtf8();
        if (!insert || sqlite3_reset(insert) != SQLITE_OK
            || sqlite3_bind_text(insert, 1, keyUtf8.constData(), -1, SQLITE_TRANSIENT) != SQLITE_OK
            || sqlite3_bind_text(insert, 2, valueUtf8.constData(), -1, SQLITE_TRANSIENT) != SQLITE_OK
            || sqlite3_step(insert) != SQLITE_DONE) {
            if (error)
                *error = sqliteMessage(db);
            return false;
        }
    }
    return transaction.commit(error);
}

bool PersistentStoreCoordinator::createScratchStore(
    const QString& path, const ManagedObjectModel& model, int pageSize, bool lookupIndexes, QString* error)
{
    const auto fail = [&](const QString& problem) {
        if (error)
            *error = QStringLiteral("cannot create store %1: %2").arg(path, problem);
        return false;
    };
    const Layout layout(model);
    if (!layout.problem.isEmpty())
        return fail(layout.problem);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return fail(QStringLiteral("a file is there already"));
    QString problem;
    sqlite3* db = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &problem);
    if (!db)
        return fail(problem);
    // The page size holds only when it is set before the first table is made.
    const bool created = execute(db, QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"), &problem)
        && (pageSize <= 0 || execute(db, QStringLiteral("PRAGMA page_size=%1").arg(pageSize), &problem))
        && createTables(db, model, layout, lookupIndexes, &problem);
    if (sqlite3_close(db) != SQLITE_OK && created)
        problem = QStringLiteral("cannot close it");
    if (created && problem.isEmpty())
        return true;
    destroyStore(path);
    return fail(problem);
}

void PersistentStoreCoordinator::addMissingIndexes()
{
    // Stores written before the indexes existed get them once. Without them (a store that is
    // read-only, or locked by another program) everything still works, only slower.
    QStringList missing;
    for (const auto& [name, sql] : m_layout->foreignKeyIndexes()) {
        const OneOffStatement find(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?"));
        const QByteArray utf8 = name.toUtf8();
        if (find && sqlite3_bind_text(find, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(find) != SQLITE_ROW)
            missing.append(sql);
    }
    if (missing.isEmpty())
        return;
    Transaction transaction(m_db);
    if (!transaction.begin(nullptr))
        return;
    for (const QString& sql : std::as_const(missing))
        if (!execute(m_db, sql, nullptr))
            return;
    transaction.commit(nullptr);
}

bool PersistentStoreCoordinator::removePersistentStore(QString* error)
{
    if (!m_db)
        return true;
    m_logFolder.reset();
    for (sqlite3_stmt* statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
    QString problem;
    // A store opened for reading has no log of ours to fold.
    const bool folded = isReadOnly() || execute(m_db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), &problem);
    if (sqlite3_close(m_db) != SQLITE_OK && folded) {
        problem = sqliteMessage(m_db);
        sqlite3_close_v2(m_db);
    }
    m_db = nullptr;
    m_metadata.clear();
    m_unwritablePath.clear();
    if (!folded && error)
        *error = problem;
    return folded;
}
