/*
 * Tests the persistent store coordinator end to end. Graphs built in a context are saved to a
 * SQLite file, reopened through the fixture's Store, and compared object by object. Raw SQLite
 * connections read or alter the file behind the context's back to show which rows a save actually
 * writes. Failure tests make a save fail with triggers, a file size limit or file permissions,
 * then check that the file is unchanged and that the context keeps its changes for a later save.
 * Other tests cover reading metadata, replacing, folding and destroying whole stores, and folding
 * a long write-ahead log on another thread.
 */
#include "ObjectGraphFixture.h"

#include "Platform/core/OrderedSet.h"
#include "support/FileSizeLimit.h"
#include "support/QStringPrinting.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace ObjectGraphFixture;

namespace {

// Inserts an object of the named entity. A non-null title goes on "title" when the entity has that
// attribute and on "name" otherwise. The default null QString sets nothing, while an empty
// QString("") is still set, which the first test relies on to tell an empty title from an absent
// one.
ManagedObject* insert(ManagedObjectContext& context, const char* entity, const QString& title = {})
{
    ManagedObject* object = context.insertNewObject(QString::fromLatin1(entity));
    if (!title.isNull())
        object->setValue(
            object->entity()->attribute(QStringLiteral("title")) ? QStringLiteral("title") : QStringLiteral("name"),
            title);
    return object;
}

// Picks the key from the entity name alone: only "Card" and "Column" use "title", and every other
// entity uses "name". It returns nullptr unless exactly one object matches. Callers that
// dereference the result without a check assume the title is unique in that context.
ManagedObject* byTitle(ManagedObjectContext& context, const char* entity, const QString& title)
{
    const QString key
        = QString::fromLatin1(entity) == QLatin1String("Card") || QString::fromLatin1(entity) == QLatin1String("Column")
        ? QStringLiteral("title")
        : QStringLiteral("name");
    const QList<ManagedObject*> found = context.fetch(FetchRequest(
        QString::fromLatin1(entity), [&](const ManagedObject* o) { return o->stringValue(key) == title; }));
    return found.size() == 1 ? found.first() : nullptr;
}

// Runs one statement on the store file through a connection of its own.
void executeOn(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // An ASSERT inside this void helper returns only from the helper, so a failed open does not
    // stop the calling test.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* message = nullptr;
    // sqlite3_exec allocates the message only on error; printing it gives the SQLite reason for a
    // failed statement. sqlite3_free on a null pointer does nothing.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    // In autocommit mode each statement is committed by the time sqlite3_exec returns, so the
    // store's next save meets the change already in the file.
    sqlite3_close(db);
}

// Returns the first column of the first row as text. It returns an empty string when the file
// cannot be opened, the statement does not prepare, no row comes back, or the value is NULL.
// Numbers come back in SQLite's text form, so a REAL 9 reads as "9.0", as the row-preservation
// test expects.
QString queryOn(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // Opening read-only fails on a missing file instead of creating an empty database there.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

} // namespace

// Builds a graph with ordered to-many lists, a to-one with an inverse, many-to-many labels and
// attributes of every value type. It saves the graph, reopens it and checks each part, then checks
// that rewriting a stored object's pairs replaces them.
TEST(PersistentStoreCoordinator, SavedGraphComesBackWholeAfterReopening)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* root = insert(context, "Folder", QStringLiteral("root"));
    ManagedObject* board = insert(context, "Board", QStringLiteral("board"));
    ManagedObject* folder = insert(context, "Folder", QStringLiteral("folder"));
    root->setObjects(QStringLiteral("children"), {folder, board});
    ManagedObject* stage = insert(context, "Column", QStringLiteral("stage"));
    ManagedObject* done = insert(context, "Column", QStringLiteral("done"));
    board->addObject(QStringLiteral("columns"), stage);
    board->setObject(QStringLiteral("doneColumn"), done);
    ManagedObject* red = insert(context, "Label", QStringLiteral("red"));
    ManagedObject* blue = insert(context, "Label", QStringLiteral("blue"));
    board->setObjects(QStringLiteral("labels"), {red, blue});
    ManagedObject* picture = insert(context, "Picture");
    picture->setValue(QStringLiteral("folder"), QStringLiteral("F1"));
    // A fixed UTC instant with milliseconds, so the round trip must keep sub-second precision and
    // the time zone.
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(1712345678901, QTimeZone::utc());
    // The titles go in out of alphabetical order, so reading back "c", "a", "b" shows that the
    // stored list order is kept rather than a sort.
    for (const QString& title : {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}) {
        ManagedObject* card = insert(context, "Card", title);
        stage->addObject(QStringLiteral("cards"), card);
        // Each card lists its labels as blue, red, the reverse of the board's red, blue, so each
        // owner of a many-to-many must keep its own order.
        card->setObjects(QStringLiteral("labels"), {blue, red});
    }
    ManagedObject* a = byTitle(context, "Card", QStringLiteral("a"));
    a->setValue(QStringLiteral("due"), due);
    // The explicit length 8 keeps the leading NUL byte that the char* constructor would stop at,
    // so the blob round trip includes NUL and 0xff bytes.
    a->setValue(QStringLiteral("notes"), QByteArray("\x00\xff notes", 8));
    a->setValue(QStringLiteral("events"), QStringList({QStringLiteral("e1"), QStringLiteral("é 2")}));
    a->setValue(QStringLiteral("weight"), 0.25);
    // 2^50 does not fit in 32 bits, so the stored integer must keep all 64.
    a->setValue(QStringLiteral("big"), qint64(1) << 50);
    a->setValue(QStringLiteral("done"), true);
    a->addObject(QStringLiteral("pictures"), picture);
    ManagedObject* entry = insert(context, "Entry");
    entry->setValue(QStringLiteral("date"), due);
    entry->setValue(QStringLiteral("action"), 2);
    a->addObject(QStringLiteral("history"), entry);
    ManagedObject* emptyTitle = insert(context, "Card", QString(""));
    done->addObject(QStringLiteral("cards"), emptyTitle);
    // The URI is taken before the first save; objectForURI on the reopened context must still
    // resolve it, so an inserted object's URI survives the save.
    const QUrl boardURI = board->objectIDURI();
    QString error;
    ASSERT_TRUE(context.save(&error)) << error.toStdString();

