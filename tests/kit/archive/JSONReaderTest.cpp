/*
 * Tests for JSONReader, which turns arrays of JSON nodes into managed objects in a store, and for
 * its static reader of the dictionary form of card notes. Most tests build a board with
 * StoreBuilder, archive it with JSONWriter and read the nodes back, either into a fresh store or
 * into the same one. They then check several things: the archive comes back unchanged, fresh
 * identifiers are made and remapped, nodes that share an objectIDURI become one object, a
 * malformed payload is refused whole without inserting anything, and note runs are clipped and
 * stored. The fixture points DataFolders at a temporary folder before each test, so pictures the
 * reader writes land there, and clears it afterwards.
 */
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/AttributedStringDictionary.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/ImageAttachment.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "support/QStringPrinting.h"
#include "support/StoreBuilder.h"
#include "support/TestImages.h"
#include "support/TestStore.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Used as the fileFolderUUID of picture runs wherever a case needs a well-formed folder name, so a
// refused case that also carries it is refused only for its other value, such as the file name.
const QString pictureFolder = QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001");

// QJsonDocument gives an empty array when the text is not valid JSON or not an array, so a typo in
// a test literal reads as an empty payload rather than failing here.
QJsonArray parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Like parse, but for the notes dictionaries that attributedStringFrom takes; invalid text gives
// an empty object.
QJsonObject parseObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Times are built in UTC so that comparisons with dates read from JSON do not depend on the local
// zone, which one test changes.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// The same archive with every object URI renamed by order of first appearance, so that archives
// of two stores compare by content and by which objects they share.
QJsonValue canonical(const QJsonValue& value, QHash<QString, QString>& names)
{
    // Arrays keep their order, so two archives match only if their nodes are listed in the same
    // order.
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(canonical(element, names));
        return array;
    }
    // Texts, numbers and other scalars are compared as they are.
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Only objectIDURI values are renamed. The name is the count of URIs seen so far: the
        // first URI met becomes "0" and the second "1", and a URI met again gets its earlier name.
        // Two nodes for one shared object therefore still match after renaming. QJsonObject
        // iterates its keys in sorted order, so "first appearance" follows that order.
        if (it.key() == QLatin1String("objectIDURI")) {
            const QString uri = it.value().toString();
            if (!names.contains(uri))
                names.insert(uri, QString::number(names.size()));
            it.value() = names.value(uri);
        } else {
            it.value() = canonical(it.value(), names);
        }
    }
    return object;
}

// Each call starts a new name table, so the archive of each store is numbered from "0" on its own.
QJsonValue canonical(const QJsonValue& value)
{
    QHash<QString, QString> names;
    return canonical(value, names);
}

// The three members are initialised in declaration order: the temporary folder first, then the
// store, then the builder, which needs the store's context.
class JSONReaderTest : public ::testing::Test
{
protected:
    // The store must be open before any test builds objects in it. The data base folder is
    // redirected so that picture folders the reader writes go under base, where the tests look for
    // them.
    void SetUp() override
    {
        ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
        DataFolders::setBaseFolderForTesting(base.path());
    }
    // An empty path undoes the redirection, so later tests do not write into a temporary folder
    // that is already gone.
    void TearDown() override { DataFolders::setBaseFolderForTesting(QString()); }

    // A board with two stages, tags, a done day group, history, notes with styles, a checklist,
    // a picture and a link card, in a folder.
    Kanban* richBoard()
    {
        // The folder is exported too, so the archive holds folder, board, columns and cards as one
        // tree under a single top-level node.
        Folder* folder = build.addFolder(QStringLiteral("Work"));
        folder->setExport(true);
        Kanban* board
            = build.addBoard(QStringLiteral("Launch"), {QStringLiteral("To Do"), QStringLiteral("Doing")}, folder);
        board->setExport(true);
        board->setColour(3);
        Tag* urgent = build.addTag(board, QStringLiteral("urgent"));
        Tag* later = build.addTag(board, QStringLiteral("later"));
        // Columns are in the order of the title list given to addBoard: "To Do" is at 0 and
        // "Doing" at 1.
        KanbanColumn* todo = board->column().at(0);
        KanbanColumn* doing = board->column().at(1);
        doing->setBookmarked(true);

        ListItem* card = build.addCard(todo, {urgent, later});
        // The text runs as follows: "Plan\n" takes offsets 0 to 4, "Buy milk\n" takes 5 to 13, and
        // the two attachment characters sit at 14 and 15. The ranges below use these offsets.
        AttributedString notes(QStringLiteral("Plan\nBuy milk\n") + AttributedString::attachmentCharacter
            + AttributedString::attachmentCharacter);
        // The title style covers "Plan" and its newline: location 0, length 5.
        notes.addAttributes(titleAttributes(), TextRange {0, 5});
        QVariantMap checked = checkListAttributes();
        checked.insert(AttributeKey::isChecklistChecked, true);
        // A checked checklist line covers "Buy milk\n", from 5 for 9 characters.
        notes.addAttributes(checked, TextRange {5, 9});
        // The first attachment character is a picture at 14, named by folder and file.
        notes.addAttributes(
            {{AttributeKey::fileFolderUUID, pictureFolder}, {AttributeKey::filename, QStringLiteral("p.png")}},
            TextRange {14, 1});
        // The second attachment character, at 15, is a link card. Its data holds a URL with a
        // query, texts and a nested map with an empty key, so all of these must survive the
        // archive round trip.
        notes.addAttribute(AttributeKey::attachmentLinkData,
            QVariantMap {{QStringLiteral("URL"), QUrl(QStringLiteral("https://example.org/a?b=1"))},
                {QStringLiteral("title"), QStringLiteral("Example")}, {QStringLiteral("body"), QStringLiteral("body")},
                {QStringLiteral("calendarData"), QVariantMap {{QString(), QString()}}}},
            TextRange {15, 1});
        card->setAttributedNotes(notes);
        card->setDueDate(utc(2024, 3, 5, 17, 4, 9));
        card->setEventsArray(QStringList {QStringLiteral("E1"), QStringLiteral("E2")});
        card->setTimeWorked(1.5);
        card->setPriority(true);
        // The move entry records the identifier of the "Doing" column. When the board is read into
        // the same store, that column gets a new identifier, and the entry must follow it.
        ListItemHistory* moved = ListItemHistory::create(ListItemAction::moved, &store.context());
        moved->setKanbanColumnUniqueIdentifier(doing->uniqueIdentifier());
        // History order is creation first, then the move; the remap test reads entry 1.
        card->setHistory({ListItemHistory::create(ListItemAction::created, &store.context()), moved});

        // A plain card in "Doing" gives the second column content of its own.
        build.addCard(doing);
        DoneDate* group = build.addDoneGroup(board, utc(2024, 3, 4));
        // The done card goes into the board's main column and into the day group. The archive
        // therefore reaches it along two paths, which the sharing test relies on.
        ListItem* done = build.addDoneCard(board, group);
        // The done card shares the "urgent" tag with the first card, so that tag is reached from
        // two cards and from the board.
        done->setTags({urgent});
        return board;
    }

