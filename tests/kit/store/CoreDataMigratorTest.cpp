/*
 * Checks the migrator that brings a store file up to a target model version one step at a time. It
 * covers how version names parse and order, which shipped models share a stored layout, how a step
 * plan is chosen from a store's metadata, and what a migration leaves behind when it succeeds or
 * fails. Each test writes a fixture store of some version into a temporary folder, builds a
 * migrator through the fixture, and then inspects the metadata, rows, schema and temporary step
 * folder. The migrator's policy registry holds a recording policy under the name the 32-to-33
 * mapping asks for, so tests can count its calls or make it fail.
 */
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/store/StoreError.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"
#include "support/QStringPrinting.h"
#include "support/StoreFixtureWriter.h"
#include "support/StoreSchema.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The policy name that the explicit mapping of the 32-to-33 step refers to. The migrator looks
// this name up in its registry, so a registry without it leaves that step with no policy, as the
// missing-policy test shows.
const QString stripPolicyName = QStringLiteral("PelorinsKit.StripAttachmentCellMigrationPolicyV32toV33");

// Stands in for the notes policy of the 32-to-33 step: counts its cards and can fail on one.
class RecordingPolicy : public EntityMigrationPolicy
{
public:
    // calls points at the fixture's counter, which must outlive every policy the registry's
    // factory creates.
    explicit RecordingPolicy(int* calls, bool fails)
        : m_calls(calls)
        , m_fails(fails)
    {
    }
    // The migration tests expect one call per card of the mapped entity. On failure it fills error
    // with the message that the migrator wraps into its StoreError, and the primary key names the
    // card, for example card 1 in the failure test.
    bool createDestinationInstances(
        const MigrationRecord& source, MigrationRecord& destination, QString* error) override
    {
        // The call is counted before the failure check, so a failing run still records it. The
        // failure test expects exactly one call, which means the migrator stops at the first
        // failed record.
        ++*m_calls;
        if (m_fails) {
            *error = QStringLiteral("cannot convert the notes of card %1").arg(source.primaryKey);
            return false;
        }
        // Only the notes value is written here. The migration test still expects every value to
        // survive, so this is the one attribute the policy is expected to supply.
        destination.values.insert(
            QStringLiteral("attributedNotes"), source.values.value(QStringLiteral("attributedNotes")));
        return true;
    }

private:
    int* m_calls;
    bool m_fails;
};

