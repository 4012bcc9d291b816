/*
 * Tests store migration from end to end. MappingModel is checked for which model changes it can
 * infer and for how it reads an explicit mapping file. MigrationManager then copies a saved store
 * from one model version to the next through that mapping, running the registered entity policies
 * as it goes. Each fixture builds its models from JSON with the model helper, writes a source
 * store through a coordinator and a context, and removes that store before any migration reads the
 * file. Results are checked by reopening the destination under the new model or by reading its
 * rows and schema text through StoreSchema. The second fixture chains four versions to compare one
 * multi-step pass with the same steps run one after another.
 */
#include "Platform/core/objectgraph/MigrationManager.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/core/objectgraph/MappingModel.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"
#include "support/QStringPrinting.h"
#include "support/StoreSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Wraps the entity list in an object with an "entities" array and parses it as the named version.
// A parse failure is reported with the version name and the message, and whatever fromJson
// returned, possibly empty, is passed back.
std::shared_ptr<const ManagedObjectModel> model(const QString& versionName, const QByteArray& entities)
{
    QString error;
    auto result = ManagedObjectModel::fromJson("{\"entities\": [" + entities + "]}", versionName, &error);
    EXPECT_TRUE(result) << versionName.toStdString() << ": " << error.toStdString();
    return result;
}

// Boards with ordered cards; tasks are cards with a due flag.
const QByteArray boardEntities = R"(
    { "name": "Board", "attributes": [ { "name": "title", "type": "string" } ],
      "relationships": [ { "name": "cards", "destination": "Card", "toMany": true, "ordered": true, "inverse": "board" } ] },
    { "name": "Card", "attributes": [ { "name": "title", "type": "string" }, { "name": "notes", "type": "binary" },
                                      { "name": "legacy", "type": "integer32" } ],
      "relationships": [ { "name": "board", "destination": "Board", "inverse": "cards" } ] },
    { "name": "Task", "parent": "Card", "attributes": [ { "name": "due", "type": "boolean" } ] })";

// Returns nothing when a mapping can be inferred from the first entity list to the second, and the
// inference message otherwise, so a caller can compare the outcome to one plain string.
std::optional<QString> inferenceError(const QByteArray& source, const QByteArray& destination)
{
    QString error;
    if (MappingModel::inferred(
            *model(QStringLiteral("Old"), source), *model(QStringLiteral("New"), destination), &error))
        return std::nullopt;
    return error;
}

TEST(MappingModelTest, Inferred_RefusesWhatCopyingCannotCarryOver)
{
    const QByteArray item = R"({ "name": "Item", "attributes": [ { "name": "title", "type": "string" } ] })";
    const QByteArray other = R"({ "name": "Other" })";
    struct Case
    {
        const char* name;
        QByteArray destination;
        QString error; // empty: inferable
    };
    // Every destination but two keeps Other unchanged beside Item, so each case differs from the
    // source only in Item. "removed table" drops Other entirely, and the last case moves Other
    // under Item.
    const QList<Case> cases = {
        {"new optional attribute",
            R"({ "name": "Item", "attributes": [ { "name": "title", "type": "string" },
            { "name": "count", "type": "integer16" } ] }, )"
                + other,
            {}},
        {"new required attribute with a default",
            R"({ "name": "Item", "attributes": [ { "name": "title", "type": "string" },
            { "name": "count", "type": "integer16", "optional": false, "default": 3 } ] }, )"
                + other,
            {}},
        {"new required attribute without a default",
            R"({ "name": "Item", "attributes": [ { "name": "title", "type": "string" },
            { "name": "count", "type": "integer16", "optional": false } ] }, )"
                + other,
            QStringLiteral("the new required attribute Item.count has no default value")},
        {"attribute becoming required without a default",
            R"({ "name": "Item", "attributes": [
            { "name": "title", "type": "string", "optional": false } ] }, )"
                + other,
            QStringLiteral("the attribute Item.title becomes required without a default value")},
        {"attribute changing its type",
            R"({ "name": "Item", "attributes": [ { "name": "title", "type": "binary" } ] }, )" + other,
            QStringLiteral("the attribute Item.title changes its type")},
        {"removed attribute", R"({ "name": "Item" }, )" + other, {}},
        {"removed table", item, {}},
        {"entity moving under another", R"({ "name": "Item", "attributes": [ { "name": "title", "type": "string" } ] },
            { "name": "Other", "parent": "Item" })",
            QStringLiteral("the entity Other moves to another table")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is always Item plus Other. An inferable case turns into an empty string, so a
        // single comparison covers both success and refusal.
        const std::optional<QString> error = inferenceError(item + ", " + other, c.destination);
        EXPECT_EQ(error.value_or(QString()).toStdString(), c.error.toStdString());
    }

    // Relationships and subentities.
    const QByteArray tree = R"({ "name": "Node", "relationships": [
        { "name": "kids", "destination": "Node", "toMany": true, "ordered": true, "inverse": "up" },
        { "name": "up", "destination": "Node", "inverse": "kids" } ] },
        { "name": "Leaf", "parent": "Node" })";
    // Dropping only "ordered" from kids is enough for inference to count the relationship as
    // changed.
    EXPECT_EQ(inferenceError(tree, R"({ "name": "Node", "relationships": [
        { "name": "kids", "destination": "Node", "toMany": true, "inverse": "up" },
        { "name": "up", "destination": "Node", "inverse": "kids" } ] }, { "name": "Leaf", "parent": "Node" })"),
        QStringLiteral("the relationship Node.kids changes its destination, kind or inverse"));
    // Leaf is dropped while Node, whose table it shares, stays, and inference refuses that.
    EXPECT_EQ(inferenceError(tree, R"({ "name": "Node", "relationships": [
        { "name": "kids", "destination": "Node", "toMany": true, "ordered": true, "inverse": "up" },
        { "name": "up", "destination": "Node", "inverse": "kids" } ] })"),
        QStringLiteral("the entity Leaf is removed while its table stays"));
    // Both Owner and the required relationship to it are new, so existing nodes would have nothing
    // to point to.
    EXPECT_EQ(inferenceError(R"({ "name": "Node" })", R"({ "name": "Node", "relationships": [
        { "name": "owner", "destination": "Owner", "inverse": "nodes", "optional": false } ] },
        { "name": "Owner", "relationships": [ { "name": "nodes", "destination": "Node", "toMany": true, "inverse": "owner" } ] })"),
        QStringLiteral("the new required relationship Node.owner has no value to start from"));
}

