/*
 * Exercises the column items mover of a kanban board through a MoverBoard fixture: moving cards
 * between stage columns and into or out of dated done groups, rearranging within a column,
 * deleting, filing cards and restoring done dates. Each test builds cards with addCard, addGroup
 * and addDoneCard, calls a mover through stage(n) or done(), and compares board.layout() with
 * expected text: the stage columns A, B and C, then the done groups named by day offset with d0 as
 * today, listing every card in the model whether or not a search hides it. Undo and redo run
 * through the shared undoManager and are checked against the layout captured before the step. The
 * fake columns record insertions, deletions, removals and selections, which the tests read to
 * check the rows each step reported and chose. The last tests destroy or replace the controllers
 * before undoing, to show that the undo steps fall back on the model.
 */
#include "PelorinsKit/board/CardPlacement.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "support/MoverBoard.h"
#include "support/QStringPrinting.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Reads only the first character's strikethrough attribute; a card with no attributed notes counts
// as not struck through.
bool struckThrough(const ListItem* card)
{
    const std::optional<AttributedString> notes = card->attributedNotes();
    return notes && notes->attribute(AttributeKey::strikethroughStyle, 0).toInt() == 1;
}

class KanbanColumnListItemsMoverTest : public ::testing::Test
{
protected:
    // An ASSERT in SetUp stops the test before its body runs, so no test dereferences a null
    // board.kanban.
    void SetUp() override { ASSERT_NE(board.kanban, nullptr) << "the store manager's store did not open"; }

    // A fresh board per test, so cards, groups and the undo stack never carry over between tests.
    MoverBoard board;
};

// ---- Moving between columns

TEST_F(KanbanColumnListItemsMoverTest, DropOfThreeCards_FilesThemInSourceOrderWithHistory_AndUndoRedoRestoreExactly)
{
    // Kept so the moved cards can be checked by identity after the layout changes.
    QList<ListItem*> a;
    for (const char* name : {"a0", "a1", "a2", "a3", "a4"})
        a.append(board.addCard(0, QLatin1String(name)));
    board.addCard(1, QStringLiteral("b0"));
    board.addCard(1, QStringLiteral("b1"));
    const QString before = board.layout();

    // The paths are given out of order (rows 4, 1, 3), yet the expected layout files them in
    // source order a1 a3 a4 at row 1 of B, between b0 and b1.
    board.stage(1).mover().moveItems({{0, 4}, {0, 1}, {0, 3}}, {0, 1}, &board.stage(0));

    EXPECT_EQ(board.layout(), QStringLiteral("A[a0 a2] B[b0 a1 a3 a4 b1] C[] | "));
    for (ListItem* card : {a[1], a[3], a[4]}) {
        ASSERT_EQ(card->history().size(), 1);
        EXPECT_EQ(card->history().last()->action(), ListItemAction::moved);
        EXPECT_EQ(card->history().last()->kanbanColumnUniqueIdentifier(), board.column(1)->uniqueIdentifier());
    }
    ASSERT_EQ(board.stage(1).insertions.size(), 1);
    // The landed rows are 1, 2 and 3 of B, one per moved card, chosen in a single insertion that
    // replaces any earlier selection.
    EXPECT_EQ(board.stage(1).insertions.last().pathsToSelect, (QSet<IndexPath> {{0, 1}, {0, 2}, {0, 3}}));
    EXPECT_FALSE(board.stage(1).insertions.last().keepEarlierSelection);
    // The source reports all the rows the cards left as one set.
    EXPECT_EQ(board.stage(0).deletions.last(), (QSet<IndexPath> {{0, 1}, {0, 3}, {0, 4}}));
    EXPECT_EQ(board.undoManager.undoActionName(), QStringLiteral("Move Cards"));

    // Undo must remove the moved entry from each card's history, not only put the cards back.
    board.undoManager.undo();
    EXPECT_EQ(board.layout(), before);
    for (ListItem* card : a)
        EXPECT_TRUE(card->history().isEmpty());
    // Every returned card is selected: only the first insertion drops the earlier selection.
    const auto& returned = board.stage(0).insertions;
    // One insertion per returned card: three, although rows 3 and 4 are adjacent.
    ASSERT_EQ(returned.size(), 3);
    EXPECT_FALSE(returned.at(0).keepEarlierSelection);
    EXPECT_TRUE(returned.at(1).keepEarlierSelection && returned.at(2).keepEarlierSelection);
    EXPECT_EQ(board.undoManager.redoActionName(), QStringLiteral("Move Cards"));

    // Redo files the cards the same way and again leaves exactly one history entry per card,
    // checked on a3.
    board.undoManager.redo();
    EXPECT_EQ(board.layout(), QStringLiteral("A[a0 a2] B[b0 a1 a3 a4 b1] C[] | "));
    EXPECT_EQ(a[3]->history().size(), 1);
    EXPECT_EQ(board.undoManager.undoActionName(), QStringLiteral("Move Cards"));
}

TEST_F(KanbanColumnListItemsMoverTest, DropOfOneCard_IsNamedMoveCard)
{
    board.addCard(0, QStringLiteral("a"));
    // A single card names the undo step in the singular, unlike the three-card drop.
    board.stage(2).mover().moveItems({{0, 0}}, {0, 0}, &board.stage(0));
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[a] | "));
    EXPECT_EQ(board.undoManager.undoActionName(), QStringLiteral("Move Card"));
}

