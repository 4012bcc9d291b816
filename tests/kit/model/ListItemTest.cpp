/*
 * Exercises a ListItem card: tag names parsed from its notes, first lines, due-date checks,
 * strike-through on done cards, the board it belongs to, its link, its history, and how its notes
 * bytes are decoded, kept, released, cut for showing and checked. The fixture makes a fresh
 * context from the current entity model and wraps it in a StoreBuilder. It adds one board and one
 * card in that board's first column, and every fixture test works on that card. Many tests capture
 * the console log and count the reports of unreadable bytes, which tells whether notes were
 * decoded again or served from what the card kept. A last suite saves to a TestStore and reopens
 * it, then reads the card back.
 */
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "Platform/core/ConsoleLog.h"
#include "support/StoreBuilder.h"
#include "support/TestStore.h"

#include <gtest/gtest.h>

namespace {

// Members are initialised in declaration order: context before build, build before board, and
// board before card, so each one can use the one before it.
class ListItemTest : public ::testing::Test
{
protected:
    ListItemTest()
        : context(EntityModel::makeContext(EntityModel::currentModel()))
        , build(*context)
        , board(build.addBoard("Board"))
        , card(build.addCard(board->column().first()))
    {
    }

    // Replaces the card's notes with plain text carrying the normal attributes, as a single run.
    void setNotes(const QString& text) { card->setAttributedNotes(AttributedString(text, normalAttributes())); }