// The same board entities serve as both V1 and V2, so only the version and entity names inside the
// file decide whether it is accepted.
TEST(MappingModelTest, ExplicitFile_NamesItsVersionsAndEntities)
{
    const auto source = model(QStringLiteral("V1"), boardEntities);
    const auto destination = model(QStringLiteral("V2"), boardEntities);
    QTemporaryDir folder;
    // Writes the JSON over the same file on each call, truncating the earlier text. It then parses
    // the file against V1 and V2 and returns the mapping together with its error message.
    const auto mappingFrom = [&](const QByteArray& json) {
        QFile file(folder.filePath(QStringLiteral("mapping")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        file.close();
        QString error;
        const std::optional<MappingModel> mapping
            = MappingModel::fromFile(file.fileName(), *source, *destination, &error);
        return std::make_pair(mapping, error);
    };

    const auto [mapping, error] = mappingFrom(
        R"({ "source": "V1", "destination": "V2", "entityMappings": [ { "entity": "Card", "policy": "Cards" } ] })");
    ASSERT_TRUE(mapping) << error.toStdString();
    // A mapping read from a file is reported as not inferred, even when it names a single entity.
    EXPECT_FALSE(mapping->isInferred());
    ASSERT_EQ(mapping->entityMappings().size(), 1);
    EXPECT_EQ(mapping->entityMappings().first().policyName, QStringLiteral("Cards"));

    // Refused because the file names V0 as its source, while the source model is V1.
    EXPECT_FALSE(mappingFrom(R"({ "source": "V0", "destination": "V2" })").first);
    // Lane is an entity of neither model, so the file is refused.
    EXPECT_FALSE(
        mappingFrom(R"({ "source": "V1", "destination": "V2", "entityMappings": [ { "entity": "Lane" } ] })").first);
    // Text that is not JSON at all also yields no mapping.
    EXPECT_FALSE(mappingFrom("not json").first);
}

// Version 2 drops Card.legacy, gives tasks a required "priority" with a default, cards a
// required "heading" that only the policy can fill, and boards a title they must have.
const QByteArray boardEntities2 = R"(
    { "name": "Board", "attributes": [ { "name": "title", "type": "string", "optional": false, "default": "Untitled" } ],
      "relationships": [ { "name": "cards", "destination": "Card", "toMany": true, "ordered": true, "inverse": "board" } ] },
    { "name": "Card", "attributes": [ { "name": "title", "type": "string" }, { "name": "notes", "type": "binary" },
                                      { "name": "heading", "type": "string", "optional": false } ],
      "relationships": [ { "name": "board", "destination": "Board", "inverse": "cards" } ] },
    { "name": "Task", "parent": "Card", "attributes": [ { "name": "due", "type": "boolean" },
                                                        { "name": "priority", "type": "integer16", "optional": false, "default": 2 } ] })";

// Sets one destination value, by default heading, to the source entity name, a colon and the
// upper-cased source title, so "sow" on a Task becomes "Task:SOW". Passing another key lets a test
// make the policy write a value that the destination entity does not have.
class HeadingPolicy : public EntityMigrationPolicy
{
public:
    explicit HeadingPolicy(QString key = QStringLiteral("heading"))
        : m_key(std::move(key))
    {
    }
    // Always succeeds and never writes to the error pointer.
    bool createDestinationInstances(const MigrationRecord& source, MigrationRecord& destination, QString*) override
    {
        destination.values.insert(m_key,
            source.entityName + QLatin1Char(':') + source.values.value(QStringLiteral("title")).toString().toUpper());
        return true;
    }

private:
    QString m_key;
};

// Reads the named columns of the old row and none of the new one, and notes what it was given.
class NarrowPolicy : public EntityMigrationPolicy
{
public:
    // The given list is held by pointer and must outlive the policy. The read list is copied, so
    // later changes to the caller's list reach only policies built afterwards.
    NarrowPolicy(QStringList* given, QStringList read)
        : m_given(given)
        , m_read(std::move(read))
    {
    }
    bool createDestinationInstances(const MigrationRecord& source, MigrationRecord& destination, QString*) override
    {
        // Records one line per call: the source keys, then " / ", then the destination keys, each
        // joined with commas. A test can then see exactly which columns were handed over.
        m_given->append(source.values.keys().join(QLatin1Char(',')) + QStringLiteral(" / ")
            + destination.values.keys().join(QLatin1Char(',')));
        destination.values.insert(
            QStringLiteral("heading"), source.values.value(QStringLiteral("title")).toString().toUpper());
        return true;
    }
    // These two overrides narrow what the manager passes in: only the named source columns, and no
    // destination columns at all.
    std::optional<QStringList> sourceColumnsRead() const override { return m_read; }
    std::optional<QStringList> destinationColumnsRead() const override { return QStringList(); }

private:
    QStringList* m_given;
    QStringList m_read;
};

class MigrationManagerTest : public ::testing::Test
{
protected:
    // Builds a V1 store holding one titled board with three cards, plus a second board with no
    // title. The store is then removed from its coordinator, so migrations read a finished file.
    void SetUp() override
    {
        m_source = model(QStringLiteral("V1"), boardEntities);
        m_destination = model(QStringLiteral("V2"), boardEntities2);
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(m_source);
        ASSERT_TRUE(coordinator->addPersistentStore(sourcePath()));
        {
            ManagedObjectContext context(m_source);
            ASSERT_TRUE(context.loadPersistentStore(coordinator));
            ManagedObject* board = context.insertNewObject(QStringLiteral("Board"));
            board->setValue(QStringLiteral("title"), QStringLiteral("Garden"));
            for (const char* title : {"dig", "sow", "water"}) {
                // Only "sow" starts with 's', so it becomes the single Task. Because each card is
                // inserted at index 0, the board's final order is water, sow, dig.
                ManagedObject* card = context.insertNewObject(QString::fromLatin1(title[0] == 's' ? "Task" : "Card"));
                card->setValue(QStringLiteral("title"), QString::fromLatin1(title));
                // Two fixed bytes followed by the title give each card a distinct binary value,
                // which the migrated store must carry over byte for byte.
                card->setValue(QStringLiteral("notes"), QByteArray("\x00\x01", 2) + title);
                // Fills a column that V2 drops, so the migration has data to discard.
                card->setValue(QStringLiteral("legacy"), 7);
                board->insertObject(QStringLiteral("cards"), card, 0);
            }
            // This board is left without a title, to show that V2's required title takes its
            // default.
            context.insertNewObject(QStringLiteral("Board"));
            ASSERT_TRUE(context.save());
            // The host of the object URI is kept so a test can check that the migrated store keeps
            // the same identity.
            m_storeUUID = board->objectIDURI().host();
        }
        ASSERT_TRUE(coordinator->removePersistentStore());
        // Registered under the name that the explicit mapping gives for Card.
        m_policies.registerPolicy<HeadingPolicy>(QStringLiteral("Headings"));
    }

    // V2 adds a required heading with no default, which inference refuses. This mapping file
    // instead runs the Headings policy for Card, and the file is read back against the fixture's
    // two models.
    MappingModel explicitMapping()
    {
        QFile file(m_folder.filePath(QStringLiteral("V1 to V2.mapping")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({ "source": "V1", "destination": "V2",
                        "entityMappings": [ { "entity": "Card", "policy": "Headings" } ] })");
        file.close();
        QString error;
        std::optional<MappingModel> mapping
            = MappingModel::fromFile(file.fileName(), *m_source, *m_destination, &error);
        EXPECT_TRUE(mapping) << error.toStdString();
        return *mapping;
    }

    QString sourcePath() const { return m_folder.filePath(QStringLiteral("source.storedata")); }
    QString destinationPath() const { return m_folder.filePath(QStringLiteral("destination.storedata")); }

    QTemporaryDir m_folder;
    std::shared_ptr<const ManagedObjectModel> m_source;
    std::shared_ptr<const ManagedObjectModel> m_destination;
    // Holds HeadingPolicy for the tests that use the fixture's registry. Other tests build their
    // own registry.
    MigrationPolicyRegistry m_policies;
    QString m_storeUUID;
};

TEST_F(MigrationManagerTest, Migrate_KeepsObjectsAndOrderAndRunsThePolicyOnEachCard)
{
    MigrationManager manager(m_source, m_destination, m_policies);
    QString error;
    ASSERT_TRUE(manager.migrateStore(sourcePath(), explicitMapping(), destinationPath(), &error))
        << error.toStdString();

    auto coordinator = std::make_shared<PersistentStoreCoordinator>(m_destination);
    ASSERT_TRUE(coordinator->addPersistentStore(destinationPath(), &error)) << error.toStdString();
    ManagedObjectContext context(m_destination);
    ASSERT_TRUE(context.loadPersistentStore(coordinator, &error)) << error.toStdString();
    // Both boards survive. The one saved without a title now holds V2's default.
    const QList<ManagedObject*> boards = context.fetch(FetchRequest(QStringLiteral("Board")));
    ASSERT_EQ(boards.size(), 2);
    EXPECT_EQ(boards.at(0)->stringValue(QStringLiteral("title")), QStringLiteral("Garden"));
    EXPECT_EQ(boards.at(1)->stringValue(QStringLiteral("title")), QStringLiteral("Untitled"));
    // The first board's URI host matches the source store's, so the identity was carried over.
    EXPECT_EQ(boards.first()->objectIDURI().host(), m_storeUUID);
    QStringList cards;
    // Each line lists the heading, the notes in hex, the entity name and the priority. The
    // priority is -1 when the entity has no priority attribute, as with Card.
    for (const ManagedObject* card : boards.first()->objects(QStringLiteral("cards")))
        cards.append(QStringLiteral("%1 %2 %3 %4")
                         .arg(card->stringValue(QStringLiteral("heading")),
                             QString::fromLatin1(card->dataValue(QStringLiteral("notes")).toHex()))
                         .arg(card->entity()->name())
                         .arg(card->entity()->attribute(QStringLiteral("priority"))
                                 ? card->integerValue(QStringLiteral("priority"))
                                 : -1));
    // The order water, sow, dig matches the index-0 inserts in SetUp. Only the Task gets priority
    // 2, from V2's default. Each heading carries the source entity name, which shows the Card
    // policy also ran on the Task subentity. Each notes value is 0001 followed by the title's
    // bytes.
    EXPECT_EQ(cards,
        (QStringList {QStringLiteral("Card:WATER 00017761746572 Card -1"), QStringLiteral("Task:SOW 0001736f77 Task 2"),
            QStringLiteral("Card:DIG 0001646967 Card -1")}));
    // Every required value is there: the migrated store saves.
    boards.first()->setValue(QStringLiteral("title"), QStringLiteral("Orchard"));
    // The save succeeds only if every required value is present: heading, priority and title.
    EXPECT_TRUE(context.save(&error)) << error.toStdString();
}

// A scratch store, read once more by a next step, may go without the lookup indexes and with
// pages of its own size; it holds the same rows either way, and nothing is left beside it.
TEST_F(MigrationManagerTest, Migrate_WritesTheLookupIndexesAndPageSizeAsAsked)
{
    // A store created fresh under V2 gives the full schema to compare each migrated store against.
    const QString complete = m_folder.filePath(QStringLiteral("complete.storedata"));
    {
        PersistentStoreCoordinator coordinator(m_destination);
        ASSERT_TRUE(coordinator.addPersistentStore(complete));
        ASSERT_TRUE(coordinator.removePersistentStore());
    }
    const StoreSchema expected = StoreSchema::of(complete);
    // Guards the test itself: if the reference had no lookup index, the cases with and without
    // indexes could not be told apart.
    ASSERT_TRUE(std::any_of(expected.objects.cbegin(), expected.objects.cend(),
        [](const QString& object) { return object.startsWith(QLatin1String("Card_board_INDEX: CREATE INDEX")); }));

    struct Case
    {
        bool lookupIndexes;
        int pageSize;
    };
    // A page size of 0 leaves the default, which is read from the reference store.
    for (const Case& c : {Case {true, 0}, Case {false, 0}, Case {false, 65536}, Case {true, 8192}}) {
        SCOPED_TRACE(testing::Message() << "lookup indexes " << c.lookupIndexes << ", page size " << c.pageSize);
        // migrateStore refuses an existing destination, so each case first removes the store left
        // by the one before.
        PersistentStoreCoordinator::destroyStore(destinationPath());
        MigrationManager manager(m_source, m_destination, m_policies);
        manager.setLookupIndexes(c.lookupIndexes);
        manager.setPageSize(c.pageSize);
        QString error;
        ASSERT_TRUE(manager.migrateStore(sourcePath(), explicitMapping(), destinationPath(), &error))
            << error.toStdString();

        const StoreSchema written = StoreSchema::of(destinationPath());
        EXPECT_EQ(written.objects, c.lookupIndexes ? expected.objects : expected.withoutLookupIndexes());
        EXPECT_EQ(written.pageSize, c.pageSize ? c.pageSize : expected.pageSize);
        // Only the store file itself may match destination*, so no side files remain after the
        // migration.
        EXPECT_EQ(QDir(m_folder.path()).entryList({QStringLiteral("destination*")}, QDir::Files),
            QStringList {QStringLiteral("destination.storedata")});
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(m_destination);
        ASSERT_TRUE(coordinator->addPersistentStore(destinationPath(), &error)) << error.toStdString();
        ManagedObjectContext context(m_destination);
        ASSERT_TRUE(context.loadPersistentStore(coordinator, &error)) << error.toStdString();
        // All three cards are readable whichever options were used.
        EXPECT_EQ(context.fetch(FetchRequest(QStringLiteral("Card"))).size(), 3);
    }
}

TEST_F(MigrationManagerTest, Policy_IsGivenOnlyTheColumnsItReads)
{
    QStringList given;
    MigrationPolicyRegistry policies;
    QStringList read {QStringLiteral("title")};
    // The factory lambda captures read by reference. Each policy it builds copies whatever read
    // holds at that moment.
    policies.registerPolicy(QStringLiteral("Headings"), [&] { return std::make_unique<NarrowPolicy>(&given, read); });
    MigrationManager manager(m_source, m_destination, policies);
    QString error;
    ASSERT_TRUE(manager.migrateStore(sourcePath(), explicitMapping(), destinationPath(), &error))
        << error.toStdString();
    // Each of the three cards was given only title from the old row and nothing from the new one.
    EXPECT_EQ(given, QStringList(3, QStringLiteral("title / ")));
    // Rows of the Card table. Each upper-cased title must appear as a heading exactly once.
    const QStringList cards = StoreSchema::rowsOf(destinationPath()).filter(QStringLiteral("Card: "));
    for (const char* heading : {"DIG", "SOW", "WATER"})
        EXPECT_EQ(cards.filter(QStringLiteral("heading=text:%1").arg(QLatin1String(heading))).size(), 1) << heading;

    PersistentStoreCoordinator::destroyStore(destinationPath());
    // Policies built from here on ask for subtitle, which V1's Card lacks. The second run must
    // therefore fail without leaving a destination file.
    read = {QStringLiteral("subtitle")};
    EXPECT_FALSE(manager.migrateStore(sourcePath(), explicitMapping(), destinationPath(), &error));
    EXPECT_EQ(error, QStringLiteral("a migration policy reads subtitle, which is not a column of \"Card\""));
    EXPECT_FALSE(QFileInfo::exists(destinationPath()));
}

TEST_F(MigrationManagerTest, Failure_LeavesNoDestinationAndTheSourceAsItWas)
{
    // The source bytes are kept so each case can confirm that its failure left the source
    // untouched.
    QFile source(sourcePath());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray before = source.readAll();
    source.close();

    struct Case
    {
        const char* name;
        std::function<void(MigrationPolicyRegistry&)> policies;
        QString error;
    };
    const QList<Case> cases = {
        {"no policy", [](MigrationPolicyRegistry&) {},
            QStringLiteral("no entity migration policy is registered as Headings")},
        {"policy writing elsewhere",
            [](MigrationPolicyRegistry& registry) {
                registry.registerPolicy(QStringLiteral("Headings"),
                    [] { return std::make_unique<HeadingPolicy>(QStringLiteral("subtitle")); });
            },
            QStringLiteral("a migration policy set subtitle, which is not a column of \"Card\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MigrationPolicyRegistry policies;
        c.policies(policies);
        MigrationManager manager(m_source, m_destination, policies);
        QString error;
        // Each case must fail with its own message, leave no destination file and leave the source
        // bytes as they were.
        EXPECT_FALSE(manager.migrateStore(sourcePath(), explicitMapping(), destinationPath(), &error));
        EXPECT_EQ(error.toStdString(), c.error.toStdString());
        EXPECT_FALSE(QFileInfo::exists(destinationPath()));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_EQ(source.readAll(), before);
        source.close();
    }
}

TEST_F(MigrationManagerTest, Migrate_RefusesAnExistingDestinationOrAnotherModelsStore)
{
    MigrationManager manager(m_source, m_destination, m_policies);
    // A plain file already sits at the destination path. It must be refused and left with its
    // text.
    QFile existing(destinationPath());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    QString error;
    EXPECT_FALSE(manager.migrateStore(sourcePath(), explicitMapping(), destinationPath(), &error));
    EXPECT_EQ(error, QStringLiteral("a file already exists at ") + destinationPath());
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep me"));

    // The models are swapped, so this manager expects a V2 store. The file is a V1 store and is
    // refused, and the message names V2.
    MigrationManager backwards(m_destination, m_source, m_policies);
    EXPECT_FALSE(
        backwards.migrateStore(sourcePath(), explicitMapping(), m_folder.filePath(QStringLiteral("other")), &error));
    EXPECT_EQ(error, sourcePath() + QStringLiteral(" is not a store of V2"));
}

} // namespace

// A way of four versions that keeps, adds, drops and brings back columns and tables: titles
// become required with a default, leaves gain a colour with a default that twigs later gain
// with another one, "legacy" goes and comes back, as does the table of extras, and sizes become
// required only in the last step.
const QList<QByteArray> wayEntities = {
    R"({ "name": "Node", "abstract": true,
         "attributes": [ { "name": "title", "type": "string" }, { "name": "size", "type": "integer32" },
                         { "name": "legacy", "type": "double" } ],
         "relationships": [ { "name": "kids", "destination": "Node", "toMany": true, "ordered": true, "inverse": "up" },
                            { "name": "up", "destination": "Node", "inverse": "kids" } ] },
       { "name": "Leaf", "parent": "Node", "attributes": [ { "name": "weight", "type": "double" } ] },
       { "name": "Twig", "parent": "Node" },
       { "name": "Extra", "attributes": [ { "name": "x", "type": "string" } ] })",
    R"({ "name": "Node", "abstract": true,
         "attributes": [ { "name": "title", "type": "string", "optional": false, "default": "Untitled" },
                         { "name": "size", "type": "integer32" },
                         { "name": "flag", "type": "boolean", "optional": false, "default": true } ],
         "relationships": [ { "name": "kids", "destination": "Node", "toMany": true, "ordered": true, "inverse": "up" },
                            { "name": "up", "destination": "Node", "inverse": "kids" } ] },
       { "name": "Leaf", "parent": "Node", "attributes": [ { "name": "weight", "type": "double" },
           { "name": "colour", "type": "integer16", "optional": false, "default": 3 } ] },
       { "name": "Twig", "parent": "Node" })",
    R"({ "name": "Node", "abstract": true,
         "attributes": [ { "name": "title", "type": "string", "optional": false, "default": "Untitled" },
                         { "name": "size", "type": "integer32" },
                         { "name": "flag", "type": "boolean", "optional": false, "default": true },
                         { "name": "legacy", "type": "double" } ],
         "relationships": [ { "name": "kids", "destination": "Node", "toMany": true, "ordered": true, "inverse": "up" },
                            { "name": "up", "destination": "Node", "inverse": "kids" } ] },
       { "name": "Leaf", "parent": "Node", "attributes": [ { "name": "weight", "type": "double" },
           { "name": "colour", "type": "integer16", "optional": false, "default": 3 } ] },
       { "name": "Twig", "parent": "Node", "attributes": [ { "name": "colour", "type": "integer16", "default": 5 } ] },
       { "name": "Extra", "attributes": [ { "name": "x", "type": "string" } ] })",
    R"({ "name": "Node", "abstract": true,
         "attributes": [ { "name": "title", "type": "string", "optional": false, "default": "Untitled" },
                         { "name": "size", "type": "integer32", "optional": false, "default": 7 },
                         { "name": "flag", "type": "boolean", "optional": false, "default": true },
                         { "name": "legacy", "type": "double" } ],
         "relationships": [ { "name": "kids", "destination": "Node", "toMany": true, "ordered": true, "inverse": "up" },
                            { "name": "up", "destination": "Node", "inverse": "kids" } ] },
       { "name": "Leaf", "parent": "Node", "attributes": [ { "name": "weight", "type": "double" },
           { "name": "colour", "type": "integer16", "optional": false, "default": 3 } ] },
       { "name": "Twig", "parent": "Node", "attributes": [ { "name": "colour", "type": "integer16", "default": 5 } ] },
       { "name": "Extra", "attributes": [ { "name": "x", "type": "string" } ] })",
};

