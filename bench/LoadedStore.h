#pragma once

#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/model/PictureFolders.h"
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

// Makes `folder` the data folder and writes the pictures of the store's picture records into it,
// so that cards showing a picture decode one as in the program, not log that it is missing.
inline void writePicturesInto(const QTemporaryDir& folder, ManagedObjectContext& context)
{
    DataFolders::setBaseFolderForTesting(folder.path());
    const std::optional<QString> pictures = PictureFolders::attachmentPicturesFolderURL();
    if (!pictures || ReferenceDataset::writePictures(context, *pictures) == 0)
        qFatal("cannot write the reference dataset's pictures");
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
    writePicturesInto(folder, *CoreDataManager::shared().context());
    return *CoreDataManager::shared().context();
}
