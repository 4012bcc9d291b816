#pragma once

#include "Platform/core/objectgraph/ManagedObjectModel.h"
#include "Platform/core/objectgraph/SaveFailure.h"
#include "Platform/core/objectgraph/StoreRows.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;
class BackgroundLoad;
class LogFolder;
class ManagedObject;
class ManagedObjectContext;

// One SQLite store file holding the objects of one model, opened in WAL mode with
// synchronous=FULL; a long log is folded into the file on a thread of its own (LogFolder).
//
// Layout: one table per root entity, named after it, with "Z_PK" (primary key, never reused)
// and "Z_ENT" (entity name) and one column per attribute of the root and its subentities,
// named after the attribute. A to-one relationship is a column named after it holding the
// destination's primary key (for a one-to-one pair, only on the side whose
// "Entity.relationship" sorts first); when its inverse is ordered, a column "<name>_ORDER"
// holds the sort key of the row within that ordered set (increasing, with gaps). A
// many-to-many pair is a table "<Entity>_<relationship>" of the side that is ordered (or sorts
// first) with the columns "Z_OWNER", "Z_MEMBER" and "Z_ORDER". The table "Z_METADATA"
// (Z_KEY, Z_VALUE) holds the model version name, the layout hash and the store's UUID. Every
// column of a to-one key has an index, so that the rows pointing at some objects can be read
// alone.
class PersistentStoreCoordinator
{
public:
    static constexpr const char* VersionNameKey = "modelVersionName";
    static constexpr const char* LayoutHashKey = "layoutHash";
    static constexpr const char* StoreUUIDKey = "storeUUID";
    // Rows pointing at objects are read in parts, each on a connection of its own, when there
    // are at least twice this many; in as many parts as there are processors, at most this many.
    // The tables of a store holding twice as many are read each on a connection of its own.
    static constexpr qint64 rowsPerPart = 2000;
    static constexpr qint64 maximumParts = 4;

    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const ManagedObjectModel& model() const { return *m_model; }

    // Opens the store at `path`, creating it (and its folder) when missing. Refuses a store
    // whose metadata is not compatible with the model. A context then loads it with
    // ManagedObjectContext::loadPersistentStore. A store whose file or folder may not be
    // written is opened for reading only: isReadOnly() then says so and saves are refused.
    bool addPersistentStore(const QString& path, QString* error = nullptr);
    bool isReadOnly() const { return !m_unwritablePath.isEmpty(); }
    // What keeps a store that is read only from being written: its file, or else its folder.
    const QString& unwritablePath() const { return m_unwritablePath; }
    // Closes the store, folding its write-ahead log.
    bool removePersistentStore(QString* error = nullptr);
    bool hasPersistentStore() const { return m_db != nullptr; }
    const QString& storePath() const { return m_path; }
    const QVariantMap& storeMetadata() const { return m_metadata; }

    // The metadata of the store at `path`, read without loading it; none when there is no
    // file or it is not a readable store of ours.
    static std::optional<QVariantMap> metadata(const QString& path);
    // Whether another program holds the store at `path` with a lock that keeps us from reading
    // it at all; asked without waiting.
    static bool isHeldElsewhere(const QString& path);
    // Whether the file is a database whose pages SQLite finds damaged (cut short, overwritten):
    // read whole, so only for a store that could not be opened.
    static bool isDamaged(const QString& path);
    // Removes the store file with its "-wal", "-shm" and "-journal" companions. A missing
    // store is not an error.
    static bool destroyStore(const QString& path, QString* error = nullptr);
    // Makes the store at `targetPath` a copy of the one at `sourcePath` (SQLite backup), in
    // place, so the target is never half-written; the source is left as it is.
    static bool replaceStore(const QString& targetPath, const QString& sourcePath, QString* error = nullptr);
    // Writes an empty store of `model` at `path`, where nothing may be yet, for a migration to
    // fill and then copy or read once: in rollback-journal mode, with pages of `pageSize` bytes
    // (0 keeps SQLite's), without the indexes that only speed up finding rows unless
    // `lookupIndexes`, and without waiting for the disk, which a scratch store has no need of.
    static bool createScratchStore(const QString& path, const ManagedObjectModel& model, int pageSize,
        bool lookupIndexes, QString* error = nullptr);
    // Folds the store's write-ahead log into the main file and leaves it in rollback-journal
    // mode, so the file alone holds everything.
    static bool foldWriteAheadLog(const QString& path, QString* error = nullptr);
    // The tables but the metadata's that a store of `model` has, each with its columns as name
    // and SQL type in their order; none when the model cannot be laid out.
    static QHash<QString, QList<std::pair<QString, QString>>> tableColumns(const ManagedObjectModel& model);

private:
    friend class BackgroundLoad;
    friend class ManagedObjectContext;