TEST_F(KanbanColumnListItemsMoverTest, DropIntoToday_MarksDoneStrikesAndMakesTodaysGroup_UndoClearsBoth)
{
    ListItem* card = board.addCard(0, QStringLiteral("a"));
    // The day-3 group checks that a new today group is made in front of it rather than the card
    // joining an existing group.
    DoneDate* older = board.addGroup(3);
    board.addDoneCard(older, QStringLiteral("x"));
    // Captured before the move so the card's done date can be bounded from below, with one
    // millisecond of slack.
    const QDateTime before = QDateTime::currentDateTimeUtc();

    board.done().mover().moveItems({{0, 0}}, {0, 0}, &board.stage(0));

    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[a] d3[x]"));
    EXPECT_TRUE(card->done());
    ASSERT_TRUE(card->doneDate());
    EXPECT_GE(*card->doneDate(), before.addMSecs(-1));
    EXPECT_TRUE(struckThrough(card));
    // A card dropped into the done column records the board's main column in its history.
    EXPECT_EQ(card->history().last()->kanbanColumnUniqueIdentifier(), board.kanban->mainColumn()->uniqueIdentifier());
    // Today's section was the placeholder; its row is replaced.
    ASSERT_EQ(board.done().insertions.size(), 1);
    EXPECT_TRUE(board.done().insertions.last().placeholderShown);

    board.undoManager.undo();
    // Undo takes the card out again but leaves the group it made, so the layout shows an empty d0.
    EXPECT_EQ(board.layout(), QStringLiteral("A[a] B[] C[] | d0[] d3[x]")) << "today's group stays";
    EXPECT_FALSE(card->done());
    EXPECT_FALSE(struckThrough(card));
    EXPECT_TRUE(card->history().isEmpty());
}

TEST_F(KanbanColumnListItemsMoverTest, DropIntoOlderDay_KeepsADoneTimeOfThatDayAndGivesOthersItsStart)
{
    DoneDate* older = board.addGroup(2);
    board.addDoneCard(older, QStringLiteral("x"));
    ListItem* sameDay = board.addCard(0, QStringLiteral("s"));
    // s was done five hours into day 2 and o on day 5; after the drop s keeps its exact time while
    // o is set to day(2) itself.
    const QDateTime doneThatDay = MoverBoard::day(2).addSecs(5 * 3600);
    sameDay->setDoneDate(doneThatDay);
    ListItem* other = board.addCard(0, QStringLiteral("o"));
    other->setDoneDate(MoverBoard::day(5));

    // Section 1 is the older day: today leads without a group.
    board.done().mover().moveItems({{0, 0}, {0, 1}}, {1, 1}, &board.stage(0));

    // Row 1 of section 1 is after x, so s and o follow it in source order.
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d2[x s o]"));
    EXPECT_EQ(*sameDay->doneDate(), doneThatDay);
    EXPECT_EQ(*other->doneDate(), MoverBoard::day(2));
}

TEST_F(KanbanColumnListItemsMoverTest, TakingTheLastCardOfAnOlderDay_DeletesItsGroup_UndoMakesItAgain)
{
    DoneDate* today = board.addGroup(0);
    board.addDoneCard(today, QStringLiteral("t"));
    DoneDate* older = board.addGroup(1);
    // Given an explicit time an hour into day 1, so undo can be checked to restore it exactly.
    ListItem* card = board.addDoneCard(older, QStringLiteral("y"), MoverBoard::day(1).addSecs(3600));
    DoneDate* oldest = board.addGroup(4);
    board.addDoneCard(oldest, QStringLiteral("z"));
    const QString before = board.layout();

    // The source passed is done(), so the done column reports the removal.
    board.stage(0).mover().moveItems({{1, 0}}, {0, 0}, &board.done());

    EXPECT_EQ(board.layout(), QStringLiteral("A[y] B[] C[] | d0[t] d4[z]"));
    EXPECT_TRUE(older->isDeleted());
    EXPECT_FALSE(card->done());
    EXPECT_FALSE(struckThrough(card));
    ASSERT_EQ(board.done().removals.size(), 1);
    // Section 1 is day 1's group; with its last card gone the whole section is removed and no
    // separate row removal is reported.
    EXPECT_EQ(board.done().removals.last().sections, QList<int> {1});
    EXPECT_TRUE(board.done().removals.last().rows.isEmpty()) << "the row goes with its section";

    board.undoManager.undo();
    EXPECT_EQ(board.layout(), before);
    EXPECT_EQ(*card->doneDate(), MoverBoard::day(1).addSecs(3600)) << "a returned card keeps its done time";
    EXPECT_TRUE(struckThrough(card));
}

TEST_F(KanbanColumnListItemsMoverTest, TakingTodaysLastCard_KeepsItsGroupAndShowsThePlaceholder)
{
    DoneDate* today = board.addGroup(0);
    board.addDoneCard(today, QStringLiteral("t"));

    // The same kind of move as above, but the emptied group is today's.
    board.stage(1).mover().moveItems({{0, 0}}, {0, 0}, &board.done());

    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[t] C[] | d0[]"));
    ASSERT_EQ(board.done().removals.size(), 1);
    // Instead of a section removal, the column is asked to reload, and no rows are removed one by
    // one.
    EXPECT_TRUE(board.done().removals.last().reload);
    EXPECT_TRUE(board.done().removals.last().rows.isEmpty());
}