// Gives an empty array when the file cannot be opened, so two missing files compare equal.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Renders the path as a file URL with its spaces, # and % escaped, which is the form in which the
// migrator's error messages name a store.
QString urlText(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

class CoreDataMigratorTest : public ::testing::Test
{
protected:
    // Builds a fresh migrator on each call. withPolicy false leaves the registry empty, and
    // policyFails makes every created policy fail. The factory captures this so that all policies
    // count into m_policyCalls, and step stores go into m_temporary, which the tests expect to be
    // empty afterwards.
    CoreDataMigrator migrator(bool policyFails = false, bool withPolicy = true)
    {
        MigrationPolicyRegistry policies;
        if (withPolicy)
            policies.registerPolicy(stripPolicyName,
                [this, policyFails] { return std::make_unique<RecordingPolicy>(&m_policyCalls, policyFails); });
        return CoreDataMigrator(ModelBundle(), std::move(policies), m_temporary.path());
    }

    // Loads the shipped model of a version number through the default bundle.
    std::shared_ptr<const ManagedObjectModel> model(int version) const
    {
        return ModelBundle().managedObjectModel(CoreDataMigrationVersion::version(version).rawValue());
    }

    // Failure is reported with EXPECT rather than ASSERT, so the test carries on and its later
    // checks fail instead.
    QString writeStore(int version)
    {
        QString error;
        EXPECT_TRUE(StoreFixtureWriter::write(storePath(), model(version), &error)) << error.toStdString();
        return storePath();
    }

    QString storePath() const { return m_folder.filePath(QStringLiteral("CocoaAppCD.storedata")); }
    QStringList temporaryFiles() const { return QDir(m_temporary.path()).entryList(QDir::Files); }

    // Names that a URI must escape, since steps read their source stores through one.
    QTemporaryDir m_folder {QDir::tempPath() + QStringLiteral("/store #1 50%-XXXXXX")};
    // Besides the characters of the store folder, this name holds ? and =, which a URL would read
    // as a query if they were left unescaped.
    QTemporaryDir m_temporary {QDir::tempPath() + QStringLiteral("/steps ?x=1-XXXXXX")};
    // Tests that migrate more than once reset this, because the recording policies of every
    // migrator add to the same counter.
    int m_policyCalls = 0;
};

// Version 1 is the bare name and later versions add a space and the number. fromRawValue accepts
// only those exact forms, so a 1 suffix, a leading zero, another letter case, a number past 34 or
// an empty name gives no version.
TEST_F(CoreDataMigratorTest, VersionNames_FollowTheModelNamesAndTheirOrder)
{
    EXPECT_EQ(CoreDataMigrationVersion::version(1).rawValue(), QStringLiteral("ReVudozu"));
    EXPECT_EQ(CoreDataMigrationVersion::version(2).rawValue(), QStringLiteral("ReVudozu 2"));
    EXPECT_EQ(CoreDataMigrationVersion::current().rawValue(), QStringLiteral("ReVudozu 34"));
    // The store manager creates stores with the entity model's current version.
    EXPECT_EQ(CoreDataMigrationVersion::current().rawValue(), QString(EntityModel::currentVersionName));
    EXPECT_EQ(CoreDataMigrationVersion::allCases().size(), 34);

    EXPECT_EQ(CoreDataMigrationVersion::fromRawValue(QStringLiteral("ReVudozu"))->number(), 1);
    EXPECT_EQ(CoreDataMigrationVersion::fromRawValue(QStringLiteral("ReVudozu 34"))->number(), 34);
    for (const char* invalid : {"ReVudozu 1", "ReVudozu 35", "ReVudozu 02", "revudozu", ""})
        EXPECT_FALSE(CoreDataMigrationVersion::fromRawValue(QString::fromLatin1(invalid))) << invalid;

    EXPECT_EQ(CoreDataMigrationVersion::version(1).nextVersion()->number(), 2);
    // The current version is the last one, so it has no next version.
    EXPECT_FALSE(CoreDataMigrationVersion::current().nextVersion());
}

// Versions are grouped by their model's layout hash. 34 versions in 33 groups means exactly one
// pair shares a layout, and the loop checks that this pair is 2 and 3.
TEST_F(CoreDataMigratorTest, ShippedModels_OnlyVersions2And3ShareALayout)
{
    QHash<QByteArray, QList<int>> versionsByLayout;
    for (const CoreDataMigrationVersion& version : CoreDataMigrationVersion::allCases()) {
        const auto loaded = ModelBundle().managedObjectModel(version.rawValue());
        EXPECT_EQ(loaded->versionName(), version.rawValue());
        versionsByLayout[loaded->layoutHash()].append(version.number());
    }
    EXPECT_EQ(versionsByLayout.size(), 33);
    for (const QList<int>& versions : std::as_const(versionsByLayout)) {
        if (versions.size() > 1) {
            EXPECT_EQ(versions, (QList<int> {2, 3}));
        }
    }
}

TEST_F(CoreDataMigratorTest, RequiresMigration_OnlyForAnExistingStoreOfAnotherVersion)
{
    const CoreDataMigrator subject = migrator();
    const CoreDataMigrationVersion current = CoreDataMigrationVersion::current();
    // With no file at the path there is nothing to migrate, even toward the current version.
    EXPECT_FALSE(subject.requiresMigration(storePath(), current));

    writeStore(34);
    EXPECT_FALSE(subject.requiresMigration(storePath(), current));
    // A store counts as needing migration for any version other than its own, including an older
    // one.
    EXPECT_TRUE(subject.requiresMigration(storePath(), CoreDataMigrationVersion::version(33)));
    // A store already at the destination has an empty step plan.
    EXPECT_TRUE(subject.migrationStepsForStore(storePath(), current).isEmpty());

    // The version 34 store is removed first, so the version 1 fixture is written to an empty path.
    PersistentStoreCoordinator::destroyStore(storePath());
    writeStore(1);
    EXPECT_TRUE(subject.requiresMigration(storePath(), current));
}

// Versions 2 and 3 differ only in a default value: a store written by version 3 reads as
// version 2 and goes through the step between them.
TEST_F(CoreDataMigratorTest, SharedLayout_EarliestVersionWins)
{
    writeStore(3);
    const auto metadata = PersistentStoreCoordinator::metadata(storePath());
    ASSERT_TRUE(metadata);
    // The layout of version 3 also matches version 2, and the earlier version is reported.
    EXPECT_EQ(CoreDataMigrationVersion::compatibleVersionForStoreMetadata(*metadata, ModelBundle())->number(), 2);

    const CoreDataMigrator subject = migrator();
    // Because the store reads as version 2, asking for version 3 still requires migration.
    EXPECT_TRUE(subject.requiresMigration(storePath(), CoreDataMigrationVersion::version(3)));
    const QList<CoreDataMigrationStep> steps
        = subject.migrationStepsForStore(storePath(), CoreDataMigrationVersion::current());
    // 32 steps run from 2 to 34. The first step, 2 to 3, is inferred like every step except 32 to
    // 33.
    ASSERT_EQ(steps.size(), 32);
    EXPECT_EQ(steps.first().sourceModel->versionName(), QStringLiteral("ReVudozu 2"));
    EXPECT_TRUE(steps.first().mappingModel.isInferred());
}

TEST_F(CoreDataMigratorTest, StepPlan_UsesTheExplicitMappingOnlyFrom32To33)
{
    const QList<CoreDataMigrationStep> steps
        = migrator().migrationSteps(CoreDataMigrationVersion::version(1), CoreDataMigrationVersion::current());
    // From 1 to 34 there are 33 steps, and index i goes from version i+1 to i+2. Only index 31,
    // the step from 32 to 33, has an explicit mapping, and it maps ListItem through the policy
    // named above.
    ASSERT_EQ(steps.size(), 33);
    for (int i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps.at(i).sourceModel->versionName(), CoreDataMigrationVersion::version(i + 1).rawValue());
        EXPECT_EQ(steps.at(i).destinationModel->versionName(), CoreDataMigrationVersion::version(i + 2).rawValue());
        EXPECT_EQ(steps.at(i).mappingModel.isInferred(), i + 1 != 32) << "step from " << i + 1;
    }
    const auto& explicitMappings = steps.at(31).mappingModel.entityMappings();
    ASSERT_EQ(explicitMappings.size(), 1);
    EXPECT_EQ(explicitMappings.first().entityName, QStringLiteral("ListItem"));
    EXPECT_EQ(explicitMappings.first().policyName, stripPolicyName);
}