    // This archives everything under the root, here only the "Work" folder.
    QJsonArray exportTree() { return JSONWriter::archiveArray(build.root()->children()); }

    QTemporaryDir base;
    TestStore store;
    StoreBuilder build {store.context()};
};

// This test checks the round trip: archive, text, fresh store, disk, archive again. The two
// archives must be equal apart from the URIs, which differ between stores.
TEST_F(JSONReaderTest, AnExportReadIntoAFreshStoreExportsTheSameArchive)
{
    richBoard();
    const QJsonArray archive = exportTree();
    // The archive goes through compact JSON text and back, so the reader sees values as a file or
    // the clipboard would give them, for example every number as a double.
    const QJsonArray written = QJsonDocument::fromJson(QJsonDocument(archive).toJson(QJsonDocument::Compact)).array();

    TestStore fresh;
    StoreBuilder freshBuild(fresh.context());
    JSONReader reader(&fresh.context());
    // One top-level node comes back: the folder, with the board and everything else inside it.
    const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(written);
    ASSERT_EQ(made.size(), 1);
    // The reader leaves top-level objects without a parent. The test hangs the folder under the
    // fresh root so the writer finds it there again.
    static_cast<DisplayItem*>(made.first())->setParent(freshBuild.root());
    // Saving and reopening make the second archive describe what was stored, not objects still
    // held in memory.
    ASSERT_TRUE(fresh.context().save());
    ASSERT_TRUE(fresh.reopen());

    StoreBuilder reopened(fresh.context());
    const QJsonArray again = JSONWriter::archiveArray(reopened.root()->children());
    EXPECT_EQ(canonical(again), canonical(archive));
    // The fresh store holds none of the read identifiers. They are kept, as the equal archives
    // show, and no old-to-new mapping is recorded.
    EXPECT_TRUE(reader.oldToNewUUIDMappings().isEmpty());
}

// This test reads the same node twice into the store that still holds the original board. Every
// object must get an identifier that neither the original nor the other copy has.
TEST_F(JSONReaderTest, ReadingOnePayloadTwiceGivesFreshIdentifiersAndRemapsTheHistory)
{
    Kanban* board = richBoard();
    const QJsonArray payload {JSONWriter::genericTraversingNode(board, true)};
    JSONReader reader(&store.context());
    ConsoleLog::Capture capture;

    QList<Kanban*> copies;
    for (int i = 0; i < 2; ++i) {
        // Clearing the imported objects forgets the URIs read before. Without this, the second
        // read would hand back the first copy, as NodesAlreadyReadAreGivenAgainWithoutReadingThem
        // shows.
        reader.setImportedObjects({});
        const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(payload);
        ASSERT_EQ(made.size(), 1);
        copies << dynamic_cast<Kanban*>(made.first());
        ASSERT_TRUE(copies.last());
    }

    QSet<QString> identifiers;
    int objects = 0;
    // The lambda collects the board, every column including the main column, and every card in
    // them. It counts each object once per board, so that duplicates show up as fewer distinct
    // identifiers than objects.
    auto collect = [&](Kanban* b) {
        QList<ManagedObject*> all {b};
        QList<KanbanColumn*> columns = b->column();
        columns << b->mainColumn();
        for (KanbanColumn* column : columns) {
            all << column;
            for (ListItem* card : column->item())
                all << card;
        }
        for (ManagedObject* object : all) {
            identifiers.insert(object->stringValue(QStringLiteral("uniqueIdentifier")));
            ++objects;
        }
    };
    collect(board);
    collect(copies[0]);
    collect(copies[1]);
    // One identifier per object across three boards means neither read reused an identifier.
    EXPECT_EQ(identifiers.size(), objects);
    // The console reports each replaced identifier as "UUID old -> new"; here that is the board's
    // on the first read.
    const QString boardLine
        = QStringLiteral("UUID %1 -> %2").arg(board->uniqueIdentifier(), copies[0]->uniqueIdentifier());
    EXPECT_TRUE(capture.contains(boardLine));

    // The card's history entry follows its column's new identifier, although the column's
    // identifier is read after its cards.
    for (Kanban* copy : copies) {
        ListItem* card = copy->column().at(0)->item().at(0);
        ASSERT_EQ(card->history().size(), 2);
        // Entry 1 is the move into "Doing", which is column 1 of the copy.
        EXPECT_EQ(card->history().at(1)->kanbanColumnUniqueIdentifier(), copy->column().at(1)->uniqueIdentifier());
    }
    // When a history entry is rewritten, its own "Mapped UUID" line is written; this checks the
    // one from the second read.
    const QString mapped
        = QStringLiteral("Mapped UUID %1 -> %2")
              .arg(board->column().at(1)->uniqueIdentifier(), copies[1]->column().at(1)->uniqueIdentifier());
    EXPECT_TRUE(capture.contains(mapped));
}