// Today's group outlives its last card whichever way the card leaves, while a day before it
// goes with its last card.
TEST(KanbanColumnListItemsMoverDays, EmptiedGroupsGoExceptTodays)
{
    // Each case starts on a fresh board from d0[t] and d2[o] and empties one of the two groups a
    // different way.
    const struct
    {
        const char* leaving;
        std::function<void(MoverBoard&)> act;
        const char* layout;
    } cases[] = {
        {"to a stage column",
            [](MoverBoard& board) {
                board.stage(1).mover().moveItems({{0, 0}}, {0, 0}, &board.done());
            },
            "A[] B[t] C[] | d0[] d2[o]"},
        {"to an older day",
            [](MoverBoard& board) {
                // A null source with the done column as target is a rearrangement inside it; row 1
                // of section 1 is after o.
                board.done().mover().moveItems({{0, 0}}, {1, 1}, nullptr);
            },
            "A[] B[] C[] | d0[] d2[o t]"},
        {"an older day's last card to a stage column",
            [](MoverBoard& board) {
                // Section 1 is the day-2 group; taking o empties it, so it goes, while t keeps
                // today.
                board.stage(1).mover().moveItems({{1, 0}}, {0, 0}, &board.done());
            },
            "A[] B[o] C[] | d0[t]"},
        {"an older day's last card to today",
            [](MoverBoard& board) {
                // o lands at row 0 of today, in front of t, and day 2's group goes.
                board.done().mover().moveItems({{1, 0}}, {0, 0}, nullptr);
            },
            "A[] B[] C[] | d0[o t]"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.leaving);
        // A board per case, since each case changes the layout.
        MoverBoard board;
        ASSERT_NE(board.kanban, nullptr);
        board.addDoneCard(board.addGroup(0), QStringLiteral("t"));
        board.addDoneCard(board.addGroup(2), QStringLiteral("o"));

        test.act(board);
        EXPECT_EQ(board.layout(), QLatin1String(test.layout));
    }
}

TEST_F(KanbanColumnListItemsMoverTest, DropUnderASearch_LandsRightAfterTheShownCardAndStaysShown)
{
    board.addCard(1, QStringLiteral("match one"));
    board.addCard(1, QStringLiteral("hidden"));
    board.addCard(1, QStringLiteral("match two"));
    board.addCard(1, QStringLiteral("hidden too"));
    ListItem* card = board.addCard(0, QStringLiteral("new"));
    // The search leaves match one and match two shown; layout() still lists every card.
    board.view.setSearchTerm(QStringLiteral("match"));

    // Row 2 of B is below the second shown card, "match two".
    board.stage(1).mover().insertItems({card}, {0, 2}, true, false);

    // Row 2 of the filtered view is past the last shown card, so new lands right after match two
    // and in front of the hidden card after it.
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[match one hidden match two new hidden too] C[] | "));
    // The card is recorded among those added in filtered mode, even though new does not match the
    // search term.
    EXPECT_TRUE(board.stage(1).itemsAddedWhenInFilteredMode().contains(card));
}

// ---- Rearranging

struct StageRearrangement
{
    // Selected rows, all in section 0.
    QSet<IndexPath> paths;
    // Drop row, counted in the column's rows before the move.
    int to;
    // Expected layout after the move.
    const char* after;
};

TEST_F(KanbanColumnListItemsMoverTest, RearrangingAStageColumn_FollowsTheBlockRule_UndoAndRedoAreExact)
{
    // Block rule traced: the moved cards are taken out and inserted in row order at the drop row
    // less the number of moved rows above it. First case: b and d out of a b c d e leaves a c e,
    // and 4 − 2 = 2 puts them after c, giving a c b d e. Last case: 1 − 1 = 0 puts a b back where
    // they were.
    const QList<StageRearrangement> cases {
        {{{0, 1}, {0, 3}}, 4, "A[a c b d e] B[] C[] | "},
        {{{0, 0}}, 5, "A[b c d e a] B[] C[] | "},
        {{{0, 4}, {0, 2}}, 0, "A[c e a b d] B[] C[] | "},
        {{{0, 0}, {0, 1}}, 1, "A[a b c d e] B[] C[] | "},
    };
    for (const char* name : {"a", "b", "c", "d", "e"})
        board.addCard(0, QLatin1String(name));
    const QString before = board.layout();
    // Each case is undone before the next, so every case starts from the same five cards.
    for (const StageRearrangement& rearrangement : cases) {
        board.act([&] { board.stage(0).mover().moveItems(rearrangement.paths, {0, rearrangement.to}, nullptr); });
        EXPECT_EQ(board.layout(), QLatin1String(rearrangement.after));
        EXPECT_EQ(board.undoManager.undoActionName(), QStringLiteral("Rearrange Cards"));
        board.undoManager.undo();
        EXPECT_EQ(board.layout(), before);
        board.undoManager.redo();
        EXPECT_EQ(board.layout(), QLatin1String(rearrangement.after));
        board.undoManager.undo();
    }
}