// From the first version, from one in the middle and from the last old one: the store ends at
// the current version with every value it had, made as a new store is (though the steps before
// the last write theirs without lookup indexes), and no temporary store is left.
TEST_F(CoreDataMigratorTest, Migrate_CarriesTheDataToTheCurrentVersion)
{
    // A store made fresh with the current model supplies the schema that every migrated store must
    // match. It is removed from its coordinator before its schema is read.
    const QString newStore = m_folder.filePath(QStringLiteral("new.storedata"));
    {
        PersistentStoreCoordinator coordinator(model(34));
        ASSERT_TRUE(coordinator.addPersistentStore(newStore));
        ASSERT_TRUE(coordinator.removePersistentStore());
    }
    const StoreSchema newSchema = StoreSchema::of(newStore);
    // The starts 1, 17 and 33 give the longest plan, a start in the middle, and the single last
    // step, which comes after the policy step.
    for (const int from : {1, 17, 33}) {
        SCOPED_TRACE(from);
        PersistentStoreCoordinator::destroyStore(storePath());
        m_policyCalls = 0;
        writeStore(from);
        const auto fromModel = model(from);
        // The lines describe every stored value. They are compared with the same description taken
        // after the migration with the two models swapped.
        const QStringList before = StoreFixtureWriter::describe(storePath(), fromModel, *model(34));
        ASSERT_FALSE(before.isEmpty());

        const CoreDataMigrator subject = migrator();
        // The plan length is 34 minus the start, for example 33 steps from version 1 and 1 step
        // from 33.
        EXPECT_EQ(subject.migrationStepsForStore(storePath(), CoreDataMigrationVersion::current()).size(), 34 - from);
        subject.migrateStore(storePath(), CoreDataMigrationVersion::current());

        const auto metadata = PersistentStoreCoordinator::metadata(storePath());
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->value(QLatin1String(PersistentStoreCoordinator::VersionNameKey)).toString(),
            QStringLiteral("ReVudozu 34"));
        EXPECT_FALSE(subject.requiresMigration(storePath(), CoreDataMigrationVersion::current()));
        EXPECT_EQ(StoreFixtureWriter::describe(storePath(), model(34), *fromModel), before);
        const StoreSchema migrated = StoreSchema::of(storePath());
        EXPECT_EQ(migrated.objects, newSchema.objects);
        EXPECT_EQ(migrated.pageSize, newSchema.pageSize);
        // Four open cards, and a done card once boards have a done column.
        EXPECT_EQ(m_policyCalls, from <= 32 ? (from >= 6 ? 5 : 4) : 0);
        EXPECT_EQ(temporaryFiles(), QStringList());
        // A log file left behind passes only if it is empty; a log that still holds content fails.
        EXPECT_FALSE(QFile::exists(storePath() + QLatin1String("-wal"))
            && QFileInfo(storePath() + QLatin1String("-wal")).size() > 0);
    }
}

