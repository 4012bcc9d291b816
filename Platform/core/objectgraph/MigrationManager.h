#pragma once

#include "Platform/core/objectgraph/ManagedObjectModel.h"
#include "Platform/core/objectgraph/MappingModel.h"
#include "Platform/core/objectgraph/MigrationPolicyRegistry.h"

#include <QList>
#include <QString>
#include <memory>
#include <utility>

// Carries a store of the source model into a new store of the destination model, working on the
// SQLite files directly (see PersistentStoreCoordinator.h for the layout): rows keep their
// primary keys, so relationships, join tables and order columns come over unchanged.
//
// A manager may also carry a store over a chain of consecutive model versions in one pass, each
// row's values taken from the source as the steps one after another would give them, without
// writing the stores between them.
class MigrationManager
{
public:
    MigrationManager(std::shared_ptr<const ManagedObjectModel> sourceModel,
        std::shared_ptr<const ManagedObjectModel> destinationModel, const MigrationPolicyRegistry& policies);
    // The chain from the first model to the last, one step to each next model.
    MigrationManager(QList<std::shared_ptr<const ManagedObjectModel>> models, const MigrationPolicyRegistry& policies);

    // Whether a step may share a pass with the steps next to it: it names no policy, which reads
    // the rows of the step's own source, and no column it keeps changes its type, which would
    // convert the values in a store between.
    static bool canShareAPass(
        const ManagedObjectModel& source, const ManagedObjectModel& destination, const MappingModel& mapping);

    // The page size of the stores it writes (a power of two from 512 to 65536); 0, the default,
    // keeps SQLite's. Scratch stores that are only read once more are written faster with large
    // pages; a store that will be copied into a store in WAL mode needs that store's page size.
    void setPageSize(int bytes) { m_pageSize = bytes; }
    // Whether the stores it writes have the indexes that only speed up finding rows (the
    // default). A scratch store read once more by the next step is written faster without
    // them: each row it takes costs an entry in every index.
    void setLookupIndexes(bool written) { m_lookupIndexes = written; }

    const ManagedObjectModel& sourceModel() const { return *m_models.first(); }
    const ManagedObjectModel& destinationModel() const { return *m_models.last(); }

    // Writes a new store at `destinationPath` (which must not exist yet) from the store at
    // `sourcePath`, which must be a store of the source model with no write-ahead log to fold;
    // it is only read. On failure `error` says why and no store is left at `destinationPath`.
    bool migrateStore(const QString& sourcePath, const MappingModel& mapping, const QString& destinationPath,
        QString* error = nullptr);
    // The same over the chain, with the mapping of each step; a chain of more than one step takes
    // only steps that can share a pass.
    bool migrateStore(const QString& sourcePath, const QList<MappingModel>& mappings,
        const QString& destinationPath, QString* error = nullptr);

    // After a failure: the positions in the chain of the models between which it happened (the
    // first and the last when it belongs to the whole pass).
    std::pair<int, int> failedBetween() const { return m_failedBetween; }

private:
    QList<std::shared_ptr<const ManagedObjectModel>> m_models;
    const MigrationPolicyRegistry& m_policies;
    std::pair<int, int> m_failedBetween;
    int m_pageSize = 0;
    bool m_lookupIndexes = true;
};
