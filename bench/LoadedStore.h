#pragma once

#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"
#include "ReferenceDataset.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A store of the current model opened and loaded for a benchmark; a failure ends the run.
struct LoadedStore
{
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

inline LoadedStore load(const QString& path)
{
    LoadedStore store;
    QString error;
    auto model = EntityModel::currentModel(&error);
    store.coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    store.context = EntityModel::makeContext(model);
    if (!store.coordinator->addPersistentStore(path, &error)
        || !store.context->loadPersistentStore(store.coordinator, &error))
        qFatal("cannot load the store: %s", qPrintable(error));
    return store;
}

// The benchmarks' dataset written into a temporary folder and loaded.
inline LoadedStore loadReferenceStore(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("reference.storedata"));
    QString error;
    if (!ReferenceDataset::write(path, QDate::currentDate(), &error))
        qFatal("cannot write the reference dataset: %s", qPrintable(error));
    return load(path);
}

// The reference dataset in `folder` as the program's own store, CoreDataManager::shared(), so
// that what the board and its movers save is saved as the program saves it.
inline ManagedObjectContext& programReferenceStore(const QTemporaryDir& folder)
{
    const QString path
        = QDir(folder.path())
              .filePath(QStringLiteral("%1/%2").arg(DataFolders::folderName, CoreDataManager::storeFileName));
    QDir().mkpath(QFileInfo(path).path());
    QString error;
    if (!ReferenceDataset::write(path, QDate::currentDate(), &error))
        qFatal("cannot write the reference dataset: %s", qPrintable(error));
    DataFolders::setBaseFolderForTesting(folder.path());
    CoreDataManager::shared().setup([] {}, [](const StoreError&) { qFatal("cannot load the store"); });
    if (!CoreDataManager::shared().context())
        qFatal("the store did not load at once");
    return *CoreDataManager::shared().context();
}