TEST_F(CoreDataMigratorTest, Migrate_FromVersion1GivesNewAttributesTheirDefaults)
{
    writeStore(1);
    migrator().migrateStore(storePath(), CoreDataMigrationVersion::current());

    // The store is opened read-only with plain SQLite, so the checks see columns as they are
    // stored rather than through a model.
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(storePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Returns the first column of the first row, or -1 when the statement cannot be prepared or
    // yields no row, so a missing table or column shows as -1 rather than 0.
    const auto count = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        int result = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            result = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return result;
    };
    // Each query counts fixture rows whose attributes added after version 1 hold their defaults.
    // For example, four cards must be neither marked for deletion nor given a due date or an
    // identifier, and two columns must not be bookmarked.
    const QList<std::pair<const char*, int>> cases = {
        {"SELECT count(*) FROM ListItem WHERE toBeDeleted = 0", 4},
        {"SELECT count(*) FROM ListItem WHERE dueDate IS NULL AND uniqueIdentifier IS NULL", 4},
        {"SELECT count(*) FROM KanbanColumn WHERE bookmarked = 0", 2},
        {"SELECT count(*) FROM DisplayItem WHERE export = 0", 3},
        // Only folders have "expanded"; the board's row keeps no value in that column.
        {"SELECT count(*) FROM DisplayItem WHERE Z_ENT IN ('Folder', 'Root') AND expanded = 0", 2},
        {"SELECT count(*) FROM DisplayItem WHERE Z_ENT = 'Kanban' AND expanded IS NULL", 1},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(count(sql), expected) << sql;
    sqlite3_close(db);
}

TEST_F(CoreDataMigratorTest, FailedMiddleStep_LeavesTheStoreUnchangedAndNoTemporaryStore)
{
    writeStore(1);
    // The whole file is captured so that the check after the failure covers every byte, not only
    // the metadata.
    const QByteArray before = fileBytes(storePath());
    try {
        // The failing policy makes the step from 32 to 33 throw after the earlier steps have run.
        // The error names both versions and carries the policy's own message.
        migrator(true).migrateStore(storePath(), CoreDataMigrationVersion::current());
        FAIL() << "the migration succeeded";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("failed attempting to migrate from ReVudozu 32 to ReVudozu 33, "
                           "error: cannot convert the notes of card 1"));
    }
    // A single call shows that the migrator stops at the first record that fails.
    EXPECT_EQ(m_policyCalls, 1);
    EXPECT_EQ(fileBytes(storePath()), before);
    EXPECT_EQ(temporaryFiles(), QStringList());
}

TEST_F(CoreDataMigratorTest, MissingPolicy_FailsTheStepThatNamesIt)
{
    // Starting at 32 makes the policy step the first one in the plan.
    writeStore(32);
    const QByteArray before = fileBytes(storePath());
    try {
        // With no policy registered, the step cannot find the policy it names, and the message
        // ends with that name.
        migrator(false, false).migrateStore(storePath(), CoreDataMigrationVersion::current());
        FAIL() << "the migration succeeded";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("failed attempting to migrate from ReVudozu 32 to ReVudozu 33, "
                           "error: no entity migration policy is registered as ")
                + stripPolicyName);
    }
    EXPECT_EQ(fileBytes(storePath()), before);
    EXPECT_EQ(temporaryFiles(), QStringList());
}

