/*
 * Tests the board's counters of open, done, tagged, overdue and due-soon cards across its stage
 * columns, its done column (mainColumn) and its day groups. Each test gets a fresh context from
 * the current model, a board with stages A and B built through StoreBuilder, and a fixed now, so
 * that date comparisons do not depend on the clock. The optional bool that several counters take
 * decides whether the done column is counted: with no argument, nullopt or true its cards are left
 * out, and with false they are counted.
 */
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/board/CardPlacement.h"
#include "PelorinsKit/model/DueSoonDefinition.h"
#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "support/StoreBuilder.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

class KanbanTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order: build takes *context, and board is made
    // through build.
    KanbanTest()
        : context(EntityModel::makeContext(EntityModel::currentModel()))
        , build(*context)
        , board(build.addBoard("Board", {"A", "B"}))
    {
    }

    KanbanColumn* stage(int index) const { return board->column().at(index); }
    // The done column is the board's mainColumn, kept apart from the stages in column().
    KanbanColumn* doneColumn() const { return board->mainColumn(); }
    ListItem* cardDue(KanbanColumn* column, const QDateTime& due, bool done = false)
    {
        ListItem* card = build.addCard(column);
        card->setDueDate(due);
        card->setDone(done);
        return card;
    }

    std::unique_ptr<ManagedObjectContext> context;
    StoreBuilder build;
    Kanban* board;
    const QDateTime now = QDateTime(QDate(2026, 12, 9), QTime(12, 0), Qt::UTC);
};

TEST_F(KanbanTest, NotDone_CountsTheDoneColumnOnlyWhenAskedFor)
{
    build.addCard(stage(0));
    build.addCard(stage(1));
    build.addCard(stage(1))->setDone(true);
    build.addCard(doneColumn());

    // Of the stage cards only the two open ones count; the done-column card was never marked done,
    // so it is added only with false, giving 3.
    EXPECT_EQ(board->numberOfNotDone(), 2);
    EXPECT_EQ(board->numberOfNotDone(true), 2);
    EXPECT_EQ(board->numberOfNotDone(false), 3);
}

TEST_F(KanbanTest, DoneAndTagCounts_CoverEveryColumn)
{
    Tag* home = build.addTag(board, "home");
    Tag* work = build.addTag(board, "work");
    build.addCard(stage(0), {home});
    build.addCard(stage(1), {home, work})->setDone(true);
    build.addCard(doneColumn(), {home})->setDone(true);
    build.addCard(doneColumn());

    EXPECT_EQ(board->numberOfDone(), 2);
    // home is on three cards across three columns; a second tag also named "home" counts 0, so
    // cards are counted by tag object, not by name.
    EXPECT_EQ(board->numberOfItemsWith(home), 3);
    EXPECT_EQ(board->numberOfItemsWith(work), 1);
    EXPECT_EQ(board->numberOfItemsWith(build.addTag(board, "home")), 0);
}

TEST_F(KanbanTest, Overdue_CountsOpenCardsDueStrictlyBeforeNow)
{
    cardDue(stage(0), now);
    cardDue(stage(0), now.addSecs(-1));
    cardDue(stage(1), now.addDays(-3), true);
    build.addCard(stage(1));
    cardDue(doneColumn(), now.addDays(-1));

    // A card due exactly now is not overdue, one due a second earlier is; done and undated cards
    // never count, and the done column's card adds one only with false.
    EXPECT_EQ(board->numberOfOverdueCards(std::nullopt, now), 1);
    EXPECT_EQ(board->numberOfOverdueCards(true, now), 1);
    EXPECT_EQ(board->numberOfOverdueCards(false, now), 2);
}

TEST_F(KanbanTest, DueSoon_CountsOpenCardsInTheUsersWindowPastDatesIncluded)
{
    // The defaults live in a temporary file, so the test sets its own due-soon window.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.conf"));
    defaults.setValue(dueSoonDefinitionKey, int(DueSoonDefinition::due2days));
    cardDue(stage(0), now.addDays(-5));
    cardDue(stage(0), now.addDays(1));
    cardDue(stage(1), now.addDays(1), true);
    cardDue(stage(1), now.addDays(10));
    build.addCard(stage(1));
    cardDue(doneColumn(), now.addDays(1));

    // With the two-day window the card five days late and the one due tomorrow count, while the
    // done card, the one ten days out and the undated one do not.
    EXPECT_EQ(board->numberOfDueSoonCards(std::nullopt, now, defaults), 2);
    EXPECT_EQ(board->numberOfDueSoonCards(false, now, defaults), 3);

    // With a stored value of 9 the count is zero, even with the done column included.
    defaults.setValue(dueSoonDefinitionKey, 9);
    EXPECT_EQ(board->numberOfDueSoonCards(false, now, defaults), 0);
}

