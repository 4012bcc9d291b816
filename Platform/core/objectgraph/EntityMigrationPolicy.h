#pragma once

#include "Platform/core/objectgraph/MigrationRecord.h"

#include <QString>
#include <QStringList>
#include <optional>

// Custom work for one entity mapping of an explicit mapping model, registered by name in a
// MigrationPolicyRegistry. The migration manager makes one policy per migration and calls it
// once for every object of the mapped entity and its subentities, after it has carried the
// object's shared values over into the destination store.
class EntityMigrationPolicy
{
public:
    virtual ~EntityMigrationPolicy() = default;

    // `destination` holds the new row as carried over; changes to its values are written back
    // (only columns of the destination table may be set, also ones it was not given). Returning false fails the whole
    // migration with `error`.
    virtual bool createDestinationInstances(const MigrationRecord& source, MigrationRecord& destination, QString* error)
        = 0;

    // The columns of the source row and of the destination row that the policy reads: the
    // records it is given hold only those values. None, the default, gives every column; reading
    // every value of every object is most of the work of a step whose policy reads a few.
    virtual std::optional<QStringList> sourceColumnsRead() const { return std::nullopt; }
    virtual std::optional<QStringList> destinationColumnsRead() const { return std::nullopt; }
};