    ManagedObjectContext& reopened = store.reopen();
    EXPECT_FALSE(reopened.hasChanges());
    ManagedObject* root2 = byTitle(reopened, "Folder", QStringLiteral("root"));
    ASSERT_TRUE(root2);
    EXPECT_EQ(
        names(root2->objects(QStringLiteral("children")), QStringLiteral("name")), QStringList({"folder", "board"}));
    ManagedObject* board2 = reopened.objectForURI(boardURI);
    ASSERT_TRUE(board2);
    // "parent" is never set directly; it is the inverse filled in from root's "children".
    EXPECT_EQ(board2->object(QStringLiteral("parent")), root2);
    EXPECT_EQ(board2->objectAs<ManagedObject>(QStringLiteral("doneColumn"))->stringValue(QStringLiteral("title")),
        QStringLiteral("done"));
    ManagedObject* done2 = board2->object(QStringLiteral("doneColumn"));
    // Likewise "doneBoard" is only reached through board's "doneColumn", so the inverse must be
    // stored or rebuilt.
    EXPECT_EQ(done2->object(QStringLiteral("doneBoard")), board2);
    EXPECT_EQ(
        done2->objects(QStringLiteral("cards")).value(0)->value(QStringLiteral("title")), QVariant(QStringLiteral("")))
        << "an empty title is not an absent one";
    ManagedObject* stage2 = board2->objects(QStringLiteral("columns")).value(0);
    ASSERT_TRUE(stage2);
    EXPECT_EQ(names(stage2->objects(QStringLiteral("cards"))), QStringList({"c", "a", "b"}));
    EXPECT_EQ(names(board2->objects(QStringLiteral("labels")), QStringLiteral("name")), QStringList({"red", "blue"}));
    ManagedObject* a2 = byTitle(reopened, "Card", QStringLiteral("a"));
    EXPECT_EQ(names(a2->objects(QStringLiteral("labels")), QStringLiteral("name")), QStringList({"blue", "red"}));
    // Red is linked from all three cards; the board's link is under "labels", not "cards", so it
    // is not counted here.
    EXPECT_EQ(byTitle(reopened, "Label", QStringLiteral("red"))->objects(QStringLiteral("cards")).size(), 3);
    EXPECT_EQ(a2->dateValue(QStringLiteral("due")), due);
    EXPECT_EQ(a2->dataValue(QStringLiteral("notes")), QByteArray("\x00\xff notes", 8));
    EXPECT_EQ(
        a2->stringListValue(QStringLiteral("events")), QStringList({QStringLiteral("e1"), QStringLiteral("é 2")}));
    EXPECT_EQ(a2->value(QStringLiteral("weight")), QVariant(0.25));
    EXPECT_EQ(a2->value(QStringLiteral("big")), QVariant(qint64(1) << 50));
    EXPECT_EQ(a2->value(QStringLiteral("done")), QVariant(true));
    EXPECT_FALSE(a2->value(QStringLiteral("title")).isNull());
    // Card "b" never had "due" set, so it must read back as an invalid QVariant and not as a
    // default date.
    EXPECT_FALSE(byTitle(reopened, "Card", QStringLiteral("b"))->value(QStringLiteral("due")).isValid());
    EXPECT_EQ(
        a2->objects(QStringLiteral("pictures")).value(0)->stringValue(QStringLiteral("folder")), QStringLiteral("F1"));
    ManagedObject* entry2 = a2->objects(QStringLiteral("history")).value(0);
    ASSERT_TRUE(entry2);
    EXPECT_EQ(entry2->object(QStringLiteral("card")), a2);
    EXPECT_EQ(entry2->integerValue(QStringLiteral("action")), 2);

    // The load hook ran once per object, after the graph was linked, and left nothing to save.
    auto* node = dynamic_cast<Node*>(board2);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->fetchAwakenings, 1);

    // A stored owner's pairs are written afresh, never added to the ones it had.
    a2->setObjects(QStringLiteral("labels"), {byTitle(reopened, "Label", QStringLiteral("red"))});
    ASSERT_TRUE(reopened.save(&error)) << error.toStdString();
    ManagedObjectContext& again = store.reopen();
    EXPECT_EQ(
        names(byTitle(again, "Card", QStringLiteral("a"))->objects(QStringLiteral("labels")), QStringLiteral("name")),
        QStringList({"red"}));
    EXPECT_EQ(byTitle(again, "Label", QStringLiteral("blue"))->objects(QStringLiteral("cards")).size(), 2);
}