// Deleting a done card unmarks it and leaves it listed by the done column until the program
// quits: the board's counts (the sidebar's badge among them) must not take it for an open card.
TEST_F(KanbanTest, DeletedCardsCountForNothingUntilTheDeletionIsUndone)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.conf"));
    defaults.setValue(dueSoonDefinitionKey, int(DueSoonDefinition::due2days));
    Tag* home = build.addTag(board, "home");
    ListItem* open = cardDue(stage(0), now.addDays(-1));
    open->setTags({home});
    ListItem* doneThenDeleted = cardDue(doneColumn(), now.addSecs(-60));
    doneThenDeleted->setTags({home});
    ListItem* deletedDone = build.addCard(doneColumn());
    deletedDone->setDone(true);

    const std::pair<const char*, std::function<int()>> counters[] = {
        {"not done", [&] { return board->numberOfNotDone(false); }},
        {"done", [&] { return board->numberOfDone(); }},
        {"with a tag", [&] { return board->numberOfItemsWith(home); }},
        {"overdue", [&] { return board->numberOfOverdueCards(false, now); }},
        {"due soon", [&] { return board->numberOfDueSoonCards(false, now, defaults); }},
    };
    std::map<std::string, int> before;
    for (const auto& [name, count] : counters)
        before[name] = count();
    EXPECT_EQ(before["not done"], 2);
    EXPECT_EQ(before["done"], 1);

    // Both deleted cards drop out: the not-done card in the done column leaves the open, tagged,
    // overdue and due-soon counts, and the done one leaves the done count.
    doneThenDeleted->setToBeDeleted(true);
    deletedDone->setToBeDeleted(true);
    const std::map<std::string, int> deleted
        = {{"not done", 1}, {"done", 0}, {"with a tag", 1}, {"overdue", 1}, {"due soon", 1}};
    for (const auto& [name, count] : counters)
        EXPECT_EQ(count(), deleted.at(name)) << name;

    doneThenDeleted->setToBeDeleted(false);
    deletedDone->setToBeDeleted(false);
    for (const auto& [name, count] : counters)
        EXPECT_EQ(count(), before[name]) << name << " once the deletion is undone";
}

TEST_F(KanbanTest, DoneCardsInDayGroupsAreCountedOnceAndKeepTheirTags)
{
    Tag* work = build.addTag(board, "work");
    ListItem* card = build.addCard(stage(0), {work});
    card->setAttributedNotes(AttributedString("report #work"));
    // Marking done files the card in today's day group, outside every column.
    CardPlacement::fileInDoneColumn(board, {card}, 0);
    ASSERT_EQ(card->column(), nullptr);
    // Older stores list a done card in the done column as well as in its group.
    build.addDoneCard(board, build.addDoneGroup(board, now.addDays(-1)));

    // Both the filed card and the older-style card are counted, the latter once even though it is
    // listed in a column and in a group.
    EXPECT_EQ(board->numberOfDone(), 2);
    EXPECT_EQ(board->numberOfItemsWith(work), 1);
    // work survives the cleanup because the card filed in a day group still carries it.
    board->cleanupTags();
    EXPECT_FALSE(work->isDeleted());
    EXPECT_EQ(board->tags(), QList<Tag*> {work});
}

TEST_F(KanbanTest, Counters_OfABoardWithoutColumnsAreZero)
{
    // A board inserted directly has no columns, and its counters give zero rather than failing.
    Kanban* bare = context->insertNewObject<Kanban>("Kanban");

    EXPECT_EQ(bare->numberOfNotDone(false), 0);
    EXPECT_EQ(bare->numberOfDone(), 0);
    EXPECT_EQ(bare->numberOfOverdueCards(false, now), 0);
}

}