TEST_F(KanbanColumnListItemsMoverTest, RearrangingUnderAFilter_PutsTheCardsRightAfterTheShownCardBeforeTheGap)
{
    // Two hidden cards sit between the shown ones.
    for (const char* name : {"x1", "hidden", "x2", "hidden too", "x3"})
        board.addCard(0, QLatin1String(name));
    board.view.setSearchTerm(QStringLiteral("x"));

    // Shown: x1 x2 x3. Drag x1 below x2.
    board.stage(0).mover().moveItems({{0, 0}}, {0, 2}, nullptr);

    // Shown rows follow the block rule: x1 out leaves x2 x3, and 2 − 1 = 1 puts x1 after x2, which
    // in the model is in front of hidden too rather than in front of x3.
    EXPECT_EQ(board.layout(), QStringLiteral("A[hidden x2 x1 hidden too x3] B[] C[] | "));
}

TEST_F(KanbanColumnListItemsMoverTest, ReorderingInsideOneDay_KeepsDoneDatesAndSaves)
{
    DoneDate* today = board.addGroup(0);
    // a gets an explicit time so its exact done date can be compared after the move.
    ListItem* a = board.addDoneCard(today, QStringLiteral("a"), QDateTime::currentDateTimeUtc());
    board.addDoneCard(today, QStringLiteral("b"));
    board.addDoneCard(today, QStringLiteral("c"));
    const QDateTime doneAt = *a->doneDate();

    // Row 3 is past c; with a taken out, 3 − 1 = 2 puts a at the end.
    board.done().mover().moveItems({{0, 0}}, {0, 3}, nullptr);

    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[b c a]"));
    EXPECT_EQ(*a->doneDate(), doneAt);
    // The shared context has no unsaved changes afterwards, so the reorder was saved as part of
    // the step.
    EXPECT_FALSE(MoverBoard::context()->hasChanges());
    // The selection follows a to its new row 2.
    EXPECT_EQ(board.done().selections.last(), (QSet<IndexPath> {{0, 2}}));
}

TEST_F(KanbanColumnListItemsMoverTest, DragIntoAnotherDay_TakesThatDay_UndoGivesBackTheExactDateAndRow)
{
    DoneDate* today = board.addGroup(0);
    board.addDoneCard(today, QStringLiteral("a"));
    board.addDoneCard(today, QStringLiteral("b"));
    DoneDate* yesterday = board.addGroup(1);
    // Seven hours and seventeen seconds into day 1, so undo is shown to restore the time to the
    // second.
    const QDateTime doneAt = MoverBoard::day(1).addSecs(7 * 3600 + 17);
    ListItem* c = board.addDoneCard(yesterday, QStringLiteral("c"), doneAt);
    board.addDoneCard(yesterday, QStringLiteral("d"));
    const QString before = board.layout();

    // c from section 1, row 0 goes into today between a and b.
    board.done().mover().moveItems({{1, 0}}, {0, 1}, nullptr);
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[a c b] d1[d]"));
    // A card dragged into another day takes that day's date, here day(0), and loses its own time.
    EXPECT_EQ(*c->doneDate(), MoverBoard::day(0));

    board.undoManager.undo();
    EXPECT_EQ(board.layout(), before);
    EXPECT_EQ(*c->doneDate(), doneAt);
    // Undo selects c again at row 0 of yesterday's section.
    EXPECT_EQ(board.done().selections.last(), (QSet<IndexPath> {{1, 0}}));
    EXPECT_FALSE(MoverBoard::context()->hasChanges());

    board.undoManager.redo();
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[a c b] d1[d]"));
}

TEST_F(KanbanColumnListItemsMoverTest, DropIntoTodayWithoutItsGroup_MakesIt_EmptiedDaysComeBackOnUndo)
{
    DoneDate* yesterday = board.addGroup(1);
    // y and z1 get explicit times so undo can be checked to restore them exactly.
    ListItem* y = board.addDoneCard(yesterday, QStringLiteral("y"), MoverBoard::day(1).addSecs(60));
    DoneDate* older = board.addGroup(3);
    ListItem* z1 = board.addDoneCard(older, QStringLiteral("z1"), MoverBoard::day(3).addSecs(120));
    board.addDoneCard(older, QStringLiteral("z2"));

    // Today is section 0 (no group), yesterday 1, three days ago 2. A mixed drag: y and z1.
    board.done().mover().moveItems({{1, 0}, {2, 0}}, {0, 0}, nullptr);
    // y was yesterday's only card, so its group is deleted; day 3 keeps z2.
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[y z1] d3[z2]"));
    EXPECT_TRUE(yesterday->isDeleted());

    board.undoManager.undo();
    // Undo rebuilds day 1 and puts z1 back in front of z2, while today's new group stays.
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[] d1[y] d3[z1 z2]"));
    EXPECT_EQ(*y->doneDate(), MoverBoard::day(1).addSecs(60));
    EXPECT_EQ(*z1->doneDate(), MoverBoard::day(3).addSecs(120));
}

