/*
 * Finds the program's data folder once, moving a folder of the former name into place, then checks
 * the store file and either loads it at once or migrates it on a worker thread and loads it
 * afterwards on the main thread, through a receiver object that lives there. loadStore builds a
 * new coordinator and context in locals and swaps them in only when both open steps succeed, so a
 * failed load leaves the members as they were. openingError sorts failures into in use, unreadable
 * or other. getRootObject and saveContext only work once a context exists.
 */
#include "PelorinsKit/store/CoreDataManager.h"

#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QString storeLoaded = QStringLiteral("store loaded");
const QString unableToLoadStore = QStringLiteral("was unable to load store ");

// True only for an existing directory with no entries, hidden and system ones included; a missing
// path or a plain file gives false.
bool isEmptyFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Why the store at `path` could not be opened. Another program holding it comes first: that the
// user can end. A file SQLite finds damaged is said to be so, whatever failed on reading it.
StoreError openingError(
    const QString& path, const QString& problem, StoreError::Reason reason = StoreError::Reason::Other)
{
    // Checked first, so a held store reports InUse even when the caller passed another reason.
    if (PersistentStoreCoordinator::isHeldElsewhere(path))
        return StoreError(unableToLoadStore
                + QStringLiteral("%1: another program is using it").arg(QUrl::fromLocalFile(path).toString()),
            StoreError::Reason::InUse);
    // Only an unclassified failure becomes Unreadable; a reason the caller gave is kept.
    if (reason == StoreError::Reason::Other && PersistentStoreCoordinator::isDamaged(path))
        reason = StoreError::Reason::Unreadable;
    return StoreError(unableToLoadStore + problem, reason);
}

} // namespace

CoreDataManager& CoreDataManager::shared()
{
    // A function-local static, so it is made on the first call and destroyed at program exit,
    // where the destructor joins any migration still running.
    static CoreDataManager manager(std::make_shared<CoreDataMigrator>());
    return manager;
}

CoreDataManager::CoreDataManager(std::shared_ptr<const CoreDataMigratorProtocol> migrator)
    : m_migrator(std::move(migrator))
    , m_mainThreadReceiver(std::make_unique<QObject>())
{
    // Queued calls run in the receiver's thread, so it is moved to the application's thread; with
    // no application instance it stays on the thread that built the manager.
    if (QCoreApplication* application = QCoreApplication::instance())
        m_mainThreadReceiver->moveToThread(application->thread());
}

CoreDataManager::~CoreDataManager()
{
    // The thread is joined first, so it has posted its result before the receiver is destroyed;
    // destroying the receiver then drops that pending call, which captures this.
    if (m_migration.joinable())
        m_migration.join();
    m_mainThreadReceiver.reset();
    // The reader and the loading helper work on the context, so they are released before it.
    m_jsonReader.reset();
    m_loading.reset();
    m_context.reset();
}

const QString& CoreDataManager::applicationDocumentsDirectory()
{
    // The result is cached even when empty, so the folder move is tried at most once per manager.
    if (m_applicationDocumentsDirectory)
        return *m_applicationDocumentsDirectory;
    // Without a data location there is no folder, rather than one relative to wherever we run.
    m_applicationDocumentsDirectory = QString();
    if (DataFolders::baseFolder().isEmpty())
        return *m_applicationDocumentsDirectory;
    const QDir base(DataFolders::baseFolder());
    const QString folder = base.filePath(QLatin1String(DataFolders::folderName));
    const QString formerFolder = base.filePath(QLatin1String(formerFolderName));
    // Something may already have made the new folder empty; the old data must still move in.
    if ((!QFileInfo::exists(folder) || isEmptyFolder(folder)) && QFileInfo::exists(formerFolder)) {
        if (QFileInfo::exists(folder))
            base.rmdir(QLatin1String(DataFolders::folderName));
        if (std::rename(QFile::encodeName(formerFolder).constData(), QFile::encodeName(folder).constData()) != 0)
            ConsoleLog::write(QStringLiteral("Renaming application support directory error ")
                + QString::fromLocal8Bit(std::strerror(errno)));
    }
    m_applicationDocumentsDirectory = folder;
    return *m_applicationDocumentsDirectory;
}

QString CoreDataManager::storePath()
{
    const QString& folder = applicationDocumentsDirectory();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(storeFileName));
}

