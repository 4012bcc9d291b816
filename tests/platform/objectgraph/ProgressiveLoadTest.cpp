/*
 * Tests that a store opened with some entities deferred can be read in pieces and still end with
 * the same object graph and saved rows as a whole load. Pieces include one relationship owner, a
 * board, a background thread, a barrier or parallel parts. The ProgressiveLoad fixture writes a
 * small board, column, card and entry graph, keeps its dump in `whole`, drops the writer and
 * reopens with Card and Entry deferred. Each test then reads parts, edits and saves, and compares
 * dumps or counts rows straight from the SQLite file with rowCount. Free-standing tests build
 * album, shelf and photo models from JSON through openStore to check how many-to-many pairs are
 * read and saved while only some members are held.
 */
#include "ObjectGraphFixture.h"
#include "support/GraphDump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace ObjectGraphFixture;
using GraphDump::dump;

namespace {

// Entities each fixture context defers at open; Label, Board, Column, Folder and Picture are not
// listed, so they are read at once, as the first test checks for Label.
const QStringList deferred {QStringLiteral("Card"), QStringLiteral("Entry")};

// Runs one single-value query on its own read-only connection, bypassing every context, and
// returns the first column of the first row. It returns -1 if the file cannot be opened, the
// statement does not prepare or no row comes back. Example: after board B is deleted and saved,
// "SELECT count(*) FROM Card" gives 10.
int rowCount(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        // Finalizing a null statement is a harmless no-op in SQLite, so this runs even when
        // prepare failed.
        sqlite3_finalize(statement);
    }
    // SQLite can hand back a handle even when the open fails, so the close runs on both paths;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return count;
}

// A store of `model` at `path`, opened with those entities deferred.
std::unique_ptr<ManagedObjectContext> openStore(
    const std::shared_ptr<const ManagedObjectModel>& model, const QString& path, const QStringList& deferredEntities)
{
    // Unlike the fixture's open, this registers no classes and reports no error text; failures are
    // only recorded by EXPECT, so the context is returned even when adding or loading failed.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    EXPECT_TRUE(coordinator->addPersistentStore(path));
    auto context = std::make_unique<ManagedObjectContext>(model);
    EXPECT_TRUE(context->loadPersistentStore(coordinator, deferredEntities));
    return context;
}

// Two boards of two columns with cards in an order that differs from their keys, labels shared
// across the boards, pictures and history, saved; then opened with cards and entries deferred.
class ProgressiveLoad : public ::testing::Test
{
protected:
    // Supplies the model, the file path and a writer context; SetUp fills and saves through the
    // writer, then drops it before reading.
    Store store;
    // The context under test, opened with `deferred`; some tests replace it by reopening the same
    // file.
    std::unique_ptr<ManagedObjectContext> context;