// A save writes new rows and pairs many to a statement: each value still lands in its own row, and
// what is left after the last full statement is written too.
TEST(PersistentStoreCoordinator, ManyNewRowsAndPairsComeBackWholeAfterReopening)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* board = insert(context, "Board", QStringLiteral("board"));
    QList<ManagedObject*> labels;
    // Five labels, "label 0" to "label 4".
    for (int l = 0; l < 5; ++l)
        labels.append(insert(context, "Label", QStringLiteral("label %1").arg(l)));
    board->setObjects(QStringLiteral("labels"), labels);
    ManagedObject* column = insert(context, "Column", QStringLiteral("column"));
    board->addObject(QStringLiteral("columns"), column);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1712345678000, QTimeZone::utc());
    // More cards, entries and pairs than one statement takes, and not a multiple of it.
    constexpr int cardCount = 150;
    for (int i = 0; i < cardCount; ++i) {
        ManagedObject* card = insert(context, "Card", QStringLiteral("card %1").arg(i));
        card->setValue(QStringLiteral("count"), i);
        card->setValue(QStringLiteral("due"), start.addSecs(i));
        // Card i gets i bytes each equal to i, so card 0 stores an empty blob and the lengths
        // differ from row to row.
        card->setValue(QStringLiteral("notes"), QByteArray(i, char(i)));
        // Card i links labels i % 5 and (i + 2) % 5, which are always distinct because 2 is not a
        // multiple of 5. Card 7, for example, gets labels 2 and 4 in that order.
        card->setObjects(QStringLiteral("labels"), {labels.at(i % 5), labels.at((i + 2) % 5)});
        ManagedObject* entry = insert(context, "Entry");
        entry->setValue(QStringLiteral("date"), start.addDays(i));
        entry->setValue(QStringLiteral("action"), i % 3);
        card->addObject(QStringLiteral("history"), entry);
        column->addObject(QStringLiteral("cards"), card);
    }
    QString error;
    ASSERT_TRUE(context.save(&error)) << error.toStdString();

    ManagedObjectContext& reopened = store.reopen();
    const QList<ManagedObject*> cards
        = byTitle(reopened, "Column", QStringLiteral("column"))->objects(QStringLiteral("cards"));
    // The column's list must come back in insertion order, so index i is card i.
    ASSERT_EQ(cards.size(), cardCount);
    for (int i = 0; i < cardCount; ++i) {
        const ManagedObject* card = cards.at(i);
        EXPECT_EQ(card->stringValue(QStringLiteral("title")), QStringLiteral("card %1").arg(i));
        EXPECT_EQ(card->integerValue(QStringLiteral("count")), i);
        EXPECT_EQ(card->dateValue(QStringLiteral("due")), start.addSecs(i));
        EXPECT_EQ(card->dataValue(QStringLiteral("notes")), QByteArray(i, char(i)));
        EXPECT_EQ(names(card->objects(QStringLiteral("labels")), QStringLiteral("name")),
            QStringList({QStringLiteral("label %1").arg(i % 5), QStringLiteral("label %1").arg((i + 2) % 5)}));
        const QList<ManagedObject*> history = card->objects(QStringLiteral("history"));
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history.first()->dateValue(QStringLiteral("date")), start.addDays(i));
        EXPECT_EQ(history.first()->integerValue(QStringLiteral("action")), i % 3);
    }
    // Label 0 is the first label of cards with i % 5 == 0 and the second of cards with i % 5 == 3.
    // That is 30 + 30 = 60 of the 150 cards.
    EXPECT_EQ(byTitle(reopened, "Label", QStringLiteral("label 0"))->objects(QStringLiteral("cards")).size(), 60);
}

TEST(PersistentStoreCoordinator, StringsThatRepeatFromRowToRowAreReadIntoOneCopy)
{
    // Titles of a few values over many rows, as the stage each history entry names; then titles
    // that all differ, as identifiers do, among them one of the repeated values again.
    Store store;
    const QStringList repeated {"todo", "doing", "done ✓"};
    for (int i = 0; i < 300; ++i)
        store.context->insertNewObject(QStringLiteral("Card"))
            ->setValue(QStringLiteral("title"), repeated.at(i % 3));
    for (int i = 0; i < 200; ++i)
        store.context->insertNewObject(QStringLiteral("Card"))
            ->setValue(QStringLiteral("title"), i == 150 ? repeated.at(0) : QStringLiteral("card %1").arg(i));
    ASSERT_TRUE(store.context->save());

    store.reopen();
    QList<ManagedObject*> cards = store.context->fetch(FetchRequest(QStringLiteral("Card")));
    // Sorting by object ID number restores insertion order; this relies on IDs rising in the order
    // the cards were inserted.
    std::sort(cards.begin(), cards.end(),
        [](const ManagedObject* a, const ManagedObject* b) { return a->objectIDNumber() < b->objectIDNumber(); });
    ASSERT_EQ(cards.size(), 500);
    // Collects the address of each title's character buffer. Three addresses for 300 titles means
    // equal strings read from different rows share one implicitly shared buffer instead of each
    // holding a copy.
    QSet<const QChar*> copies;
    for (int i = 0; i < 300; ++i) {
        const QString title = cards.at(i)->stringValue(QStringLiteral("title"));
        ASSERT_EQ(title, repeated.at(i % 3));
        copies.insert(title.constData());
    }
    EXPECT_EQ(copies.size(), 3);
    // Only the values of the second batch are checked, not whether they share buffers.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(cards.at(300 + i)->stringValue(QStringLiteral("title")),
            i == 150 ? repeated.at(0) : QStringLiteral("card %1").arg(i));
}

