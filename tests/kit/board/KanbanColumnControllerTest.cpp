/*
 * Tests the kanban column controller through test doubles. A fake board view holds the board, the
 * current time, the tag filter, the search term, the magnification and the card-height cache. Fake
 * column controllers each answer for one section. A fixture builds a stored board with three
 * stages and registers one controller per stage plus one for the done column. Each test adds cards
 * or done-date groups through the store builder, sets the view's state, and then checks how the
 * controllers map cards to index paths, which day sections the done column lists, how filtering
 * narrows cards, and how card heights are measured.
 */
#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/AttributedString.h"
#include "PelorinsKit/notes/TextMeasures.h"
#include "Platform/core/DataFolders.h"
#include "support/FakeBoardView.h"
#include "support/FakeColumnController.h"
#include "support/LocalDays.h"
#include "support/StoreBuilder.h"
#include "support/TestStore.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Start of the current local day; the done column's day sections are compared against day starts
// like this one.
QDateTime today()
{
    return LocalDays::start(0);
}

// Start of the local day the given number of days back; a negative count goes forward, so
// daysAgo(-1) is the start of tomorrow.
QDateTime daysAgo(int days)
{
    return LocalDays::start(-days);
}

// Replaces a card's notes with unstyled text.
void setNotes(ListItem* card, const QString& text)
{
    card->setAttributedNotes(AttributedString(text));
}

// A board of three stage columns with a column controller per stage, one for the done column,
// and a board view that knows them all.
class BoardFixture : public ::testing::Test
{
protected:
    // Sections 0 to 2 are the stages in board order, and section 3, one past the last stage, is
    // the done column. The vector owns the controllers and the view is only given raw pointers to
    // them.
    void SetUp() override
    {
        // A store that failed to open stops the setup with its error shown, and gtest then skips
        // the test body.
        ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
        board = builder.addBoard(
            QStringLiteral("Board"), {QStringLiteral("To Do"), QStringLiteral("Doing"), QStringLiteral("Review")});
        view.setKanban(board);
        for (int section = 0; section <= 3; ++section) {
            columns.push_back(std::make_unique<FakeColumnController>(section));
            view.addController(columns.back().get());
        }
    }

    // Index 0 is "To Do", 1 "Doing" and 2 "Review", as created in SetUp.
    KanbanColumn* stage(int index) const { return board->column().at(index); }
    FakeColumnController& controller(int section) { return *columns.at(section); }
    FakeColumnController& doneController() { return *columns.at(3); }

    // Adds count cards to the stage one after another and returns them in that order, which the
    // tests take as their order in the column.
    QList<ListItem*> addCards(KanbanColumn* column, int count)
    {
        QList<ListItem*> cards;
        for (int i = 0; i < count; ++i)
            cards.append(builder.addCard(column));
        return cards;
    }

    // Adds count done cards to the given group of the fixture board, in order.
    QList<ListItem*> addDoneCards(DoneDate* group, int count)
    {
        QList<ListItem*> cards;
        for (int i = 0; i < count; ++i)
            cards.append(builder.addDoneCard(board, group));
        return cards;
    }

    // Declared before builder, because members are built in declaration order and the builder
    // takes the store's context.
    TestStore store;
    StoreBuilder builder {store.context()};
    Kanban* board = nullptr;
    FakeBoardView view;
    // Index equals section, so columns.at(3) is the done column.
    std::vector<std::unique_ptr<FakeColumnController>> columns;
};

using DoneColumn = BoardFixture;

// With groups only for past days, today still heads the list as its own empty section, followed by
// the groups' days.
TEST_F(DoneColumn, TodayLeadsTheDaySectionsWhenNoGroupIsTodays)
{
    builder.addDoneGroup(board, daysAgo(1));
    builder.addDoneGroup(board, daysAgo(3));
    EXPECT_EQ(doneController().distinctDoneDates(), (QList<QDateTime> {today(), daysAgo(1), daysAgo(3)}));
}

// The view's now decides which day counts as today. At noon tomorrow the first section is the
// start of tomorrow, and the group dated today becomes the next section.
TEST_F(DoneColumn, TodayIsTheBoardsToday)
{
    builder.addDoneGroup(board, today());
    const QDateTime tomorrow = LocalDays::noon(1);
    view.setNow(tomorrow);
    EXPECT_EQ(
        doneController().distinctDoneDates(), (QList<QDateTime> {DateHelpers::beginningOfDate(tomorrow), today()}));
    EXPECT_TRUE(doneController().pathIsEmptyCell(IndexPath {0, 0})) << "nothing was done on the board's today";
}

// A group dated today fills section 0 itself, so two groups give two sections, not three.
TEST_F(DoneColumn, TodaysGroupIsSectionZeroAndNotRepeated)
{
    builder.addDoneGroup(board, today());
    builder.addDoneGroup(board, daysAgo(2));
    EXPECT_EQ(doneController().distinctDoneDates(), (QList<QDateTime> {today(), daysAgo(2)}));
}

// With no groups, only section 0 exists and its row 0 is a placeholder holding no card. Row 1,
// section 1 and any add-card row are not placeholders, because the done column has no add button.
TEST_F(DoneColumn, WithoutGroupsShowsOnlyTodaysEmptyPlaceholder)
{
    FakeColumnController& done = doneController();
    EXPECT_EQ(done.distinctDoneDates(), QList<QDateTime> {today()});
    EXPECT_TRUE(done.pathIsEmptyCell({0, 0}));
    EXPECT_EQ(done.itemFor({0, 0}), nullptr);
    EXPECT_FALSE(done.pathIsEmptyCell({0, 1}));
    EXPECT_FALSE(done.pathIsEmptyCell({1, 0}));
    EXPECT_FALSE(done.pathIsAddButton({0, 0}));
}