    // Builds one Folder, a "shared" Label, one Picture and boards A and B. Each board has its own
    // label and two columns of five cards, and each card has two history entries, giving 20 cards
    // and 40 entries. Odd cards carry their board's label and the shared one, even cards only the
    // shared one, so the shared label reaches all 20 cards. Only card 0 of each column gets the
    // picture: A0-0, A1-0, B0-0 and B1-0.
    void SetUp() override
    {
        ManagedObjectContext& writer = *store.context;
        ManagedObject* root = writer.insertNewObject(QStringLiteral("Folder"));
        ManagedObject* shared = writer.insertNewObject(QStringLiteral("Label"));
        shared->setValue(QStringLiteral("name"), QStringLiteral("shared"));
        ManagedObject* picture = writer.insertNewObject(QStringLiteral("Picture"));
        picture->setValue(QStringLiteral("folder"), QStringLiteral("P"));
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
            ManagedObject* board = writer.insertNewObject(QStringLiteral("Board"));
            board->setValue(QStringLiteral("name"), name);
            board->setObject(QStringLiteral("parent"), root);
            ManagedObject* label = writer.insertNewObject(QStringLiteral("Label"));
            label->setValue(QStringLiteral("name"), name + QStringLiteral("-label"));
            label->setObject(QStringLiteral("board"), board);
            for (int c = 0; c < 2; ++c) {
                ManagedObject* column = writer.insertNewObject(QStringLiteral("Column"));
                column->setValue(QStringLiteral("title"), QStringLiteral("%1%2").arg(name).arg(c));
                board->addObject(QStringLiteral("columns"), column);
                for (int i = 0; i < 5; ++i) {
                    ManagedObject* card = writer.insertNewObject(QStringLiteral("Card"));
                    card->setValue(QStringLiteral("title"), QStringLiteral("%1%2-%3").arg(name).arg(c).arg(i));
                    // Each card goes first, so the stored order runs against the keys.
                    column->insertObject(QStringLiteral("cards"), card, 0);
                    card->setObjects(QStringLiteral("labels"), i % 2 ? QList<ManagedObject*> {label, shared}
                                                                      : QList<ManagedObject*> {shared});
                    if (i == 0)
                        card->addObject(QStringLiteral("pictures"), picture);
                    for (int e = 0; e < 2; ++e) {
                        ManagedObject* entry = writer.insertNewObject(QStringLiteral("Entry"));
                        entry->setValue(QStringLiteral("action"), e);
                        // Entries differ by one second and are also inserted at 0, so a card's
                        // history lists entry 1 before entry 0.
                        entry->setValue(QStringLiteral("date"), QDateTime::fromSecsSinceEpoch(1'700'000'000 + e, Qt::UTC));
                        card->insertObject(QStringLiteral("history"), entry, 0);
                    }
                }
            }
        }
        QString error;
        ASSERT_TRUE(writer.save(&error)) << error.toStdString();
        // Taken after the save, so `whole` is the graph as stored; later dumps of contexts
        // reopened from the file are compared with it.
        whole = dump(writer);
        // The writer is dropped before the reading context opens the same file.
        store.context.reset();
        context = open(deferred);
    }

    // Opens a new context on the fixture's file with the given entities deferred and registers
    // classes on it, which openStore does not do. Errors from adding the store or loading it are
    // printed on failure, but the context is still returned.
    std::unique_ptr<ManagedObjectContext> open(const QStringList& deferredEntities)
    {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(store.model);
        QString error;
        EXPECT_TRUE(coordinator->addPersistentStore(store.path, &error)) << error.toStdString();
        auto opened = std::make_unique<ManagedObjectContext>(store.model);
        registerClasses(*opened);
        EXPECT_TRUE(opened->loadPersistentStore(coordinator, deferredEntities, &error)) << error.toStdString();
        return opened;
    }

    // Fetching boards is allowed because Board is never deferred here; returns nullptr when no
    // board has that name, and callers dereference the result without checking.
    ManagedObject* board(const QString& name)
    {
        for (ManagedObject* board : context->fetch(FetchRequest(QStringLiteral("Board"))))
            if (board->stringValue(QStringLiteral("name")) == name)
                return board;
        return nullptr;
    }

    // The board's columns, without reading their cards.
    QList<ManagedObject*> columnsOf(const QString& name) { return board(name)->objects(QStringLiteral("columns")); }

    // Reads every card whose `column` points at one of the board's columns, which is ten cards per
    // board here. Failure shows only through the error string, so the string is asserted empty
    // rather than relying on a return value.
    void loadBoard(const QString& name)
    {
        QString error;
        context->loadObjects(QStringLiteral("Card"), QStringLiteral("column"), columnsOf(name), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // Counts cards reachable from columns whose `cards` are no longer pending; pending columns are
    // skipped so the count itself loads nothing. Any entity but Card gives -1. Example: after
    // loadBoard("A"), A's two columns hold five each and B's are pending, so the result is 10.
    int objectsHeld(const QString& entity)
    {
        // Counted without a fetch, which would read the rest.
        int count = 0;
        for (const ManagedObject* object : columnsOf(QStringLiteral("A")) + columnsOf(QStringLiteral("B")))
            if (!context->isPending(object, QStringLiteral("cards")))
                count += int(object->objects(QStringLiteral("cards")).size());
        return entity == QLatin1String("Card") ? count : -1;
    }

    // Pumps the Qt event loop in 10 ms slices so work the background load hands back to this
    // thread can be taken in. After at most 20 seconds it asserts the entity is fully loaded, so a
    // stalled load fails instead of hanging the test.
    void waitForBackground(const QString& entity)
    {
        QElapsedTimer timer;
        timer.start();
        while (!context->isFullyLoaded(entity) && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(context->isFullyLoaded(entity));
    }

    // The dump of the freshly saved graph, taken before the writer is dropped.
    QStringList whole;
};

} // namespace

TEST_F(ProgressiveLoad, ReadsOnlyTheTablesNotDeferredAtFirst)
{
    // Both deferred entities start unread while a non-deferred one is complete, and no card object
    // exists yet.
    EXPECT_FALSE(context->isFullyLoaded(QStringLiteral("Card")));
    EXPECT_FALSE(context->isFullyLoaded(QStringLiteral("Entry")));
    EXPECT_TRUE(context->isFullyLoaded(QStringLiteral("Label")));
    for (ManagedObject* column : columnsOf(QStringLiteral("A")))
        EXPECT_TRUE(context->isPending(column, QStringLiteral("cards")));
    EXPECT_EQ(objectsHeld(QStringLiteral("Card")), 0);
}

TEST_F(ProgressiveLoad, OneBoardFirstThenTheRestGiveTheGraphOfAWholeLoad)
{
    // Board A alone brings in exactly its ten cards and leaves B's columns pending; the background
    // load then fills in the other ten.
    loadBoard(QStringLiteral("A"));
    EXPECT_EQ(objectsHeld(QStringLiteral("Card")), 10);
    EXPECT_TRUE(context->isPending(columnsOf(QStringLiteral("B")).first(), QStringLiteral("cards")));
    context->loadAllObjectsInBackground(QStringLiteral("Card"));
    waitForBackground(QStringLiteral("Card"));
    // Entries are deferred separately from cards, so they are read here before the dump can equal
    // `whole`.
    EXPECT_TRUE(context->loadAllObjects(QStringLiteral("Entry")));
    EXPECT_EQ(dump(*context), whole);
}

TEST_F(ProgressiveLoad, WhatReadsAPendingRelationshipGetsAllOfIt)
{
    // Through a relationship, a fetch, a link by URI, and in the background: each way to the
    // cards ends with the same graph.
    ManagedObject* column = columnsOf(QStringLiteral("B")).first();
    // Reading a pending relationship loads it in its stored order, not key order, and clears its
    // pending mark.
    EXPECT_EQ(names(column->objects(QStringLiteral("cards"))),
        QStringList({"B0-4", "B0-3", "B0-2", "B0-1", "B0-0"}));
    EXPECT_FALSE(context->isPending(column, QStringLiteral("cards")));

    ManagedObject* card = column->objects(QStringLiteral("cards")).first();
    // A card's history can be read while the Entry table as a whole stays unread.
    EXPECT_EQ(card->objects(QStringLiteral("history")).size(), 2);
    EXPECT_FALSE(context->isFullyLoaded(QStringLiteral("Entry")));

    // In a fresh context, resolving a card's URI alone must bring in the whole Card table, as the
    // next checks assert.
    auto other = open(deferred);
    const QUrl uri = card->objectIDURI();
    ManagedObject* linked = other->objectForURI(uri);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->stringValue(QStringLiteral("title")), QStringLiteral("B0-4"));
    EXPECT_TRUE(other->isFullyLoaded(QStringLiteral("Card")));

    auto fetched = open(deferred);
    // Counting a deferred entity reads it: 20 cards and 40 entries, and the resulting graph dumps
    // equal to `whole`.
    EXPECT_EQ(fetched->count(FetchRequest(QStringLiteral("Card"))), 20);
    EXPECT_EQ(fetched->count(FetchRequest(QStringLiteral("Entry"))), 40);
    EXPECT_EQ(dump(*fetched), whole);

    // A label's cards come from both boards: reading them reads every card.
    auto labels = open(deferred);
    // Label is read at open, so this fetch needs no load; `value(0)` yields null if no label
    // matches, which the next assert catches.
    ManagedObject* shared = labels->fetch(FetchRequest(QStringLiteral("Label"), [](const ManagedObject* o) {
        return o->stringValue(QStringLiteral("name")) == QLatin1String("shared");
    })).value(0);
    ASSERT_TRUE(shared);
    // All 20 cards carry the shared label, so reading its `cards` must load both boards and leave
    // Card fully loaded.
    EXPECT_EQ(shared->objects(QStringLiteral("cards")).size(), 20);
    EXPECT_TRUE(labels->isFullyLoaded(QStringLiteral("Card")));
}

TEST_F(ProgressiveLoad, APendingLoaderMayReadMoreThanOneObjectsMembers)
{
    // Counts how often the context falls back to the loader for a pending relationship.
    int calls = 0;
    context->setPendingLoader([&](ManagedObject* object, const RelationshipDescription& relationship) {
        ++calls;
        // Only a column's `cards` are handled; the loader loads the column's whole board rather
        // than the one column asked for.
        if (relationship.name == QLatin1String("cards") && object->entity()->name() == QLatin1String("Column"))
            loadBoard(object->object(QStringLiteral("board"))->stringValue(QStringLiteral("name")));
    });
    columnsOf(QStringLiteral("A")).first()->objects(QStringLiteral("cards"));
    // One call though both of A's columns are filled: the loader's board load clears the second
    // column's pending mark, so it is never asked for.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(context->isPending(columnsOf(QStringLiteral("A")).last(), QStringLiteral("cards")));
    // Board B's columns stay pending because the loader only read A.
    EXPECT_TRUE(context->isPending(columnsOf(QStringLiteral("B")).first(), QStringLiteral("cards")));
}

TEST_F(ProgressiveLoad, ChangesMadeWhileTheRestIsReadAreKeptOnceAndNothingIsLost)
{
    // A's cards are held and edited while B's are still being read on the thread.
    loadBoard(QStringLiteral("A"));
    context->loadAllObjectsInBackground(QStringLiteral("Card"));
    // The thread reads the rows as they are now; they are taken in only after these changes.
    QThread::msleep(300);

    QList<ManagedObject*> columns = columnsOf(QStringLiteral("A"));
    // A0 reads in reversed order, so this is A0-4; moving it to index 1 of A1 gives the order
    // A1-4, A0-4, A1-3, asserted after reopening.
    ManagedObject* moved = columns.first()->objects(QStringLiteral("cards")).first();
    columns.last()->insertObject(QStringLiteral("cards"), moved, 1);
    // One new card makes 21 in all once the background rows arrive, which checks the moved card is
    // not counted twice.
    ManagedObject* added = context->insertNewObject(QStringLiteral("Card"));
    added->setValue(QStringLiteral("title"), QStringLiteral("new"));
    columns.first()->insertObject(QStringLiteral("cards"), added, 0);
    // A label carried by cards of the board not read yet, deleted before they come in.
    ManagedObject* labelOfB = context->fetch(FetchRequest(QStringLiteral("Label"), [](const ManagedObject* o) {
        return o->stringValue(QStringLiteral("name")) == QLatin1String("B-label");
    })).value(0);
    ASSERT_TRUE(labelOfB);
    context->deleteObject(labelOfB);
    QString error;
    ASSERT_TRUE(context->save(&error)) << error.toStdString();
    // Saving does not wait for or finish the background load.
    EXPECT_FALSE(context->isFullyLoaded(QStringLiteral("Card")));

    waitForBackground(QStringLiteral("Card"));
    EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Card"))), 21);
    // Cards read after the delete must not come in carrying the deleted label.
    for (ManagedObject* card : context->fetch(FetchRequest(QStringLiteral("Card"))))
        for (const ManagedObject* label : card->objects(QStringLiteral("labels")))
            EXPECT_FALSE(label->isDeleted()) << card->stringValue(QStringLiteral("title")).toStdString();
    ASSERT_TRUE(context->save(&error)) << error.toStdString();
    const QStringList afterChanges = dump(*context);

    // Reopening with nothing deferred reads the saved file in one go, so the dump checks what the
    // progressive session wrote.
    context = open({});
    EXPECT_EQ(dump(*context), afterChanges);
    EXPECT_EQ(names(columnsOf(QStringLiteral("A")).last()->objects(QStringLiteral("cards"))),
        QStringList({"A1-4", "A0-4", "A1-3", "A1-2", "A1-1", "A1-0"}));
    // The added card is written once, not again when the background rows are merged.
    EXPECT_EQ(rowCount(store.path, "SELECT count(*) FROM Card WHERE title = 'new'"), 1);
    // No pair row in Card_labels may point at a member key missing from Node once the label is
    // deleted.
    EXPECT_EQ(rowCount(store.path, "SELECT count(*) FROM Card_labels WHERE Z_MEMBER NOT IN (SELECT Z_PK FROM Node)"), 0);
}

TEST_F(ProgressiveLoad, DeletingReachesEveryMemberItCascadesTo)
{
    // Board B's cards and entries are never read here, so the cascade has to reach rows of
    // deferred tables.
    context->deleteObject(board(QStringLiteral("B")));
    QString error;
    ASSERT_TRUE(context->save(&error)) << error.toStdString();
    // Half the cards and entries remain: 20 - 10 cards and 40 - 20 entries, with no label pairs
    // left for deleted cards.
    EXPECT_EQ(rowCount(store.path, "SELECT count(*) FROM Card"), 10);
    EXPECT_EQ(rowCount(store.path, "SELECT count(*) FROM Entry"), 20);
    EXPECT_EQ(rowCount(store.path, "SELECT count(*) FROM Card_labels WHERE Z_OWNER NOT IN (SELECT Z_PK FROM Card)"), 0);
}

TEST_F(ProgressiveLoad, AManyToManyTakesMembersInAndOutBeforeTheRestIsRead)
{
    loadBoard(QStringLiteral("A"));
    // Picture is not deferred, but its `cards` side is pending because Card is.
    ManagedObject* picture = context->fetch(FetchRequest(QStringLiteral("Picture"))).value(0);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(context->isPending(picture, QStringLiteral("cards")));
    // One card of A leaves the picture, another joins it; B's cards keep it.
    QList<ManagedObject*> cards = columnsOf(QStringLiteral("A")).first()->objects(QStringLiteral("cards"));
    ManagedObject* leaving = cards.last();
    ASSERT_EQ(leaving->objects(QStringLiteral("pictures")).size(), 1);
    leaving->setObjects(QStringLiteral("pictures"), {});
    cards.first()->addObject(QStringLiteral("pictures"), picture);
    // Changing the pairs from the cards' side must not load the picture's pending `cards` or the
    // rest of the table.
    EXPECT_TRUE(context->isPending(picture, QStringLiteral("cards")));
    EXPECT_FALSE(context->isFullyLoaded(QStringLiteral("Card")));
    QString error;
    ASSERT_TRUE(context->save(&error)) << error.toStdString();

    context = open({});
    picture = context->fetch(FetchRequest(QStringLiteral("Picture"))).value(0);
    EXPECT_EQ(names(picture->objects(QStringLiteral("cards"))).size(), 4);
    QStringList titles = names(picture->objects(QStringLiteral("cards")));
    titles.sort();
    // B's two cards keep the picture although never read: A0-0 leaves, A0-4 joins, A1-0, B0-0 and
    // B1-0 stay.
    EXPECT_EQ(titles, QStringList({"A0-4", "A1-0", "B0-0", "B1-0"}));
}

TEST_F(ProgressiveLoad, ABarrierTakesWhatTheThreadReadAndWaitsForTheRest)
{
    // The synchronous load runs while the background one is under way and must wait for it rather
    // than read everything again.
    context->loadAllObjectsInBackground(QStringLiteral("Card"));
    QList<std::pair<qint64, qint64>> steps;
    EXPECT_TRUE(context->loadAllObjects(QStringLiteral("Card"), [&](qint64 done, qint64 total) {
        // Records each progress report as done and total; the last must show done equal to total.
        steps.append({done, total});
    }));
    EXPECT_TRUE(context->isFullyLoaded(QStringLiteral("Card")));
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.last().first, steps.last().second);
    EXPECT_TRUE(context->loadAllObjects(QStringLiteral("Entry")));
    EXPECT_EQ(dump(*context), whole);
}

TEST_F(ProgressiveLoad, CountsRowsOnTheThreadWithoutMakingObjects)
{
    // Asks for card counts per column on a background thread, leaving out rows whose `done` is
    // true.
    CountRequest request;
    request.entityName = QStringLiteral("Card");
    request.groupBy = {QStringLiteral("column")};
    // SetUp never sets `done`, so no card is left out and each column counts all five.
    request.excludingTrue = QStringLiteral("done");
    std::vector<CountRow> counts;
    bool done = false;
    context->countInBackground(request, [&](const std::vector<CountRow>& rows) {
        counts = rows;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // The callback is awaited by pumping events for up to 20 seconds, as in waitForBackground.
    while (!done && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(counts.size(), 4u);
    QStringList columns;
    for (const CountRow& row : counts) {
        EXPECT_EQ(row.count, 5);
        ASSERT_EQ(row.destinations.size(), 1);
        // Each group names its single column, which is read without deferral, so its title is
        // available.
        columns << row.destinations.first()->stringValue(QStringLiteral("title"));
    }
    columns.sort();
    EXPECT_EQ(columns, QStringList({"A0", "A1", "B0", "B1"}));
    // Counting must not turn rows into held card objects.
    EXPECT_EQ(objectsHeld(QStringLiteral("Card")), 0);
}

TEST_F(ProgressiveLoad, RefusesToDeferWhatItCannotReadLater)
{
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(store.model);
    ASSERT_TRUE(coordinator->addPersistentStore(store.path));
    // Not root entities, an unknown one, and the owners of labels' ordered pairs.
    for (const QStringList& wrong : {QStringList {QStringLiteral("Board")}, QStringList {QStringLiteral("Label")},
             QStringList {QStringLiteral("Nothing")}, QStringList {QStringLiteral("Node")}}) {
        // A fresh context for each attempt, so one refusal cannot affect the next.
        ManagedObjectContext refused(store.model);
        QString error;
        EXPECT_FALSE(refused.loadPersistentStore(coordinator, wrong, &error)) << wrong.join(',').toStdString();
        // A refusal must also explain itself in the error string.
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(StoreIndexes, AStoreWrittenWithoutThemGetsItsKeyIndexesWhenOpened)
{
    // A store written and saved through its writer, which is dropped before the file is edited
    // directly.
    Store store;
    store.context.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(store.path).constData(), &db), SQLITE_OK);
    // The index is dropped behind the library's back; the assert below checks that the drop took
    // effect.
    sqlite3_exec(db, "DROP INDEX \"Card_column_INDEX\"", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rowCount(store.path, "SELECT count(*) FROM sqlite_master WHERE name = 'Card_column_INDEX'"), 0);
    // Reopening must recreate the missing index; Entry's key index is checked as well.
    store.reopen();
    EXPECT_EQ(rowCount(store.path, "SELECT count(*) FROM sqlite_master WHERE name = 'Card_column_INDEX'"), 1);
    EXPECT_EQ(rowCount(store.path, "SELECT count(*) FROM sqlite_master WHERE name = 'Entry_card_INDEX'"), 1);
}

TEST(ProgressiveLoadPairs, AnOwnerWithUnreadMembersSavesOnlyThePairsOfThoseItHolds)
{
    // Albums own the pairs and photos are read later, shelf by shelf: as the program's picture
    // records and its cards, board by board.
    const auto model = ManagedObjectModel::fromJson(R"({"entities": [
        {"name": "Album", "relationships": [{"name": "photos", "destination": "Photo", "toMany": true, "inverse": "albums"}]},
        {"name": "Shelf", "relationships": [{"name": "photos", "destination": "Photo", "toMany": true, "inverse": "shelf"}]},
        {"name": "Photo", "attributes": [{"name": "name", "type": "string"}],
         "relationships": [{"name": "albums", "destination": "Album", "toMany": true, "inverse": "photos"},
                           {"name": "shelf", "destination": "Shelf", "inverse": "photos"}]}]})",
        QStringLiteral("V"));
    ASSERT_TRUE(model);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pairs.storedata"));
    const auto open = [&](const QStringList& deferredEntities) { return openStore(model, path, deferredEntities); };
    {
        // Everything is read at open for the first session, which writes two photos, each on a
        // shelf of its own, into one album.
        auto context = open({});
        ManagedObject* album = context->insertNewObject(QStringLiteral("Album"));
        for (const QString& name : {QStringLiteral("leaving"), QStringLiteral("kept")}) {
            ManagedObject* photo = context->insertNewObject(QStringLiteral("Photo"));
            photo->setValue(QStringLiteral("name"), name);
            photo->setObject(QStringLiteral("shelf"), context->insertNewObject(QStringLiteral("Shelf")));
            album->addObject(QStringLiteral("photos"), photo);
        }
        ASSERT_TRUE(context->save());
    }
    {
        auto context = open({QStringLiteral("Photo")});
        ManagedObject* album = context->fetch(FetchRequest(QStringLiteral("Album"))).value(0);
        const QList<ManagedObject*> shelves = context->fetch(FetchRequest(QStringLiteral("Shelf")));
        ASSERT_EQ(shelves.size(), 2);
        // Only this shelf's photo is read; the album's `photos` stay pending, which is asserted
        // below.
        ManagedObject* leaving
            = context->loadObjects(QStringLiteral("Photo"), QStringLiteral("shelf"), {shelves.first()}).value(0);
        ASSERT_TRUE(leaving);
        leaving->removeObject(QStringLiteral("albums"), album);
        ManagedObject* added = context->insertNewObject(QStringLiteral("Photo"));
        added->setValue(QStringLiteral("name"), QStringLiteral("added"));
        // A new photo joins the album while the album's other pairs are unread.
        added->addObject(QStringLiteral("albums"), album);
        ASSERT_TRUE(context->isPending(album, QStringLiteral("photos")));
        QString error;
        ASSERT_TRUE(context->save(&error)) << error.toStdString();
        // Saving writes the edited pairs without loading the rest of Photo.
        EXPECT_FALSE(context->isFullyLoaded(QStringLiteral("Photo")));
    }
    auto context = open({});
    ManagedObject* album = context->fetch(FetchRequest(QStringLiteral("Album"))).value(0);
    QStringList photos = names(album->objects(QStringLiteral("photos")), QStringLiteral("name"));
    photos.sort();
    // The unread photo "kept" keeps its pair with the album, the removed pair is gone and the new
    // one is saved.
    EXPECT_EQ(photos, QStringList({"added", "kept"}));
}

namespace {

// Photos on shelves, in albums and with ordered tags; each shelf keeps its photos in an order of
// its own when `shelvesOrdered`.
std::shared_ptr<const ManagedObjectModel> photosModel(bool shelvesOrdered)
{
    return ManagedObjectModel::fromJson(QStringLiteral(R"({"entities": [
        {"name": "Album", "attributes": [{"name": "name", "type": "string"}],
         "relationships": [{"name": "photos", "destination": "Photo", "toMany": true, "inverse": "albums"}]},
        {"name": "Tag", "attributes": [{"name": "name", "type": "string"}],
         "relationships": [{"name": "photos", "destination": "Photo", "toMany": true, "inverse": "tags"}]},
        {"name": "Shelf", "relationships": [{"name": "photos", "destination": "Photo", "toMany": true,
                                             "inverse": "shelf", "ordered": %1}]},
        {"name": "Photo", "attributes": [{"name": "name", "type": "string"}],
         "relationships": [{"name": "albums", "destination": "Album", "toMany": true, "inverse": "photos"},
                           {"name": "tags", "destination": "Tag", "toMany": true, "inverse": "photos", "ordered": true},
                           {"name": "shelf", "destination": "Shelf", "inverse": "photos"}]}]})")
                                            .arg(shelvesOrdered ? QStringLiteral("true") : QStringLiteral("false"))
                                            .toUtf8(),
        QStringLiteral("V"));
}