TEST_F(KanbanColumnListItemsMoverTest, MixedDragIntoOneDay_PutsSameDayCardsFirstThenTheOthers)
{
    DoneDate* today = board.addGroup(0);
    board.addDoneCard(today, QStringLiteral("a"));
    board.addDoneCard(today, QStringLiteral("b"));
    board.addDoneCard(today, QStringLiteral("c"));
    DoneDate* older = board.addGroup(2);
    board.addDoneCard(older, QStringLiteral("o"));
    board.addDoneCard(older, QStringLiteral("p"));

    // o is listed first, yet a, already of today, is filed before o. Target row 3 of today: a out
    // leaves b c, and 3 − 1 = 2 puts the block at the end.
    board.done().mover().moveItems({{1, 0}, {0, 0}}, {0, 3}, nullptr);

    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[b c a o] d2[p]"));
}

TEST_F(KanbanColumnListItemsMoverTest, RestoringDoneDates_KeepsGroupsNewestFirstAndMakesEachDayOnce)
{
    // Two existing groups; restoring day 2 again must not duplicate it.
    board.addGroup(2);
    board.addGroup(6);
    // Five dates with day 8 twice and day 2 already present; the result has five groups, each day
    // once, newest first whatever the input order.
    board.done().mover().restoreDoneDates(
        {MoverBoard::day(4), MoverBoard::day(2), MoverBoard::day(8), MoverBoard::day(0), MoverBoard::day(8)});
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[] d2[] d4[] d6[] d8[]"));

    // Any other instant of an existing day counts as a date of its own.
    board.done().mover().restoreDoneDates({MoverBoard::day(2).addSecs(1)});
    // Five groups plus one for the instant a second into day 2.
    EXPECT_EQ(board.kanban->doneDates().size(), 6);
}

// ---- Deleting

TEST_F(KanbanColumnListItemsMoverTest, DeletingRowsTwoThreeAndFive_UndoPutsThemBackInTwoRuns)
{
    QList<ListItem*> cards;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
        cards.append(board.addCard(0, QLatin1String(name)));
    const QString before = board.layout();

    // Rows 2, 3 and 5, that is c, d and f, are deleted.
    board.stage(0).mover().deleteItems({cards[2], cards[3], cards[5]});
    EXPECT_EQ(board.layout(), QStringLiteral("A[a b e g] B[] C[] | "));
    // Deleted cards are flagged toBeDeleted, so the flag is checked rather than whether the
    // objects still exist.
    EXPECT_TRUE(cards[2]->toBeDeleted() && cards[3]->toBeDeleted() && cards[5]->toBeDeleted());
    EXPECT_EQ(board.undoManager.undoActionName(), QStringLiteral("Delete Items"));

    board.undoManager.undo();
    EXPECT_EQ(board.layout(), before);
    EXPECT_FALSE(cards[2]->toBeDeleted() || cards[3]->toBeDeleted() || cards[5]->toBeDeleted());
    const auto& insertions = board.stage(0).insertions;
    // Rows 2 and 3 are adjacent and come back as one insertion; row 5 comes back as a second.
    ASSERT_EQ(insertions.size(), 2);
    EXPECT_EQ(insertions.at(0).pathsToSelect, (QSet<IndexPath> {{0, 2}, {0, 3}}));
    // Even the first run keeps the earlier selection here, unlike the first card returned by a
    // move's undo.
    EXPECT_TRUE(insertions.at(0).keepEarlierSelection);
    EXPECT_EQ(insertions.at(1).pathsToSelect, (QSet<IndexPath> {{0, 5}}));
    EXPECT_EQ(board.undoManager.redoActionName(), QStringLiteral("Delete Items"));

    board.undoManager.redo();
    EXPECT_EQ(board.layout(), QStringLiteral("A[a b e g] B[] C[] | "));
}

// Every card put back is chosen: a run put back after the last card joins the runs before it.
TEST_F(KanbanColumnListItemsMoverTest, DeletingTheSecondAndTheLastCard_UndoChoosesBoth)
{
    QList<ListItem*> cards;
    for (const char* name : {"a", "b", "c", "d"})
        cards.append(board.addCard(0, QLatin1String(name)));
    // Rows 1 and 3: b comes back first, d after the last card.
    board.stage(0).mover().deleteItems({cards[1], cards[3]});
    board.undoManager.undo();
    const auto& insertions = board.stage(0).insertions;
    ASSERT_EQ(insertions.size(), 2);
    // d's run comes back at row 3, the end of the restored column, and keeps b's selection.
    EXPECT_EQ(insertions.at(1).pathsToSelect, (QSet<IndexPath> {{0, 3}}));
    EXPECT_TRUE(insertions.at(1).keepEarlierSelection);
}

TEST_F(KanbanColumnListItemsMoverTest, DeletingTheOnlyCardOfAnOlderDay_UndoMakesTheDayAgain)
{
    DoneDate* older = board.addGroup(2);
    ListItem* card = board.addDoneCard(older, QStringLiteral("x"));
    const QString before = board.layout();

    board.done().mover().deleteItems({card});
    // The layout shows no group: day 2's group went with its only card.
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | "));

    board.undoManager.undo();
    EXPECT_EQ(board.layout(), before);
    // Undo restores the card's done state and strikethrough as well as its group.
    EXPECT_TRUE(card->done());
    EXPECT_TRUE(struckThrough(card));
}