// Sections count from today's empty section, so yesterday's group is section 1 and the
// four-day-old group is section 2, with rows in group order. Paths past the last row or section
// give null, and a stage card has no path in this column.
TEST_F(DoneColumn, CardsAreFoundAtTheirDaySectionAndBack)
{
    DoneDate* yesterday = builder.addDoneGroup(board, daysAgo(1));
    DoneDate* older = builder.addDoneGroup(board, daysAgo(4));
    const QList<ListItem*> yesterdays = addDoneCards(yesterday, 2);
    const QList<ListItem*> olders = addDoneCards(older, 3);
    FakeColumnController& done = doneController();

    // Today's section leads without cards, so its placeholder stays.
    EXPECT_TRUE(done.pathIsEmptyCell({0, 0}));
    for (int i = 0; i < yesterdays.size(); ++i) {
        EXPECT_EQ(done.indexPathFor(yesterdays.at(i)), (IndexPath {1, i}));
        EXPECT_EQ(done.itemFor({1, i}), yesterdays.at(i));
    }
    for (int i = 0; i < olders.size(); ++i) {
        EXPECT_EQ(done.indexPathFor(olders.at(i)), (IndexPath {2, i}));
        EXPECT_EQ(done.itemFor({2, i}), olders.at(i));
    }
    EXPECT_EQ(done.itemFor({1, 2}), nullptr);
    EXPECT_EQ(done.itemFor({3, 0}), nullptr);
    EXPECT_EQ(done.indexPathFor(builder.addCard(stage(0))), std::nullopt);
}

TEST_F(DoneColumn, PlaceholderGoesOnceTodayHasACard)
{
    DoneDate* group = builder.addDoneGroup(board, today());
    ListItem* card = addDoneCards(group, 1).first();
    EXPECT_FALSE(doneController().pathIsEmptyCell({0, 0}));
    EXPECT_EQ(doneController().itemFor({0, 0}), card);
}

// Two groups share yesterday's date and only the first one added is read, so the second group's
// card has no path. The day lookup needs the exact day start: one second later finds no cards.
TEST_F(DoneColumn, TheFirstGroupOfADateIsTheOneShown)
{
    DoneDate* first = builder.addDoneGroup(board, daysAgo(1));
    DoneDate* second = builder.addDoneGroup(board, daysAgo(1));
    const QList<ListItem*> shown = addDoneCards(first, 2);
    ListItem* hidden = addDoneCards(second, 1).first();
    EXPECT_EQ(doneController().doneItemsOn(daysAgo(1), false), shown);
    EXPECT_EQ(doneController().indexPathFor(hidden), std::nullopt);
    EXPECT_TRUE(doneController().doneItemsOn(daysAgo(1).addSecs(1), false).isEmpty());
}

// The second argument asks for filtering. With neither a tag filter nor a search term set,
// filtering leaves the group as stored, including the card marked for deletion. Setting a search
// term, even an empty one, runs the filter, and the filter drops that card.
TEST_F(DoneColumn, UnfilteredDayListKeepsCardsMarkedForDeletion)
{
    DoneDate* group = builder.addDoneGroup(board, today());
    const QList<ListItem*> cards = addDoneCards(group, 2);
    cards.first()->setToBeDeleted(true);
    EXPECT_EQ(doneController().doneItemsOn(today(), false), cards);
    // Without an active filter the filtered list is the group as it is.
    EXPECT_EQ(doneController().doneItemsOn(today(), true), cards);
    view.setSearchTerm(QString());
    EXPECT_EQ(doneController().doneItemsOn(today(), true), QList<ListItem*> {cards.last()});
}

// This position counts the leading today section: with no group for today, yesterday's third card
// is section 1, row 2.
TEST_F(DoneColumn, PositionAmongAllGroupsAllowsForTheLeadingTodaySection)
{
    DoneDate* yesterday = builder.addDoneGroup(board, daysAgo(1));
    const QList<ListItem*> cards = addDoneCards(yesterday, 3);
    ListItem* open = builder.addCard(stage(0));
    EXPECT_EQ(doneController().indexPathOfItemInDoneColumn(cards.at(2)), (IndexPath {1, 2}));
    EXPECT_EQ(doneController().indexPathOfItemInDoneColumn(open), (IndexPath {0, 0}));
}

// Today's group is section 0 itself, so the group from two days back is section 1, not 2, and its
// second card is row 1.
TEST_F(DoneColumn, PositionAmongAllGroupsWhenTheNewestIsTodays)
{
    DoneDate* todays = builder.addDoneGroup(board, today());
    DoneDate* older = builder.addDoneGroup(board, daysAgo(2));
    addDoneCards(todays, 1);
    ListItem* card = addDoneCards(older, 2).last();
    ListItem* open = builder.addCard(stage(0));
    // Unfiltered: the tag filter hides every card and still the position counts them.
    view.setTagFilter(QList<Tag*> {});
    EXPECT_EQ(doneController().indexPathOfItemInDoneColumn(card), (IndexPath {1, 1}));
    EXPECT_EQ(doneController().indexPathOfItemInDoneColumn(open), std::nullopt);
}

// Filtering by "wanted" empties today's group and the two-day-old group. The older day drops out,
// while today stays as an empty section with its placeholder. Yesterday keeps only the tagged
// card, so that card moves from row 1 to row 0.
TEST_F(DoneColumn, FilterThatEmptiesTodaysGroupPutsTodayBackEmpty)
{
    Tag* wanted = builder.addTag(board, QStringLiteral("wanted"));
    DoneDate* todays = builder.addDoneGroup(board, today());
    DoneDate* yesterday = builder.addDoneGroup(board, daysAgo(1));
    DoneDate* older = builder.addDoneGroup(board, daysAgo(2));
    addDoneCards(todays, 2);
    addDoneCards(older, 1);
    ListItem* tagged = addDoneCards(yesterday, 2).last();
    tagged->setTags({wanted});

    view.setTagFilter(QList<Tag*> {wanted});
    EXPECT_EQ(doneController().distinctDoneDates(), (QList<QDateTime> {today(), daysAgo(1)}));
    EXPECT_TRUE(doneController().pathIsEmptyCell({0, 0}));
    EXPECT_EQ(doneController().indexPathFor(tagged), (IndexPath {1, 0}));
    EXPECT_EQ(doneController().itemFor({1, 0}), tagged);
}

