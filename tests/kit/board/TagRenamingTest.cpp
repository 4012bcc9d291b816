/*
 * Tests renaming a hashtag in note text and across a board. renameHashtags rewrites the whole tags
 * of one name inside an AttributedString, keeping each tag's sign and look, and returns how many
 * it changed. TagRenaming::replaceHashtag does this for every card that cardsOf reaches and
 * records the notes of each card it changes in SavedNotes, so that restoreNotes can put them back
 * byte for byte. After the old tag takes the new name, merge folds it into the tag that already
 * has that name, and unmerge brings it back with its colour, identifier and cards. liveTag leads
 * from a deleted tag to the one in its place.
 */
#include "PelorinsKit/board/TagRenaming.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "support/QStringPrinting.h"
#include "support/StoreBuilder.h"
#include "support/TestStore.h"

#include <QColor>
#include <gtest/gtest.h>

namespace {

// Wraps plain text in an AttributedString, renames in place and returns only the string; the count
// is written out only when a pointer is given.
QString renamed(const QString& text, const QString& from, const QString& to, int* count = nullptr)
{
    AttributedString notes(text);
    const int renamedTags = renameHashtags(notes, from, to);
    if (count)
        *count = renamedTags;
    return notes.string();
}

} // namespace

TEST(TagRenameHashtags, OnlyWholeTagsOfTheNameAreRenamedEachKeepingItsSign)
{
    int count = 0;
    // #homework has a longer name and #Home differs in case, so only three of the five tags are
    // renamed, and the full-width ＃ stays as written.
    EXPECT_EQ(renamed(QStringLiteral("#home #homework ＃home #home. #Home"), QStringLiteral("home"),
                  QStringLiteral("house"), &count),
        QStringLiteral("#house #homework ＃house #house. #Home"));
    EXPECT_EQ(count, 3);

    // A trailing digit makes another name, a word without a sign is no tag, in "##home" the second
    // sign starts the tag, and a name inside a longer word or tag is left alone.
    const QList<std::tuple<QString, QString, QString, QString>> cases {
        {QStringLiteral("#home2 home #home"), QStringLiteral("home"), QStringLiteral("house"),
            QStringLiteral("#home2 home #house")},
        {QStringLiteral("﹟home,#home\n##home"), QStringLiteral("home"), QStringLiteral("h"),
            QStringLiteral("﹟h,#h\n##h")},
        {QStringLiteral("#日本 #日本語"), QStringLiteral("日本"), QStringLiteral("japan"),
            QStringLiteral("#japan #日本語")},
        {QStringLiteral("no tags at all"), QStringLiteral("home"), QStringLiteral("house"),
            QStringLiteral("no tags at all")},
        {QStringLiteral("mushome #xhome"), QStringLiteral("home"), QStringLiteral("house"),
            QStringLiteral("mushome #xhome")},
    };
    for (const auto& [text, from, to, expected] : cases)
        EXPECT_EQ(renamed(text, from, to), expected) << text.toStdString();
}