TEST_F(KanbanColumnListItemsMoverTest, DeletingACardAFilterHides_UndoStillBringsItBack)
{
    board.addCard(0, QStringLiteral("shown"));
    // other does not contain the search term, so the filter hides it.
    ListItem* hidden = board.addCard(0, QStringLiteral("other"));
    board.addCard(0, QStringLiteral("shown too"));
    board.view.setSearchTerm(QStringLiteral("shown"));
    const QString before = board.layout();

    // A hidden card can still be deleted through the mover.
    board.stage(0).mover().deleteItems({hidden});
    EXPECT_TRUE(hidden->toBeDeleted());
    EXPECT_EQ(board.layout(), QStringLiteral("A[shown shown too] B[] C[] | "));

    board.undoManager.undo();
    EXPECT_EQ(board.layout(), before);
    EXPECT_FALSE(hidden->toBeDeleted());
}

// ---- Without a board, and the fallbacks that keep every card filed

TEST_F(KanbanColumnListItemsMoverTest, WithoutABoard_EveryCallIsIgnored)
{
    ListItem* card = board.addCard(0, QStringLiteral("a"));
    board.addCard(0, QStringLiteral("b"));
    // Built from just a section number and the shared undo manager, not from the board.
    FakeMoverColumn loose(0, &board.undoManager);
    const QString before = board.layout();

    // None of the five mover calls below may change the model, the undo stack or the loose
    // column's records.
    loose.mover().moveItems({{0, 0}}, {0, 1}, nullptr);
    loose.mover().deleteItems({card});
    loose.mover().insertItems({card}, {0, 0}, true, false);
    loose.mover().removeItemsFromController({card}, &board.stage(0));
    loose.mover().restoreDoneDates({MoverBoard::day(1)});

    EXPECT_EQ(board.layout(), before);
    EXPECT_FALSE(card->toBeDeleted());
    // No undo step was registered by any of the calls.
    EXPECT_FALSE(board.undoManager.canUndo());
    EXPECT_TRUE(loose.insertions.isEmpty());
}

TEST_F(KanbanColumnListItemsMoverTest, UndoingAMoveWhoseSourceHasNoMover_ReturnsTheCardsInTheModel)
{
    board.addCard(0, QStringLiteral("a"));
    board.addCard(0, QStringLiteral("b"));
    board.addCard(0, QStringLiteral("c"));
    const QString before = board.layout();
    board.stage(1).mover().moveItems({{0, 1}}, {0, 0}, &board.stage(0));
    // The source column loses its mover after the move, so undo has to put the card back without
    // it.
    board.stage(0).setItemsMover(nullptr);

    board.undoManager.undo();

    EXPECT_EQ(board.layout(), before);
}

TEST_F(KanbanColumnListItemsMoverTest, FilingADoneCardWithoutADoneDate_GivesItOneAndAGroup)
{
    ListItem* card = board.addCard(0, QStringLiteral("a"));
    // Takes a out of column A so it can be filed fresh; a was never done and has no done date.
    board.stage(0).mover().removeItemsFromController({card}, &board.stage(0));

    board.done().mover().insertItems({card}, {0, 0}, false, true);

    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[a]"));
    EXPECT_TRUE(card->done());
    // The card is given a done date though it never had one.
    EXPECT_TRUE(card->doneDate().has_value());
}

// The rows the column chooses after a filing are where the cards landed, none of the cards
// already there: a card given twice is filed once in one row, and a path past the last card (on
// the add-card row, or past today's placeholder) files the cards right after it.
TEST_F(KanbanColumnListItemsMoverTest, FilingCards_ChoosesTheRowsWhereTheyLanded)
{
    const struct
    {
        const char* name;
        bool intoADay;
        int times;
        IndexPath to;
        const char* layout;
        IndexPath chosen;
    } cases[] = {
        {"given twice, into a stage", false, 2, {0, 0}, "A[b a] B[] C[] | ", {0, 0}},
        {"past the add-card row", false, 1, {0, 5}, "A[a b] B[] C[] | ", {0, 1}},
        {"given twice, into today", true, 2, {0, 0}, "A[a] B[] C[] | d0[b]", {0, 0}},
        {"past today's placeholder", true, 1, {0, 1}, "A[a] B[] C[] | d0[b]", {0, 0}},
    };
    // Each case starts from a in A and b taken out of B, then files b into A or into today.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh board per case.
        MoverBoard filing;
        filing.addCard(0, QStringLiteral("a"));
        ListItem* card = filing.addCard(1, QStringLiteral("b"));
        filing.stage(1).mover().removeItemsFromController({card}, &filing.stage(1));
        // A reference to one of the board's fake columns, so its insertions can be read after the
        // filing.
        FakeMoverColumn& target = test.intoADay ? filing.done() : filing.stage(0);

        // times copies of the same pointer: 2 checks a duplicated card, 1 a single card.
        target.mover().insertItems(QList<ListItem*>(test.times, card), test.to, true, false);

        EXPECT_EQ(filing.layout(), QLatin1String(test.layout));
        ASSERT_EQ(target.insertions.size(), 1);
        // One row is chosen per case: (0, 1) in the add-card-row case because b lands after a, (0,
        // 0) in the others.
        EXPECT_EQ(target.insertions.first().pathsToSelect, QSet<IndexPath> {test.chosen});
    }
}

