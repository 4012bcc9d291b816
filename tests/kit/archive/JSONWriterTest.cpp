/*
 * Tests the JSON writer and the attributed-string dictionary code against a store built fresh for
 * each test. Each written node is an object whose single key is the class name, such as "Kanban"
 * or "Folder", and that key holds the node's body. The tests check several things: that export
 * marks choose what an archive holds while a snapshot ignores them, and that dates come out in UTC
 * with whole seconds. They also check that bodies leave out nulls and back-links, and that shared
 * cards and tags are written in full wherever they appear. The last tests cover notes and link
 * dictionaries, which must survive a real JSON round trip and read back to equal values.
 */
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/archive/AttributedStringDictionary.h"
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/NodeDate.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "support/QStringPrinting.h"
#include "support/StoreBuilder.h"
#include "support/TestStore.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <ctime>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QJsonValue& value, std::ostream* out)
{
    *out << QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

namespace {

// Returns the body stored under the class-name key of a written node. If that key is missing, it
// returns an empty object, so later lookups fail as mismatches instead of crashing.
QJsonObject bodyOf(const QJsonObject& node, const QString& className)
{
    return node.value(className).toObject();
}

// Whether a null appears anywhere in the value.
bool containsNull(const QJsonValue& value)
{
    // Walks arrays and objects recursively, so a null at any depth is found.
    if (value.isNull())
        return true;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const QJsonValue& v) { return containsNull(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::any_of(object.begin(), object.end(), [](const QJsonValue& v) { return containsNull(v); });
    }
    return false;
}

class JSONWriterTest : public ::testing::Test
{
protected:
    // ASSERT stops the test early if the store failed to open, and prints the store's error.
    void SetUp() override { ASSERT_TRUE(store.isOpen()) << store.error().toStdString(); }

    TestStore store;
    // Declared after store so it is built from an already constructed store's context, since
    // members initialise in declaration order.
    StoreBuilder build {store.context()};
};

TEST_F(JSONWriterTest, ExportMarksDecideWhichFoldersAndBoardsAreWritten)
{
    Kanban* marked = build.addBoard(QStringLiteral("Marked"));
    marked->setExport(true);
    Kanban* unmarked = build.addBoard(QStringLiteral("Unmarked"));
    // An unmarked board yields an empty object, which callers treat as "not written".
    EXPECT_TRUE(JSONWriter::genericTraversingNode(unmarked, true).isEmpty());
    EXPECT_EQ(JSONWriter::genericTraversingNode(marked, true).keys(), QStringList {QStringLiteral("Kanban")});

    // Every child marked: the folder itself gets the mark, but this write still leaves it out.
    Folder* allMarked = build.addFolder(QStringLiteral("All"));
    build.addBoard(QStringLiteral("A"), {}, allMarked)->setExport(true);
    build.addBoard(QStringLiteral("B"), {}, allMarked)->setExport(true);
    // The first call writes nothing for the folder but sets its mark, because every child is
    // marked; the next two lines show the mark and that the second call now writes it.
    EXPECT_TRUE(JSONWriter::genericTraversingNode(allMarked, true).isEmpty());
    EXPECT_TRUE(allMarked->isExport());
    EXPECT_FALSE(JSONWriter::genericTraversingNode(allMarked, true).isEmpty());

    Folder* empty = build.addFolder(QStringLiteral("Empty"));
    // A folder with no children is never written, since there are no marked children to promote
    // it.
    EXPECT_TRUE(JSONWriter::genericTraversingNode(empty, true).isEmpty());

    // Mixed children: written, with only its marked children and its own mixed subfolder.
    Folder* mixed = build.addFolder(QStringLiteral("Mixed"));
    build.addBoard(QStringLiteral("In"), {}, mixed)->setExport(true);
    build.addBoard(QStringLiteral("Out"), {}, mixed);
    Folder* inner = build.addFolder(QStringLiteral("Inner"), mixed);
    build.addBoard(QStringLiteral("Inner in"), {}, inner)->setExport(true);
    build.addBoard(QStringLiteral("Inner out"), {}, inner);
    // The Mixed folder itself is unmarked, yet it is written because it has marked descendants;
    // "Out" and "Inner out" are dropped.
    const QJsonObject node = JSONWriter::genericTraversingNode(mixed, false);
    const QJsonArray children = bodyOf(node, QStringLiteral("Folder")).value(QStringLiteral("children")).toArray();
    // The two children are the marked board "In" and the Inner folder, in that order, with "Out"
    // skipped.
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(
        bodyOf(children[0].toObject(), QStringLiteral("Kanban")).value(QStringLiteral("title")), QStringLiteral("In"));
    const QJsonArray innerChildren
        = bodyOf(children[1].toObject(), QStringLiteral("Folder")).value(QStringLiteral("children")).toArray();
    ASSERT_EQ(innerChildren.size(), 1);
    EXPECT_EQ(bodyOf(innerChildren[0].toObject(), QStringLiteral("Kanban")).value(QStringLiteral("title")),
        QStringLiteral("Inner in"));

    // Top-level entries are Marked, Unmarked, All, Empty and Mixed. Only Marked, All (marked
    // earlier by the traversal) and Mixed survive, in the root's child order.
    const QJsonArray archive = JSONWriter::archiveArray(build.root()->children());
    QStringList titles;
    for (const QJsonValue& entry : archive) {
        const QJsonObject object = entry.toObject();
        // Each entry has one key, so constBegin() gives the body whatever the class name.
        titles << object.constBegin().value().toObject().value(QStringLiteral("title")).toString();
    }
    EXPECT_EQ(titles, (QStringList {QStringLiteral("Marked"), QStringLiteral("All"), QStringLiteral("Mixed")}));
}

TEST_F(JSONWriterTest, ASnapshotTakesEverythingWhateverTheMarksAndChangesNone)
{
    Folder* folder = build.addFolder(QStringLiteral("Work"));
    build.addBoard(QStringLiteral("Unmarked"), {}, folder);
    build.addBoard(QStringLiteral("Marked"), {}, folder)->setExport(true);
    Folder* inner = build.addFolder(QStringLiteral("Inner"), folder);
    build.addBoard(QStringLiteral("Deep"), {}, inner);

    // A snapshot takes every child whatever its mark, and copies each board's own export flag into
    // its body.
    const QJsonObject body = bodyOf(JSONWriter::snapshotNode(folder), QStringLiteral("Folder"));
    const QJsonArray children = body.value(QStringLiteral("children")).toArray();
    // Three children are expected: both boards plus the Inner folder, which holds the unmarked
    // "Deep" board.
    ASSERT_EQ(children.size(), 3);
    const QJsonObject unmarked = bodyOf(children[0].toObject(), QStringLiteral("Kanban"));
    EXPECT_EQ(unmarked.value(QStringLiteral("title")), QStringLiteral("Unmarked"));
    EXPECT_FALSE(unmarked.value(QStringLiteral("export")).toBool());
    EXPECT_EQ(bodyOf(children[1].toObject(), QStringLiteral("Kanban")).value(QStringLiteral("export")), true);
    EXPECT_EQ(
        bodyOf(children[2].toObject(), QStringLiteral("Folder")).value(QStringLiteral("children")).toArray().size(), 1);
    // The mixed folders kept their marks: nothing asked them.
    EXPECT_FALSE(folder->isExport());
    EXPECT_FALSE(inner->isExport());
}

TEST_F(JSONWriterTest, DatesAreWrittenInUtcWithWholeSecondsWhateverTheLocaleAndZone)
{
    // The former TZ and default locale are saved here and restored at the end. Only EXPECTs sit in
    // between, so the restore always runs.
    const QByteArray formerZone = qgetenv("TZ");
    // Kathmandu's +05:45 offset would shift both the hour and the minute if local time leaked into
    // the output.
    qputenv("TZ", "Asia/Kathmandu");
    tzset();
    const QLocale formerLocale;
    // An Arabic locale would give a different date form or digits if the writer used the default
    // locale.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::SaudiArabia));

    Kanban* board = build.addBoard(QStringLiteral("Board"));
    ListItem* card = build.addCard(board->column().first());
    card->setDueDate(QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9, 750), QTimeZone::utc()));
    const QJsonObject body = bodyOf(JSONWriter::genericTraversingNode(card, true), QStringLiteral("ListItem"));
    // The 750 ms fraction is dropped, not rounded: 17:04:09.750 becomes 17:04:09.
    EXPECT_EQ(body.value(QStringLiteral("dueDate")).toString(), QStringLiteral("2024-03-05 17:04:09"));

    QLocale::setDefault(formerLocale);
    if (formerZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", formerZone);
    tzset();
}

// The date form is made from the instant alone: it must name the day and second the calendar
// gives, before 1970 (fractions dropped towards the past) and across leap days and centuries.
TEST_F(JSONWriterTest, DatesOfAnyYearAreWrittenAsTheCalendarNamesThem)
{
    // The first case checks truncation towards the past, so 23:59:59.999 stays in 1969. The last
    // case checks the offset: 2024-01-01 05:44 at +05:45 gives 23:59 on the previous UTC day.
    const QList<std::pair<QDateTime, const char*>> known {
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()), "1969-12-31 23:59:59"},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc()), "1970-01-01 00:00:00"},
        {QDateTime(QDate(2000, 2, 29), QTime(12, 0, 1), QTimeZone::utc()), "2000-02-29 12:00:01"},
        {QDateTime(QDate(2100, 3, 1), QTime(0, 0), QTimeZone::utc()), "2100-03-01 00:00:00"},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()), "0001-01-01 00:00:00"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc()), "9999-12-31 23:59:59"},
        {QDateTime(QDate(2024, 1, 1), QTime(5, 44, 0), QTimeZone(5 * 3600 + 45 * 60)), "2023-12-31 23:59:00"},
    };
    for (const auto& [date, text] : known)
        EXPECT_EQ(NodeDate::string(date), QLatin1String(text)) << text;

    // Every 37 days or so from the year 1 to 9999, at a moving time of day, against the calendar.
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    // The million-step limit only bounds the loop, and the year check ends it. At about 37 days a
    // step, year 9999 is passed after roughly 98,700 steps.
    for (qint64 step = 0; step < 1'000'000; ++step) {
        // The step is 3,197,771,237 ms, which is 37 days plus 971,237 ms. So the time of day moves
        // by about 16 minutes 11 seconds each step and covers every hour over the run.
        const QDateTime date = first.addMSecs(step * 3'197'771'237);
        if (date.date().year() > 9999)
            break;
        // ASSERT rather than EXPECT stops at the first mismatch, so a broken conversion doesn't
        // print tens of thousands of failures.
        ASSERT_EQ(NodeDate::string(date), date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            << date.toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST_F(JSONWriterTest, BodiesHoldValuesAndOrderedRelationshipsButNeverNullsOrBackLinks)
{
    Kanban* board = build.addBoard(QStringLiteral("Board"));
    board->setExport(true);
    ListItem* card = build.addCard(board->column().first());
    // One history entry gives the card a non-empty to-many relationship to check alongside the
    // empty ones.
    card->setHistory({ListItemHistory::create(ListItemAction::created, &store.context())});

    const QJsonObject node = JSONWriter::genericTraversingNode(board, false);
    EXPECT_FALSE(containsNull(node));
    const QJsonObject boardBody = bodyOf(node, QStringLiteral("Kanban"));
    // To-many relationships are written as arrays even when they are empty, never as null.
    for (const char* key : {"children", "column", "tags", "doneDates"})
        EXPECT_TRUE(boardBody.value(QLatin1String(key)).isArray()) << key;
    EXPECT_TRUE(boardBody.value(QStringLiteral("mainColumn")).isObject());
    // Back-links to the parent and unset optional values such as the background image are left
    // out, not written as null.
    EXPECT_FALSE(boardBody.contains(QStringLiteral("parent")));
    EXPECT_FALSE(boardBody.contains(QStringLiteral("bgImage")));
    EXPECT_EQ(boardBody.value(QStringLiteral("export")), QJsonValue(true));

    const QJsonObject columnBody
        = bodyOf(boardBody.value(QStringLiteral("column")).toArray()[0].toObject(), QStringLiteral("KanbanColumn"));
    // A column body has no link back to its board, which prevents a cycle.
    EXPECT_FALSE(columnBody.contains(QStringLiteral("kanban")));
    const QJsonObject cardBody
        = bodyOf(columnBody.value(QStringLiteral("item")).toArray()[0].toObject(), QStringLiteral("ListItem"));
    // An empty relationship appears as an empty array.
    EXPECT_EQ(cardBody.value(QStringLiteral("tags")), QJsonValue(QJsonArray()));
    EXPECT_EQ(cardBody.value(QStringLiteral("history")).toArray().size(), 1);
    EXPECT_EQ(cardBody.value(QStringLiteral("done")), QJsonValue(false));
    // Unset attributes and back-links are absent from the card body.
    for (const char* absent : {"dueDate", "imageAttachments", "column", "parentDoneGroup", "attributedNotes"})
        EXPECT_FALSE(cardBody.contains(QLatin1String(absent))) << absent;
    // Every body carries its object URI, which identifies shared objects written in more than one
    // place.
    EXPECT_TRUE(cardBody.value(QStringLiteral("objectIDURI")).toString().startsWith(QStringLiteral("x-coredata://")));
}

TEST_F(JSONWriterTest, SharedCardsAndTagsAreWrittenAtEveryPlaceWithOneObjectURI)
{
    Kanban* board = build.addBoard(QStringLiteral("Board"));
    board->setExport(true);
    Tag* tag = build.addTag(board, QStringLiteral("urgent"));
    build.addCard(board->column().first(), {tag});
    // The done card sits both in the board's main (done) column and in this done-date group.
    DoneDate* group = build.addDoneGroup(board, QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone::utc()));
    ListItem* done = build.addDoneCard(board, group);
    done->setTags({tag});

    const QJsonObject body = bodyOf(JSONWriter::genericTraversingNode(board, true), QStringLiteral("Kanban"));
    const QJsonObject inDoneColumn
        = bodyOf(bodyOf(body.value(QStringLiteral("mainColumn")).toObject(), QStringLiteral("KanbanColumn"))
                     .value(QStringLiteral("item"))
                     .toArray()[0]
                     .toObject(),
            QStringLiteral("ListItem"));
    const QJsonObject inGroup
        = bodyOf(bodyOf(body.value(QStringLiteral("doneDates")).toArray()[0].toObject(), QStringLiteral("DoneDate"))
                     .value(QStringLiteral("items"))
                     .toArray()[0]
                     .toObject(),
            QStringLiteral("ListItem"));
    // Both copies are whole, identical bodies rather than one body and a reference.
    EXPECT_EQ(inDoneColumn, inGroup);
    EXPECT_EQ(inGroup.value(QStringLiteral("objectIDURI")).toString(), done->objectIDURI().toString());

    const QJsonObject boardTag = body.value(QStringLiteral("tags")).toArray()[0].toObject();
    // The tag on the card is written in full and equals the copy in the board's tag list.
    EXPECT_EQ(inGroup.value(QStringLiteral("tags")).toArray()[0].toObject(), boardTag);
    // A tag body holds no children, so writing a tag at each place cannot nest further.
    EXPECT_FALSE(bodyOf(boardTag, QStringLiteral("Tag")).contains(QStringLiteral("children")));
}

TEST_F(JSONWriterTest, NotesAreWrittenInTheirDictionaryForm)
{
    Kanban* board = build.addBoard(QStringLiteral("Board"));
    ListItem* emptyNotes = build.addCard(board->column().first());
    // Empty notes are still written, as a string with an empty runs array, not left out.
    emptyNotes->setAttributedNotesData(RichTextCodec::encode(AttributedString()));
    EXPECT_EQ(bodyOf(JSONWriter::genericTraversingNode(emptyNotes, true), QStringLiteral("ListItem"))
                  .value(QStringLiteral("attributedNotes")),
        QJsonValue(QJsonObject {{QStringLiteral("string"), QString()}, {QStringLiteral("runs"), QJsonArray()}}));

    const QJsonObject plain
        = AttributedStringDictionary::dictionaryRepresentation(AttributedString(QStringLiteral("plain")));
    // Plain text gives one run covering all five characters, with a range and no attributes.
    EXPECT_EQ(plain.value(QStringLiteral("runs")),
        QJsonValue(QJsonArray {QJsonObject {
            {QStringLiteral("range"), QJsonObject {{QStringLiteral("location"), 0}, {QStringLiteral("length"), 5}}}}}));

    // The layout is "Title\n" at 0–5, "Done\n" at 6–10 and the attachment character at 11, giving
    // three runs.
    AttributedString notes(QStringLiteral("Title\nDone\n") + AttributedString::attachmentCharacter);
    notes.addAttributes(titleAttributes(), TextRange {0, 6});
    QVariantMap checked = checkListAttributes();
    checked.insert(AttributeKey::isChecklistChecked, true);
    checked.insert(AttributeKey::strikethroughStyle, 1);
    notes.addAttributes(checked, TextRange {6, 5});
    notes.addAttributes({{AttributeKey::fileFolderUUID, QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001")},
                            {AttributeKey::filename, QStringLiteral("photo.png")}},
        TextRange {11, 1});
    const QJsonArray runs
        = AttributedStringDictionary::dictionaryRepresentation(notes).value(QStringLiteral("runs")).toArray();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].toObject().value(AttributeKey::noteStyleName), QStringLiteral("title"));
    // The title run is written by its style name, without a font entry.
    EXPECT_FALSE(runs[0].toObject().contains(AttributeKey::font));
    EXPECT_EQ(runs[1].toObject().value(AttributeKey::isChecklistChecked), QJsonValue(true));
    EXPECT_EQ(runs[1].toObject().value(AttributeKey::strikethroughStyle), QJsonValue(1));
    EXPECT_EQ(runs[2].toObject().value(AttributeKey::filename), QStringLiteral("photo.png"));
    // The attachment run's range starts at 11, right after the two text lines.
    EXPECT_EQ(runs[2].toObject().value(QStringLiteral("range")).toObject().value(QStringLiteral("location")), 11);
}

// On the pasteboard a tag's colour does not travel: the lines around it and the tag are one run, read
// back as the same notes, the colour aside; an archive keeps every run.
TEST_F(JSONWriterTest, RunsAlikeInWhatTravelsAreOneOnThePasteboard)
{
    QVariantMap tag = normalAttributes();
    tag.insert(AttributeKey::foregroundColor, QColor(52, 199, 89));
    // The text is "Title\n" (6 characters) plus three lines of 13 + 4 + 1 = 18 characters each, 60
    // in all.
    AttributedString notes(QStringLiteral("Title\n"), titleAttributes());
    for (int line = 0; line < 3; ++line) {
        notes.append(AttributedString(QStringLiteral("line of text "), normalAttributes()));
        notes.append(AttributedString(QStringLiteral("#big"), tag));
        notes.append(AttributedString(QStringLiteral("\n"), normalAttributes()));
    }
    const QJsonObject dictionary = AttributedStringDictionary::pasteboardRepresentation(notes);
    const QJsonArray runs = dictionary.value(QStringLiteral("runs")).toArray();
    // On the pasteboard the colour does not travel, so all three lines form one run. That run
    // starts at 6 with length 54, after the title run.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].toObject().value(QStringLiteral("range")).toObject(),
        (QJsonObject {{QStringLiteral("location"), 6}, {QStringLiteral("length"), notes.length() - 6}}));

    // Reading the dictionary back must succeed and give the same text.
    const std::optional<AttributedString> read = JSONReader::attributedStringFrom(dictionary);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->string(), notes.string());
    // Writing the read-back notes for the pasteboard again gives the same dictionary, so the form
    // is stable.
    EXPECT_EQ(AttributedStringDictionary::pasteboardRepresentation(*read), dictionary);
    // An archive keeps the colour, giving 8 runs. These are the title, then normal text, a tag and
    // normal text for each line, with each "\n" joined to the next line's leading normal text: 1 +
    // 7 = 8.
    EXPECT_EQ(
        AttributedStringDictionary::dictionaryRepresentation(notes).value(QStringLiteral("runs")).toArray().size(), 8);
}