// The done card appears both in the main column and in the day group, and the "urgent" tag appears
// under the board and under two cards. Nodes with the same objectIDURI must become a single
// object, not one object per path.
TEST_F(JSONReaderTest, SharedDoneCardsAndTagsBecomeOneObjectEach)
{
    Kanban* board = richBoard();
    JSONReader reader(&store.context());
    const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf({JSONWriter::genericTraversingNode(board, true)});
    auto* copy = dynamic_cast<Kanban*>(made.value(0));
    ASSERT_TRUE(copy);

    ASSERT_EQ(copy->mainColumn()->item().size(), 1);
    ListItem* done = copy->mainColumn()->item().first();
    ASSERT_EQ(copy->doneDates().size(), 1);
    // The day group's card is the very object in the main column, not a second copy.
    EXPECT_EQ(copy->doneDates().first()->items(), QList<ListItem*> {done});
    EXPECT_EQ(done->parentDoneGroup(), copy->doneDates().first());
    EXPECT_EQ(done->column(), copy->mainColumn());

    ASSERT_EQ(copy->tags().size(), 2);
    Tag* urgent = copy->tags().first();
    EXPECT_EQ(done->tags(), QList<Tag*> {urgent});
    // The first card keeps its tags in their original order: urgent, then later.
    EXPECT_EQ(copy->column().first()->item().first()->tags(), (QList<Tag*> {urgent, copy->tags().at(1)}));
    // The shared tag links back to both cards that carry it: the first card and the done card.
    EXPECT_EQ(urgent->items().size(), 2);
}

