/*
 * Checks Kanban::cleanupTags, which deletes tags of a board once no card of that board carries
 * them and no card's notes name them by hashtag. One suite cleans a whole board. The other cleans
 * only a list of names, with one card passed in whose own tags do not keep a tag. Each suite
 * builds boards, tags and cards in a TestStore and captures the log to see which deletions are
 * reported. Then it looks at isDeleted on every tag.
 */
#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/ConsoleLog.h"
#include "support/StoreBuilder.h"
#include "support/TestStore.h"

#include <gtest/gtest.h>

namespace {

// A tag goes once no card carries it and no card's notes name it: a card carrying one without a
// hashtag in its notes keeps it.
TEST(TagCleanupTest, DeletesTheTagsThatNoCardCarriesOrNames)
{
    TestStore store;
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    StoreBuilder build(store.context());
    Kanban* board = build.addBoard("Board", {"A", "B"});
    Kanban* other = build.addBoard("Other");
    Tag* a = build.addTag(board, "a");
    Tag* b = build.addTag(board, "b");
    Tag* done = build.addTag(board, "done");
    Tag* upper = build.addTag(board, "A");
    // A tag of the other board, carried only there, lies outside this board's cleanup.
    Tag* elsewhere = build.addTag(other, "x");
    // Tags without cards go at the save itself: all are carried when saved.
    ListItem* card = build.addCard(board->column().at(1), {a, b, done, upper});
    card->setAttributedNotes(AttributedString("see #a"));
    build.addCard(board->column().at(0));
    build.addCard(other->column().at(0), {elsewhere});
    build.addDoneCard(board, build.addDoneGroup(board, QDateTime::currentDateTimeUtc()))
        ->setAttributedNotes(AttributedString("finished #done"));
    QString error;
    // The save happens while the card carries all four tags. Two tags are taken off afterwards, so
    // only the cleanup can delete "done" and "A".
    ASSERT_TRUE(store.context().save(&error)) << error.toStdString();
    card->setTags({a, b});

    ConsoleLog::Capture capture;
    // Only the done card's notes still name "done", and nothing names "A" in that case.
    board->cleanupTags();

    EXPECT_FALSE(a->isDeleted());
    EXPECT_FALSE(b->isDeleted()) << "carried without a hashtag";
    EXPECT_FALSE(done->isDeleted()) << "the done column counts";
    EXPECT_TRUE(upper->isDeleted()) << "names compare exactly";
    EXPECT_FALSE(elsewhere->isDeleted());
    EXPECT_EQ(capture.lines(), QStringList {"deleting tag A"});
    EXPECT_TRUE(store.context().hasChanges()) << "nothing is saved here";
}

TEST(TagCleanupTest, ByNameDeletesOnlyTheNamedTagsThatNoOtherCardCarriesOrNames)
{
    TestStore store;
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    StoreBuilder build(store.context());
    Kanban* board = build.addBoard("Board", {"A"});
    Tag* gone = build.addTag(board, "gone");
    Tag* stillWritten = build.addTag(board, "kept");
    Tag* notNamed = build.addTag(board, "other");
    Tag* held = build.addTag(board, "held");
    Tag* edited = build.addTag(board, "edited");
    ListItem* card = build.addCard(board->column().at(0), {stillWritten, edited});
    card->setAttributedNotes(AttributedString("#kept"));
    build.addCard(board->column().at(0), {held});
    build.addDoneCard(board, build.addDoneGroup(board, QDateTime::currentDateTimeUtc()))
        ->setAttributedNotes(AttributedString("#kept too"));

    ConsoleLog::Capture capture;
    // "absent" matches no tag and is passed over without a report. "kept" survives because both
    // notes still name it.
    board->cleanupTags({"kept", "gone", "absent", "held", "edited"}, card);

    EXPECT_TRUE(gone->isDeleted());
    EXPECT_FALSE(stillWritten->isDeleted());
    EXPECT_FALSE(notNamed->isDeleted()) << "only the named tags are looked at";
    EXPECT_FALSE(held->isDeleted()) << "another card carries it without a hashtag";
    // The card passed in does not keep alive the tags it carries.
    EXPECT_TRUE(edited->isDeleted()) << "the edited card alone carries it, and is about to drop it";
    EXPECT_EQ(capture.lines(), (QStringList {"deleting tag gone", "deleting tag edited"}));
}

} // namespace