// A group whose cards are all marked for deletion stays listed until a search term is set; the
// filter then removes those cards and the day with them.
TEST_F(DoneColumn, EmptySearchTextStillDropsGroupsOfDeletedCards)
{
    DoneDate* yesterday = builder.addDoneGroup(board, daysAgo(1));
    for (ListItem* card : addDoneCards(yesterday, 2))
        card->setToBeDeleted(true);
    EXPECT_EQ(doneController().distinctDoneDates(), (QList<QDateTime> {today(), daysAgo(1)}));
    view.setSearchTerm(QString());
    EXPECT_EQ(doneController().distinctDoneDates(), QList<QDateTime> {today()});
}

// doneDays must equal a day-by-day walk of distinctDoneDates and filtered doneItemsOn under each
// filter setting.
TEST_F(DoneColumn, DoneDaysReadInOneWalkAreTheDaysWithTheirCardsOneByOne)
{
    Tag* wanted = builder.addTag(board, QStringLiteral("wanted"));
    DoneDate* todays = builder.addDoneGroup(board, today());
    DoneDate* yesterday = builder.addDoneGroup(board, daysAgo(1));
    // A second group of a day already grouped shows the first group's cards.
    DoneDate* yesterdayAgain = builder.addDoneGroup(board, daysAgo(1));
    DoneDate* older = builder.addDoneGroup(board, daysAgo(4));
    addDoneCards(todays, 2);
    addDoneCards(yesterday, 1).first()->setTags({wanted});
    addDoneCards(yesterdayAgain, 2).last()->setTags({wanted});
    addDoneCards(older, 1).first()->setToBeDeleted(true);
    // Each case sets both filter fields, which clears whatever the previous case set. The case
    // without today's group comes last because it replaces the board's groups and does not restore
    // them.
    const struct
    {
        const char* name;
        std::optional<QList<Tag*>> tags;
        std::optional<QString> search;
        bool withTodaysGroup;
    } cases[] = {
        {"unfiltered", std::nullopt, std::nullopt, true},
        {"tag filter", QList<Tag*> {wanted}, std::nullopt, true},
        {"empty search text", std::nullopt, QString(), true},
        {"no group today", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        if (!c.withTodaysGroup)
            board->setDoneDates({yesterday, yesterdayAgain, older});
        view.setTagFilter(c.tags);
        view.setSearchTerm(c.search);
        FakeColumnController& done = doneController();
        QList<std::pair<QDateTime, QList<ListItem*>>> oneByOne;
        for (const QDateTime& day : done.distinctDoneDates())
            oneByOne.append({day, done.doneItemsOn(day, true)});
        EXPECT_EQ(done.doneDays(), oneByOne) << c.name;
    }
}

// The first day section, a day's section and the placeholder are read without walking every day
// group where that can be: each must still be what the whole list of day sections gives.
TEST_F(DoneColumn, TheFirstDayAndADaysSectionAreThoseOfTheWholeList)
{
    Tag* wanted = builder.addTag(board, QStringLiteral("wanted"));
    DoneDate* tomorrows = builder.addDoneGroup(board, daysAgo(-1));
    DoneDate* todays = builder.addDoneGroup(board, today());
    DoneDate* yesterday = builder.addDoneGroup(board, daysAgo(1));
    DoneDate* yesterdayAgain = builder.addDoneGroup(board, daysAgo(1));
    DoneDate* older = builder.addDoneGroup(board, daysAgo(4));
    addDoneCards(tomorrows, 1);
    addDoneCards(todays, 2);
    addDoneCards(yesterday, 1).first()->setTags({wanted});
    addDoneCards(yesterdayAgain, 1);
    addDoneCards(older, 1).first()->setToBeDeleted(true);
    // Each case sets the board's groups, filters and now afresh, so the cases do not depend on one
    // another. The groups for tomorrow and the second yesterday exist only so that cases can put
    // them in or leave them out.
    const struct
    {
        const char* name;
        QList<DoneDate*> groups;
        std::optional<QList<Tag*>> tags;
        std::optional<QString> search;
        std::optional<QDateTime> now;
    } cases[] = {
        {"today's group first", {todays, yesterday, older}, std::nullopt, std::nullopt, std::nullopt},
        {"no group today", {yesterday, yesterdayAgain, older}, std::nullopt, std::nullopt, std::nullopt},
        {"a later day's group first", {tomorrows, todays, yesterday}, std::nullopt, std::nullopt, std::nullopt},
        {"today's group last", {yesterday, older, todays}, std::nullopt, std::nullopt, std::nullopt},
        {"a later day's group, none today", {tomorrows, yesterday}, std::nullopt, std::nullopt, std::nullopt},
        {"filter hides today's group", {todays, yesterday, older}, QList<Tag*> {wanted}, std::nullopt, std::nullopt},
        {"empty search hides a group", {todays, older, yesterday}, std::nullopt, QString(), std::nullopt},
        {"the board's today is tomorrow", {tomorrows, todays, older}, std::nullopt, std::nullopt, LocalDays::noon(1)},
        {"no groups", {}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        board->setDoneDates(c.groups);
        view.setTagFilter(c.tags);
        view.setSearchTerm(c.search);
        view.setNow(c.now);
        FakeColumnController& done = doneController();
        const QList<QDateTime> days = done.distinctDoneDates();
        // days always holds at least a leading today, so first() has a value even in the case with
        // no groups.
        EXPECT_EQ(done.firstDoneDay(), days.first()) << c.name;
        EXPECT_EQ(done.showsEmptyCell(), done.showsEmptyCell(days)) << c.name;
        // Each probe day, listed or not, must get the list's indexOf, which is -1 for a day that
        // is not listed.
        for (const QDateTime& day : {daysAgo(-1), today(), daysAgo(1), daysAgo(2), daysAgo(4)})
            EXPECT_EQ(done.doneDaySection(day), days.indexOf(day)) << c.name << " " << qPrintable(day.toString());
        // Cards of filtered-out or duplicate-date groups are compared as well, so a shortcut
        // lookup must also agree when the answer is no path.
        for (DoneDate* group : c.groups)
            for (ListItem* card : group->items())
                EXPECT_EQ(done.indexPathFor(card), done.indexPathFor(card, days)) << c.name;
    }
}

using StageColumn = BoardFixture;

// A stage controller lists the stage's cards by row whatever the section, then one add-card row at
// the row equal to the card count. With three cards, row 3 is the add button and row 4 is nothing.
// Stages never show a placeholder.
TEST_F(StageColumn, CardRowsThenTheAddCardRow)
{
    const QList<ListItem*> cards = addCards(stage(1), 3);
    FakeColumnController& doing = controller(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doing.itemFor({0, i}), cards.at(i));
        EXPECT_EQ(doing.itemFor({5, i}), cards.at(i)) << "the section is not consulted";
        EXPECT_EQ(doing.indexPathFor(cards.at(i)), (IndexPath {0, i}));
        EXPECT_FALSE(doing.pathIsAddButton({0, i}));
    }
    EXPECT_EQ(doing.itemFor({0, 3}), nullptr);
    EXPECT_TRUE(doing.pathIsAddButton({0, 3}));
    EXPECT_TRUE(doing.pathIsAddButton({2, 3}));
    EXPECT_FALSE(doing.pathIsAddButton({0, 4}));
    EXPECT_FALSE(doing.pathIsEmptyCell({0, 0}));
    EXPECT_EQ(doing.itemFor({0, -1}), nullptr);
    EXPECT_EQ(doing.indexPathFor(addCards(stage(0), 1).first()), std::nullopt);
}

// The card marked for deletion is left out of the shown list, so the third card moves up to row 1
// and the add button moves to row 2.
TEST_F(StageColumn, CardsMarkedForDeletionAreNeverShown)
{
    const QList<ListItem*> cards = addCards(stage(0), 3);
    cards.at(1)->setToBeDeleted(true);
    EXPECT_EQ(controller(0).filteredItemsFor(stage(0)), (QList<ListItem*> {cards.at(0), cards.at(2)}));
    EXPECT_EQ(controller(0).indexPathFor(cards.at(2)), (IndexPath {0, 1}));
    EXPECT_TRUE(controller(0).pathIsAddButton({0, 2}));
}

// A controller for section -1 matches no stage and is not the done column, so every lookup gives
// its empty answer.
TEST_F(StageColumn, ASectionBeforeTheBoardShowsNothing)
{
    addCards(stage(0), 2);
    FakeColumnController stray(-1);
    view.addController(&stray);
    EXPECT_EQ(stray.itemFor({0, 0}), nullptr);
    EXPECT_EQ(stray.indexPathFor(stage(0)->item().first()), std::nullopt);
    EXPECT_FALSE(stray.pathIsAddButton({0, 2}));
    EXPECT_FALSE(stray.pathIsEmptyCell({0, 0}));
}

using SingleColumn = BoardFixture;

// With showAllSections, one controller lists every stage as a section and then the done days. Here
// A is section 0, B is 1, today is 2, yesterday is 3 and two days back is 4. Stage sections end in
// an add-card row; day sections have none.
TEST_F(SingleColumn, StageSectionsComeFirstThenTheDays)
{
    // A two-stage board with its own view, separate from the fixture's board.
    Kanban* small = builder.addBoard(QStringLiteral("Small"), {QStringLiteral("A"), QStringLiteral("B")});
    FakeBoardView smallView(small);
    FakeColumnController all(0);
    all.setShowAllSections(true);
    smallView.addController(&all);
    const QList<ListItem*> first = addCards(small->column().at(0), 1);
    const QList<ListItem*> second = addCards(small->column().at(1), 2);
    builder.addDoneGroup(small, today());
    DoneDate* yesterday = builder.addDoneGroup(small, daysAgo(1));
    builder.addDoneGroup(small, daysAgo(2));
    ListItem* done = builder.addDoneCard(small, yesterday);

    EXPECT_EQ(all.indexPathFor(first.first()), (IndexPath {0, 0}));
    EXPECT_EQ(all.indexPathFor(second.last()), (IndexPath {1, 1}));
    EXPECT_EQ(all.indexPathFor(done), (IndexPath {3, 0}));
    EXPECT_EQ(all.itemFor({1, 1}), second.last());
    EXPECT_EQ(all.itemFor({3, 0}), done);
    EXPECT_EQ(all.itemFor({1, 2}), nullptr);
    EXPECT_EQ(all.itemFor({5, 0}), nullptr);
    EXPECT_EQ(all.itemFor({-1, 0}), nullptr);

    EXPECT_TRUE(all.pathIsAddButton({0, 1}));
    EXPECT_TRUE(all.pathIsAddButton({1, 2}));
    EXPECT_FALSE(all.pathIsAddButton({1, 1}));
    EXPECT_FALSE(all.pathIsAddButton({2, 0}));
    // Today's empty section has no placeholder in the single list.
    EXPECT_FALSE(all.pathIsEmptyCell({2, 0}));
    EXPECT_FALSE(all.pathIsEmptyCell({0, 0}));
}

// withoutKanban is in a view that has no board, and withoutDelegate is in no view at all. Both
// must give the empty answers, with today still the only done day.
TEST(ColumnWithoutBoard, EveryDefaultAnswersItsEmptyValue)
{
    TestStore store;
    ASSERT_TRUE(store.isOpen());
    StoreBuilder builder(store.context());
    Kanban* board = builder.addBoard(QStringLiteral("Board"));
    ListItem* card = builder.addCard(board->column().first());
    ListItem* deleted = builder.addCard(board->column().first());
    deleted->setToBeDeleted(true);

    FakeBoardView emptyView;
    FakeColumnController withoutKanban(0);
    emptyView.addController(&withoutKanban);
    FakeColumnController withoutDelegate(0);

    // Margins and added cards are set first, to show that neither changes the answers of a
    // controller without a board.
    for (FakeColumnController* column : {&withoutDelegate, &withoutKanban}) {
        column->setMargins(KanbanColumnController::Margins {600, 0, 300});
        column->setItemsAddedWhenInFilteredMode({card});
        EXPECT_EQ(column->distinctDoneDates(), QList<QDateTime> {today()});
        EXPECT_TRUE(column->doneItemsOn(today(), true).isEmpty());
        EXPECT_EQ(column->itemFor({0, 0}), nullptr);
        EXPECT_EQ(column->indexPathFor(card), std::nullopt);
        EXPECT_EQ(column->indexPathOfItemInDoneColumn(card), std::nullopt);
        EXPECT_FALSE(column->pathIsAddButton({0, 0}));
        EXPECT_FALSE(column->pathIsEmptyCell({0, 0}));
        EXPECT_TRUE(column->filteredItemsFor(nullptr).isEmpty());
        // Only the cards marked for deletion go, and the cards added while filtering are forgotten.
        EXPECT_EQ(column->filteredItemsFrom({card, deleted}), QList<ListItem*> {card});
        EXPECT_TRUE(column->itemsAddedWhenInFilteredMode().isEmpty());
    }
    // By the rounding checked in ColumnPosition, a left margin of 600 over a width of 300 would be
    // slot 2. With no view the position stays 0, and moveColumn leaves the margins unchanged.
    EXPECT_EQ(withoutDelegate.sectionPositionInDocument(), 0);
    withoutDelegate.moveColumn(100, 1);
    EXPECT_EQ(withoutDelegate.margins()->left, 600);
}

// Cards of one column tagged A, B, A and B, none, plus one with notes.
class Filtering : public BoardFixture
{
protected:
    // taggedAB is the only card without notes, so every search keeps it. The notes use different
    // letter case from the search terms used later.
    void SetUp() override
    {
        BoardFixture::SetUp();
        tagA = builder.addTag(board, QStringLiteral("a"));
        tagB = builder.addTag(board, QStringLiteral("b"));
        taggedA = builder.addCard(stage(0), {tagA});
        taggedB = builder.addCard(stage(0), {tagB});
        taggedAB = builder.addCard(stage(0), {tagA, tagB});
        untagged = builder.addCard(stage(0));
        setNotes(taggedA, QStringLiteral("Call the PLUMBER\nabout the sink"));
        setNotes(taggedB, QStringLiteral("Buy paint"));
        setNotes(untagged, QStringLiteral("plumbing parts"));
    }

    // The stage-0 controller's filtered list under the view's current tag filter and search term.
    QList<ListItem*> shown() { return controller(0).filteredItemsFor(stage(0)); }

    Tag* tagA = nullptr;
    Tag* tagB = nullptr;
    ListItem* taggedA = nullptr;
    ListItem* taggedB = nullptr;
    ListItem* taggedAB = nullptr;
    ListItem* untagged = nullptr;
};

TEST_F(Filtering, TagFilterSearchTextAndDeletion)
{
    struct Case
    {
        const char* name;
        std::optional<QList<Tag*>> tagFilter;
        std::optional<QString> searchTerm;
        QList<ListItem*> expected;
    };
    // Every case sets both view fields, so nothing carries over between cases. An empty tag list
    // shows nothing, unlike no tag list. Several tags keep a card that has any of them, and
    // results keep column order whatever the order of the tags.
    const QList<Case> cases = {
        {"no filter", std::nullopt, std::nullopt, {taggedA, taggedB, taggedAB, untagged}},
        {"tag a", QList<Tag*> {tagA}, std::nullopt, {taggedA, taggedAB}},
        {"tag a or b", QList<Tag*> {tagB, tagA}, std::nullopt, {taggedA, taggedB, taggedAB}},
        {"empty tag filter", QList<Tag*> {}, std::nullopt, {}},
        {"empty search", std::nullopt, QString(), {taggedA, taggedB, taggedAB, untagged}},
        // Case does not matter; a card without notes stays.
        {"search", std::nullopt, QStringLiteral("plumb"), {taggedA, taggedAB, untagged}},
        {"tag and search", QList<Tag*> {tagB}, QStringLiteral("PAINT"), {taggedB, taggedAB}},
        {"search matching nothing", std::nullopt, QStringLiteral("zebra"), {taggedAB}},
    };
    for (const Case& test : cases) {
        view.setTagFilter(test.tagFilter);
        view.setSearchTerm(test.searchTerm);
        EXPECT_EQ(shown(), test.expected) << test.name;
    }

    // A card marked for deletion drops out even where the tag filter would keep it.
    taggedAB->setToBeDeleted(true);
    view.setTagFilter(QList<Tag*> {tagA});
    view.setSearchTerm(std::nullopt);
    EXPECT_EQ(shown(), QList<ListItem*> {taggedA});
}

TEST_F(Filtering, SearchIgnoresCaseAsTheTextComparisonDoes)
{
    struct Case
    {
        QString notes;
        QString term;
    };
    // Each case's expected answer comes from Qt's own case-insensitive QString::contains. The
    // filter must agree with it on every pair, whichever way that comparison decides, including
    // non-ASCII letters, characters beyond the basic plane, line breaks and partial matches.
    const QList<Case> cases = {
        {QStringLiteral("Call the PLUMBER"), QStringLiteral("plumber")},
        {QStringLiteral("call the plumber"), QStringLiteral("PlUmBeR")},
        {QStringLiteral("ends with plumb"), QStringLiteral("plumber")},
        {QStringLiteral("plum"), QStringLiteral("plumber")},
        {QStringLiteral("p"), QStringLiteral("p")},
        {QStringLiteral("pp pl plu PLUMBER"), QStringLiteral("plumber")},
        {QStringLiteral("300 \u212Aelvin"), QStringLiteral("kelvin")},
        {QStringLiteral("Me\u017Fsage"), QStringLiteral("MESSAGE")},
        {QStringLiteral("Caf\u00C9 au lait"), QStringLiteral("\u00E9 au")},
        {QStringLiteral("\u00C9cole"), QStringLiteral("\u00E9COLE")},
        {QStringLiteral("Tagged #Work"), QStringLiteral("#work")},
        {QStringLiteral("Tagged #Work"), QStringLiteral("#home")},
        {QStringLiteral("Emoji \U0001F600 smile"), QStringLiteral("\U0001F600 SMILE")},
        {QStringLiteral("line one\nLINE TWO"), QStringLiteral("one\nline")},
        {QStringLiteral("Gro\u00DFe Stra\u00DFe"), QStringLiteral("STRASSE")},
        {QStringLiteral("gro\u1E9Ee"), QStringLiteral("GRO\u00DFE")},
        {QStringLiteral("x A\U00010428 y"), QStringLiteral("a\U00010400")},
        {QStringLiteral("\u017F\u017F"), QStringLiteral("SS")},
        // Notes kept in one byte a character, searched for characters beyond those.
        {QStringLiteral("300 kelvin"), QStringLiteral("\u212Aelvin")},
        {QStringLiteral("2 \u00B5m"), QStringLiteral("\u039CM")},
        {QStringLiteral("2 \u00B5m"), QStringLiteral("\u039C\u212A")},
        {QStringLiteral("2 m\u00B5"), QStringLiteral("M\u039C")},
        {QStringLiteral("ends in x"), QStringLiteral("X")},
        {QStringLiteral("ends in"), QStringLiteral("IN ")},
        {QStringLiteral("cab cAb"), QStringLiteral("CAB")},
        {QStringLiteral("Cc"), QStringLiteral("cC")},
        {QStringLiteral("cax CAB"), QStringLiteral("cab")},
        {QStringLiteral("a\u00DFb"), QStringLiteral("A\u00DFB")},
        {QStringLiteral("\u00C9t\u00E9 ETE"), QStringLiteral("t\u00C9")},
        {QStringLiteral("ab\u00FFc"), QStringLiteral("B\u0178")},
        {QStringLiteral("x y"), QStringLiteral("x\U0001F600")},
    };
    // The same card is used for every case; only its notes and the search term change.
    ListItem* card = untagged;
    for (const Case& test : cases) {
        setNotes(card, test.notes);
        view.setSearchTerm(test.term);
        const bool expected = test.notes.contains(test.term, Qt::CaseInsensitive);
        EXPECT_EQ(shown().contains(card), expected) << test.notes.toStdString() << " / " << test.term.toStdString();
    }
}

TEST_F(Filtering, TypingOnOrBackFollowsNotesChangedBetweenKeystrokes)
{
    // Each keystroke narrows or widens the last term; notes change between some of them.
    struct Step
    {
        const char* term;
        ListItem* changed;
        const char* notes;
        QList<ListItem*> expected;
    };
    // Each step's term extends or shortens the previous one. A filter that only narrowed its last
    // result would go wrong where notes changed in between. At "plu", taggedB's new notes bring it
    // back even though "pl" had left it out. At "plumbin", untagged's new notes drop it.
    const QList<Step> steps = {
        {"pl", nullptr, "", {taggedA, taggedAB, untagged}},
        {"plu", taggedB, "Buy plugs", {taggedA, taggedB, taggedAB, untagged}},
        {"plum", nullptr, "", {taggedA, taggedAB, untagged}},
        {"plumbi", taggedA, "plumbing too", {taggedA, taggedAB, untagged}},
        {"plumbin", untagged, "no pipes", {taggedA, taggedAB}},
        {"plumb", nullptr, "", {taggedA, taggedAB}},
        {"PLU", taggedB, "Buy PLUMS", {taggedA, taggedB, taggedAB}},
        {"p", untagged, "pipes", {taggedA, taggedB, taggedAB, untagged}},
        {"pipes", nullptr, "", {taggedAB, untagged}},
        {"", nullptr, "", {taggedA, taggedB, taggedAB, untagged}},
        {"pipe", taggedA, "no pipe here", {taggedA, taggedAB, untagged}},
    };
    for (const Step& step : steps) {
        // Notes change before the term is set, so the keystroke's query already sees the new
        // notes.
        if (step.changed)
            setNotes(step.changed, QString::fromUtf8(step.notes));
        view.setSearchTerm(QString::fromUtf8(step.term));
        EXPECT_EQ(shown(), step.expected) << step.term;
        // Asked again within the keystroke, as a column's header does.
        EXPECT_EQ(shown(), step.expected) << step.term;
    }
}

TEST_F(Filtering, CardsAddedWhileFilteringStayAtTheirPlace)
{
    // Tag b alone keeps taggedB and taggedAB. The added taggedA and untagged come back at their
    // stage positions, so the result is the whole column in order.
    view.setTagFilter(QList<Tag*> {tagB});
    controller(0).addFilteredModeItems({untagged, taggedA});
    // Filter keeps [b, ab]; the added cards go back before the first later card.
    EXPECT_EQ(shown(), (QList<ListItem*> {taggedA, taggedB, taggedAB, untagged}));
}

TEST_F(Filtering, AddedCardsComeBackUnderAnEmptyTagFilter)
{
    // An added card shows even though an empty tag list hides every other card.
    view.setTagFilter(QList<Tag*> {});
    controller(0).addFilteredModeItems({taggedAB});
    EXPECT_EQ(shown(), QList<ListItem*> {taggedAB});
}

TEST_F(Filtering, AddedCardsOutsideTheListOrMarkedForDeletionAreNotShown)
{
    // An added card from another stage, or one marked for deletion after it was added, is not
    // shown. The added list still holds all three cards.
    ListItem* elsewhere = builder.addCard(stage(1));
    view.setTagFilter(QList<Tag*> {tagA});
    controller(0).addFilteredModeItems({elsewhere, untagged, taggedB});
    taggedB->setToBeDeleted(true);
    EXPECT_EQ(shown(), (QList<ListItem*> {taggedA, taggedAB, untagged}));
    EXPECT_EQ(controller(0).itemsAddedWhenInFilteredMode().size(), 3);
}

TEST_F(Filtering, FilteringWithoutAnActiveFilterForgetsAddedCards)
{
    // Reading the filtered list with only an empty search term set clears the list of cards added
    // while filtering; the returned list itself is not checked.
    controller(0).addFilteredModeItems({untagged});
    view.setSearchTerm(QString());
    shown();
    EXPECT_TRUE(controller(0).itemsAddedWhenInFilteredMode().isEmpty());
}

using CardHeight = BoardFixture;

// A collapsed card measures 78 plus its notes' first line, and an expanded card 78 plus all its
// notes. Both are measured at a text width of 300 less 8 on each side, which is 284.
TEST_F(CardHeight, FixedPartPlusFirstLineOrWholeNotesAtTheColumnWidth)
{
    const QString text = QStringLiteral("Title\nA second line\nA third line that is long enough to wrap at least once "
                                        "inside a narrow card column");
    ListItem* card = builder.addCard(stage(0));
    setNotes(card, text);
    const qreal width = 300 - 2 * 8;
    EXPECT_EQ(controller(0).heightForItem(card), 78 + heightToFit(AttributedString(QStringLiteral("Title")), width));
    card->setNotesExpanded(true);
    EXPECT_EQ(controller(0).heightForItem(card), 78 + heightToFit(AttributedString(text), width));
    EXPECT_GT(controller(0).heightForItem(card), 78 + heightToFit(AttributedString(QStringLiteral("Title")), width));

    // Notes of one line are their own first line, shown whole while collapsed: a card measured
    // as one empty line clipped the wrapped lines it shows.
    card->setNotesExpanded(false);
    const QString paragraph = QStringLiteral("One paragraph without a line break, long enough to wrap more than "
                                             "once inside a narrow card column");
    setNotes(card, paragraph);
    EXPECT_EQ(controller(0).heightForItem(card), 78 + heightToFit(AttributedString(paragraph), width));
    EXPECT_GT(controller(0).heightForItem(card), 78 + heightToFit(AttributedString(QStringLiteral("One")), width));
}

// A card shows the hashtags of its notes styled, bold in body text, also where the notes carry them
// plain: measured plain, a tag that wraps otherwise in bold gave the card a height it did not show.
TEST_F(CardHeight, PlainHashtagsAreMeasuredBoldAsTheCardShowsThem)
{
    // Same text width as in the previous test.
    const qreal width = 300 - 2 * 8;
    // Returns a copy of the notes with hashtags styled through styleHashtagsByTheirLines, whose
    // callback gives no value for any tag. The test compares plain and styled measures of the same
    // text.
    const auto bold = [](AttributedString notes) {
        styleHashtagsByTheirLines(notes, [](const QString&) { return std::optional<int>(); });
        return notes;
    };
    // A tag that just fits the line's end plain and not in bold.
    QString line = QStringLiteral("See");
    // Grows the line until the plain and styled texts measure to different heights, that is, until
    // the tag wraps only when styled. A space is added now and then to give the text break points,
    // and reaching 400 characters without a difference fails the test.
    while (heightToFit(AttributedString(line + QStringLiteral(" #wwwwwwww")), width)
        == heightToFit(bold(AttributedString(line + QStringLiteral(" #wwwwwwww"))), width)) {
        line += line.size() % 3 == 0 ? QStringLiteral(" i") : QStringLiteral("i");
        ASSERT_LT(line.size(), 400) << "no text wraps otherwise in bold";
    }
    line += QStringLiteral(" #wwwwwwww");
    ListItem* card = builder.addCard(stage(0));
    // Collapsed, the grown line is the first line and shows alone; expanded, the whole notes show.
    // In both cases the height must follow the styled measure rather than the plain one, and the
    // stored notes bytes must not change.
    for (const bool expanded : {false, true}) {
        const QString notes = expanded ? QStringLiteral("Title\n") + line : line + QStringLiteral("\nmore");
        setNotes(card, notes);
        card->setNotesExpanded(expanded);
        const QByteArray stored = card->attributedNotesData();
        const QString shown = expanded ? notes : line;
        EXPECT_EQ(controller(0).heightForItem(card), 78 + heightToFit(bold(AttributedString(shown)), width))
            << "expanded " << expanded;
        EXPECT_NE(controller(0).heightForItem(card), 78 + heightToFit(AttributedString(shown), width));
        EXPECT_EQ(card->attributedNotesData(), stored) << "measuring leaves the notes as stored";
    }
}

TEST_F(CardHeight, ZoomScalesTheWholeCardAndKeepsItsLineBreaks)
{
    const QString text = QStringLiteral("A line long enough to wrap inside a card column, more than once when the "
                                        "column is narrow, and once more for good measure");
    ListItem* card = builder.addCard(stage(0));
    setNotes(card, text);
    card->setNotesExpanded(true);
    // Measured once without zoom. Then, with the cache on, each zoom must scale the height while
    // the cache keeps the unzoomed value.
    const qreal unzoomed = controller(0).heightForItem(card);
    view.setUseItemHeightCache(true);
    for (const qreal zoom : {0.5, 0.75, 2.0}) {
        view.setStoredMagnification(zoom);
        EXPECT_DOUBLE_EQ(controller(0).heightForItem(card), unzoomed * zoom) << zoom;
        EXPECT_DOUBLE_EQ(*view.cachedItemHeight(card), unzoomed) << "the cache keeps unzoomed heights";
    }
    // The loop leaves the magnification at 2.0, so a card without notes becomes 108 times 2, which
    // is 216.
    ListItem* withoutNotes = builder.addCard(stage(0));
    EXPECT_DOUBLE_EQ(controller(0).heightForItem(withoutNotes), 108 * 2.0);
    view.setStoredMagnification(0);
    EXPECT_DOUBLE_EQ(controller(0).heightForItem(card), unzoomed) << "an unusable zoom counts as none";
}

TEST_F(CardHeight, ExpandedCardsMeasureTheirPicturesAtTheirSize)
{
    // Writes a 100 by 200 red PNG under a temporary data folder. The notes then get an attachment
    // character whose attributes name that folder and file.
    QTemporaryDir data;
    DataFolders::setBaseFolderForTesting(data.path());
    const QString folder = QStringLiteral("6B1C7E52-0D3A-4F8B-9E21-3C5D7A9B1E40");
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("Pelorins/pictureAttachments/") + folder));
    QImage picture(100, 200, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(data.filePath(QStringLiteral("Pelorins/pictureAttachments/%1/picture.png").arg(folder))));

    AttributedString notes(QStringLiteral("Title\n"));
    notes.append(AttributedString(QString(AttributedString::attachmentCharacter),
        {{AttributeKey::fileFolderUUID, folder}, {AttributeKey::filename, QStringLiteral("picture.png")}}));
    ListItem* card = builder.addCard(stage(0));
    card->setAttributedNotes(notes);
    card->setNotesExpanded(true);
    // Expanded, the card must be taller than 78 plus the picture's height of 200.
    EXPECT_GT(controller(0).heightForItem(card), 78 + 200);
    // Clears the test base folder so later tests do not look in the removed temporary directory.
    DataFolders::setBaseFolderForTesting(QString());
}