// Only attributes that are dates are parsed as dates, and they are read as UTC. The local zone is
// set to one away from UTC, so reading the due date as local time would move it.
TEST_F(JSONReaderTest, OnlyDateAttributesAreReadAsDatesInUtc)
{
    const QByteArray formerZone = qgetenv("TZ");
    qputenv("TZ", "America/St_Johns");
    tzset();
    JSONReader reader(&store.context());
    // The titles hold the same date-shaped text as the due date, so text attributes must not be
    // parsed as dates. The Boolean attributes use both the number and the true forms.
    const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(parse(R"([
        {"Kanban": {"title": "2024-03-05 17:04:09", "export": 1, "column": [
            {"KanbanColumn": {"title": "2024-03-05 17:04:09", "item": [
                {"ListItem": {"dueDate": "2024-03-05 17:04:09", "done": 0, "notesExpanded": true}}]}}]}}])"));
    ASSERT_EQ(made.size(), 1);
    auto* board = dynamic_cast<Kanban*>(made.first());
    EXPECT_EQ(board->title(), QStringLiteral("2024-03-05 17:04:09"));
    EXPECT_TRUE(board->isExport());
    EXPECT_EQ(board->column().first()->title(), QStringLiteral("2024-03-05 17:04:09"));
    ListItem* card = board->column().first()->item().first();
    EXPECT_EQ(card->dueDate(), utc(2024, 3, 5, 17, 4, 9));
    EXPECT_FALSE(card->done());
    EXPECT_EQ(card->notesExpanded(), true);
    // The store accepts the read objects, so they satisfy whatever it checks on save.
    EXPECT_TRUE(store.context().save());
    // The former zone is put back, or removed if there was none, so later tests run in the zone
    // they started in.
    if (formerZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", formerZone);
    tzset();
}

TEST_F(JSONReaderTest, NodesAlreadyReadAreGivenAgainWithoutReadingThem)
{
    JSONReader reader(&store.context());
    // An empty array and an array holding one empty node both make nothing.
    EXPECT_TRUE(reader.makeObjectsFromArrayOf({}).isEmpty());
    EXPECT_TRUE(reader.makeObjectsFromArrayOf(parse("[{}]")).isEmpty());

    const QList<ManagedObject*> first
        = reader.makeObjectsFromArrayOf(parse(R"([{"Tag": {"name": "a", "objectIDURI": "x-coredata://S/Tag/p1"}}])"));
    ASSERT_EQ(first.size(), 1);
    // The second node has the same URI as the first, so it gives the object already made. Its body
    // is not read, so the name stays "a".
    const QList<ManagedObject*> second
        = reader.makeObjectsFromArrayOf(parse(R"([{"Tag": {"name": "b", "objectIDURI": "x-coredata://S/Tag/p1"}}])"));
    ASSERT_EQ(second, first);
    EXPECT_EQ(static_cast<Tag*>(first.first())->name(), QStringLiteral("a"));

    // A URI met before may not name another kind of object.
    EXPECT_TRUE(
        reader.makeObjectsFromArrayOf(parse(R"([{"Folder": {"objectIDURI": "x-coredata://S/Tag/p1"}}])")).isEmpty());

    // An empty identifier leaves the one the object got when it was made.
    const QList<ManagedObject*> unnamed
        = reader.makeObjectsFromArrayOf(parse(R"([{"Kanban": {"uniqueIdentifier": ""}}])"));
    ASSERT_EQ(unnamed.size(), 1);
    // The object keeps the 36-character identifier it was made with, not the empty one in the
    // node.
    EXPECT_EQ(static_cast<Kanban*>(unnamed.first())->uniqueIdentifier().size(), 36);
}

TEST_F(JSONReaderTest, CopiedCardsShareThePictureRecordOfTheirOriginal)
{
    Kanban* board = richBoard();
    ListItem* original = board->column().first()->item().first();
    // Syncing builds the picture record for the picture run in the card's notes.
    original->syncImageAttachments();
    ASSERT_EQ(original->imageAttachments().size(), 1);
    ImageAttachment* record = original->imageAttachments().first();

    JSONReader reader(&store.context());
    const QList<ManagedObject*> made
        = reader.makeObjectsFromArrayOf({JSONWriter::genericTraversingNode(original, true)});
    auto* copy = dynamic_cast<ListItem*>(made.value(0));
    ASSERT_TRUE(copy);
    // The copy links to the existing record rather than getting a new one, because both notes name
    // the same picture folder.
    EXPECT_EQ(copy->imageAttachments(), QList<ImageAttachment*> {record});

    // Deleting the original leaves the record in use by the copy.
    store.context().deleteObject(original);
    // With the original deleted, only the copy uses the record, so the record stays linked to the
    // copy.
    EXPECT_EQ(record->listItems(), QList<ListItem*> {copy});
}

TEST_F(JSONReaderTest, HostilePayloadsAreRefusedWholeAndMakeNothing)
{
    const QString uuid = pictureFolder;
    struct Case
    {
        const char* name;
        QByteArray json;
    };
    // The seed lacks its closing brace, so it does not match the wrapping pattern. Each pass wraps
    // it in another Folder with a children array. Afterwards only the innermost node still begins
    // with the seed's text, and the replace completes it. The result is 131 nested Folder nodes.
    QByteArray deep = R"({"Folder": {})";
    for (int i = 0; i < 130; ++i)
        deep = R"({"Folder": {"children": [)" + deep + "]}}";
    deep.replace(R"({"Folder": {})", R"({"Folder": {}})");
    // Each case holds one node or value that breaks a rule of the reader, placed among valid nodes
    // wherever possible. For the last case: base64 gives 3 bytes per 4 characters, so
    // maximumPictureBytes / 3 * 4 characters decode to about the maximum, and the extra 64
    // characters add 48 bytes beyond it.
    const QList<Case> cases {
        {"a node that is not an object", R"([{"Kanban": {}}, 5])"},
        {"two class names", R"([{"Kanban": {}, "Folder": {}}])"},
        {"unknown class", R"([{"Kanban": {"column": [{"Board": {}}]}}])"},
        {"abstract class", R"([{"DisplayItem": {}}])"},
        {"a root", R"([{"Folder": {"children": [{"Root": {}}]}}])"},
        {"a body that is not an object", R"([{"Kanban": []}])"},
        {"a column where a card belongs", R"([{"KanbanColumn": {"item": [{"KanbanColumn": {}}]}}])"},
        {"a relationship that is not an array", R"([{"Kanban": {"column": {"KanbanColumn": {}}}}])"},
        {"a main column that is an array", R"([{"Kanban": {"mainColumn": [{"KanbanColumn": {}}]}}])"},
        {"a text where a Boolean belongs", R"([{"Kanban": {"export": "yes"}}])"},
        {"a number where a text belongs", R"([{"Kanban": {"title": 5}}])"},
        {"a date that is no date", R"([{"ListItem": {"dueDate": "tomorrow"}}])"},
        {"an integer out of range", R"([{"Tag": {"colour": 70000}}])"},
        {"a fraction where an integer belongs", R"([{"Tag": {"colour": 1.5}}])"},
        {"events that are not texts", R"([{"ListItem": {"eventsArray": [1, 2]}}])"},
        {"notes that are a text", R"([{"ListItem": {"attributedNotes": "hello"}}])"},
        {"notes without runs", R"([{"ListItem": {"attributedNotes": {"string": "a"}}}])"},
        {"a URI that is not a text", R"([{"Tag": {"objectIDURI": 3}}])"},
        {"an object inside itself",
            R"([{"Folder": {"objectIDURI": "u1", "children": [{"Folder": {"children": [{"Folder": {"objectIDURI": "u1"}}]}}]}}])"},
        {"a picture folder outside the picture folder",
            R"([{"ListItem": {"attributedNotes": {"string": "x", "runs": [{"range": {"location": 0, "length": 1}, "fileFolderUUID": "../../.ssh", "filename": "id_rsa"}]}}}])"},
        {"a picture file name with a path",
            QByteArray(
                R"([{"ListItem": {"attributedNotes": {"string": "x", "runs": [{"range": {"location": 0, "length": 1}, "fileFolderUUID": ")")
                + uuid.toLatin1() + R"(", "filename": "a/../../b"}]}}}])"},
        {"a picture record outside the picture folder", R"([{"ImageAttachment": {"folderUUID": "/etc"}}])"},
        {"a second node behind an empty URI",
            R"([{"Folder": {"objectIDURI": ""}}, {"Folder": {"objectIDURI": "", "children": [{"Root": {}}]}}])"},
        {"a day group outside a board", R"([{"DoneDate": {"doneDate": "2024-03-04 00:00:00"}}])"},
        {"a history entry without a date", R"([{"ListItem": {"history": [{"ListItemHistory": {"actionInt": 1}}]}}])"},
        {"nodes nested too deep", "[" + deep + "]"},
        {"a picture too large",
            R"([{"ListItem": {"attributedNotes": {"string": "x", "runs": [{"range": {"location": 0, "length": 1}, "NSAttachment": ")"
                + QByteArray(JSONReader::maximumPictureBytes / 3 * 4 + 64, 'A') + R"("}]}}}])"},
    };
    // One reader serves all cases, so a refused case must leave nothing behind, such as remembered
    // URIs, that changes how the next case is read.
    JSONReader reader(&store.context());
    for (const Case& c : cases) {
        const QJsonDocument document = QJsonDocument::fromJson(c.json);
        // This guards the literals themselves: a case with broken JSON would otherwise pass by
        // being read as empty.
        ASSERT_TRUE(document.isArray()) << c.name;
        ConsoleLog::Capture capture;
        QString error;
        EXPECT_TRUE(reader.makeObjectsFromArrayOf(document.array(), &error).isEmpty()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        // A refusal writes exactly one console line, and that line carries the same error text
        // that was returned.
        EXPECT_EQ(capture.lines(), QStringList {QStringLiteral("Refused JSON nodes: ") + error}) << c.name;
        // Refusal is whole: even valid nodes read before the bad one are not left inserted in the
        // context.
        EXPECT_TRUE(store.context().insertedObjects().isEmpty()) << c.name;
    }
    // No case left a picture file behind, including the oversized and path cases.
    EXPECT_TRUE(QDir(base.filePath(QStringLiteral("Pelorins/pictureAttachments"))).isEmpty());
}