    // Declared first, so it is destroyed last, after build and after the raw pointers into it.
    std::unique_ptr<ManagedObjectContext> context;
    StoreBuilder build;
    // Board and card are owned by the context and stay valid only while it lives.
    Kanban* board;
    ListItem* card;
};

TEST_F(ListItemTest, TagNames_AreEachNameOnceInOrderOfFirstAppearance)
{
    // Full-width and small hash signs count as '#', so the second '#a' repeats the first. A lone
    // '#' names the empty string, and only once. Names keep their case and their letters beyond
    // ASCII, and the full stop after '#work' is not part of the name.
    const struct
    {
        QString notes;
        QStringList names;
    } cases[] = {
        {"Buy milk #home #work.\nCall #home", {"home", "work"}},
        {"#a ＃a ﹟b", {"a", "b"}},
        {"#", {""}},
        {"# and #x and #", {"", "x"}},
        {"#café and #日本 and #Home #home", {"café", "日本", "Home", "home"}},
        {"no tags here", {}},
    };
    for (const auto& c : cases) {
        setNotes(c.notes);
        EXPECT_EQ(card->getAllTagNames(), c.names) << c.notes.toStdString();
    }
    // With no notes at all the list is empty.
    card->setAttributedNotes(std::nullopt);
    EXPECT_TRUE(card->getAllTagNames().isEmpty());
}

TEST_F(ListItemTest, FirstLines_StopAtTheFirstLineFeedOnly)
{
    // A card with no notes has an empty first line, both plain and attributed.
    EXPECT_EQ(card->firstLineOfNotes(), "");
    EXPECT_TRUE(card->firstAttributedLine().isEmpty());

    setNotes("Title");
    EXPECT_EQ(card->firstLineOfNotes(), "Title");
    // Without any line feed the plain first line is the whole text, yet both attributed forms are
    // empty.
    EXPECT_TRUE(card->firstAttributedLine().isEmpty());
    EXPECT_TRUE(card->firstAttributedLineAndReturn().isEmpty());

    card->setAttributedNotes(AttributedString("Title\nSecond line", titleAttributes()));
    EXPECT_EQ(card->firstLineOfNotes(), "Title");
    // For "Title\nSecond line" the attributed first line is the five characters before the line
    // feed, in the title attributes; the form with the return adds the line feed, six characters
    // in all.
    EXPECT_EQ(card->firstAttributedLine().length(), 5);
    EXPECT_EQ(card->firstAttributedLine().attributes(0), titleAttributes());
    EXPECT_EQ(card->firstAttributedLineAndReturn().string(), "Title\n");

    // A carriage return or paragraph separator does not end the first line here.
    setNotes(QString("One\rTwo") + QChar(0x2029) + "Three\nFour");
    EXPECT_EQ(card->firstLineOfNotes(), QString("One\rTwo") + QChar(0x2029) + "Three");
}

TEST_F(ListItemTest, OverdueAndDueSoon_FollowTheDueDate)
{
    // A fixed UTC moment keeps the checks independent of the clock.
    const QDateTime now(QDate(2026, 12, 9), QTime(12, 0), Qt::UTC);
    EXPECT_FALSE(card->isOverdue(now));
    EXPECT_FALSE(card->isDueSoon(now));

    card->setDueDate(now.addSecs(-1));
    EXPECT_TRUE(card->isOverdue(now));
    // A due date equal to now is not overdue yet; one second earlier already was.
    card->setDueDate(now);
    EXPECT_FALSE(card->isOverdue(now));
    card->setDone(true);
    card->setDueDate(now.addSecs(-60));
    EXPECT_TRUE(card->isOverdue(now)) << "the done state is the counters' business";
}

TEST_F(ListItemTest, StrikeThrough_CoversEverythingWhenDoneAndIsClearedOtherwise)
{
    AttributedString notes("Line\n", normalAttributes());
    // An attachment character carrying a folder identifier and a file name follows the five
    // characters of "Line\n", so the notes are six characters long.
    notes.append(AttributedString(QString(AttributedString::attachmentCharacter),
        {{AttributeKey::fileFolderUUID, "0F6E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B"}, {AttributeKey::filename, "a.png"}}));
    card->setAttributedNotes(notes);

    card->setDone(true);
    // Once the card is done, strikethrough style 1 covers all six characters as one range, the
    // attachment character included.
    card->applyRemoveStrikeThrough();
    TextRange range;
    EXPECT_EQ(card->attributedNotes()->attribute(AttributeKey::strikethroughStyle, 0, &range), 1);
    EXPECT_EQ(range, (TextRange {0, 6}));
    EXPECT_TRUE(card->imageAttachments().isEmpty()) << "pictures are not touched";

    card->setDone(false);
    AttributedString userStruck = *card->attributedNotes();
    // A strikethrough of style 2 added by hand on characters 1 and 2 is removed too once the card
    // is not done: no position from 0 to 6 keeps any strikethrough value.
    userStruck.addAttribute(AttributeKey::strikethroughStyle, 2, {1, 2});
    card->setAttributedNotes(userStruck);
    card->applyRemoveStrikeThrough();
    card->attributedNotes()->enumerateAttribute(AttributeKey::strikethroughStyle, {0, 6},
        [](const QVariant& value, TextRange) { EXPECT_FALSE(value.isValid()); });

    card->setAttributedNotes(std::nullopt);
    // With no notes the call does nothing and leaves none.
    card->applyRemoveStrikeThrough();
    EXPECT_FALSE(card->attributedNotes());

    // Notes that cannot be read keep their bytes, whichever way the card goes.
    const QByteArray unreadable = RichTextCodec::encode(notes).chopped(3);
    card->setAttributedNotesData(unreadable);
    ConsoleLog::Capture capture;
    for (bool done : {true, false}) {
        card->setDone(done);
        card->applyRemoveStrikeThrough();
        // The stored bytes are compared as they were after each pass: strike-through handling does
        // not rewrite notes it cannot decode.
        EXPECT_EQ(card->attributedNotesData(), unreadable);
    }
}

TEST_F(ListItemTest, Board_IsTheBoardOfItsStageDoneColumnOrDayGroup)
{
    EXPECT_EQ(card->board(), board);
    // A card added to mainColumn() reports the same board.
    ListItem* inDoneColumn = build.addCard(board->mainColumn());
    EXPECT_EQ(inDoneColumn->board(), board);
    // Marked done, a card leaves its stage for a day group of the board.
    DoneDate* day = build.addDoneGroup(board, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    // The column is cleared before the day group is set, so the board can only come from the day
    // group.
    card->setColumn(nullptr);
    card->setParentDoneGroup(day);
    EXPECT_EQ(card->board(), board);
    card->setParentDoneGroup(nullptr);
    // With neither a column nor a day group there is no board.
    EXPECT_EQ(card->board(), nullptr);
}

TEST_F(ListItemTest, Link_IsTheSchemeAndTheIdentifier)
{
    // The link is the scheme followed by the identifier, which is 36 characters long; an empty
    // identifier leaves the bare scheme.
    EXPECT_EQ(card->itemURLString(), "pelorins://" + card->uniqueIdentifier());
    EXPECT_EQ(card->uniqueIdentifier().size(), 36);
    card->setUniqueIdentifier(QString());
    EXPECT_EQ(card->itemURLString(), "pelorins://");
}

TEST_F(ListItemTest, AddHistory_AppendsOnceAndKeepsThePlaceOfAnEntryAlreadyThere)
{
    // History is emptied first, so the lists compared hold only the two entries made here.
    card->setHistory({});
    ListItemHistory* first = ListItemHistory::create(ListItemAction::created, context.get());
    ListItemHistory* second = ListItemHistory::create(ListItemAction::moved, context.get());
    card->addHistory(first);
    EXPECT_EQ(card->history(), QList<ListItemHistory*> {first});
    card->addHistory(second);
    // Adding first again neither duplicates it nor moves it after second.
    card->addHistory(first);
    EXPECT_EQ(card->history(), (QList<ListItemHistory*> {first, second}));
}

TEST_F(ListItemTest, Notes_FollowTheStoredBytesWhateverSetsThem)
{
    setNotes("first");
    EXPECT_EQ(card->attributedNotes()->string(), "first");
    card->setAttributedNotesData(RichTextCodec::encode(AttributedString("second")));
    EXPECT_EQ(card->attributedNotes()->string(), "second");
    // Setting the raw value under the "attributedNotes" key takes effect the same way: decoded
    // notes follow whichever setter wrote the bytes.
    card->setValue("attributedNotes", RichTextCodec::encode(AttributedString("third")));
    EXPECT_EQ(card->attributedNotes()->string(), "third");

    ConsoleLog::Capture capture;
    // Garbage bytes decode to no notes. The failure is kept, so the second read neither decodes
    // nor reports again.
    card->setAttributedNotesData(QByteArray("garbage"));
    EXPECT_FALSE(card->attributedNotes());
    EXPECT_FALSE(card->attributedNotes());
    EXPECT_EQ(capture.lines().size(), 1) << "an unreadable blob is reported once, not on every read";
    // Empty bytes also give no notes.
    card->setAttributedNotesData(QByteArray());
    EXPECT_FALSE(card->attributedNotes());
}

TEST_F(ListItemTest, ReleasedNotes_AreDecodedAgainOnTheNextRead)
{
    setNotes("kept");
    const AttributedString before = *card->attributedNotes();
    // Releasing drops the decoded copy; the next read decodes the stored bytes again to an equal
    // value.
    card->releaseDecodedNotes();
    EXPECT_EQ(*card->attributedNotes(), before);

    // An unreadable blob is reported again after a release: it was decoded afresh.
    card->setAttributedNotesData(QByteArray("garbage"));
    ConsoleLog::Capture capture;
    EXPECT_FALSE(card->attributedNotes());
    card->releaseDecodedNotes();
    EXPECT_FALSE(card->attributedNotes());
    EXPECT_EQ(capture.lines().size(), 2);
}

TEST_F(ListItemTest, NotesReadForOneUse_AreNotKeptUnlessTheyWereAlready)
{
    card->setAttributedNotesData(QByteArray("garbage"));
    ConsoleLog::Capture capture;
    // Reads that do not keep decode on every call, so each unreadable read reports once more.
    EXPECT_FALSE(card->attributedNotesWithoutKeeping());
    EXPECT_FALSE(card->attributedNotesWithoutKeeping());
    EXPECT_EQ(capture.lines().size(), 2) << "decoded afresh each time";
    // attributedNotes keeps its decoding, and the next read that does not keep uses that kept
    // result instead of decoding: one more report in all.
    EXPECT_FALSE(card->attributedNotes());
    EXPECT_FALSE(card->attributedNotesWithoutKeeping());
    EXPECT_EQ(capture.lines().size(), 3) << "the kept decoding serves both";

    // With readable notes, a read that does not keep gives the whole text and leaves the first
    // attributed line as usual.
    setNotes("Title\nbody");
    EXPECT_EQ(card->attributedNotesWithoutKeeping()->string(), "Title\nbody");
    EXPECT_EQ(card->firstAttributedLine().string(), "Title");
}

// A card not being edited shows notes of over 20,000 characters by their first 200 lines, or by
// their first 20,000 characters where those lines are longer. Those are built and kept alone;
// shorter notes come whole.
TEST_F(ListItemTest, ShownNotes_AreTheFirstLinesOfLongNotesKeptUntilTheBytesChange)
{
    // Builds count lines, each holding its number right-aligned in length characters padded with
    // dots, then a line feed, so every line is length + 1 characters long.
    const auto lines = [](int count, int length) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("%1\n").arg(i, length, 10, QLatin1Char('.'));
        return text;
    };
    struct Case
    {
        const char* name;
        QString notes;
        int shownLength; // -1: all of them
    };
    // After a title line of six characters.
    const QList<Case> cases {
        {"short", lines(10, 20), -1},
        {"under 20,000 characters in 199 lines", lines(198, 19), -1},
        {"under 20,000 characters in more lines", lines(999, 19), 6 + 198 * 20 + 19},
        {"long, in 199 lines", lines(198, 199), 20000},
        {"long, in long lines", lines(1000, 99), 6 + 198 * 100 + 99},
        {"long, in longer lines", lines(1000, 109), 20000},
        {"long, in short lines", lines(3000, 9), 6 + 198 * 10 + 9},
        {"one long line", QString(30000, QLatin1Char('x')), 20000},
        {"a character cut in two", QString(19993, QLatin1Char('x')) + QString::fromUtf16(u"\U0001F600").repeated(2500),
            19999},
        {"a line feed after a return", QString(19993, QLatin1Char('x')) + QStringLiteral("\r\n").repeated(100), 19999},
    };
    // In the last two cases the title and the 19,993 x's fill 19,999 characters. Character 20,000
    // would split an emoji's two UTF-16 units or a CR LF pair, so the cut moves back one, to
    // 19,999.
    for (const Case& each : cases) {
        AttributedString notes(QStringLiteral("Title\n"), titleAttributes());
        notes.append(AttributedString(each.notes, normalAttributes()));
        card->setAttributedNotes(notes);
        const std::optional<ListItem::ShownNotes> shown = card->shownNotes(false);
        ASSERT_TRUE(shown) << each.name;
        // whole is true exactly for the cases that are not cut.
        EXPECT_EQ(shown->whole, each.shownLength < 0) << each.name;
        const int length = each.shownLength < 0 ? notes.length() : each.shownLength;
        EXPECT_EQ(shown->notes, notes.attributedSubstring(TextRange {0, length})) << each.name;
        // Cutting leaves the first attributed line as the title in its own attributes.
        EXPECT_EQ(card->firstAttributedLine(), AttributedString(QStringLiteral("Title"), titleAttributes()))
            << each.name;
    }

    // The first lines are read once; whole notes only when asked to be kept.
    card->releaseDecodedNotes();
    // 1,000 lines of 100 characters are long enough to be cut, so the cut copy is what gets kept.
    card->setAttributedNotes(AttributedString(lines(1000, 99), normalAttributes()));
    const std::optional<ListItem::ShownNotes> first = card->shownNotes(false);
    const std::optional<ListItem::ShownNotes> again = card->shownNotes(false);
    // Equal data pointers show that the second call returned the kept string itself, not a new
    // copy.
    EXPECT_EQ(first->notes.string().constData(), again->notes.string().constData()) << "kept";
    card->releaseDecodedNotes();
    // After a release the cut notes are built anew, into another buffer.
    EXPECT_NE(card->shownNotes(false)->notes.string().constData(), first->notes.string().constData());
    setNotes("Title\nbody");
    // Short notes are not kept by shownNotes(false), so two calls give two buffers.
    // shownNotes(true) hands out the kept decoded notes themselves.
    EXPECT_NE(card->shownNotes(false)->notes.string().constData(), card->shownNotes(false)->notes.string().constData());
    EXPECT_EQ(card->shownNotes(true)->notes.string().constData(), card->attributedNotes()->string().constData());

    ConsoleLog::Capture capture;
    card->setAttributedNotesData(QByteArray("garbage"));
    // Asking to keep garbage records the failure, so the attributedNotes read that follows adds no
    // report.
    EXPECT_FALSE(card->shownNotes(true));
    EXPECT_FALSE(card->attributedNotes());
    EXPECT_EQ(capture.lines().size(), 1) << "unreadable notes are reported once when kept";
    card->setAttributedNotesData(QByteArray());
    // With no bytes there is nothing to show.
    EXPECT_FALSE(card->shownNotes(false));

    // Long notes damaged past their first lines show those until the whole record is checked (on
    // another thread: the first lines are read from its start alone), then none of them, as they
    // would read opened; the answer is kept while the card stores those bytes.
    QString varied;
    for (int i = 0; i < 20000; ++i)
        varied += QStringLiteral("line %1 of %2\n").arg(i * 7919 % 100003).arg(i * 104729 % 1000003);
    const QByteArray sound = RichTextCodec::encode(AttributedString(varied, normalAttributes()));
    for (const int fromEnd : {2, 40, 400}) {
        QByteArray damaged = sound;
        // One byte near the end is flipped, past the part the first lines are read from.
        damaged[damaged.size() - fromEnd] = char(damaged.at(damaged.size() - fromEnd) ^ 0x5a);
        card->setAttributedNotesData(damaged);
        const std::optional<ListItem::ShownNotes> unchecked = card->shownNotes(false);
        ASSERT_TRUE(unchecked) << fromEnd;
        // The first lines still read, but checked stays false until the whole record has been
        // checked.
        EXPECT_FALSE(unchecked->checked) << fromEnd;
        ConsoleLog::Capture capture;
        EXPECT_FALSE(ListItem::checkStoredNotes(damaged)) << fromEnd;
        EXPECT_EQ(capture.lines().size(), 1) << "said once, as decoding says it";
        // Recording a failed check for these very bytes makes every later read give nothing, kept
        // or not.
        card->setStoredNotesChecked(damaged, false);
        EXPECT_FALSE(card->shownNotes(false)) << fromEnd;
        EXPECT_FALSE(card->shownNotes(true)) << fromEnd;
        EXPECT_FALSE(card->attributedNotes()) << fromEnd;
        card->releaseDecodedNotes();
        // The answer outlives a release: still nothing, and no further report.
        EXPECT_FALSE(card->shownNotes(false)) << fromEnd << ", released";
        EXPECT_EQ(capture.lines().size(), 1) << "not decoded again";
    }

    // Sound ones stay shown, checked; an answer about bytes the card no longer stores is dropped.
    card->setAttributedNotesData(sound);
    ASSERT_FALSE(card->shownNotes(false)->checked);
    EXPECT_TRUE(ListItem::checkStoredNotes(sound));
    card->setStoredNotesChecked(sound, true);
    card->releaseDecodedNotes();
    // A passed check also outlives a release. The shown lines are then a prefix of the text,
    // marked checked.
    EXPECT_TRUE(card->shownNotes(false)->checked);
    EXPECT_TRUE(varied.startsWith(card->shownNotes(false)->notes.string()));
    const QByteArray before = card->attributedNotesData();
    card->setAttributedNotesData(RichTextCodec::encode(AttributedString(varied + varied, normalAttributes())));
    // A check answer about bytes the card no longer stores is ignored, so the notes shown stay
    // unchecked.
    card->setStoredNotesChecked(before, false);
    ASSERT_TRUE(card->shownNotes(false));
    EXPECT_FALSE(card->shownNotes(false)->checked);

    // Nor is an answer kept once the card stores other bytes: it would hold the record checked.
    const QByteArray checked
        = RichTextCodec::encode(AttributedString(varied + QStringLiteral("end"), normalAttributes()));
    card->setAttributedNotesData(checked);
    card->setStoredNotesChecked(checked, true);
    card->setAttributedNotesData(sound);
    // isDetached shows that the card holds no reference to the checked bytes once it stores
    // others.
    EXPECT_TRUE(checked.isDetached()) << "the record checked is held by nothing else";
}

TEST_F(ListItemTest, PlainText_FollowsTheStoredBytesOutlivesTheDecodedNotesAndGoesWithTheReadNotes)
{
    // No notes give a null text; empty notes give an empty text that is not null.
    EXPECT_TRUE(card->plainNotesText().isNull()) << "no notes";
    setNotes("");
    EXPECT_FALSE(card->plainNotesText().isNull());
    EXPECT_TRUE(card->plainNotesText().isEmpty());
    setNotes("Milk #shop");
    EXPECT_EQ(card->plainNotesText().toString(), "Milk #shop");
    EXPECT_TRUE(card->hasPlainNotesText());
    // Unreadable bytes give no plain text, and hasPlainNotesText turns false.
    card->setAttributedNotesData(QByteArray("garbage"));
    EXPECT_FALSE(card->hasPlainNotesText());
    EXPECT_TRUE(card->plainNotesText().isNull());

    // Text read elsewhere is taken only for the bytes it was read from.
    setNotes("Eggs");
    const QByteArray before = card->attributedNotesData();
    setNotes("Bread");
    // Text handed in with the old bytes is ignored, since the card now stores other bytes. Handed
    // in with the current bytes, it replaces what decoding would give.
    card->setPlainNotesText(before, CompactText(QStringLiteral("Eggs")));
    EXPECT_EQ(card->plainNotesText().toString(), "Bread");
    card->setPlainNotesText(card->attributedNotesData(), CompactText(QStringLiteral("read elsewhere")));
    EXPECT_EQ(card->plainNotesText().toString(), "read elsewhere");
    // A view that stops showing the card leaves the text to the search; a board left takes it.
    card->releaseDecodedNotes();
    EXPECT_EQ(card->plainNotesText().toString(), "read elsewhere");
    // releaseReadNotes drops the text handed in, and the next read decodes the stored bytes again,
    // giving "Bread".
    card->releaseReadNotes();
    EXPECT_FALSE(card->hasPlainNotesText());
    EXPECT_EQ(card->plainNotesText().toString(), "Bread");
}

// Notes the editor stores come with their text, read as the stored bytes would give it, so that
// no search reads them again; also before anybody told of the change reads them.
TEST_F(ListItemTest, EditedNotes_KeepTheirPlainTextFromTheStart)
{
    const struct
    {
        const char* name;
        AttributedString notes;
    } cases[] = {
        {"plain", AttributedString(QStringLiteral("Milk #shop\nEggs"), normalAttributes())},
        {"empty", AttributedString()},
        {"wide", AttributedString(QStringLiteral("Tea \u2615 and \u03bc"), normalAttributes())},
    };
    for (const auto& each : cases) {
        // Records whether plain text was already held at the moment the context signals a change
        // to this card. It stays unset if no signal came.
        std::optional<bool> knownWhenTold;
        const QMetaObject::Connection told = QObject::connect(context.get(), &ManagedObjectContext::objectDidChange,
            [&](ManagedObject* object) { knownWhenTold = object == card && card->hasPlainNotesText(); });
        // encodeNewNote produces the bytes together with their text, and setEncodedNotes stores
        // both before the change is signalled.
        card->setEncodedNotes(ListItem::encodeNewNote(each.notes));
        QObject::disconnect(told);
        EXPECT_EQ(knownWhenTold, true) << each.name;
        const CompactText kept = card->plainNotesText();
        RichTextCodec::StoredReader reader;
        // Decoding the stored bytes with a fresh reader must give the same text, nullness
        // included.
        const CompactText read = ListItem::plainNotesText(card->attributedNotesData(), reader);
        EXPECT_EQ(kept.isNull(), read.isNull()) << each.name;
        EXPECT_EQ(kept.toString(), read.toString()) << each.name;
    }
}

TEST(ListItemStoreTest, Notes_SurviveSavingAndReopening)
{
    TestStore store;
    // The store must open before anything is built in it.
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    StoreBuilder build(store.context());
    Kanban* board = build.addBoard("Board");
    build.addCard(board->column().first())->setAttributedNotes(AttributedString("Title\nbody #tag", titleAttributes()));
    QString error;
    ASSERT_TRUE(store.context().save(&error)) << error.toStdString();
    ASSERT_TRUE(store.reopen());

    const QList<ListItem*> cards = store.context().fetchAs<ListItem>(FetchRequest("ListItem"));
    ASSERT_EQ(cards.size(), 1);
    // After reopening, both the title run and the tag in the body are read back from the saved
    // bytes.
    EXPECT_EQ(cards.first()->firstAttributedLine(), AttributedString("Title", titleAttributes()));
    EXPECT_EQ(cards.first()->getAllTagNames(), QStringList {"tag"});
}

} // namespace
