/*
 * Tests how a column applies model changes to its list. Inserted cards are selected, scrolled into
 * view and given focus, while other columns drop their selection; inserted day sections are
 * selected without scrolling. Rows slide down with animation and then select; removals update
 * headers and sections; moves and deletions follow the model. Each test first edits the model
 * directly, as a mover would, and then calls the matching column method with the changed index
 * paths, so list and model agree again.
 */
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/KanbanColumnListItem.h"
#include "PelorinsKit/model/DoneDate.h"
#include "Platform/core/ConsoleLog.h"
#include "support/ColumnBoardFixture.h"

#include <QApplication>
#include <QTest>

namespace {

class ColumnUpdates : public ColumnBoardFixture
{
protected:
    // Two stages: forty cards in the first, three in the second; one card done yesterday.
    void SetUp() override
    {
        ColumnBoardFixture::SetUp();
        // The board has two stages plus the done column, which tests reach as list(2).
        makeBoard({QStringLiteral("Long"), QStringLiteral("Short")});
        addCards(stage(0), 40);
        addCards(stage(1), 3);
        builder.addDoneCard(kanban, builder.addDoneGroup(kanban, dayStart(1)));
        show();
        // The board's window is made active before any test checks which widget has the focus.
        board.scrollView()->activateWindow();
    }

    // A card put into the stage's model at `index`, as a mover does before it animates.
    ListItem* insertCard(KanbanColumn* column, int index)
    {
        // The builder appends the card at the stage's end; it is then moved within the item list
        // to the requested index.
        ListItem* card = builder.addCard(column);
        card->setAttributedNotes(AttributedString(QStringLiteral("New")));
        QList<ListItem*> cards = column->item();
        cards.move(cards.indexOf(card), index);
        // The reordered list is written back in one call, so the column sees the card at `index`
        // only.
        column->setItem(cards);
        return card;
    }