class MigrationPassTest : public ::testing::Test
{
protected:
    // Builds models W1 to W4 and a W1 store. apple is a fully set Leaf, bare is a Leaf with only
    // legacy, twig is a titled Twig, and there is one Extra row.
    void SetUp() override
    {
        for (int i = 0; i < wayEntities.size(); ++i)
            m_models.append(model(QStringLiteral("W%1").arg(i + 1), wayEntities.at(i)));
        const auto first = m_models.first();
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(first);
        ASSERT_TRUE(coordinator->addPersistentStore(path(QStringLiteral("source"))));
        {
            ManagedObjectContext context(first);
            ASSERT_TRUE(context.loadPersistentStore(coordinator));
            ManagedObject* apple = context.insertNewObject(QStringLiteral("Leaf"));
            apple->setValue(QStringLiteral("title"), QStringLiteral("apple"));
            apple->setValue(QStringLiteral("size"), 2);
            apple->setValue(QStringLiteral("legacy"), 1.5);
            apple->setValue(QStringLiteral("weight"), 0.25);
            ManagedObject* bare = context.insertNewObject(QStringLiteral("Leaf"));
            bare->setValue(QStringLiteral("legacy"), 2.5);
            ManagedObject* twig = context.insertNewObject(QStringLiteral("Twig"));
            twig->setValue(QStringLiteral("title"), QStringLiteral("twig"));
            apple->insertObject(QStringLiteral("kids"), twig, 0);
            // Both kids are inserted at index 0, so apple's kids end up as bare, then twig.
            apple->insertObject(QStringLiteral("kids"), bare, 0);
            context.insertNewObject(QStringLiteral("Extra"))->setValue(QStringLiteral("x"), QStringLiteral("gone"));
            ASSERT_TRUE(context.save());
        }
        ASSERT_TRUE(coordinator->removePersistentStore());
    }