    // Reads every table and join of the store into an empty context, but for the tables of the
    // `deferred` root entities and the joins they take part in.
    bool loadObjects(ManagedObjectContext& context, const QSet<const EntityDescription*>& deferred, QString* error);
    // Reads the rows `query` names, with their pairs, on `db`, a connection of the calling
    // thread (the store's own when null). Any thread: it reads only what never changes.
    bool readRows(sqlite3* db, const RowQuery& query, StoreRows& rows, QString* error) const;
    // Reads the many rows a query pointing at objects names (a big board's cards) in spans of
    // their keys at the same time, each on a connection of its own, and adds them with their
    // pairs to `rows` as one read would. False, having added nothing, when they are too few to
    // be worth it or a part could not be read.
    bool readRowsInParts(const RowQuery& query, StoreRows& rows) const;
    bool countRows(sqlite3* db, const CountRequest& request, std::vector<CountRow>& counts, QString* error) const;
    // Makes objects in the context for the rows it does not hold yet, linked to what it holds,
    // and awakes them; the rows are used up. The context's thread.
    QList<ManagedObject*> ingest(ManagedObjectContext& context, StoreRows& rows);
    static void sortByStoredOrder(ManagedObject* owner, int index);
    void continueKeySequences(ManagedObjectContext& context);
    // A read-only connection of its own to the store, for a loading thread.
    std::shared_ptr<sqlite3> openReadConnection(QString* error) const;
    struct Layout;
    // Makes the tables of `layout` and the metadata of `model` in the empty store `db`, in one
    // transaction.
    static bool createTables(
        sqlite3* db, const ManagedObjectModel& model, const Layout& layout, bool lookupIndexes, QString* error);
    void addMissingIndexes();
    // Whether the rows of the entity hold the key of that to-one relationship.
    bool holdsKeyOf(const EntityDescription* entity, int relationshipIndex) const;
    // Writes `changed`, the context's changed objects as the save began; None when they reached
    // the store. `rowKept` gets, for each, whether the store holds its row afterwards. `steps`,
    // when given, hears how many are written, and may stop the save before it commits.
    SaveFailure saveChanges(ManagedObjectContext& context, const QList<ManagedObject*>& changed,
        const std::function<bool(qint64 done, qint64 total)>& steps, std::vector<bool>& rowKept, QString* error);
    // A prepared statement kept for the life of the connection.
    sqlite3_stmt* statement(const QString& sql, QString* error);
    // SQLite's word after each commit of how long the log has grown.
    static int logGrew(void* coordinator, sqlite3* db, const char* database, int pages);
    void closeDatabase();

    class Transaction;
    class RowReader;
    class Saver;
    std::shared_ptr<const ManagedObjectModel> m_model;
    std::unique_ptr<Layout> m_layout;
    sqlite3* m_db = nullptr;
    QString m_path;
    QVariantMap m_metadata;
    QString m_unwritablePath;
    QHash<QString, sqlite3_stmt*> m_statements;
    // Folds the log of a store open for writing.
    std::unique_ptr<LogFolder> m_logFolder;
};