TEST(PersistentStoreCoordinator, OrderSurvivesRandomEditsAcrossSavesAndReopening)
{
    Store store;
    // A fixed seed makes the random sequence, and any failing round, reproducible.
    QRandomGenerator random(20261209);
    {
        ManagedObjectContext& context = *store.context;
        for (const char* title : {"left", "right"})
            insert(context, "Column", QString::fromLatin1(title));
        ASSERT_TRUE(context.save());
    }
    int next = 0;
    // Twelve rounds of 40 random edits. Each round starts from a freshly reopened context, so
    // edits land on order that was read back from the file.
    for (int round = 0; round < 12; ++round) {
        ManagedObjectContext& context = store.reopen();
        ManagedObject* columns[]
            = {byTitle(context, "Column", QStringLiteral("left")), byTitle(context, "Column", QStringLiteral("right"))};
        for (int step = 0; step < 40; ++step) {
            ManagedObject* column = columns[random.bounded(2)];
            // A snapshot taken before the step. Every case picks its indexes from it, so they are
            // valid for the column as it was at the start of the step.
            const QList<ManagedObject*> cards = column->objects(QStringLiteral("cards"));
            // Six outcomes: insert has two of them, so lists tend to grow, and move, rotate,
            // delete and trim one each.
            switch (random.bounded(6)) {
            case 0:
            case 1:
                // The position is in 0..size inclusive, so appending at the end is possible.
                column->insertObject(QStringLiteral("cards"), insert(context, "Card", QString::number(next++)),
                    int(random.bounded(int(cards.size()) + 1)));
                break;
            case 2: // move within or across columns
                if (!cards.isEmpty())
                    columns[random.bounded(2)]->insertObject(
                        QStringLiteral("cards"), cards.at(random.bounded(int(cards.size()))), 0);
                break;
            case 3:
                if (cards.size() > 1) {
                    QList<ManagedObject*> reordered = cards;
                    // Moves the last card to the front through setObjects, which replaces the
                    // whole list, unlike the single insert above.
                    OrderedSet::moveIndexes(reordered, {int(cards.size()) - 1}, 0);
                    column->setObjects(QStringLiteral("cards"), reordered);
                }
                break;
            case 4:
                if (!cards.isEmpty())
                    context.deleteObject(cards.at(random.bounded(int(cards.size()))));
                break;
            case 5:
                if (cards.size() > 2)
                    column->removeObjectsAtIndexes(QStringLiteral("cards"), {0, int(cards.size()) - 1});
                break;
            }
            // A save after about one step in five, so later edits build on order that is partly
            // saved and partly not.
            if (random.bounded(5) == 0) {
                QString error;
                ASSERT_TRUE(context.save(&error)) << error.toStdString();
            }
        }
        QString error;
        ASSERT_TRUE(context.save(&error)) << error.toStdString();
        // The expected order is read from the context after the final save and then compared with
        // the reopened store.
        const QStringList left = names(columns[0]->objects(QStringLiteral("cards")));
        const QStringList right = names(columns[1]->objects(QStringLiteral("cards")));
        ManagedObjectContext& reopened = store.reopen();
        EXPECT_EQ(names(byTitle(reopened, "Column", QStringLiteral("left"))->objects(QStringLiteral("cards"))), left)
            << round;
        EXPECT_EQ(names(byTitle(reopened, "Column", QStringLiteral("right"))->objects(QStringLiteral("cards"))), right)
            << round;
    }
}

TEST(PersistentStoreCoordinator, InsertingAtTheHeadOfALongListRewritesOneRow)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* column = insert(context, "Column", QStringLiteral("done"));
    // 200 cards appended in order, so card "0" is first.
    for (int i = 0; i < 200; ++i)
        column->addObject(QStringLiteral("cards"), insert(context, "Card", QString::number(i)));
    ASSERT_TRUE(context.save());
    // Sort keys of cards "1" to "199" as stored. Card "0" is left out of both this list and the
    // later one, so the test holds whether or not its key changes.
    const QString before = queryOn(store.path, "SELECT group_concat(column_ORDER) FROM Card WHERE title <> '0'");

    column->insertObject(QStringLiteral("cards"), insert(context, "Card", QStringLiteral("new")), 0);
    QList<ManagedObject*> moved = column->objects(QStringLiteral("cards"));
    // After the insert, "new" is at 0 and "0" at 1, so index 100 holds card "99". Moving it to
    // index 1 gives new, 99, 0, 1, …, which is what the last check reads back.
    OrderedSet::moveIndexes(moved, {100}, 1);
    column->setObjects(QStringLiteral("cards"), moved);
    ASSERT_TRUE(context.save());
    // Only the new card and the moved one got new sort keys; the others' rows were left alone.
    const QString after
        = queryOn(store.path, "SELECT group_concat(column_ORDER) FROM Card WHERE title NOT IN ('0', 'new', '99')");
    QStringList expected = before.split(',');
    // Index 0 of the list before is card "1", so index 98 is card "99", the moved card, which is
    // excluded from the list after.
    expected.removeAt(98);
    EXPECT_EQ(after, expected.join(','));
    ManagedObjectContext& reopened = store.reopen();
    const QStringList order
        = names(byTitle(reopened, "Column", QStringLiteral("done"))->objects(QStringLiteral("cards")));
    EXPECT_EQ(order.mid(0, 3), QStringList({"new", "99", "0"}));
}

TEST(PersistentStoreCoordinator, SaveWritesOnlyChangedRowsAndRemovesDeletedOnes)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* a = insert(context, "Card", QStringLiteral("a"));
    ManagedObject* b = insert(context, "Card", QStringLiteral("b"));
    ManagedObject* red = insert(context, "Label", QStringLiteral("red"));
    a->addObject(QStringLiteral("labels"), red);
    b->addObject(QStringLiteral("labels"), red);
    ASSERT_TRUE(context.save());

    // Changed behind the context's back: a save of another row must not overwrite it.
    executeOn(store.path, "UPDATE Card SET weight = 9 WHERE title = 'b'");
    a->setValue(QStringLiteral("title"), QStringLiteral("a2"));
    ASSERT_TRUE(context.save());
    // A value 9 still reading "9.0" shows that saving a's new title left b's row untouched.
    EXPECT_EQ(queryOn(store.path, "SELECT weight FROM Card WHERE title = 'b'"), QStringLiteral("9.0"));

    context.deleteObject(a);
    ASSERT_TRUE(context.save());
    EXPECT_TRUE(a->isDeleted()) << "the tombstone outlives the save";
    EXPECT_EQ(a->stringValue(QStringLiteral("title")), QStringLiteral("a2"));
    // Deleting a removes its row and its one label pair; b's row and pair remain.
    EXPECT_EQ(queryOn(store.path, "SELECT count(*) FROM Card"), QStringLiteral("1"));
    EXPECT_EQ(queryOn(store.path, "SELECT count(*) FROM Card_labels"), QStringLiteral("1"));
    ManagedObjectContext& reopened = store.reopen();
    // After reopening, red keeps only b's link.
    EXPECT_EQ(byTitle(reopened, "Label", QStringLiteral("red"))->objects(QStringLiteral("cards")).size(), 1);
}