    // Infers the mapping from version step to version step plus one, so step 0 maps W1 to W2.
    MappingModel inferred(int step) const
    {
        QString error;
        std::optional<MappingModel> mapping = MappingModel::inferred(*m_models.at(step), *m_models.at(step + 1), &error);
        EXPECT_TRUE(mapping) << error.toStdString();
        return *mapping;
    }

    QString path(const QString& name) const { return m_folder.filePath(name + QStringLiteral(".storedata")); }

    QTemporaryDir m_folder;
    QList<std::shared_ptr<const ManagedObjectModel>> m_models;
    MigrationPolicyRegistry m_policies;
};

TEST_F(MigrationPassTest, OnePass_WritesWhatTheStepsOneAfterAnotherWrite)
{
    QList<MappingModel> mappings;
    QString source = path(QStringLiteral("source"));
    // Runs each step as its own migration and feeds each result to the next step. After the loop,
    // source names the final W4 store.
    for (int step = 0; step + 1 < m_models.size(); ++step) {
        mappings.append(inferred(step));
        MigrationManager manager(m_models.at(step), m_models.at(step + 1), m_policies);
        const QString destination = path(QStringLiteral("step%1").arg(step + 1));
        QString error;
        ASSERT_TRUE(manager.migrateStore(source, mappings.last(), destination, &error)) << error.toStdString();
        source = destination;
    }
    for (int step = 0; step < mappings.size(); ++step)
        EXPECT_TRUE(MigrationManager::canShareAPass(*m_models.at(step), *m_models.at(step + 1), mappings.at(step)));

    // One manager holding all four models and the three mappings writes the W4 store in a single
    // pass.
    MigrationManager manager(m_models, m_policies);
    QString error;
    ASSERT_TRUE(manager.migrateStore(path(QStringLiteral("source")), mappings, path(QStringLiteral("pass")), &error))
        << error.toStdString();
    const QStringList rows = StoreSchema::rowsOf(path(QStringLiteral("pass")));
    // The single pass must give the same rows and schema objects as the chained steps.
    EXPECT_EQ(rows, StoreSchema::rowsOf(source));
    EXPECT_EQ(StoreSchema::of(path(QStringLiteral("pass"))).objects, StoreSchema::of(source).objects);

    // What the way gives, beyond agreeing with the steps.
    const auto nodes = rows.filter(QRegularExpression(QStringLiteral("^Node: ")));
    // The Node table holds all three nodes, leaves and the twig alike, and Z_ENT tells them apart.
    ASSERT_EQ(nodes.size(), 3);
    // legacy is dropped in W2 and comes back in W3. The values 1.5 and 2.5 are therefore lost, and
    // every row holds null.
    EXPECT_EQ(nodes.filter(QStringLiteral("legacy=null:")).size(), 3);
    // Only bare had no title. W2 makes title required, with Untitled as its default.
    EXPECT_EQ(nodes.filter(QStringLiteral("title=text:Untitled")).size(), 1);
    // bare and twig had no size, so they get W4's default of 7, while apple keeps its 2.
    EXPECT_EQ(nodes.filter(QStringLiteral("size=integer:7")).size(), 2);
    // Both leaves gain colour in W2 and take its default of 3.
    EXPECT_EQ(nodes.filter(QStringLiteral("Z_ENT=text:Leaf")).filter(QStringLiteral("colour=integer:3")).size(), 2);
    // twig gains colour only in W3, whose default is 5.
    EXPECT_EQ(nodes.filter(QStringLiteral("Z_ENT=text:Twig")).filter(QStringLiteral("colour=integer:5")).size(), 1);
    // Extra is dropped in W2 and returns empty in W3, so the "gone" row does not come back.
    EXPECT_TRUE(rows.filter(QRegularExpression(QStringLiteral("^Extra: "))).isEmpty());
}