TEST_F(KanbanColumnListItemsMoverTest, FilingACardStillInADayGroupIntoAStage_TakesItOutOfTheGroupFirst)
{
    DoneDate* older = board.addGroup(2);
    ListItem* card = board.addDoneCard(older, QStringLiteral("y"));

    // Filed straight into a stage while still in its day group.
    board.stage(0).mover().insertItems({card}, {0, 0}, true, false);

    EXPECT_EQ(board.layout(), QStringLiteral("A[y] B[] C[] | "));
    EXPECT_FALSE(card->done());
    EXPECT_FALSE(struckThrough(card));
    // y was the group's only card, so the group goes.
    EXPECT_TRUE(older->isDeleted());
}

TEST_F(KanbanColumnListItemsMoverTest, RemovingCardsThatAreNotInTheirDaysGroup_NeverDeletesAGroupWithCards)
{
    DoneDate* older = board.addGroup(2);
    ListItem* kept = board.addDoneCard(older, QStringLiteral("kept"));
    // A card that says it was done that day but sits in no group.
    ListItem* stray = board.addCard(0, QStringLiteral("stray"));
    // The stray card claims day 2 but sits in stage A, so it belongs to no group.
    stray->setDoneDate(MoverBoard::day(2));

    // Day 2's group still holds kept, so removing the stray card must not delete it.
    board.done().mover().removeItemsFromController({stray}, &board.done());

    EXPECT_FALSE(older->isDeleted());
    EXPECT_EQ(kept->parentDoneGroup(), older);
}

TEST_F(KanbanColumnListItemsMoverTest, UndoingARearrangementWithOutOfRangeDropSection_StaysWithinTheBoard)
{
    DoneDate* today = board.addGroup(0);
    board.addDoneCard(today, QStringLiteral("a"));
    DoneDate* older = board.addGroup(1);
    board.addDoneCard(older, QStringLiteral("b"));
    const QString before = board.layout();

    // Section 7 and row 9 are past the end; the card lands at the end of the last section, after
    // b.
    board.done().mover().moveItems({{0, 0}}, {7, 9}, nullptr);
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[] d1[b a]"));

    board.undoManager.undo();
    // Undo must bring a back to today despite the out-of-range drop path.
    EXPECT_EQ(board.layout(), before);
}

TEST_F(KanbanColumnListItemsMoverTest, TwoCardsRecordedAtOneRowOfADay_UndoEndsWithBothInThatDay)
{
    // Damaged data: a card filed under another day than its done date. Dragging it and the
    // first card of its own day records the same row of the same day for both.
    DoneDate* other = board.addGroup(2);
    // a sits in day 2's group though its done date is on day 5.
    ListItem* a = board.addDoneCard(other, QStringLiteral("a"), MoverBoard::day(5).addSecs(60));
    DoneDate* own = board.addGroup(5);
    ListItem* b = board.addDoneCard(own, QStringLiteral("b"), MoverBoard::day(5).addSecs(120));
    // Sections: 0 is today without a group, 1 is day 2 holding a, 2 is day 5 holding b.
    board.done().mover().moveItems({{1, 0}, {2, 0}}, {0, 0}, nullptr);
    EXPECT_EQ(board.layout(), QStringLiteral("A[] B[] C[] | d0[a b]"));

    // Undo ends with both cards in day 5, matching their done dates, and day 2's group does not
    // come back.
    board.undoManager.undo();

    const QString layout = board.layout();
    // Either order is accepted, since both cards were recorded at the same row.
    EXPECT_TRUE(layout == QStringLiteral("A[] B[] C[] | d0[] d5[a b]")
        || layout == QStringLiteral("A[] B[] C[] | d0[] d5[b a]"))
        << layout.toStdString();
    EXPECT_EQ(*a->doneDate(), MoverBoard::day(5).addSecs(60));
    EXPECT_EQ(*b->doneDate(), MoverBoard::day(5).addSecs(120));
}

} // namespace

// ---- Undo steps outliving the controllers that made them

// A move's undo and redo run through the controllers that show the columns when they run, and
// through the model when none does, whatever became of the controllers and movers that made them.
TEST(KanbanColumnListItemsMoverSteps, AMovesUndoAndRedo_OutliveTheControllersAndMoversThatMadeThem)
{
    // Each case changes the controllers or the view between the move and its undo.
    const struct
    {
        const char* meanwhile;
        std::function<void(MoverBoard&)> change;
        bool newControllersShowIt;
    } cases[] = {
        {"both controllers and movers destroyed",
            [](MoverBoard& board) {
                board.destroyController(0);
                board.destroyController(1);
            },
            false},
        {"both made anew",
            [](MoverBoard& board) {
                for (int section : {0, 1}) {
                    board.destroyController(section);
                    board.makeController(section);
                }
            },
            true},
        {"the board showing another board", [](MoverBoard& board) { board.view.setKanban(nullptr); }, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.meanwhile);
        MoverBoard board;
        ASSERT_NE(board.kanban, nullptr);
        board.addCard(0, QStringLiteral("a"));
        ListItem* moved = board.addCard(0, QStringLiteral("b"));
        board.addCard(1, QStringLiteral("c"));
        const QString before = board.layout();
        // b moves from row 1 of A to row 1 of B, after c.
        board.stage(1).mover().moveItems({{0, 1}}, {0, 1}, &board.stage(0));
        const QString after = QStringLiteral("A[a] B[c b] C[] | ");
        ASSERT_EQ(board.layout(), after);

        test.change(board);
        board.undoManager.undo();
        EXPECT_EQ(board.layout(), before);
        EXPECT_TRUE(moved->history().isEmpty());
        // Only freshly made controllers are there to record the insertion; with none, only the
        // model changes.
        if (test.newControllersShowIt) {
            EXPECT_EQ(board.stage(0).insertions.size(), 1) << "the new source column shows the card coming back";
        }

        board.undoManager.redo();
        EXPECT_EQ(board.layout(), after);
        ASSERT_EQ(moved->history().size(), 1);
        // Redo records the move in the card's history again, with target column B.
        EXPECT_EQ(moved->history().last()->kanbanColumnUniqueIdentifier(), board.column(1)->uniqueIdentifier());
        EXPECT_EQ(board.undoManager.undoActionName(), QStringLiteral("Move Card"));

        // Undoing after the redo must again reach the starting layout.
        board.undoManager.undo();
        EXPECT_EQ(board.layout(), before);
    }
}