// Undo brings back the very object a step deleted: whether its deletion was saved or not, it is
// stored again under its own key, with its values and the places it is given back.
TEST(PersistentStoreCoordinator, AnUndeletedObjectIsStoredAgainUnderItsOwnKey)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* board = insert(context, "Board");
    ManagedObject* card = insert(context, "Card", QStringLiteral("a"));
    ManagedObject* red = insert(context, "Label", QStringLiteral("red"));
    ManagedObject* blue = insert(context, "Label", QStringLiteral("blue"));
    board->setObjects(QStringLiteral("labels"), {red, blue});
    card->setObjects(QStringLiteral("labels"), {red, blue});
    ASSERT_TRUE(context.save());
    const QUrl redURI = red->objectIDURI();
    const QUrl blueURI = blue->objectIDURI();

    // Red's deletion is saved and blue's is not, so undelete is tested both for an object already
    // gone from the file and for one that never left it.
    context.deleteObject(red);
    ASSERT_TRUE(context.save());
    context.deleteObject(blue);
    context.undeleteObject(red);
    context.undeleteObject(blue);
    EXPECT_FALSE(red->isDeleted() || blue->isDeleted());
    EXPECT_EQ(context.fetch(FetchRequest(QStringLiteral("Label"))).size(), 2);
    // The places are given back by hand. The board's order is reversed to blue, red so the check
    // after reopening shows the order set after undelete, not the one saved first.
    board->setObjects(QStringLiteral("labels"), {blue, red});
    card->setObjects(QStringLiteral("labels"), {red, blue});
    ASSERT_TRUE(context.save());
    // The undeleted label keeps the URI it had before deletion rather than getting a new key.
    EXPECT_EQ(red->objectIDURI(), redURI);

    ManagedObjectContext& reopened = store.reopen();
    // Both URIs taken before the deletion resolve in the reopened store.
    ASSERT_TRUE(reopened.objectForURI(redURI) && reopened.objectForURI(blueURI));
    EXPECT_EQ(reopened.objectForURI(redURI)->stringValue(QStringLiteral("name")), QStringLiteral("red"));
    const QList<ManagedObject*> boards = reopened.fetch(FetchRequest(QStringLiteral("Board")));
    ASSERT_EQ(boards.size(), 1);
    EXPECT_EQ(
        names(boards.first()->objects(QStringLiteral("labels")), QStringLiteral("name")), QStringList({"blue", "red"}));
    EXPECT_EQ(names(byTitle(reopened, "Card", QStringLiteral("a"))->objects(QStringLiteral("labels")),
                  QStringLiteral("name")),
        QStringList({"red", "blue"}));
}

// A card moved to another column and given another label changes both columns' lists, the
// labels' and its board's order of columns, but none of their rows: rewriting those would
// rewrite their index entries too, pages each commit then writes and syncs for nothing.
TEST(PersistentStoreCoordinator, AnObjectWhoseMembersAloneChangedKeepsItsRow)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* board = insert(context, "Board", QStringLiteral("board"));
    ManagedObject* from = insert(context, "Column", QStringLiteral("from"));
    ManagedObject* to = insert(context, "Column", QStringLiteral("to"));
    board->setObjects(QStringLiteral("columns"), {from, to});
    ManagedObject* red = insert(context, "Label", QStringLiteral("red"));
    ManagedObject* blue = insert(context, "Label", QStringLiteral("blue"));
    ManagedObject* card = insert(context, "Card", QStringLiteral("card"));
    from->addObject(QStringLiteral("cards"), card);
    to->addObject(QStringLiteral("cards"), insert(context, "Card", QStringLiteral("other")));
    card->setObjects(QStringLiteral("labels"), {red});
    insert(context, "Card", QStringLiteral("both"))->setObjects(QStringLiteral("labels"), {blue, red});
    ASSERT_TRUE(context.save());

    // Names changed behind the context's back show which rows the next save writes.
    executeOn(store.path, "UPDATE Column SET title = title || ' kept'");
    // The Node table holds the board's and the labels' names; the query below lists "board" and
    // the label names from it.
    executeOn(store.path, "UPDATE Node SET name = name || ' kept'");
    to->insertObject(QStringLiteral("cards"), card, 0);
    card->setObjects(QStringLiteral("labels"), {blue});
    board->setObjects(QStringLiteral("columns"), {to, from});
    // Red is the only object whose own value changes, so its row is the only Node row the next
    // save should write.
    red->setValue(QStringLiteral("name"), QStringLiteral("crimson"));
    ASSERT_TRUE(context.save());
    // Both columns' card lists changed, yet both titles keep " kept", so neither column row was
    // rewritten.
    EXPECT_EQ(queryOn(store.path, "SELECT group_concat(title) FROM (SELECT title FROM Column ORDER BY title)"),
        QStringLiteral("from kept,to kept"));
    // Blue and board keep the suffix. Red was rewritten, so the suffix added behind the context's
    // back is gone and it reads plain "crimson".
    EXPECT_EQ(queryOn(store.path, "SELECT group_concat(name) FROM (SELECT name FROM Node ORDER BY name)"),
        QStringLiteral("blue kept,board kept,crimson"));

    ManagedObjectContext& reopened = store.reopen();
    // Lookups use the names with " kept", because reopening reads back whatever the file holds.
    EXPECT_EQ(names(byTitle(reopened, "Column", QStringLiteral("to kept"))->objects(QStringLiteral("cards"))),
        QStringList({"card", "other"}));
    EXPECT_TRUE(byTitle(reopened, "Column", QStringLiteral("from kept"))->objects(QStringLiteral("cards")).isEmpty());
    EXPECT_EQ(names(byTitle(reopened, "Card", QStringLiteral("card"))->objects(QStringLiteral("labels")),
                  QStringLiteral("name")),
        QStringList {"blue kept"});
    EXPECT_EQ(names(byTitle(reopened, "Board", QStringLiteral("board kept"))->objects(QStringLiteral("columns"))),
        QStringList({"to kept", "from kept"}));
}

