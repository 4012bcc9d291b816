/*
 * Drives CoreDataManager setup against stores written into a temporary base folder. The cases
 * cover a first launch, an older store that must be migrated, a migrator that throws, stores that
 * must be refused, a former data folder, and the root object and save paths. For each test the
 * fixture points DataFolders at its own temporary folder and resets it afterwards. migrator()
 * builds a CoreDataMigrator with a pass-through notes policy. setUpAndWait calls setup, then runs
 * the event loop until one of the two callbacks has run, recording whether that happened before
 * setup returned and on which thread completion ran.
 */
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "support/QStringPrinting.h"
#include "support/StoreFixtureWriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Registered under this name, KeepNotesPolicy takes the place of that policy in every migration
// these tests run.
const QString stripPolicyName = QStringLiteral("PelorinsKit.StripAttachmentCellMigrationPolicyV32toV33");

// Carries the notes over unchanged, standing in for the notes policy of the 32-to-33 step.
class KeepNotesPolicy : public EntityMigrationPolicy
{
public:
    // Reports success without touching the destination record, so the notes carry over as they
    // are.
    bool createDestinationInstances(const MigrationRecord&, MigrationRecord&, QString*) override { return true; }
};

// Always says migration is needed and then throws a StoreError, so the test can check that the
// failure reaches the failure callback and that the store file is left as it was.
class FailingMigrator : public CoreDataMigratorProtocol
{
public:
    bool requiresMigration(const QString&, const CoreDataMigrationVersion&) const override { return true; }
    void migrateStore(const QString&, const CoreDataMigrationVersion&) const override
    {
        throw StoreError(
            QStringLiteral("failed attempting to migrate from ReVudozu 5 to ReVudozu 6, error: disk full"));
    }
};