TEST_F(CardHeight, CardsWithoutNotesOrWithoutABoardAreOneHundredAndEight)
{
    // A card without notes measures 108 and adds nothing to the cache, even with the cache on. A
    // controller with no view also answers 108, with or without notes.
    ListItem* card = builder.addCard(stage(0));
    view.setUseItemHeightCache(true);
    EXPECT_EQ(controller(0).heightForItem(card), 108);
    EXPECT_TRUE(view.itemHeightCache().isEmpty()) << "nothing is cached for a card without notes";
    setNotes(card, QStringLiteral("Notes\n"));
    EXPECT_EQ(FakeColumnController().heightForItem(card), 108);
}

TEST_F(CardHeight, CacheIsReadAndFilledOnlyWhenInUse)
{
    ListItem* cached = builder.addCard(stage(0));
    ListItem* measured = builder.addCard(stage(0));
    setNotes(cached, QStringLiteral("Cached\n"));
    setNotes(measured, QStringLiteral("Measured\n"));
    // A value of 55 is planted for one card. With the cache off, that card is measured instead of
    // read, and the other card's height is not stored.
    view.setItemHeightCache({{cached, 55.0}});

    const qreal height = controller(0).heightForItem(cached);
    EXPECT_NE(height, 55.0) << "the cache is not read while it is off";
    controller(0).heightForItem(measured);
    EXPECT_EQ(view.itemHeightCache().size(), 1) << "nor written";

    // With the cache on, the planted 55 is returned and the other card's measure is stored. Both
    // notes are one short line, so that measure equals the earlier height.
    view.setUseItemHeightCache(true);
    EXPECT_EQ(controller(0).heightForItem(cached), 55.0);
    EXPECT_EQ(controller(0).heightForItem(measured), height);
    EXPECT_EQ(view.itemHeightCache().value(measured), height);
}