TEST_F(JSONReaderTest, UnknownKeysAndBackLinksAreSkipped)
{
    JSONReader reader(&store.context());
    // The unknown key, the board's parent, and the tag's children and items are all back links or
    // keys the reader skips, so the nodes inside them are not made.
    const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(parse(R"([
        {"Kanban": {"title": "B", "futureSetting": {"a": 1}, "parent": {"Folder": {}}, "tags": [
            {"Tag": {"name": "t", "children": [{"Kanban": {}}], "items": [{"ListItem": {}}]}}]}}])"));
    ASSERT_EQ(made.size(), 1);
    auto* board = static_cast<Kanban*>(made.first());
    EXPECT_EQ(board->parent(), nullptr);
    ASSERT_EQ(board->tags().size(), 1);
    EXPECT_TRUE(board->tags().first()->items().isEmpty());
    // Only the board and its tag are inserted; the skipped Folder, Kanban and ListItem nodes make
    // no objects.
    EXPECT_EQ(store.context().insertedObjects().size(), 2);
}

TEST_F(JSONReaderTest, ACardsPictureRecordsAreSkippedWithAConsoleLine)
{
    JSONReader reader(&store.context());
    ConsoleLog::Capture capture;
    // Picture records are not read from nodes, because the card's notes determine which records it
    // has. The node here is therefore dropped and reported rather than refused.
    const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(parse(R"([{"ListItem": {
        "imageAttachments": [{"ImageAttachment": {"folderUUID": "7C9E6679-7425-40DE-944B-E07FC1F90AE7"}}]}}])"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(static_cast<ListItem*>(made.first())->imageAttachments().isEmpty());
    EXPECT_EQ(capture.lines().filter(QStringLiteral("imageAttachments")),
        QStringList {QStringLiteral("Skipped \"imageAttachments\" of a \"ListItem\": it is not read from JSON nodes")});
}

// Cards pasted or imported whose styles run past their notes are cut to them, and the console
// says how many, whichever way their notes are stored.
TEST_F(JSONReaderTest, CardsWhoseStylesRunPastTheirNotesAreCountedOnTheConsole)
{
    JSONReader reader(&store.context());
    ConsoleLog::Capture capture;
    // The first card's run fits its 4 characters exactly. The second card's run starts at 2 and
    // runs 40 past "past". In the third card, the first run fits but the second runs from 3 to 53
    // over 11 characters. Two cards are clipped, which gives the count of 2 below.
    const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(parse(R"([
        {"ListItem": {"attributedNotes": {"string": "fits", "runs": [
            {"range": {"location": 0, "length": 4}, "NSStrikethrough": 1}]}}},
        {"ListItem": {"attributedNotes": {"string": "past", "runs": [
            {"range": {"location": 2, "length": 40}, "NSStrikethrough": 1}]}}},
        {"ListItem": {"attributedNotes": {"string": "overlapping", "runs": [
            {"range": {"location": 0, "length": 5}, "NSStrikethrough": 1},
            {"range": {"location": 3, "length": 50}, "NOTESTYLENAME": "title"}]}}}])"));
    ASSERT_EQ(made.size(), 3);
    // The second card's run is cut to offsets 2 to 3, so offset 3 keeps the strikethrough.
    EXPECT_EQ(static_cast<ListItem*>(made.at(1))->attributedNotes()->attributes(3),
        (QVariantMap {{AttributeKey::strikethroughStyle, 1}}));
    EXPECT_EQ(capture.lines(),
        QStringList {QStringLiteral("Styles of 2 notes ran past the end of their text: they were cut there")});
}