// Gives empty bytes when the file cannot be opened, so a missing store compares equal to an empty
// one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CoreDataManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { DataFolders::setBaseFolderForTesting(m_base.path()); }
    void TearDown() override { DataFolders::setBaseFolderForTesting(QString()); }

    // Builds a new migrator with its own policy registry on each call, working in m_temporary;
    // tests also call it only to ask whether a store still needs migrating.
    std::shared_ptr<CoreDataMigrator> migrator()
    {
        MigrationPolicyRegistry policies;
        policies.registerPolicy<KeepNotesPolicy>(stripPolicyName);
        return std::make_shared<CoreDataMigrator>(ModelBundle(), std::move(policies), m_temporary.path());
    }

    QString storePath() const { return m_base.filePath(QStringLiteral("Pelorins/CocoaAppCD.storedata")); }

    void writeStore(int version)
    {
        QDir().mkpath(m_base.filePath(QStringLiteral("Pelorins")));
        // Writes a fixture store with the managed object model of the given version number.
        const auto model = ModelBundle().managedObjectModel(CoreDataMigrationVersion::version(version).rawValue());
        QString error;
        ASSERT_TRUE(StoreFixtureWriter::write(storePath(), model, &error)) << error.toStdString();
    }

    // Runs `setup` and the event loop until its completion or failure has run.
    void setUpAndWait(CoreDataManager& manager)
    {
        manager.setup([this] { m_completionThread = QThread::currentThread(); },
            [this](const StoreError& error) { m_failure = error.message(); });
        // True only when a callback ran inside setup itself, which the first-launch test expects.
        m_ranBeforeReturning = m_completionThread != nullptr || !m_failure.isEmpty();
        // Gives up after 60 seconds, so a callback that never runs fails the test instead of
        // hanging it; each processEvents call runs for at most 20 ms.
        QDeadlineTimer deadline(60000);
        while (!m_completionThread && m_failure.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // m_base stands in for the base data folder, and m_temporary is the migrator's working folder.
    QTemporaryDir m_base;
    QTemporaryDir m_temporary;
    QThread* m_completionThread = nullptr;
    QString m_failure;
    bool m_ranBeforeReturning = false;
};

TEST_F(CoreDataManagerTest, FirstLaunch_CreatesTheStoreAndCompletesAtOnce)
{
    CoreDataManager manager(migrator());
    ConsoleLog::Capture capture;
    setUpAndWait(manager);

    EXPECT_TRUE(m_ranBeforeReturning);
    EXPECT_EQ(m_completionThread, QThread::currentThread());
    EXPECT_EQ(capture.lines(), QStringList {QStringLiteral("store loaded")});
    const auto metadata = PersistentStoreCoordinator::metadata(storePath());
    ASSERT_TRUE(metadata);
    // A newly made store records the current version name in its metadata.
    EXPECT_EQ(
        metadata->value(QLatin1String(PersistentStoreCoordinator::VersionNameKey)), QStringLiteral("ReVudozu 34"));
    ASSERT_TRUE(manager.context());
}

TEST_F(CoreDataManagerTest, OlderStore_IsMigratedOffTheMainThreadThenLoadedOnIt)
{
    writeStore(1);
    CoreDataManager manager(migrator());
    ConsoleLog::Capture capture;
    setUpAndWait(manager);

    // Migration runs away from the main thread, so neither callback can have run before setup
    // returned, yet completion must still run on this thread.
    EXPECT_FALSE(m_ranBeforeReturning);
    EXPECT_EQ(m_failure, QString());
    EXPECT_EQ(m_completionThread, QThread::currentThread());
    EXPECT_EQ(capture.lines(), QStringList {QStringLiteral("store loaded")});
    EXPECT_FALSE(migrator()->requiresMigration(storePath(), CoreDataMigrationVersion::current()));
    Root* root = manager.getRootObject(false);
    ASSERT_TRUE(root);
    // After migration, the store is expected to give a root object with exactly one child.
    EXPECT_EQ(root->objects(QStringLiteral("children")).size(), 1);
}

TEST_F(CoreDataManagerTest, FailedMigration_IsHandedToTheFailureAndNothingIsLoaded)
{
    writeStore(5);
    const QByteArray before = fileBytes(storePath());
    CoreDataManager manager(std::make_shared<FailingMigrator>());
    setUpAndWait(manager);

    EXPECT_EQ(
        m_failure, QStringLiteral("failed attempting to migrate from ReVudozu 5 to ReVudozu 6, error: disk full"));
    EXPECT_EQ(m_completionThread, nullptr);
    EXPECT_EQ(manager.context(), nullptr);
    // A failed migration must leave the store file byte for byte as it was written.
    EXPECT_EQ(fileBytes(storePath()), before);
}

// A store that cannot be opened is refused as it is: not a byte of it changes, nothing is made
// beside it, and the failure says why in a way the program can put in words.
TEST_F(CoreDataManagerTest, RefusedStore_KeepsItsBytesAndGetsNothingBesideIt)
{
    // Rewrites one metadata row directly with SQLite; the key and value are pasted into the SQL
    // text, so they must contain no quote.
    const auto setMetadata = [this](const char* key, const char* value) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &db), SQLITE_OK);
        const QByteArray sql
            = QByteArray("UPDATE Z_METADATA SET Z_VALUE = '") + value + "' WHERE Z_KEY = '" + key + "'";
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // Truncates the store file to the given size in bytes.
    const auto cutTo = [this](qint64 size) { ASSERT_TRUE(QFile::resize(storePath(), size)); };
    struct Case
    {
        const char* name;
        std::function<void()> make;
        StoreError::Reason reason;
    };
    const QList<Case> cases {
        {"not a store",
            [this] {
                QDir().mkpath(m_base.filePath(QStringLiteral("Pelorins")));
                QFile file(storePath());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(8192, 'x'));
            },
            StoreError::Reason::Unreadable},
        {"cut short in its first page",
            [&] {
                writeStore(34);
                cutTo(1000);
            },
            StoreError::Reason::Unreadable},
        {"cut short after its metadata",
            [&] {
                writeStore(34);
                // Halving the file keeps the metadata but loses later pages.
                cutTo(QFileInfo(storePath()).size() / 2);
            },
            StoreError::Reason::Unreadable},
        {"made by a newer version",
            [&] {
                writeStore(34);
                // A newer version name together with an unknown layout hash must read as a newer
                // version; the unknown hash alone, under the current name, reads as an unknown
                // version.
                setMetadata(PersistentStoreCoordinator::VersionNameKey, "ReVudozu 35");
                setMetadata(PersistentStoreCoordinator::LayoutHashKey, "a layout to come");
            },
            StoreError::Reason::NewerVersion},
        {"of a version nobody knows",
            [&] {
                writeStore(34);
                setMetadata(PersistentStoreCoordinator::LayoutHashKey, "a layout to come");
            },
            StoreError::Reason::UnknownVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no data folder at all.
        QDir(m_base.filePath(QStringLiteral("Pelorins"))).removeRecursively();
        c.make();
        const QDir folder(m_base.filePath(QStringLiteral("Pelorins")));
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
        // Only the store file may be present before setup, so anything made beside it afterwards
        // shows up in the later listing.
        ASSERT_EQ(files, QStringList {QLatin1String(CoreDataManager::storeFileName)});
        const QByteArray bytes = fileBytes(storePath());

        CoreDataManager manager(migrator());
        std::optional<StoreError> error;
        // A refusal may come either as a StoreError thrown by setup or through the failure
        // callback; both end up in error.
        try {
            // Completion must never run for a refused store.
            manager.setup([] { FAIL() << "completed"; }, [&](const StoreError& e) { error = e; });
            QDeadlineTimer deadline(60000);
            while (!error && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } catch (const StoreError& e) {
            error = e;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->reason(), c.reason) << error->what();
        EXPECT_EQ(manager.context(), nullptr);
        EXPECT_EQ(fileBytes(storePath()), bytes);
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), files);
    }
}