// Every other step of the board's movers, undone, redone and undone again once no column has a
// controller: the model takes each card exactly where the step before left it.
TEST(KanbanColumnListItemsMoverSteps, EveryStepUndoesAndRedoesInTheModelOnceTheControllersAreGone)
{
    // Lets each case hand the cards it made to its act step; unused pointers stay null.
    struct Cards
    {
        ListItem* first = nullptr;
        ListItem* second = nullptr;
    };
    const struct
    {
        const char* step;
        // setUp builds the board's cards, and act performs the one step under test.
        std::function<Cards(MoverBoard&)> setUp;
        std::function<void(MoverBoard&, const Cards&)> act;
    } cases[] = {
        {"Delete Items",
            [](MoverBoard& board) {
                board.addCard(0, QStringLiteral("a"));
                ListItem* b = board.addCard(0, QStringLiteral("b"));
                board.addCard(0, QStringLiteral("c"));
                return Cards {b};
            },
            [](MoverBoard& board, const Cards& cards) { board.stage(0).mover().deleteItems({cards.first}); }},
        {"Rearrange Cards in a stage",
            [](MoverBoard& board) {
                for (const char* name : {"a", "b", "c", "d"})
                    board.addCard(1, QLatin1String(name));
                return Cards {};
            },
            [](MoverBoard& board, const Cards&) {
                board.stage(1).mover().moveItems({{0, 1}, {0, 3}}, {0, 0}, nullptr);
            }},
        {"Rearrange Cards in the done column",
            [](MoverBoard& board) {
                board.addDoneCard(board.addGroup(0), QStringLiteral("t"));
                DoneDate* older = board.addGroup(2);
                board.addDoneCard(older, QStringLiteral("o"), MoverBoard::day(2).addSecs(600));
                board.addDoneCard(older, QStringLiteral("p"));
                return Cards {};
            },
            [](MoverBoard& board, const Cards&) {
                board.done().mover().moveItems({{1, 0}}, {0, 1}, nullptr);
            }},
        {"Mark Done",
            [](MoverBoard& board) {
                board.addCard(0, QStringLiteral("a"));
                ListItem* b = board.addCard(0, QStringLiteral("b"));
                ListItem* c = board.addCard(2, QStringLiteral("c"));
                return Cards {b, c};
            },
            [](MoverBoard& board, const Cards& cards) {
                // Marks b and c, from two different stage columns, done.
                board.doneMover.moveDoneItems({cards.first, cards.second}, std::nullopt);
            }},
        {"Unmark Done",
            [](MoverBoard& board) {
                board.addCard(1, QStringLiteral("a"));
                ListItem* x = board.addCard(1, QStringLiteral("x"));
                // The marking happens in setUp, so the step under test is only the unmarking.
                board.act([&] { board.doneMover.moveDoneItems({x}, std::nullopt); });
                return Cards {x};
            },
            [](MoverBoard& board, const Cards& cards) {
                board.doneMover.moveUnDoneItems({cards.first}, std::nullopt);
            }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.step);
        MoverBoard board;
        ASSERT_NE(board.kanban, nullptr);
        const Cards cards = test.setUp(board);
        board.act([&] { test.act(board, cards); });
        const QString after = board.layout();
        board.undoManager.undo();
        // before is taken after the undo, not before act, so the check is that the step and its
        // undo agree with each other.
        const QString before = board.layout();
        board.undoManager.redo();
        ASSERT_EQ(board.layout(), after) << "with the controllers";
        // Guards against a step that changed nothing, which would let the later checks pass
        // trivially.
        ASSERT_NE(after, before);

        // The bound is inclusive, so the controller at index column().size() is destroyed too.
        for (int section = 0; section <= board.kanban->column().size(); ++section)
            board.destroyController(section);
        // With no controller left, undo, redo and undo again must move the cards in the model
        // alone.
        board.undoManager.undo();
        EXPECT_EQ(board.layout(), before);
        board.undoManager.redo();
        EXPECT_EQ(board.layout(), after);
        board.undoManager.undo();
        EXPECT_EQ(board.layout(), before);
    }
}