// Two stores whose layout matches no shipped model: one whose version name is not one of the
// ReVudozu names, and one naming a version after the current one. Each must be rejected with its
// own message and left byte for byte as it was.
TEST_F(CoreDataMigratorTest, UnknownOrNewerStore_IsReportedAndLeftAlone)
{
    struct Case
    {
        const char* versionName;
        QString message;
    };
    const QString url = urlText(storePath());
    const QList<Case> cases = {
        {"Elsewhere 3", QStringLiteral("unknown store version at URL ") + url},
        {"ReVudozu 35", QStringLiteral("the store at %1 was made by the newer model version ReVudozu 35").arg(url)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionName);
        PersistentStoreCoordinator::destroyStore(storePath());
        // The current model with one more entity: a layout that no shipped version has.
        QFile file(ModelBundle().modelDirectory() + QStringLiteral("/ReVudozu 34.mom"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray json = file.readAll();
        // Inserts an extra entity at the head of the entity list by text replacement, so the
        // layout hash differs from that of every shipped model.
        json.replace("\"entities\": [",
            "\"entities\": [ { \"name\": \"Later\", \"attributes\": [ { \"name\": \"x\", \"type\": \"string\" } ] },");
        // The case's version name becomes the model's name, and so ends up in the fixture's
        // metadata.
        const auto other = ManagedObjectModel::fromJson(json, QString::fromLatin1(c.versionName));
        ASSERT_TRUE(other);
        ASSERT_TRUE(StoreFixtureWriter::write(storePath(), other));
        const QByteArray before = fileBytes(storePath());

        const CoreDataMigrator subject = migrator();
        // requiresMigration answers true even though migrateStore then refuses, so a caller must
        // be ready for migrateStore to throw.
        EXPECT_TRUE(subject.requiresMigration(storePath(), CoreDataMigrationVersion::current()));
        try {
            subject.migrateStore(storePath(), CoreDataMigrationVersion::current());
            FAIL() << "the migration succeeded";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(fileBytes(storePath()), before);
        EXPECT_EQ(temporaryFiles(), QStringList());
    }
}

TEST_F(CoreDataMigratorTest, WriteAheadLog_IsFoldedBeforeTheFirstStep)
{
    writeStore(20);
    const auto fromModel = model(20);
    // A change that only the log holds: the coordinator stays open while the files are copied.
    QTemporaryDir copy;
    const QString copiedStore = copy.filePath(QStringLiteral("Copied.storedata"));
    {
        // The coordinator is shared with the context, and both stay open until the files have been
        // copied. The copied main file therefore lacks the change that only the copied log holds.
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(fromModel);
        ASSERT_TRUE(coordinator->addPersistentStore(storePath()));
        ManagedObjectContext context(fromModel);
        ASSERT_TRUE(context.loadPersistentStore(coordinator));
        ManagedObject* board = context.fetch(FetchRequest(QStringLiteral("Kanban"))).value(0);
        ASSERT_TRUE(board);
        board->setValue(QStringLiteral("title"), QStringLiteral("Only in the log"));
        ASSERT_TRUE(context.save());
        // A non-empty log confirms that the log holds content when the files are copied.
        ASSERT_GT(QFileInfo(storePath() + QLatin1String("-wal")).size(), 0);
        ASSERT_TRUE(QFile::copy(storePath(), copiedStore));
        ASSERT_TRUE(QFile::copy(storePath() + QLatin1String("-wal"), copiedStore + QLatin1String("-wal")));
    }

    // The title can be found afterwards only if the copied log was folded into the store before
    // the first step read it.
    migrator().migrateStore(copiedStore, CoreDataMigrationVersion::current());
    // Exactly one description line must carry the new title.
    EXPECT_TRUE(StoreFixtureWriter::describe(copiedStore, model(34), *fromModel)
                    .filter(QStringLiteral("title=Only in the log"))
                    .size()
        == 1);
    EXPECT_EQ(temporaryFiles(), QStringList());
}

TEST_F(CoreDataMigratorTest, ModelLoader_PrefersOmoAndNamesWhatIsMissing)
{
    QTemporaryDir bundleFolder;
    const auto writeFile = [&](const QString& name, const QByteArray& content) {
        QFile file(bundleFolder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    writeFile(QStringLiteral("ReVudozu 5.omo"), R"({"entities": [{"name": "FromOmo"}]})");
    writeFile(QStringLiteral("ReVudozu 5.mom"), R"({"entities": [{"name": "FromMom"}]})");
    writeFile(QStringLiteral("ReVudozu 6.mom"), "not a model");
    // The same folder is given for both paths. Version 5 has both kinds of file, version 6 has a
    // file that does not parse, and version 7 has none.
    const ModelBundle bundle(bundleFolder.path(), bundleFolder.path());

    // Finding the FromOmo entity shows that the .omo file was chosen over the .mom file.
    EXPECT_TRUE(bundle.managedObjectModel(QStringLiteral("ReVudozu 5"))->entity(QStringLiteral("FromOmo")));
    // Returns the message of the StoreError that a load throws, or an empty string when none is
    // thrown.
    const auto messageOf = [&](const QString& resource) {
        try {
            bundle.managedObjectModel(resource);
        } catch (const StoreError& error) {
            return error.message();
        }
        return QString();
    };
    // A file that does not parse and a file that is absent give different messages.
    EXPECT_EQ(messageOf(QStringLiteral("ReVudozu 6")), QStringLiteral("unable to load model in bundle"));
    EXPECT_EQ(messageOf(QStringLiteral("ReVudozu 7")), QStringLiteral("unable to find model in bundle"));
}

} // namespace