TEST_F(CoreDataManagerTest, FormerFolder_MovesToTheCurrentNameUnlessThatHoldsSomething)
{
    struct Case
    {
        const char* name;
        bool currentFolderExists;
        bool currentFolderHoldsAFile;
        bool moved;
    };
    const QList<Case> cases = {
        {"no current folder", false, false, true},
        {"empty current folder", true, false, true},
        {"current folder in use", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        DataFolders::setBaseFolderForTesting(base.path());
        // The former folder holds an empty store file, which is what gets moved.
        QDir(base.path()).mkpath(QStringLiteral("Quenfield"));
        QFile old(base.filePath(QStringLiteral("Quenfield/CocoaAppCD.storedata")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();
        if (c.currentFolderExists)
            QDir(base.path()).mkpath(QStringLiteral("Pelorins"));
        if (c.currentFolderHoldsAFile) {
            QFile current(base.filePath(QStringLiteral("Pelorins/notes.txt")));
            ASSERT_TRUE(current.open(QIODevice::WriteOnly));
        }

        ConsoleLog::Capture capture;
        CoreDataManager manager(migrator());
        // Building the manager alone decides the move, and the documents directory has the current
        // name in every case.
        EXPECT_EQ(manager.applicationDocumentsDirectory(), base.filePath(QStringLiteral("Pelorins")));
        EXPECT_EQ(QFile::exists(base.filePath(QStringLiteral("Pelorins/CocoaAppCD.storedata"))), c.moved);
        EXPECT_EQ(QFile::exists(base.filePath(QStringLiteral("Quenfield"))), !c.moved);
        // Moving or keeping the folder logs nothing.
        EXPECT_EQ(capture.lines(), QStringList());
    }
}

TEST_F(CoreDataManagerTest, RootObject_IsMadeAndSavedOnlyWhenAsked)
{
    CoreDataManager manager(migrator());
    // Before setup there is no loaded store, so even a request to create gives no root.
    EXPECT_EQ(manager.getRootObject(true), nullptr);
    setUpAndWait(manager);

    EXPECT_EQ(manager.getRootObject(false), nullptr);
    EXPECT_FALSE(manager.context()->hasChanges());
    Root* root = manager.getRootObject(true);
    ASSERT_TRUE(root);
    // Making the root leaves no unsaved changes, so it has already been saved.
    EXPECT_FALSE(manager.context()->hasChanges());
    EXPECT_EQ(manager.getRootObject(true), root);
    // Asking again returns the same root, and the store holds a single Root.
    EXPECT_EQ(manager.context()->count(FetchRequest(QStringLiteral("Root"))), 1);
}

TEST_F(CoreDataManagerTest, SaveContext_ReportsWhetherItSavedAndWhy)
{
    CoreDataManager manager(migrator());
    ConsoleLog::Capture capture;
    // Before setup, saving fails and logs that the store is not loaded.
    EXPECT_FALSE(manager.saveContext());
    EXPECT_EQ(capture.lines(), QStringList {QStringLiteral("Error saving context: the store is not loaded")});

    setUpAndWait(manager);
    capture.clear();
    // With nothing changed, saving still reports true.
    EXPECT_TRUE(manager.saveContext());
    // A history entry needs its date.
    ManagedObject* entry = manager.context()->insertNewObject(QStringLiteral("ListItemHistory"));
    // A null date makes the new history entry invalid, so the save fails and logs one line with a
    // reason after the prefix.
    entry->setValue(QStringLiteral("date"), QVariant());
    EXPECT_FALSE(manager.saveContext());
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().startsWith(QStringLiteral("Error saving context: ")))
        << capture.lines().first().toStdString();
    EXPECT_GT(capture.lines().first().size(), QStringLiteral("Error saving context: ").size());
    // The entry that failed to save is still an inserted object in the context.
    EXPECT_TRUE(entry->isInserted());
}

} // namespace