TEST_F(MigrationPassTest, Steps_ThatCannotShareAPassAreRefusedOne)
{
    // Attributes of two siblings with one column, whose type changes with the sibling holding it.
    const auto integers = model(QStringLiteral("Integers"), R"(
        { "name": "Node", "abstract": true }, { "name": "A", "parent": "Node", "attributes": [ { "name": "code", "type": "integer32" } ] },
        { "name": "B", "parent": "Node" })");
    const auto texts = model(QStringLiteral("Texts"), R"(
        { "name": "Node", "abstract": true }, { "name": "A", "parent": "Node" },
        { "name": "B", "parent": "Node", "attributes": [ { "name": "code", "type": "string" } ] })");
    // Inference accepts moving code from A to B. Only the pass check refuses it.
    const std::optional<MappingModel> retyping = MappingModel::inferred(*integers, *texts);
    ASSERT_TRUE(retyping);
    EXPECT_FALSE(MigrationManager::canShareAPass(*integers, *texts, *retyping));

    // An explicit mapping that runs a policy for Leaf from W1 to W2.
    QFile file(m_folder.filePath(QStringLiteral("W1 to W2.mapping")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({ "source": "W1", "destination": "W2", "entityMappings": [ { "entity": "Leaf", "policy": "Leaves" } ] })");
    file.close();
    const std::optional<MappingModel> withPolicy = MappingModel::fromFile(file.fileName(), *m_models.at(0), *m_models.at(1));
    ASSERT_TRUE(withPolicy);
    // A step with a policy cannot share a pass either.
    EXPECT_FALSE(MigrationManager::canShareAPass(*m_models.at(0), *m_models.at(1), *withPolicy));

    // Uses the first three models with two mappings: the policy step first, then the inferred step
    // from W2 to W3.
    MigrationManager manager(m_models.mid(0, 3), m_policies);
    QString error;
    EXPECT_FALSE(manager.migrateStore(
        path(QStringLiteral("source")), {*withPolicy, inferred(1)}, path(QStringLiteral("pass")), &error));
    // The error names the pass, not the Leaves policy, which no registry holds. failedBetween
    // gives the indexes of the failing step's two models.
    EXPECT_EQ(error, QStringLiteral("the step from W1 to W2 cannot share a pass"));
    EXPECT_EQ(manager.failedBetween(), std::make_pair(0, 1));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("pass"))));
}