TEST_F(JSONWriterTest, LinkDictionariesAreWrittenJsonSafely)
{
    const QVariantMap calendarLink {
        {QStringLiteral("URL"), QUrl(QStringLiteral("calendar://event-1"))},
        {QStringLiteral("title"), QStringLiteral("Review")},
        {QStringLiteral("body"), QStringLiteral("Room 4")},
        {QStringLiteral("calendarData"),
            QVariantMap {{QStringLiteral("calendarTitle"), QStringLiteral("Work")},
                {QStringLiteral("color"), QColor(0x12, 0x34, 0x56, 0x78)},
                {QStringLiteral("startDate"), QDateTime(QDate(2024, 3, 5), QTime(9, 0, 0, 500), QTimeZone::utc())},
                {QStringLiteral("endDate"), QDateTime(QDate(2024, 3, 5), QTime(10, 0), QTimeZone::utc())}}},
    };
    const QVariantMap fileLink {
        {QStringLiteral("URL"), QUrl::fromLocalFile(QStringLiteral("/home/me/plan 1.pdf"))},
        {QStringLiteral("title"), QStringLiteral("plan 1.pdf")},
        {QStringLiteral("body"), QStringLiteral("body")},
        {QStringLiteral("secureScopeBookmark"), QByteArray("\x00\x01{\"path\"}", 10)},
    };
    AttributedString notes(QString(2, AttributedString::attachmentCharacter));
    notes.addAttribute(AttributeKey::attachmentLinkData, calendarLink, TextRange {0, 1});
    notes.addAttribute(AttributeKey::attachmentLinkData, fileLink, TextRange {1, 1});
    const QJsonObject dict = AttributedStringDictionary::dictionaryRepresentation(notes);
    // It must survive a real serialisation, as an export does.
    const QJsonArray runs
        = QJsonDocument::fromJson(QJsonDocument(dict).toJson()).object().value(QStringLiteral("runs")).toArray();
    ASSERT_EQ(runs.size(), 2);
    const QJsonObject calendar = runs[0].toObject().value(AttributeKey::attachmentLinkData).toObject();
    EXPECT_EQ(calendar.value(QStringLiteral("URL")), QStringLiteral("calendar://event-1"));
    const QJsonObject calendarData = calendar.value(QStringLiteral("calendarData")).toObject();
    // The colour is written as a "#" string with the alpha byte last: 12 34 56 then 78.
    EXPECT_EQ(calendarData.value(QStringLiteral("color")), QStringLiteral("#12345678"));
    // The calendar dates follow the same date rule: 09:00:00.500 is written as 09:00:00.
    EXPECT_EQ(calendarData.value(QStringLiteral("startDate")), QStringLiteral("2024-03-05 09:00:00"));
    const QJsonObject file = runs[1].toObject().value(AttributeKey::attachmentLinkData).toObject();
    // Local file URLs are written encoded, with the space as %20.
    EXPECT_EQ(file.value(QStringLiteral("URL")), QStringLiteral("file:///home/me/plan%201.pdf"));
    // Bytes are written as Base64 text of the same 10 bytes.
    EXPECT_EQ(file.value(QStringLiteral("secureScopeBookmark")),
        QString::fromLatin1(QByteArray("\x00\x01{\"path\"}", 10).toBase64()));

    // And read back to the same values, dates to the second.
    QVariantMap expected = calendarLink;
    QVariantMap expectedCalendarData = calendarLink.value(QStringLiteral("calendarData")).toMap();
    // The expected start date has its half-second removed, since only whole seconds survive the
    // round trip.
    expectedCalendarData.insert(
        QStringLiteral("startDate"), QDateTime(QDate(2024, 3, 5), QTime(9, 0), QTimeZone::utc()));
    expected.insert(QStringLiteral("calendarData"), expectedCalendarData);
    EXPECT_EQ(AttributedStringDictionary::linkDictionaryFromJson(calendar), expected);
    // The file link reads back whole, with its URL and byte array restored from their string
    // forms.
    EXPECT_EQ(AttributedStringDictionary::linkDictionaryFromJson(file), fileLink);
}

} // namespace