// The dictionary form of notes, read back.

TEST_F(JSONReaderTest, NotesGetTheirStylesBackFromTheStyleNames)
{
    // The text runs as follows: "Title\n" takes 0 to 5, "Head\n" 6 to 10, "Body\n" 11 to 15,
    // "Odd\n" 16 to 19 and "Task\n" 20 to 24. Each run covers one line. The last run has a
    // location but no length.
    ConsoleLog::Capture capture;
    const auto text
        = JSONReader::attributedStringFrom(parseObject(R"({"string": "Title\nHead\nBody\nOdd\nTask\n", "runs": [
        {"range": {"location": 0, "length": 6}, "NOTESTYLENAME": "title", "shadow": 2},
        {"range": {"location": 6, "length": 5}, "NOTESTYLENAME": "header"},
        {"range": {"location": 11, "length": 5}, "NOTESTYLENAME": "body"},
        {"range": {"location": 16, "length": 4}, "NOTESTYLENAME": "fancy"},
        {"range": {"location": 20, "length": 5}, "isChecklistChecked": true, "NSStrikethrough": 1},
        {"range": {"location": 0}, "NOTESTYLENAME": "title"}]})"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->attributes(0), titleAttributes());
    EXPECT_EQ(text->attributes(6), headerAttributes());
    EXPECT_EQ(text->attributes(11), normalAttributes());
    // The unknown style name "fancy" falls back to the normal style, like "body", and writes no
    // console line.
    EXPECT_EQ(text->attributes(16), normalAttributes());
    QVariantMap checked = checkListAttributes();
    checked.insert(AttributeKey::isChecklistChecked, true);
    checked.insert(AttributeKey::strikethroughStyle, 1);
    // A checked run without a style name gets the checklist attributes, plus the checked flag and
    // the strikethrough it carries.
    EXPECT_EQ(text->attributes(20), checked);
    // A line for the key really unknown, none for the ranges; the run without a length is
    // skipped silently.
    EXPECT_EQ(capture.lines(), QStringList {QStringLiteral("Unknown attribute shadow : 2")});

    // Empty runs give the plain text with no attributes.
    EXPECT_EQ(JSONReader::attributedStringFrom(parseObject(R"({"string": "a", "runs": []})")),
        AttributedString(QStringLiteral("a")));
    // A missing runs array, a string that is not a text, and a run that is not an object each give
    // no result at all.
    EXPECT_FALSE(JSONReader::attributedStringFrom(parseObject(R"({"string": "a"})")));
    EXPECT_FALSE(JSONReader::attributedStringFrom(parseObject(R"({"string": 1, "runs": []})")));
    EXPECT_FALSE(JSONReader::attributedStringFrom(parseObject(R"({"string": "a", "runs": [1]})")));
}

TEST_F(JSONReaderTest, NotesRunsAreClippedToTheTextAndBadValuesIgnored)
{
    bool clipped = false;
    // This checks several runs at once. The first run's length is beyond any int; it is clipped to
    // the end, leaving offset 2. The second run starts before the text and carries only values of
    // the wrong type, so nothing is applied. The third run starts past the end and is dropped. The
    // fourth run keeps its filename, but its folder holds a path, so the folder is dropped.
    const auto text = JSONReader::attributedStringFrom(parseObject(R"({"string": "abc", "runs": [
        {"range": {"location": 2, "length": 9000000000}, "NSStrikethrough": 1},
        {"range": {"location": -5, "length": 6}, "NOTESTYLENAME": 7, "isChecklistChecked": "yes", "fileFolderUUID": 3},
        {"range": {"location": 99, "length": 1}, "NOTESTYLENAME": "title"},
        {"range": {"location": 0, "length": 1}, "fileFolderUUID": "../x", "filename": "ok.png"}]})"),
        &clipped);
    ASSERT_TRUE(text);
    EXPECT_TRUE(clipped);
    // Each way a run reaches outside, and runs that fit, end to end.
    const struct
    {
        const char* range;
        bool clipped;
    } ranges[] = {{R"("location": 0, "length": 3)", false}, {R"("location": 3, "length": 0)", false},
        {R"("location": 2, "length": 2)", true}, {R"("location": -1, "length": 1)", true},
        {R"("location": 4, "length": 0)", true}};
    for (const auto& r : ranges) {
        // The flag starts at the opposite of the expected value, so the check passes only if the
        // function wrote it, whether to true or to false.
        clipped = !r.clipped;
        JSONReader::attributedStringFrom(
            parseObject(QStringLiteral(R"({"string": "abc", "runs": [{"range": {%1}, "NSStrikethrough": 1}]})")
                            .arg(QLatin1String(r.range))
                            .toUtf8()
                            .constData()),
            &clipped);
        EXPECT_EQ(clipped, r.clipped) << r.range;
    }
    EXPECT_EQ(text->string(), QStringLiteral("abc"));
    EXPECT_EQ(text->attributes(2), (QVariantMap {{AttributeKey::strikethroughStyle, 1}}));
    EXPECT_EQ(text->attributes(0), (QVariantMap {{AttributeKey::filename, QStringLiteral("ok.png")}}));
    EXPECT_TRUE(text->attributes(1).isEmpty());
}