void CoreDataManager::buildContainer()
{
    // The model is loaded once, and later setup calls reuse it.
    if (m_model)
        return;
    QString error;
    m_model = EntityModel::currentModel(&error);
    if (!m_model)
        throw StoreError(QStringLiteral("unable to load model in bundle"));
}

void CoreDataManager::setup(std::function<void()> completion, std::function<void(const StoreError&)> failure)
{
    buildContainer();
    const QString path = storePath();
    if (path.isEmpty())
        throw StoreError(QStringLiteral("persistentContainer was not set up properly"));
    // An existing file without readable metadata is refused before any migration; a missing file
    // goes on to loadStore.
    if (QFileInfo::exists(path) && !PersistentStoreCoordinator::metadata(path))
        throw openingError(path,
            QStringLiteral("%1: the file is not a readable store").arg(QUrl::fromLocalFile(path).toString()),
            StoreError::Reason::Unreadable);

    const CoreDataMigrationVersion target = CoreDataMigrationVersion::current();
    // With nothing to migrate, loading and completion run before returning, and a StoreError from
    // loadStore reaches the caller, not failure.
    if (!m_migrator->requiresMigration(path, target)) {
        loadStore();
        completion();
        return;
    }

    // Assigning to a thread that is still joinable would call std::terminate, so an earlier
    // migration is joined first.
    if (m_migration.joinable())
        m_migration.join();
    QObject* receiver = m_mainThreadReceiver.get();
    m_migration = std::thread([this, receiver, migrator = m_migrator, path, target, completion = std::move(completion),
                                  failure = std::move(failure)] {
        std::optional<StoreError> error;
        try {
            migrator->migrateStore(path, target);
        } catch (const StoreError& e) {
            // Sorts errors like openingError but keeps the migration's own message for the damaged
            // case.
            if (PersistentStoreCoordinator::isHeldElsewhere(path))
                error = openingError(path, e.message());
            else if (e.reason() == StoreError::Reason::Other && PersistentStoreCoordinator::isDamaged(path))
                error = StoreError(e.message(), StoreError::Reason::Unreadable);
            else
                error = e;
        }
        // Queued to the receiver, so loadStore and both callbacks run on the main thread, and a
        // load error goes to failure instead of escaping into the event loop.
        QMetaObject::invokeMethod(
            receiver,
            [this, error, completion, failure] {
                if (error) {
                    failure(*error);
                    return;
                }
                try {
                    loadStore();
                } catch (const StoreError& e) {
                    failure(e);
                    return;
                }
                completion();
            },
            Qt::QueuedConnection);
    });
}

void CoreDataManager::loadStore()
{
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(m_model);
    std::unique_ptr<ManagedObjectContext> context = EntityModel::makeContext(m_model);
    QString error;
    if (!coordinator->addPersistentStore(storePath(), &error)
        || !context->loadPersistentStore(coordinator, StoreLoading::deferredEntities, &error))
        throw openingError(storePath(), error);
    // The old reader and loading helper belong to the old context, so they are dropped before it
    // is replaced.
    m_jsonReader.reset();
    m_loading.reset();
    m_coordinator = std::move(coordinator);
    m_context = std::move(context);
    m_loading = std::make_unique<StoreLoading>(*m_context);
    ConsoleLog::write(storeLoaded);
}

Root* CoreDataManager::getRootObject(bool createIfNeeded, QString* fetchError)
{
    // With no loaded store, this gives null whatever createIfNeeded says.
    if (!m_context)
        return nullptr;
    FetchRequest request(QStringLiteral("Root"));
    request.fetchLimit = 1;
    QString error;
    const QList<Root*> roots = m_context->fetchAs<Root>(request, &error);
    // A fetch error is not fatal: an empty result with createIfNeeded still inserts a new root.
    if (!error.isEmpty()) {
        ConsoleLog::write(QStringLiteral("Could not fetch root ") + error);
        if (fetchError)
            *fetchError = error;
    }
    if (!roots.isEmpty())
        return roots.first();
    if (!createIfNeeded)
        return nullptr;
    Root* root = m_context->insertNewObject<Root>(QStringLiteral("Root"));
    // The save result is not checked, so the root is returned even if it stayed unsaved in the
    // context.
    saveContext();
    return root;
}

bool CoreDataManager::saveContext()
{
    // This preset text is what gets logged when there is no context, because save is then never
    // called.
    QString error = QStringLiteral("the store is not loaded");
    if (m_context && m_context->save(&error))
        return true;
    ConsoleLog::write(QStringLiteral("Error saving context: ") + error);
    return false;
}