TEST(PersistentStoreCoordinator, MetadataIsReadWithoutLoadingAndGuardsTheModel)
{
    Store store;
    // Closing the context first shows that metadata can be read from a store no coordinator has
    // open.
    store.context.reset();
    const std::optional<QVariantMap> metadata = PersistentStoreCoordinator::metadata(store.path);
    ASSERT_TRUE(metadata);
    // The stored version name must match the fixture model's name, and the model must accept the
    // metadata as compatible.
    EXPECT_EQ(metadata->value(PersistentStoreCoordinator::VersionNameKey).toString(), QStringLiteral("Graph"));
    EXPECT_TRUE(store.model->isCompatibleWithStoreMetadata(*metadata));
    // 36 characters is the hyphenated textual form of a UUID.
    EXPECT_EQ(metadata->value(PersistentStoreCoordinator::StoreUUIDKey).toString().size(), 36);

    // A missing file yields no metadata rather than an empty map.
    EXPECT_FALSE(PersistentStoreCoordinator::metadata(store.folder.filePath(QStringLiteral("missing"))));
    QFile garbage(store.folder.filePath(QStringLiteral("garbage")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are not a SQLite database, so both the metadata read and opening the file
    // as a store must fail, and opening must report an error.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    EXPECT_FALSE(PersistentStoreCoordinator::metadata(garbage.fileName()));
    PersistentStoreCoordinator garbageCoordinator(store.model);
    QString error;
    EXPECT_FALSE(garbageCoordinator.addPersistentStore(garbage.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());

    // A model named "Other" with only a Card entity. Opening the "Graph" store with it must fail,
    // and the error must name the stored version.
    auto other = ManagedObjectModel::fromJson(
        R"({"entities": [{"name": "Card", "attributes": [{"name": "title", "type": "string"}]}]})",
        QStringLiteral("Other"));
    ASSERT_TRUE(other);
    PersistentStoreCoordinator otherCoordinator(other);
    EXPECT_FALSE(otherCoordinator.addPersistentStore(store.path, &error));
    EXPECT_TRUE(error.contains(QLatin1String("Graph"))) << error.toStdString();
}

TEST(PersistentStoreCoordinator, ReadingMetadataLeavesNothingBesideTheStore)
{
    Store store;
    insert(*store.context, "Card", QStringLiteral("a"));
    ASSERT_TRUE(store.context->save());
    store.context.reset();
    // Lists which of SQLite's companion files exist beside the store.
    const auto companions = [&] {
        QStringList found;
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            if (QFileInfo::exists(store.path + QLatin1String(suffix)))
                found.append(QLatin1String(suffix));
        return found;
    };
    // Closing the context must already have removed the log and shared-memory files, so any
    // companion found later comes from the metadata read.
    ASSERT_EQ(companions(), QStringList());
    EXPECT_TRUE(PersistentStoreCoordinator::metadata(store.path));
    EXPECT_EQ(companions(), QStringList()) << "a store only inspected is left as it was";
    // The name holds spaces, '#', '%' and '?', characters with meaning in a URI, so reading must
    // treat the name as a plain path.
    const QString oddName = store.folder.filePath(QStringLiteral("my store #2 100%?.storedata"));
    ASSERT_TRUE(QFile::copy(store.path, oddName));
    EXPECT_TRUE(PersistentStoreCoordinator::metadata(oddName)) << "any file name reads";

    // A store open for writing is read through its log, and its writer carries on.
    store.reopen();
    insert(*store.context, "Card", QStringLiteral("b"));
    ASSERT_TRUE(store.context->save());
    // Metadata is read while a context holds the store open with unsaved-to-file log pages, and
    // the save after it must still succeed.
    EXPECT_TRUE(PersistentStoreCoordinator::metadata(store.path));
    insert(*store.context, "Card", QStringLiteral("c"));
    EXPECT_TRUE(store.context->save());
    // Cards a, b and c are all present: the read in the middle did not disturb the writer.
    EXPECT_EQ(names(store.reopen().fetch(FetchRequest(QStringLiteral("Card")))).size(), 3);
}

TEST(PersistentStoreCoordinator, DestroyReplaceAndFoldWorkOnWholeStores)
{
    Store source;
    insert(*source.context, "Card", QStringLiteral("from source"));
    ASSERT_TRUE(source.context->save());
    Store target;
    insert(*target.context, "Card", QStringLiteral("from target"));
    ASSERT_TRUE(target.context->save());
    target.context.reset();
    EXPECT_TRUE(QFile::exists(source.path + "-wal")) << "the source is still open with its log";

    QString error;
    // The source is still open, so its row may sit only in its log. The replaced target must still
    // hold "from source" and nothing of its own.
    ASSERT_TRUE(PersistentStoreCoordinator::replaceStore(target.path, source.path, &error)) << error.toStdString();
    ManagedObjectContext& replaced = target.reopen();
    EXPECT_TRUE(byTitle(replaced, "Card", QStringLiteral("from source")));
    EXPECT_FALSE(byTitle(replaced, "Card", QStringLiteral("from target")));
    target.context.reset();

    source.context.reset();
    // Folding a closed store's log leaves no -wal file and switches the journal mode to delete,
    // with the row still readable from the file alone.
    ASSERT_TRUE(PersistentStoreCoordinator::foldWriteAheadLog(source.path, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(source.path + "-wal"));
    EXPECT_EQ(queryOn(source.path, "PRAGMA journal_mode"), QStringLiteral("delete"));
    EXPECT_EQ(queryOn(source.path, "SELECT title FROM Card"), QStringLiteral("from source"));

    source.reopen();
    source.context.reset();
    // An empty "-journal" file is made by hand, so destroying must remove every companion,
    // including one that no open connection created.
    QFile(source.path + "-journal").open(QIODevice::WriteOnly);
    ASSERT_TRUE(PersistentStoreCoordinator::destroyStore(source.path, &error)) << error.toStdString();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFile::exists(source.path + suffix)) << suffix;
    // Destroying a store that no longer exists succeeds, while folding the log of a missing store
    // fails.
    EXPECT_TRUE(PersistentStoreCoordinator::destroyStore(source.path)) << "nothing left to destroy is fine";
    EXPECT_FALSE(PersistentStoreCoordinator::foldWriteAheadLog(source.path));
}

// A save that makes the log long leaves folding it into the store's file to a thread of its own;
// the file gets every row, and closing the store meanwhile loses nothing and leaves no log.
TEST(PersistentStoreCoordinator, ALongLogIsFoldedIntoTheFileAndClosingMeanwhileLosesNothing)
{
    Store store;
    // 1500 cards with 4000-character titles make one save write several megabytes, enough for the
    // long-log case.
    const QString longTitle(4000, QLatin1Char('x'));
    const auto saveCards = [&](int count) {
        for (int i = 0; i < count; ++i)
            insert(*store.context, "Card", longTitle + QString::number(i));
        ASSERT_TRUE(store.context->save());
    };
    saveCards(1500);
    // The file alone, as a copy of it without its log would hold it.
    const QByteArray fileAlone = QUrl::fromLocalFile(store.path).toEncoded() + "?immutable=1";
    const auto cardsInFile = [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(fileAlone.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        sqlite3_stmt* statement = nullptr;
        // Stays -1 when the file cannot be read or the count query fails.
        int count = -1;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Card", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    };
    // The fold runs on another thread, so the test polls every 5 ms for up to 20 seconds before
    // checking the count.
    const QDeadlineTimer deadline(20000);
    while (cardsInFile() != 1500 && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(cardsInFile(), 1500);

    saveCards(1500);
    // The second batch is saved and the store closed at once, possibly while a fold is still
    // running. Closing must still leave no log, and the file alone must hold all 3000 rows.
    store.context.reset();
    for (const char* suffix : {"-wal", "-shm"})
        EXPECT_FALSE(QFileInfo::exists(store.path + QLatin1String(suffix))) << suffix;
    EXPECT_EQ(cardsInFile(), 3000);
    EXPECT_EQ(store.reopen().count(FetchRequest(QStringLiteral("Card"))), 3000);
}

// Sort keys given in a save that fails are not taken for stored ones: the next save writes them.
TEST(PersistentStoreCoordinator, AFailedSaveLeavesTheSortKeysToTheNextSave)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* column = insert(context, "Column", QStringLiteral("c"));
    for (const QString& title : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        column->addObject(QStringLiteral("cards"), insert(context, "Card", title));
    ASSERT_TRUE(context.save());
    // The trigger aborts only the insert of a card titled "refused", so the reorder in the same
    // save is fine on its own but fails with it.
    executeOn(store.path,
        "CREATE TRIGGER refuse BEFORE INSERT ON Card WHEN NEW.title = 'refused' BEGIN SELECT RAISE(ABORT, 'no'); END");

    // "c" only moves to the front; the new card fails the save.
    QList<ManagedObject*> cards = column->objects(QStringLiteral("cards"));
    // [a, b, c] becomes [c, a, b].
    OrderedSet::moveIndexes(cards, {2}, 0);
    column->setObjects(QStringLiteral("cards"), cards);
    ManagedObject* refused = insert(context, "Card", QStringLiteral("refused"));
    EXPECT_FALSE(context.save());
    // Renaming lets the insert through. Reading c, a, b after reopening shows that the keys given
    // during the failed save were written by this one.
    refused->setValue(QStringLiteral("title"), QStringLiteral("d"));
    ASSERT_TRUE(context.save());
    ManagedObjectContext& reopened = store.reopen();
    EXPECT_EQ(names(byTitle(reopened, "Column", QStringLiteral("c"))->objects(QStringLiteral("cards"))),
        QStringList({"c", "a", "b"}));
}

// New rows and pairs are written many to a statement, some while the save goes on and the rest at
// its end: a refusal in either leaves the store as it was, and the next save writes everything once.
TEST(PersistentStoreCoordinator, ARefusedNewRowOrPairFailsTheWholeSave)
{
    // Each refusal runs against its own fresh store. Cards 10 and 140 are refused near the start
    // and near the end of the 150 card inserts. The pair triggers fire when 100 or 290 of the 300
    // pairs are stored. RAISE(FAIL) keeps the rows its statement wrote before the failure, so the
    // save itself must undo them.
    const char* refusals[] = {
        "CREATE TRIGGER refuse BEFORE INSERT ON Card WHEN NEW.title = 'card 10' BEGIN SELECT RAISE(ABORT, 'no'); END",
        "CREATE TRIGGER refuse BEFORE INSERT ON Card WHEN NEW.title = 'card 140' BEGIN SELECT RAISE(ABORT, 'no'); END",
        // A pair is refused once, so that no later write fails the save in its stead, and halfway
        // through its statement.
        "CREATE TABLE refused (n); CREATE TRIGGER refuse BEFORE INSERT ON Card_labels "
        "WHEN (SELECT count(*) FROM Card_labels) = 100 AND NOT EXISTS (SELECT 1 FROM refused) "
        "BEGIN INSERT INTO refused VALUES (1); SELECT RAISE(FAIL, 'no'); END",
        "CREATE TABLE refused (n); CREATE TRIGGER refuse BEFORE INSERT ON Card_labels "
        "WHEN (SELECT count(*) FROM Card_labels) = 290 AND NOT EXISTS (SELECT 1 FROM refused) "
        "BEGIN INSERT INTO refused VALUES (1); SELECT RAISE(FAIL, 'no'); END",
    };
    for (const char* refusal : refusals) {
        SCOPED_TRACE(refusal);
        Store store;
        // The trigger goes into the store's file before anything is saved, so the first save meets
        // it.
        executeOn(store.path, refusal);
        ManagedObjectContext& context = *store.context;
        ManagedObject* column = insert(context, "Column", QStringLiteral("column"));
        const QList<ManagedObject*> labels {insert(context, "Label", QStringLiteral("a")),
            insert(context, "Label", QStringLiteral("b")), insert(context, "Label", QStringLiteral("c"))};
        constexpr int cardCount = 150;
        for (int i = 0; i < cardCount; ++i) {
            ManagedObject* card = insert(context, "Card", QStringLiteral("card %1").arg(i));
            // Card i links labels i % 3 and (i + 1) % 3, always two different labels, which gives
            // 150 × 2 = 300 pairs.
            card->setObjects(QStringLiteral("labels"), {labels.at(i % 3), labels.at((i + 1) % 3)});
            column->addObject(QStringLiteral("cards"), card);
        }
        QString error;
        EXPECT_FALSE(context.save(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("no"))) << error.toStdString();
        // No card and no pair is left in the file, even though some of them were written before
        // the refusal.
        EXPECT_EQ(queryOn(store.path, "SELECT count(*) FROM Card"), QStringLiteral("0"));
        EXPECT_EQ(queryOn(store.path, "SELECT count(*) FROM Card_labels"), QStringLiteral("0"));

        executeOn(store.path, "DROP TRIGGER refuse");
        ASSERT_TRUE(context.save(&error)) << error.toStdString();
        // Exactly 300 pairs after the retry: nothing from the failed attempt was kept or written
        // twice.
        EXPECT_EQ(queryOn(store.path, "SELECT count(*) FROM Card_labels"), QString::number(2 * cardCount));
        ManagedObjectContext& reopened = store.reopen();
        const QList<ManagedObject*> cards
            = byTitle(reopened, "Column", QStringLiteral("column"))->objects(QStringLiteral("cards"));
        ASSERT_EQ(cards.size(), cardCount);
        // Every seventh card is spot-checked. For i = 7, i % 3 is 1, so it expects labels "b" then
        // "c".
        for (int i = 0; i < cardCount; i += 7)
            EXPECT_EQ(names(cards.at(i)->objects(QStringLiteral("labels")), QStringLiteral("name")),
                QStringList({QString(QChar('a' + i % 3)), QString(QChar('a' + (i + 1) % 3))}));
    }
}

TEST(PersistentStoreCoordinator, FullDiskFailsTheSaveAndKeepsTheChanges)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* column = insert(context, "Column", QStringLiteral("c"));
    ASSERT_TRUE(context.save());
    for (int i = 0; i < 300; ++i)
        column->addObject(QStringLiteral("cards"), insert(context, "Card", QString(200, QChar('a' + i % 26))));

    // Files may not grow beyond their present size: writing the log fails as on a full disk.
    QString error;
    bool saved = true;
    {
        // The limit holds only inside this block, so the retry below runs without it. holds() is
        // checked so the test does not pass when the limit could not be set.
        const FileSizeLimit fullDisk(64 * 1024);
        ASSERT_TRUE(fullDisk.holds());
        saved = context.save(&error);
    }

    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    // After the failure the column still lists all 300 cards, and the context still counts them as
    // inserted.
    EXPECT_EQ(column->objects(QStringLiteral("cards")).size(), 300);
    EXPECT_EQ(context.insertedObjects().size(), 300);
    // The same context then saves successfully, and the reopened store has all 300 cards.
    ASSERT_TRUE(context.save(&error)) << error.toStdString();
    EXPECT_EQ(store.reopen().count(FetchRequest(QStringLiteral("Card"))), 300);
}

TEST(PersistentStoreCoordinator, ReadOnlyStoreFailsTheSaveAndKeepsTheChanges)
{
    // The superuser can write to a read-only file, so the save would not fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    Store store;
    store.context.reset();
    // The store is made owner-read-only while closed, then reopened; the save must fail with a
    // message.
    QFile::setPermissions(store.path, QFile::ReadOwner);
    ManagedObjectContext& context = store.reopen();
    ManagedObject* card = insert(context, "Card", QStringLiteral("a"));
    QString error;
    EXPECT_FALSE(context.save(&error));
    EXPECT_FALSE(error.isEmpty());
    // The card stays pending as inserted, so the change is not lost.
    EXPECT_TRUE(card->isInserted());
    // Write permission is restored so the file is writable again after the test.
    QFile::setPermissions(store.path, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(PersistentStoreCoordinator, UrisOfDeletedObjectsAreNeverHandedOutAgain)
{
    Store store;
    insert(*store.context, "Card", QStringLiteral("a"));
    // Card "b" is inserted last. Its URI is kept so the test can check that deleting it and
    // reopening does not free its key for reuse.
    ManagedObject* last = insert(*store.context, "Card", QStringLiteral("b"));
    const QUrl lastURI = last->objectIDURI();
    ASSERT_TRUE(store.context->save());
    store.context->deleteObject(last);
    ASSERT_TRUE(store.context->save());

    ManagedObjectContext& reopened = store.reopen();
    EXPECT_EQ(reopened.objectForURI(lastURI), nullptr);
    ManagedObject* fresh = insert(reopened, "Card", QStringLiteral("c"));
    // The new card must get a different URI, and the deleted one must still resolve to nothing
    // after the fresh save and another reopen.
    EXPECT_NE(fresh->objectIDURI(), lastURI);
    ASSERT_TRUE(reopened.save());
    EXPECT_EQ(store.reopen().objectForURI(lastURI), nullptr);
}

TEST(PersistentStoreCoordinator, RefusesSiblingsThatWouldShareAColumnWithTwoTypes)
{
    // Folder and Board rows share one table; a "title" that is text in one and a number in
    // the other would have its values converted by the column's type.
    auto model = ManagedObjectModel::fromJson(R"({"entities": [
        {"name": "Item"},
        {"name": "Folder", "parent": "Item", "attributes": [{"name": "title", "type": "string"}]},
        {"name": "Board", "parent": "Item", "attributes": [{"name": "title", "type": "double"}]}]})",
        QStringLiteral("Clash"));
    ASSERT_TRUE(model);
    // A temporary folder, so a store file would be created only if the coordinator accepted the
    // model.
    QTemporaryDir folder;
    PersistentStoreCoordinator coordinator(model);
    QString error;
    // Adding the store must fail, and the error must name the clashing attribute.
    EXPECT_FALSE(coordinator.addPersistentStore(folder.filePath(QStringLiteral("clash")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("title"))) << error.toStdString();
}