    // Index 0 and 1 are the two stages, index 2 the done column.
    ColumnCollectionView* list(int section) { return column(section).collectionView(); }
};

TEST_F(ColumnUpdates, InsertionSelectsTheNewCardsAndBringsThemIntoView)
{
    struct Case
    {
        const char* name;
        int offset;
        QList<int> rows;
        std::function<void(int before)> expectation;
    };
    // Viewport height is read once; the "below" case aligns the new card's bottom with it.
    const int height = list(0)->viewport()->height();
    const QList<Case> cases = {
        {"above", 2500, {2},
            [&](int) {
                // Scrolled 2500 down, row 2 is above the view, so the list scrolls until the row
                // sits just under the 76-pixel header inset.
                EXPECT_EQ(list(0)->contentOffset(), list(0)->itemFrame({0, 2}).top() - 76);
            }},
        {"below", -76, {35},
            [&](int) {
                // Offset -76 shows the top of the list; row 35 is below the view, so the list
                // scrolls only until the row's bottom meets the viewport's bottom.
                EXPECT_EQ(list(0)->contentOffset(), list(0)->itemFrame({0, 35}).bottom() + 1 - height);
            }},
        {"visible", -76, {3}, [&](int before) { EXPECT_EQ(list(0)->contentOffset(), before); }},
        {"several", -76, {3, 4},
            [&](int before) {
                // Rows 3 and 4 are already visible, so the offset must not move.
                EXPECT_EQ(list(0)->contentOffset(), before);
                // The first card of several takes the keys, as one alone does: the list itself
                // would read as focused with no card to act on.
                auto* first = qobject_cast<KanbanColumnListItem*>(list(0)->itemWidget({0, 3}));
                ASSERT_NE(first, nullptr);
                EXPECT_EQ(list(0)->window()->focusWidget(), first->view()) << "the first new card takes the focus";
            }},
    };
    // Inserted cards stay in the stage across cases, so each case's card count is larger than the
    // one before.
    for (const Case& test : cases) {
        list(0)->setContentOffset(test.offset);
        const int before = list(0)->contentOffset();
        // A card in column 1 is selected first, to check that inserting elsewhere clears it.
        column(1).selectItems({{0, 0}});
        QSet<IndexPath> paths;
        for (int row : test.rows) {
            insertCard(stage(0), row);
            paths.insert({0, row});
        }
        // Console output is captured during the insertion; its first line must name the first
        // inserted row.
        ConsoleLog::Capture console;
        column(0).animateInsertion(paths, false, {}, false, 0, false, 0);
        EXPECT_EQ(list(0)->selectionIndexPaths(), paths) << test.name;
        EXPECT_TRUE(list(1)->selectionIndexPaths().isEmpty()) << test.name << ": other columns let go";
        // The header count reads the stage's current total, including cards from earlier cases.
        EXPECT_EQ(column(0).topHeaderView()->rightLabel(), QStringLiteral("%1 cards").arg(stage(0)->item().size()));
        ASSERT_FALSE(console.lines().isEmpty());
        // The expected text begins "ipOfInserted [[0, row]", with row the first inserted row.
        EXPECT_TRUE(console.lines().first().startsWith(QStringLiteral("ipOfInserted [[0, %1]").arg(test.rows.first())))
            << console.lines().first().toStdString();
        test.expectation(before);
    }
}

// The card takes the keys; its notes are not opened for typing.
TEST_F(ColumnUpdates, OneNewCardTakesTheFocus)
{
    insertCard(stage(0), 1);
    // Row 1 is visible after SetUp, so the column does not need to scroll.
    column(0).animateInsertion({{0, 1}}, false, {}, false, 0, false, 0);
    auto* item = qobject_cast<KanbanColumnListItem*>(list(0)->itemWidget({0, 1}));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(list(0)->window()->focusWidget(), item->view());
    // Focus goes to the card view, while its notes view is not made first responder.
    EXPECT_FALSE(item->view()->noteTextView()->isFirstResponder());
    EXPECT_TRUE(item->view()->isSelected());
}

TEST_F(ColumnUpdates, TheRowsBelowSlideDownAndTheNewCardIsSelectedWhenTheSlideEnds)
{
    // A 300 ms animation keeps the slide running while the first checks are made.
    list(0)->setAnimationDuration(300);
    QWidget* below = list(0)->itemWidget({0, 1});
    ASSERT_NE(below, nullptr);
    const QRect before = below->geometry();
    insertCard(stage(0), 1);
    column(0).animateInsertion({{0, 1}}, false, {}, false, 0, false, 0);

    // The widget that showed row 1 is reused for row 2, with no new widget made for the shifted
    // card.
    EXPECT_EQ(list(0)->itemWidget({0, 2}), below) << "the card keeps its row widget";
    EXPECT_LT(below->geometry().top(), before.top() + 10) << "it starts where it was";
    // Selection waits for the slide to end, so it is empty right after the call.
    EXPECT_TRUE(list(0)->selectionIndexPaths().isEmpty()) << "selected once in place";

    // Waits up to 30 seconds for the selection to appear, which marks the end of the slide.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list(0)->selectionIndexPaths().isEmpty(); }, 30000));
    // Once settled, the reused widget sits at row 2's frame, moved into viewport coordinates by
    // the content offset.
    EXPECT_EQ(below->geometry(), list(0)->itemFrame({0, 2}).translated(0, -list(0)->contentOffset()));
    EXPECT_GT(below->geometry().top(), before.top());
    EXPECT_EQ(list(0)->selectionIndexPaths(), (QSet<IndexPath> {{0, 1}}));
}

// Its cards become the board's only chosen cards: two columns holding some, Copy would act in
// one and Delete in both.
TEST_F(ColumnUpdates, AWholeNewSectionIsSelectedWithoutScrolling)
{
    MacKanbanColumnController& done = doneColumn();
    // The done column starts with two sections, which the spacer's row shows to be today and
    // yesterday's group.
    ASSERT_EQ(list(2)->numberOfSections(), 2);
    column(0).selectItems({{0, 0}});
    // A group five days back sorts after yesterday's, so it becomes section 2 with two cards.
    DoneDate* older = builder.addDoneGroup(kanban, dayStart(5));
    builder.addDoneCard(kanban, older);
    builder.addDoneCard(kanban, older);
    const int before = list(2)->contentOffset();
    done.animateInsertion({}, false, {}, true, 2, false, 2);
    EXPECT_EQ(list(2)->numberOfSections(), 3);
    // Every row of the new section is selected, and the scroll offset is left as it was.
    EXPECT_EQ(list(2)->selectionIndexPaths(), (QSet<IndexPath> {{2, 0}, {2, 1}}));
    EXPECT_EQ(list(2)->contentOffset(), before);
    EXPECT_TRUE(list(0)->selectionIndexPaths().isEmpty());
}

// The card that takes the spacer's row came in like any other, and is chosen like one.
TEST_F(ColumnUpdates, AReloadedSpacerIsNotInsertedButTheCardTakingItsRowIsChosen)
{
    MacKanbanColumnController& done = doneColumn();
    // Section 0 of the done column holds only the spacer while nothing is done today.
    ASSERT_EQ(header(done, 0)->rightLabel(), "nothing done today yet");
    QList<DoneDate*> groups = kanban->doneDates();
    DoneDate* today = builder.addDoneGroup(kanban, dayStart(0));
    groups.prepend(today);
    kanban->setDoneDates(groups);
    builder.addDoneCard(kanban, today);
    // Row 0 is reloaded rather than inserted: the spacer's row now holds today's card.
    done.animateInsertion({{0, 0}}, true, {0, 0}, false, 0, false, 0);
    // Section 0 still has one row, but that row is now a card.
    EXPECT_EQ(list(2)->numberOfItems(0), 1);
    EXPECT_EQ(list(2)->selectionIndexPaths(), (QSet<IndexPath> {{0, 0}}));
    EXPECT_EQ(header(done, 0)->rightLabel(), "1 card");
    auto* item = qobject_cast<KanbanColumnListItem*>(list(2)->itemWidget({0, 0}));
    ASSERT_NE(item, nullptr) << "the spacer became a card";
}

TEST_F(ColumnUpdates, RemovalDeletesRowsAndSectionsAndRenewsTheHeaders)
{
    QList<ListItem*> cards = stage(1)->item();
    cards.removeAt(1);
    stage(1)->setItem(cards);
    column(1).animateRemoval({}, {{0, 1}}, false, {});
    // Two cards remain, plus the add cell.
    EXPECT_EQ(list(1)->numberOfItems(0), 2 + 1);
    EXPECT_EQ(column(1).topHeaderView()->rightLabel(), "2 cards");

    // The last card of a day goes with its section; today's spacer comes back in place.
    kanban->setDoneDates({});
    doneColumn().animateRemoval({1}, {}, false, {});
    EXPECT_EQ(list(2)->numberOfSections(), 1);
    EXPECT_EQ(header(doneColumn(), 0)->rightLabel(), "nothing done today yet");
}

TEST_F(ColumnUpdates, MovesAndDeletionsFollowTheModel)
{
    QList<ListItem*> cards = stage(1)->item();
    cards.move(0, 2);
    stage(1)->setItem(cards);
    // The model moved the first card to index 2, and the column then moves the matching row.
    column(1).moveItem({0, 0}, {0, 2});
    auto* moved = qobject_cast<KanbanColumnListItem*>(list(1)->itemWidget({0, 2}));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->view()->objectValue(), cards.at(2));
    // Three cards plus the add cell.
    EXPECT_EQ(column(1).numberOfItems(0), 4);

    // After the move, cards.first() is the card now at row 0; it is marked for deletion before its
    // row is removed.
    cards.first()->setToBeDeleted(true);
    column(1).deleteItems({{0, 0}});
    EXPECT_EQ(column(1).numberOfItems(0), 3);
}

} // namespace