TEST(TagRenameHashtags, ARenamedTagKeepsItsLook)
{
    AttributedString notes(QStringLiteral("Buy #home now"));
    notes.addAttribute(AttributeKey::foregroundColor, QColor(Qt::red), TextRange {4, 5});
    renameHashtags(notes, QStringLiteral("home"), QStringLiteral("household"));
    ASSERT_EQ(notes.string(), QStringLiteral("Buy #household now"));
    // The red run covered the five units of "#home" from 4; after the rename it spans "#household"
    // from 4 to 13, and the space at 14 stays uncoloured.
    EXPECT_EQ(notes.attribute(AttributeKey::foregroundColor, 13).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(notes.attribute(AttributeKey::foregroundColor, 14).isValid());
}

// Renamed in one pass, the notes come out as renaming each tag in place gives them: every other
// character keeps its attributes, and each new name takes those of the name it replaces.
TEST(TagRenameHashtags, RenamingAllAtOnceGivesWhatRenamingEachInPlaceGives)
{
    AttributedString notes(QStringLiteral("A #home title\nplain #home, #home#home and #homework\n#home"));
    // The four runs lie wholly on a tag, inside a name, across two adjacent tags and their
    // neighbours, and from inside #homework across the line break into the last tag, so every way
    // a run can meet a renamed name is checked.
    notes.addAttribute(AttributeKey::foregroundColor, QColor(Qt::red), TextRange {2, 5});
    notes.addAttribute(AttributeKey::foregroundColor, QColor(Qt::blue), TextRange {21, 3});
    notes.addAttribute(AttributeKey::link, QStringLiteral("x"), TextRange {26, 14});
    notes.addAttribute(AttributeKey::foregroundColor, QColor(Qt::green), TextRange {46, 9});
    for (const QString& to : {QStringLiteral("h"), QStringLiteral("household")}) {
        AttributedString expected = notes;
        const QList<QRegularExpressionMatch> matches = identifyTags(notes.string());
        // Replacing from the last match back keeps the offsets of the earlier matches valid;
        // capture 2 is the name alone, so each sign stays where it is.
        for (auto match = matches.crbegin(); match != matches.crend(); ++match)
            if (match->captured(2) == QStringLiteral("home"))
                expected.replaceCharacters(TextRange {int(match->capturedStart(2)), 4}, to);
        AttributedString renamed = notes;
        // The tags at 2, 20, 27, 32 and 52 are named exactly home; #homework is not one of them.
        EXPECT_EQ(renameHashtags(renamed, QStringLiteral("home"), to), 5);
        EXPECT_EQ(renamed, expected) << to.toStdString();
    }
}

TEST(TagRenameHashtags, ANameMustBeOneHashtagName)
{
    // Refused: empty, with a space, with a sign, with punctuation, with a leading space;
    // nameRefusal gives a reason exactly where isTagName refuses.
    for (const QString& name : {QString(), QStringLiteral("my tag"), QStringLiteral("#x"), QStringLiteral("a.b"),
             QStringLiteral("a-b"), QStringLiteral(" x")}) {
        EXPECT_FALSE(isTagName(name)) << name.toStdString();
        EXPECT_FALSE(TagRenaming::nameRefusal(name).isEmpty()) << name.toStdString();
    }
    for (const QString& name : {QStringLiteral("house"), QStringLiteral("café"), QStringLiteral("日本"),
             QStringLiteral("a_b"), QStringLiteral("2026")}) {
        EXPECT_TRUE(isTagName(name)) << name.toStdString();
        EXPECT_TRUE(TagRenaming::nameRefusal(name).isEmpty()) << name.toStdString();
    }
}

namespace {

// A board with tags home (yellow), house (blue) and x; cards in a stage, the done column's list
// and a day group.
class TagRenameBoard : public ::testing::Test
{
protected:
    // The notes and the tags disagree on purpose: namesHomeOnly writes #home but carries no tag,
    // and the done card sits in a day group rather than in a stage.
    void SetUp() override
    {
        board = build.addBoard(QStringLiteral("B"), {QStringLiteral("S1")});
        x = build.addTag(board, QStringLiteral("x"));
        home = build.addTag(board, QStringLiteral("home"));
        house = build.addTag(board, QStringLiteral("house"));
        home->setColour(2);
        house->setColour(4);
        KanbanColumn* stage = board->column().first();
        both = card(build.addCard(stage, {x, home}), QStringLiteral("#x #home"));
        homeAndHouse = card(build.addCard(stage, {home, house}), QStringLiteral("#home and #house"));
        houseOnly = card(build.addCard(stage, {house}), QStringLiteral("#house"));
        namesHomeOnly = card(build.addCard(stage), QStringLiteral("#home, untagged"));
        DoneDate* group = build.addDoneGroup(board, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
        done = card(build.addDoneCard(board, group), QStringLiteral("done #home"));
        done->setTags({home});
    }

    // Sets the notes and returns the same item, so the card can be created and given notes in one
    // expression.
    static ListItem* card(ListItem* item, const QString& notes)
    {
        item->setAttributedNotes(AttributedString(notes));
        return item;
    }

    TestStore store;
    // build reads store's context, so store must be declared before it: members are constructed in
    // declaration order.
    StoreBuilder build {store.context()};
    Kanban* board = nullptr;
    Tag* x = nullptr;
    Tag* home = nullptr;
    Tag* house = nullptr;
    ListItem* both = nullptr;
    ListItem* homeAndHouse = nullptr;
    ListItem* houseOnly = nullptr;
    ListItem* namesHomeOnly = nullptr;
    ListItem* done = nullptr;
};

} // namespace

TEST_F(TagRenameBoard, EveryCardOfTheBoardIsRewrittenAndItsNotesComeBackExactly)
{
    QHash<ListItem*, QByteArray> before;
    // Five cards, the day-group card among them, so cardsOf reaches beyond the stage columns.
    for (ListItem* item : TagRenaming::cardsOf(board))
        before.insert(item, item->attributedNotesData());
    EXPECT_EQ(before.size(), 5);

    TagRenaming::SavedNotes saved;
    TagRenaming::replaceHashtag(TagRenaming::cardsOf(board), QStringLiteral("home"), QStringLiteral("house"), saved);
    // Only the four cards whose notes contain #home are saved; houseOnly's serialized notes are
    // left untouched.
    EXPECT_EQ(
        QSet<ListItem*>(saved.keyBegin(), saved.keyEnd()), (QSet<ListItem*> {both, homeAndHouse, namesHomeOnly, done}));
    EXPECT_EQ(done->attributedNotes()->string(), QStringLiteral("done #house"));
    EXPECT_EQ(houseOnly->attributedNotesData(), before.value(houseOnly));

    TagRenaming::restoreNotes(saved);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(it.key()->attributedNotesData(), it.value());
}

TEST_F(TagRenameBoard, AMergeKeepsTheCardsTaggedAndItsUndoPutsEverythingBack)
{
    // Kept so that unmerge can be shown to bring back the very same tag rather than a new one.
    const QString identifier = home->uniqueIdentifier();
    const QList<Tag*> boardTags = board->tags();
    TagRenaming::SavedNotes saved;
    TagRenaming::replaceHashtag(TagRenaming::cardsOf(board), QStringLiteral("home"), QStringLiteral("house"), saved);
    home->setName(QStringLiteral("house"));

    // The cards that were rewritten are passed in, so namesHomeOnly, which only wrote #home, now
    // carries house as well.
    const TagRenaming::MergedTag merged = TagRenaming::merge(home, house, saved.keys());
    EXPECT_TRUE(home->isDeleted());
    EXPECT_EQ(board->tags(), (QList<Tag*> {x, house}));
    EXPECT_EQ(both->tags(), (QList<Tag*> {x, house}));
    EXPECT_EQ(homeAndHouse->tags(), (QList<Tag*> {house}));
    EXPECT_EQ(houseOnly->tags(), (QList<Tag*> {house}));
    EXPECT_EQ(namesHomeOnly->tags(), (QList<Tag*> {house}));
    EXPECT_EQ(done->tags(), (QList<Tag*> {house}));
    EXPECT_EQ(board->numberOfItemsWith(house), 5);

    // Each card's tag list returns to what it was before, and back takes its former place between
    // x and house.
    Tag* back = TagRenaming::unmerge(merged);
    ASSERT_NE(back, nullptr);
    // Under the name it was merged with: undoing the rename names it back.
    EXPECT_EQ(back->name(), QStringLiteral("house"));
    EXPECT_EQ(back->colour(), 2);
    EXPECT_EQ(back->uniqueIdentifier(), identifier);
    EXPECT_EQ(back->kanban(), board);
    EXPECT_EQ(board->tags(), (QList<Tag*> {x, back, house}));
    EXPECT_EQ(both->tags(), (QList<Tag*> {x, back}));
    EXPECT_EQ(homeAndHouse->tags(), (QList<Tag*> {back, house}));
    EXPECT_EQ(houseOnly->tags(), (QList<Tag*> {house}));
    EXPECT_TRUE(namesHomeOnly->tags().isEmpty());
    EXPECT_EQ(done->tags(), (QList<Tag*> {back}));
    // What named the deleted tag now reaches the one in its place.
    EXPECT_EQ(TagRenaming::liveTag(board, home), back);
    // A tag that is still live is returned unchanged.
    EXPECT_EQ(TagRenaming::liveTag(board, house), house);
}