// Notes are stored as the notes read from their dictionary form would be, whatever their runs:
// in order with gaps, joined when equal, overlapping, out of order, clipped or holding values
// without a stored form; the picture records follow the same notes.
TEST_F(JSONReaderTest, NotesAreStoredAsTheirDictionaryFormReadBackWouldBe)
{
    // This fragment is reused for two picture runs in one case, so two runs name the same picture
    // folder.
    const QString picture = QStringLiteral(R"("fileFolderUUID": "%1", "filename": "p.png")").arg(pictureFolder);
    // Among the cases are a lone high surrogate, an empty text with a run, and a run with no range
    // at all. There is also link data holding null and a mixed list, values that have no stored
    // form of their own.
    const QStringList cases {
        R"({"string": "Title\nHead\nBody\n", "runs": [{"range": {"location": 0, "length": 6}, "NOTESTYLENAME": "title"},
            {"range": {"location": 11, "length": 2}, "NOTESTYLENAME": "header"}]})",
        // Equal attributes from two dictionaries, side by side and apart, and a run that adds none.
        R"({"string": "abcdefgh", "runs": [{"range": {"location": 0, "length": 2}, "NOTESTYLENAME": "body"},
            {"range": {"location": 2, "length": 2}, "NOTESTYLENAME": "fancy"},
            {"range": {"location": 4, "length": 2}, "shadow": 1},
            {"range": {"location": 6, "length": 2}, "NOTESTYLENAME": "fancy"}]})",
        R"({"string": "abcdef", "runs": [{"range": {"location": 0, "length": 4}, "NOTESTYLENAME": "title"},
            {"range": {"location": 2, "length": 4}, "NSStrikethrough": 1}]})",
        R"({"string": "abcdef", "runs": [{"range": {"location": 3, "length": 3}, "NOTESTYLENAME": "title"},
            {"range": {"location": 0, "length": 3}, "NSStrikethrough": 1}]})",
        R"({"string": "abc", "runs": [{"range": {"location": -5, "length": 6}, "NSStrikethrough": 2},
            {"range": {"location": 2, "length": 9000000000}, "isChecklistChecked": true},
            {"range": {"location": 9, "length": 1}, "NOTESTYLENAME": "title"}, {"NSStrikethrough": 1}]})",
        R"({"string": "", "runs": [{"range": {"location": 0, "length": 1}, "NOTESTYLENAME": "title"}]})",
        R"({"string": "\ud800x", "runs": []})",
        // Text of one to four bytes a character, whose length in UTF-16 places the gap at the end.
        R"({"string": "abcdefgh\u00e9\u00e9\u20ac\u20ac\ud83d\ude00\ud83d\ude00ijklmnop\u00e9", "runs": [
            {"range": {"location": 0, "length": 3}, "NOTESTYLENAME": "title"},
            {"range": {"location": 9, "length": 14}, "NSStrikethrough": 1}]})",
        R"({"string": "\ud83d\ude00\ud83d\ude00\u20acabcdefghijk\u00e9", "runs": [
            {"range": {"location": 2, "length": 90}, "NSStrikethrough": 1}]})",
        QStringLiteral(R"({"string": "\ufffc\ufffc\ufffc", "runs": [{"range": {"location": 0, "length": 1}, %1},
            {"range": {"location": 1, "length": 1}, %1}, {"range": {"location": 2, "length": 1},
            "fileFolderUUID": "0A1B2C3D-0000-4000-8000-000000000002", "filename": "q.png"}]})")
            .arg(picture),
        R"({"string": "\ufffcx", "runs": [{"range": {"location": 0, "length": 1},
            "attachmentLinkData": {"URL": "https://example.org", "title": "t", "none": null, "list": [1, "a"]}}]})",
    };
    for (const QString& dictionary : cases) {
        SCOPED_TRACE(dictionary.toStdString());
        const QJsonObject notes = QJsonDocument::fromJson(dictionary.toUtf8()).object();
        ASSERT_FALSE(notes.isEmpty());
        ConsoleLog::Capture quiet;
        // The expected notes are what attributedStringFrom reads from the same dictionary. Its
        // console lines are captured so they do not clutter the output.
        const std::optional<AttributedString> expected = JSONReader::attributedStringFrom(notes);
        ASSERT_TRUE(expected);
        JSONReader reader(&store.context());
        const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(QJsonArray {
            QJsonObject {{QStringLiteral("ListItem"), QJsonObject {{QStringLiteral("attributedNotes"), notes}}}}});
        ASSERT_EQ(made.size(), 1);
        auto* card = static_cast<ListItem*>(made.first());
        // The card's stored bytes must equal the encoding of the expected notes, whichever way the
        // reader took to store them.
        EXPECT_EQ(card->attributedNotesData(), RichTextCodec::encode(*expected));
        QStringList records;
        for (const ImageAttachment* record : card->imageAttachments())
            records.append(record->folderUUID());
        // The picture records follow the notes: one folder name per record, in the order
        // ListItem::pictureFolderNames gives for the expected notes.
        EXPECT_EQ(records, ListItem::pictureFolderNames(expected));
    }
}