TEST(CardCounts, HeaderWording)
{
    // Zero reads "empty" and exactly one is singular. Every other count, negative or large, is
    // plural, with the number written as given.
    const FakeColumnController column;
    const QList<std::pair<int, QString>> cases = {
        {0, QStringLiteral("empty")},
        {1, QStringLiteral("1 card")},
        {2, QStringLiteral("2 cards")},
        {5, QStringLiteral("5 cards")},
        {10000, QStringLiteral("10000 cards")},
        {-3, QStringLiteral("-3 cards")},
    };
    for (const auto& [number, wording] : cases)
        EXPECT_EQ(column.numberAsCards(number), wording) << number;
}

TEST(ColumnPosition, SlotIsTheOffsetOverTheColumnWidthRoundedHalfAway)
{
    FakeBoardView view;
    FakeColumnController column(0);
    view.addController(&column);
    EXPECT_EQ(column.sectionPositionInDocument(), 0) << "no margins";
    // The slot is the left margin divided by the third margin field, rounded half away from zero.
    // For example, 449/300 is 1.497, giving slot 1; 450/300 is 1.5, giving slot 2; -150/300 is
    // -0.5, giving slot -1. A quotient beyond the int range clamps to its maximum.
    const QList<std::pair<qreal, int>> cases = {{0, 0}, {449, 1}, {450, 2}, {750, 3}, {-149, 0}, {-150, -1}, {-450, -2},
        {1e300, std::numeric_limits<int>::max()}};
    for (const auto& [left, slot] : cases) {
        column.setMargins(KanbanColumnController::Margins {left, 0, 300});
        EXPECT_EQ(column.sectionPositionInDocument(), slot) << left;
    }
    // A magnification of zero gives slot 0, which the message calls a zero width.
    view.setStoredMagnification(0);
    EXPECT_EQ(column.sectionPositionInDocument(), 0) << "zero width";
}

} // namespace