// A failure inside a pass names the step it belongs to.
TEST_F(MigrationPassTest, FailedStep_IsNamedWithinThePass)
{
    // Copies the W1 to W3 entity lists and adds a stringList attribute, words, with a default to
    // W3's Node.
    QList<QByteArray> entities = wayEntities.mid(0, 3);
    entities[2].replace(R"({ "name": "legacy", "type": "double" })",
        R"({ "name": "legacy", "type": "double" }, { "name": "words", "type": "stringList", "default": ["a"] })");
    QList<std::shared_ptr<const ManagedObjectModel>> models = m_models.mid(0, 2);
    // W1 and W2 are reused from the fixture. The altered model keeps the version name W3.
    models.append(model(QStringLiteral("W3"), entities.at(2)));
    // Inference accepts the new attribute. The refusal comes only when the migration tries to
    // write its default.
    const std::optional<MappingModel> last = MappingModel::inferred(*models.at(1), *models.at(2));
    ASSERT_TRUE(last);

    MigrationManager manager(models, m_policies);
    QString error;
    EXPECT_FALSE(
        manager.migrateStore(path(QStringLiteral("source")), {inferred(0), *last}, path(QStringLiteral("pass")), &error));
    EXPECT_EQ(error, QStringLiteral("the default value of the attribute words cannot be written by a migration"));
    // The failure belongs to the second step, between models 1 and 2, and it leaves no pass file.
    EXPECT_EQ(manager.failedBetween(), std::make_pair(1, 2));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("pass"))));
}