// Many notes are encoded on worker threads while the objects are made; each card still gets its own.
TEST_F(JSONReaderTest, NotesEncodedOnWorkersLandOnTheirOwnCards)
{
    QJsonArray cards;
    QList<QJsonObject> notes;
    // Each text holds its own number, so if a card received another card's encoding, the bytes
    // would differ.
    for (int i = 0; i < 700; ++i) {
        const QString text = QStringLiteral("Card %1\nline\n").arg(i);
        QJsonArray runs {QJsonObject {
            {QStringLiteral("range"), QJsonObject {{QStringLiteral("location"), 0}, {QStringLiteral("length"), 5}}},
            {QStringLiteral("NOTESTYLENAME"), i % 3 == 0 ? QStringLiteral("title") : QStringLiteral("header")}}};
        // Some notes take the way through rich text: runs out of order.
        if (i % 7 == 0)
            runs.append(QJsonObject {
                {QStringLiteral("range"), QJsonObject {{QStringLiteral("location"), 0}, {QStringLiteral("length"), 2}}},
                {QStringLiteral("NSStrikethrough"), 1}});
        notes.append(QJsonObject {{QStringLiteral("string"), text}, {QStringLiteral("runs"), runs}});
        cards.append(QJsonObject {
            {QStringLiteral("ListItem"), QJsonObject {{QStringLiteral("attributedNotes"), notes.last()}}}});
    }
    ConsoleLog::Capture quiet;
    JSONReader reader(&store.context());
    const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(cards);
    // Results are matched by index, so an order mixed up between workers fails on the first card
    // that got the wrong notes.
    ASSERT_EQ(made.size(), notes.size());
    for (qsizetype i = 0; i < made.size(); ++i)
        ASSERT_EQ(static_cast<ListItem*>(made[i])->attributedNotesData(),
            RichTextCodec::encode(*JSONReader::attributedStringFrom(notes[i])))
            << "card " << i;
}

TEST_F(JSONReaderTest, LinksComeBackWithTheirURL)
{
    // The first run uses the NSLink key, with escaped slashes in its URL; the second holds a URL
    // text that QUrl cannot parse.
    const auto text = JSONReader::attributedStringFrom(parseObject(R"({"string": "\ufffc\ufffc", "runs": [
        {"range": {"location": 0, "length": 1}, "NSLink": {"URL": "https:\/\/example.org\/x", "title": "t"}},
        {"range": {"location": 1, "length": 1}, "attachmentLinkData": {"URL": "http://[bad", "title": "u"}}]})"));
    ASSERT_TRUE(text);
    const QVariantMap first = text->attribute(AttributeKey::attachmentLinkData, 0).toMap();
    // NSLink is read into attachmentLinkData, and a URL that parses comes back as a QUrl with its
    // slashes unescaped.
    EXPECT_EQ(first.value(QStringLiteral("URL")), QVariant(QUrl(QStringLiteral("https://example.org/x"))));
    const QVariantMap second = text->attribute(AttributeKey::attachmentLinkData, 1).toMap();
    // A URL that does not parse is kept as the text it was.
    EXPECT_EQ(second.value(QStringLiteral("URL")), QVariant(QStringLiteral("http://[bad")));
}

TEST_F(JSONReaderTest, PicturesCarriedAsBase64AreWrittenToNewPictureFolders)
{
    // A real 4 by 3 PNG, carried as base64 in the first run. The second run holds other base64
    // text and the third is not base64 at all.
    const QByteArray png = pngOf(4, 3, QColor(10, 200, 30), QImage::Format_ARGB32);
    const QString json = QStringLiteral(R"({"string": "\ufffc\ufffc\ufffc", "runs": [
        {"range": {"location": 0, "length": 1}, "NSAttachment": "%1"},
        {"range": {"location": 1, "length": 1}, "NSAttachment": "bm90IGFuIGltYWdl"},
        {"range": {"location": 2, "length": 1}, "NSAttachment": "***"}]})")
                             .arg(QString::fromLatin1(png.toBase64()));
    ConsoleLog::Capture capture;
    const auto text = JSONReader::attributedStringFrom(QJsonDocument::fromJson(json.toUtf8()).object());
    ASSERT_TRUE(text);
    // The picture is written to a newly named folder that PictureFolders accepts, as the file
    // imported.png.
    const QString folder = text->attribute(AttributeKey::fileFolderUUID, 0).toString();
    EXPECT_TRUE(PictureFolders::isPictureFolderName(folder));
    EXPECT_EQ(text->attribute(AttributeKey::filename, 0).toString(), QStringLiteral("imported.png"));
    // The file is read from under the fixture's base folder, where SetUp redirected the data
    // folders.
    const QImage written(
        base.filePath(QStringLiteral("Pelorins/pictureAttachments/") + folder + QStringLiteral("/imported.png")));
    EXPECT_EQ(written.size(), QSize(4, 3));
    // Neither of the other two runs yields a picture, so they get no folder attribute.
    EXPECT_FALSE(text->attribute(AttributeKey::fileFolderUUID, 1).isValid());
    EXPECT_FALSE(text->attribute(AttributeKey::fileFolderUUID, 2).isValid());
    // At least one of them writes the console line for data that gives no image.
    EXPECT_TRUE(capture.contains(QStringLiteral("img from data not ok")));
}

} // namespace