// What a photo belongs to, as "photo: albums | tags".
QString membership(const ManagedObject* photo)
{
    QStringList albums = names(photo->objects(QStringLiteral("albums")), QStringLiteral("name"));
    albums.sort();
    return photo->stringValue(QStringLiteral("name")) + QStringLiteral(": ") + albums.join(',') + QStringLiteral(" | ")
        + names(photo->objects(QStringLiteral("tags")), QStringLiteral("name")).join(',');
}

} // namespace

TEST(ProgressiveLoadPairs, RowsReadInRunsOrScatteredComeWithExactlyTheirPairs)
{
    // Photos made round the three shelves in turn: one shelf's keys lie far apart, two shelves'
    // keys run together with the third's between them. Albums own their pairs; photos own their
    // pairs with tags.
    const auto model = photosModel(false);
    ASSERT_TRUE(model);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("runs.storedata"));
    const auto open = [&](const QStringList& deferredEntities) { return openStore(model, path, deferredEntities); };
    // What each photo belongs to, as "photo: albums | tags".
    const auto memberships = [](const QList<ManagedObject*>& photos) {
        QStringList lines;
        for (ManagedObject* photo : photos) {
            lines << membership(photo);
        }
        // Lines are sorted so the comparison does not depend on the order photos come back in.
        lines.sort();
        return lines;
    };
    QStringList expected;
    {
        auto context = open({});
        QList<ManagedObject*> shelves, albums, tags;
        for (int i = 0; i < 3; ++i) {
            shelves << context->insertNewObject(QStringLiteral("Shelf"));
            albums << context->insertNewObject(QStringLiteral("Album"));
            albums.last()->setValue(QStringLiteral("name"), QStringLiteral("album%1").arg(i));
            tags << context->insertNewObject(QStringLiteral("Tag"));
            tags.last()->setValue(QStringLiteral("name"), QStringLiteral("tag%1").arg(i));
        }
        // Photo p goes to shelf p % 3, so shelf 0 holds photos 0, 3, 6 and 9 with keys spread out;
        // album p % 2, plus album2 for every fourth; one or two tags.
        for (int p = 0; p < 12; ++p) {
            ManagedObject* photo = context->insertNewObject(QStringLiteral("Photo"));
            photo->setValue(QStringLiteral("name"), QStringLiteral("photo%1").arg(p, 2, 10, QLatin1Char('0')));
            photo->setObject(QStringLiteral("shelf"), shelves.at(p % 3));
            albums.at(p % 2)->addObject(QStringLiteral("photos"), photo);
            if (p % 4 == 0)
                albums.at(2)->addObject(QStringLiteral("photos"), photo);
            photo->setObjects(QStringLiteral("tags"), p % 2 ? QList<ManagedObject*> {tags.at(2), tags.at(p % 3)}
                                                            : QList<ManagedObject*> {tags.at(p % 3)});
        }
        ASSERT_TRUE(context->save());
        // Read while everything is held, before any deferral.
        expected = memberships(context->fetch(FetchRequest(QStringLiteral("Photo"))));
    }
    auto context = open({QStringLiteral("Photo")});
    const QList<ManagedObject*> shelves = context->fetch(FetchRequest(QStringLiteral("Shelf")));
    ASSERT_EQ(shelves.size(), 3);
    QString error;
    const QList<ManagedObject*> scattered
        = context->loadObjects(QStringLiteral("Photo"), QStringLiteral("shelf"), {shelves.at(0)}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The four scattered photos arrive with exactly their own albums and tags, for example
    // "photo00: album0,album2 | tag0".
    EXPECT_EQ(memberships(scattered), expected.filter(QRegularExpression("photo(00|03|06|09)")));
    // The first shelf's photos lie among the others' keys: their pairs come again and must not
    // count twice.
    const QList<ManagedObject*> running
        = context->loadObjects(QStringLiteral("Photo"), QStringLiteral("shelf"), {shelves.at(1), shelves.at(2)}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Shelves 1 and 2 hold the other eight photos.
    EXPECT_EQ(running.size(), 8);
    // Together both reads match the full load, so no pair read twice shows up twice.
    EXPECT_EQ(memberships(scattered + running), expected);
}

TEST(ProgressiveLoadKeys, ABoardsCardsReadFirstStayOneObjectEachWhenTheRestOfTheirTableComesAfter)
{
    // Enough other cards that the board's keys lie beyond what the index by key first takes in
    // its vector; the board's cards are read first, the others after, and a card is added before
    // the rest of the table is read again.
    Store store;
    // Both are columns; `board` names the one whose three cards get keys after the 4200 others.
    ManagedObject* others = store.context->insertNewObject(QStringLiteral("Column"));
    ManagedObject* board = store.context->insertNewObject(QStringLiteral("Column"));
    board->setValue(QStringLiteral("title"), QStringLiteral("board"));
    QList<ManagedObject*> cards;
    for (int i = 0; i < 4200; ++i)
        cards << store.context->insertNewObject(QStringLiteral("Card"));
    others->setObjects(QStringLiteral("cards"), cards);
    for (const QString& title : {QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("b2")}) {
        ManagedObject* card = store.context->insertNewObject(QStringLiteral("Card"));
        card->setValue(QStringLiteral("title"), title);
        board->addObject(QStringLiteral("cards"), card);
    }
    ASSERT_TRUE(store.context->save());
    store.context.reset();

    auto context = openStore(store.model, store.path, deferred);
    const QList<ManagedObject*> columns = context->fetch(FetchRequest(QStringLiteral("Column")));
    ASSERT_EQ(columns.size(), 2);
    // Columns are told apart by title rather than by fetch order.
    board = columns.at(columns.at(0)->stringValue(QStringLiteral("title")) == QLatin1String("board") ? 0 : 1);
    others = columns.at(board == columns.at(0) ? 1 : 0);
    // Reading this column's pending cards loads only its three.
    const QList<ManagedObject*> held = board->objects(QStringLiteral("cards"));
    ASSERT_EQ(held.size(), 3);
    EXPECT_EQ(others->objects(QStringLiteral("cards")).size(), 4200);
    // A card is added inside the board's list before the rest of the table is read.
    ManagedObject* added = context->insertNewObject(QStringLiteral("Card"));
    added->setValue(QStringLiteral("title"), QStringLiteral("added"));
    board->insertObject(QStringLiteral("cards"), added, 1);
    QString error;
    // Loads the remaining cards with no progress callback; the three already held must not be made
    // again.
    ASSERT_TRUE(context->loadAllObjects(QStringLiteral("Card"), {}, &error)) << error.toStdString();

    EXPECT_EQ(
        board->objects(QStringLiteral("cards")), QList<ManagedObject*>({held.at(0), added, held.at(1), held.at(2)}));
    // 4200 + 3 + 1 = 4204 cards after the full load.
    EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Card"))), 4204);
    for (ManagedObject* card : held)
        EXPECT_EQ(context->objectForURI(card->objectIDURI()), card);
    ASSERT_TRUE(context->save(&error)) << error.toStdString();
    context = openStore(store.model, store.path, {});
    const QList<ManagedObject*> reopened = context->fetch(FetchRequest(QStringLiteral("Column"),
        [](const ManagedObject* c) { return c->stringValue(QStringLiteral("title")) == QLatin1String("board"); }));
    ASSERT_EQ(reopened.size(), 1);
    // The insertion at index 1 survives a save and reopen.
    EXPECT_EQ(names(reopened.first()->objects(QStringLiteral("cards"))), QStringList({"b0", "added", "b1", "b2"}));
}

TEST(ProgressiveLoadParts, ManyRowsReadInPartsGiveWhatOneReadGives)
{
    // Enough photos on two of three shelves to be read in parts on connections of their own,
    // their keys running between those of the third shelf's. Each shelf keeps its photos in an
    // order against their keys; photos keep ordered tags; albums own their pairs with photos.
    const auto model = photosModel(true);
    ASSERT_TRUE(model);
    // Sized relative to rowsPerPart so the deferred rows are read in more than one part; the total
    // is a multiple of three, so each shelf holds a third.
    const qint64 photos = 3 * PersistentStoreCoordinator::rowsPerPart + 30;
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor reads in one part";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("parts.storedata"));
    // Each photo as "photo: albums | tags", and each shelf's photos in its order.
    const auto graph = [](const QList<ManagedObject*>& shelves) {
        QStringList lines;
        for (ManagedObject* shelf : shelves) {
            const QList<ManagedObject*> held = shelf->objects(QStringLiteral("photos"));
            lines << names(held, QStringLiteral("name")).join(',');
            for (ManagedObject* photo : held) {
                lines << membership(photo);
            }
        }
        return lines;
    };
    QStringList expected;
    {
        auto context = openStore(model, path, {});
        QList<ManagedObject*> shelves, albums, tags;
        for (int i = 0; i < 3; ++i) {
            shelves << context->insertNewObject(QStringLiteral("Shelf"));
            albums << context->insertNewObject(QStringLiteral("Album"));
            albums.last()->setValue(QStringLiteral("name"), QStringLiteral("album%1").arg(i));
            tags << context->insertNewObject(QStringLiteral("Tag"));
            tags.last()->setValue(QStringLiteral("name"), QStringLiteral("tag%1").arg(i));
        }
        for (int p = 0; p < photos; ++p) {
            ManagedObject* photo = context->insertNewObject(QStringLiteral("Photo"));
            photo->setValue(QStringLiteral("name"), QStringLiteral("photo%1").arg(p));
            // Most photos go to the front of their shelf, so each shelf's order runs against the
            // keys.
            shelves.at(p % 3)->insertObject(QStringLiteral("photos"), photo, p % 5 ? 0 : 1);
            albums.at(p % 2)->addObject(QStringLiteral("photos"), photo);
            if (p % 7 == 0)
                albums.at(2)->addObject(QStringLiteral("photos"), photo);
            photo->setObjects(QStringLiteral("tags"), p % 2 ? QList<ManagedObject*> {tags.at(2), tags.at(p % 3)}
                                                            : QList<ManagedObject*> {tags.at(p % 3), tags.at(1)});
        }
        ASSERT_TRUE(context->save());
        expected = graph(shelves);
    }
    auto context = openStore(model, path, {QStringLiteral("Photo")});
    const QList<ManagedObject*> shelves = context->fetch(FetchRequest(QStringLiteral("Shelf")));
    ASSERT_EQ(shelves.size(), 3);
    QString error;
    // Shelves 1 and 2 make the large read, which is split into parts on connections of their own.
    const QList<ManagedObject*> many
        = context->loadObjects(QStringLiteral("Photo"), QStringLiteral("shelf"), {shelves.at(1), shelves.at(2)}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Two thirds of the photos belong to shelves 1 and 2.
    EXPECT_EQ(many.size(), 2 * photos / 3);
    const QList<ManagedObject*> rest
        = context->loadObjects(QStringLiteral("Photo"), QStringLiteral("shelf"), {shelves.at(0)}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(rest.size(), photos / 3);
    // After both reads, shelf orders, albums and tags equal the full-load graph.
    EXPECT_EQ(graph(shelves), expected);
}

TEST(ProgressiveLoadParts, ABigStoreReadTableByTableAtOnceGivesTheGraphItHolds)
{
    // Rows enough in several tables for each to be read on a connection of its own.
    Store store;
    ManagedObjectContext& writer = *store.context;
    ManagedObject* board = writer.insertNewObject(QStringLiteral("Board"));
    board->setValue(QStringLiteral("name"), QStringLiteral("board"));
    QList<ManagedObject*> labels;
    // Forty labels on one board; each card takes two of them.
    for (int l = 0; l < 40; ++l) {
        labels << writer.insertNewObject(QStringLiteral("Label"));
        labels.last()->setValue(QStringLiteral("name"), QStringLiteral("label %1").arg(l));
        labels.last()->setObject(QStringLiteral("board"), board);
    }
    for (int c = 0; c < 30; ++c) {
        ManagedObject* column = writer.insertNewObject(QStringLiteral("Column"));
        column->setValue(QStringLiteral("title"), QStringLiteral("column %1").arg(c));
        // Columns are inserted at the front, so the board lists them newest first.
        board->insertObject(QStringLiteral("columns"), column, 0);
        for (int i = 0; i < 70; ++i) {
            ManagedObject* card = writer.insertNewObject(QStringLiteral("Card"));
            card->setValue(QStringLiteral("title"), QStringLiteral("card %1-%2").arg(c).arg(i));
            // Every third card is appended at index i, which equals the column's current size; the
            // others go to the front.
            column->insertObject(QStringLiteral("cards"), card, i % 3 ? 0 : i);
            card->setObjects(QStringLiteral("labels"), {labels.at((c + i) % 40), labels.at(i % 7)});
            ManagedObject* entry = writer.insertNewObject(QStringLiteral("Entry"));
            entry->setValue(QStringLiteral("action"), i % 3);
            entry->setValue(QStringLiteral("date"), QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC));
            card->addObject(QStringLiteral("history"), entry);
        }
    }
    QString error;
    ASSERT_TRUE(writer.save(&error)) << error.toStdString();
    const QStringList whole = dump(writer);
    // The writer is dropped so only the reopened context below reads the file.
    store.context.reset();

    // Nothing is deferred, so each table is read on its own connection at open; 30 columns of 70
    // give 2100 cards and 2100 entries.
    auto context = openStore(store.model, store.path, {});
    EXPECT_EQ(dump(*context), whole);
}
