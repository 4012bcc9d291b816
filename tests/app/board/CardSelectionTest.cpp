/*
 * Tests how cards in a board's columns get selected: plain, Shift and Ctrl clicks from a table of
 * cases, a Shift anchor left past the list by deletions, one column's selection clearing every
 * other, which arriving cards are selected and opened for typing, and card commands sent through
 * one column acting on the chosen card in another. Each case first resets the board, writes the
 * layout default, builds and shows a new board and activates its window, then clicks or performs.
 * Results are checked both as the column's set of selected index paths and on the cells shown.
 */
#include "CardBoardFixture.h"

#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/NotesTextView.h"

#include <QClipboard>
#include <QMimeData>
#include <QToolButton>
#include <functional>

namespace {

// An empty subclass, so these tests run under their own suite name with everything
// CardBoardFixture provides.
class CardSelection : public CardBoardFixture
{
};

struct Click
{
    IndexPath path;
    Qt::KeyboardModifiers modifiers;
};

// One row of the click table; the expected state is checked only after all its clicks.
struct SelectionCase
{
    const char* name;
    // True builds three stages of three cards in the single list; false builds columns with A to F
    // in the first stage.
    bool oneList;
    QList<Click> clicks;
    QSet<IndexPath> selected;
    // The expected last Shift-selected path; nullopt skips that check, as the Ctrl-only case does.
    std::optional<IndexPath> rangeEnd;
};

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers control = Qt::ControlModifier;

// Inclusive on both ends, and empty when from is greater than to; rows(0, 2, 5) gives {0,2},
// {0,3}, {0,4} and {0,5}.
QSet<IndexPath> rows(int section, int from, int to)
{
    QSet<IndexPath> paths;
    for (int item = from; item <= to; ++item)
        paths.insert(IndexPath {section, item});
    return paths;
}

} // namespace

// Rows 0 to 5 are the cards A to F of the first stage; in the one list the stages have three
// cards each, then their add cells.
TEST_F(CardSelection, ClicksWithAndWithoutShift)
{
    // Shift selects from the anchor afresh rather than adding to it. With A, Shift-F and then
    // Shift-D, the range first covers 0 to 5 and then shrinks to 0 to 3. In the one list, Shift
    // from {0,1} to {2,1} takes in item 3 of sections 0 and 1 as well as every row between.
    const QList<SelectionCase> cases {
        {"A, Shift-D", false, {{{0, 0}, none}, {{0, 3}, shift}}, rows(0, 0, 3), IndexPath {0, 3}},
        {"A, Shift-D, Shift-F", false, {{{0, 0}, none}, {{0, 3}, shift}, {{0, 5}, shift}}, rows(0, 0, 5),
            IndexPath {0, 5}},
        {"F, Shift-D narrows back", false, {{{0, 0}, none}, {{0, 5}, shift}, {{0, 3}, shift}}, rows(0, 0, 3),
            IndexPath {0, 3}},
        {"Shift-deselect inside the range", false, {{{0, 0}, none}, {{0, 3}, shift}, {{0, 1}, shift}}, rows(0, 0, 1),
            IndexPath {0, 1}},
        {"no anchor", false, {{{0, 2}, shift}}, rows(0, 2, 2), IndexPath {0, 2}},
        {"anchor moved by Ctrl", false, {{{0, 0}, none}, {{0, 3}, shift}, {{0, 1}, control}, {{0, 5}, shift}},
            rows(0, 0, 0) + rows(0, 2, 5), IndexPath {0, 5}},
        {"Ctrl adds a card", false, {{{0, 1}, none}, {{0, 4}, control}}, {IndexPath {0, 1}, IndexPath {0, 4}},
            std::nullopt},
        {"across sections", true, {{{0, 1}, none}, {{2, 1}, shift}}, rows(0, 1, 3) + rows(1, 0, 3) + rows(2, 0, 1),
            IndexPath {2, 1}},
    };
    for (const SelectionCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Dropping the previous board means no selection or anchor carries over from one case to
        // the next.
        board.reset();
        // The key holds the opposite of oneList, so a one-list case stores false.
        defaults.setValue(MacKanbanColumnsViewController::viewAsMultiColumnKey, !test.oneList);
        // {6, 1} gives the first stage six cards and a second stage one; {3, 3, 3} gives three
        // stages of three.
        Kanban* kanban = test.oneList ? boardWithCards(test.name, {3, 3, 3}) : boardWithCards(test.name, {6, 1});
        show(kanban);
        board->activateWindow();
        MacKanbanColumnController* column = test.oneList ? oneList() : controller(0);
        ASSERT_TRUE(column);
        for (const Click& click : test.clicks)
            clickRow(column, click.path, click.modifiers);
        EXPECT_EQ(selection(column), test.selected);
        if (test.rangeEnd) {
            EXPECT_EQ(column->lastShiftSelectedIndexPath(), test.rangeEnd);
        }
        // Cells that have no view (cell returns null) are skipped, and every shown cell must agree
        // with the expected set.
        for (const IndexPath& path : column->collectionView()->indexPathsForVisibleItems()) {
            if (ListItemCellView* shown = cell(column, path)) {
                EXPECT_EQ(shown->isSelected(), test.selected.contains(path)) << path.section << ", " << path.item;
            }
        }
    }
}

// Five cards: clicking E puts the anchor at {0,4}, and then C to E are deleted, which leaves only
// A and B.
TEST_F(CardSelection, AnAnchorLeftPastTheListByDeletionsIsClamped)
{
    Kanban* kanban = boardWithCards("A", {5});
    show(kanban);
    board->activateWindow();
    MacKanbanColumnController* column = controller(0);
    clickRow(column, {0, 4});
    column->selectItems({{0, 2}, {0, 3}, {0, 4}});
    column->deleteSelectedItems();
    // Lets the deletion finish before the remaining cards are counted.
    settle();
    ASSERT_EQ(shownCards(column).size(), 2);

    clickRow(column, {0, 0}, shift);
    // The anchor {0,4} no longer exists, so the range runs from A to the last remaining row,
    // {0,1}.
    EXPECT_EQ(selection(column), rows(0, 0, 1));
}

// Before the click, column 0 has a selected card, and columns 0 and 1 carry the column-level
// selected flag. A click in column 2 must clear all of these and give the clicked cell focus.
TEST_F(CardSelection, SelectingCardsInOneColumnClearsEveryOtherSelection)
{
    Kanban* kanban = boardWithCards("A", {2, 2, 2});
    show(kanban);
    board->activateWindow();
    clickRow(controller(0), {0, 0});
    controller(1)->setSelected(true);
    controller(0)->setSelected(true);

    clickRow(controller(2), {0, 1});
    EXPECT_TRUE(selection(controller(0)).isEmpty());
    EXPECT_EQ(selection(controller(2)), (QSet<IndexPath> {{0, 1}}));
    for (MacKanbanColumnController* column : board->columnControllers())
        EXPECT_FALSE(column->isSelected());
    EXPECT_FALSE(cell(controller(0), {0, 0})->isSelected());
    EXPECT_TRUE(cell(controller(2), {0, 1})->isSelected());
    EXPECT_TRUE(cell(controller(2), {0, 1})->hasFocus());
}

// A card that comes into a column is selected and takes the keys; only a new card opens for
// typing, and a card dropped, pasted or ticked is not being typed into.
TEST_F(CardSelection, ACardThatComesInIsSelectedAndOnlyANewOneIsEdited)
{
    // One way a card can come into a column; edited says whether the card should end up being
    // typed into, with its editing buttons shown.
    struct Arrival
    {
        const char* name;
        bool oneList;
        bool edited;
        // Brings a card in; the card.
        std::function<ListItem*(Kanban*)> bring;
    };
    const QList<Arrival> arrivals {
        {"dropped on the next stage", false, false,
            [this](Kanban* kanban) {
                // The card is taken before it moves, because its index path changes afterwards.
                ListItem* card = kanban->column().at(0)->item().at(0);
                controller(1)->moveDraggedItems({{0, 0}}, {0, 1}, controller(0));
                return card;
            }},
        {"dropped on the next stage of the one list", true, false,
            [this](Kanban* kanban) {
                ListItem* card = kanban->column().at(0)->item().at(0);
                // Moves the first card of stage 0 to {1,1}, in the second stage, with no source
                // controller given.
                oneList()->moveDraggedItems({{0, 0}}, {1, 1}, nullptr);
                return card;
            }},
        {"ticked done", false, false,
            [this](Kanban* kanban) {
                ListItem* card = kanban->column().at(0)->item().at(1);
                QTest::mouseClick(cell(controller(0), {0, 1})->checkButton(), Qt::LeftButton);
                (void)QTest::qWaitFor([card] { return card->done(); }, 3000);
                return card;
            }},
        {"unticked", false, false,
            [this](Kanban* kanban) {
                ListItem* card = kanban->column().at(0)->item().at(1);
                // Marks the card done through the board first, so that clicking its tick
                // afterwards clears it.
                board->flipDoneStatesOf({card});
                settle();
                QTest::mouseClick(board->cellShowing(card)->checkButton(), Qt::LeftButton);
                (void)QTest::qWaitFor([card] { return !card->done(); }, 3000);
                return card;
            }},
        {"pasted", false, false,
            [this](Kanban* kanban) {
                // Copies stage 0's first card and pastes it into stage 1 with that stage's first
                // card selected, so the pasted copy lands at item 1.
                controller(0)->selectItems({{0, 0}});
                controller(0)->copy();
                controller(1)->selectItems({{0, 0}});
                controller(1)->paste();
                return kanban->column().at(1)->item().at(1);
            }},
        {"added", false, true,
            [this](Kanban* kanban) {
                // The add cell of section 0 appends a new card, which is why last() is the one
                // returned.
                clickAddCell(controller(0), 0);
                return kanban->column().at(0)->item().last();
            }},
    };
    for (const Arrival& arrival : arrivals) {
        board.reset();
        defaults.setValue(MacKanbanColumnsViewController::viewAsMultiColumnKey, !arrival.oneList);
        Kanban* kanban = boardWithCards(arrival.name, {2, 2});
        show(kanban);
        board->activateWindow();
        QApplication::setActiveWindow(board.get());
        ListItem* card = arrival.bring(kanban);
        settle();

        // The card is found by the card itself, since it may now sit in another column.
        ListItemCellView* shown = board->cellShowing(card);
        ASSERT_TRUE(shown) << arrival.name;
        EXPECT_TRUE(shown->isSelected()) << arrival.name;
        EXPECT_EQ(shown->noteTextView()->isFirstResponder(), arrival.edited) << arrival.name;
        EXPECT_EQ(shown->editingButtons().first()->isVisible(), arrival.edited) << arrival.name;
    }
}

// The commands on the chosen cards act on them wherever the keys are: from another column (where
// a layout switch may leave the keys), as Delete does, and never on that column's own cards.
TEST_F(CardSelection, CommandsOnTheChosenCardsActInTheColumnHoldingThem)
{
    // For each action: the chosen card in column 1 is "C S2 card 2", while the action goes to
    // column 0, whose only card is "on the clipboard".
    const struct
    {
        QString action;
        // The stage holding the chosen card, "C S2 card 2", afterwards.
        QStringList stage;
    } commands[] = {
        {MacKanbanColumnController::copyAction, {"C S2 card 1", "C S2 card 2", "C S2 card 3"}},
        {MacKanbanColumnController::cutAction, {"C S2 card 1", "C S2 card 3"}},
        {MacKanbanColumnController::pasteAction, {"C S2 card 1", "C S2 card 2", "on the clipboard", "C S2 card 3"}},
        {MacKanbanColumnController::flipDoneStatesOfSelectedItemsAction, {"C S2 card 1", "C S2 card 3"}},
        {MacKanbanColumnController::insertNewCardAboveAction, {"C S2 card 1", "", "C S2 card 2", "C S2 card 3"}},
        {MacKanbanColumnController::insertNewCardBelowAction, {"C S2 card 1", "C S2 card 2", "", "C S2 card 3"}},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.action.toStdString());
        board.reset();
        // Stage 0 starts empty and gets one card; stage 1 has three cards, named as the
        // expectations show.
        Kanban* kanban = boardWithCards("C", {0, 3});
        addCard(kanban->column().at(0), QStringLiteral("on the clipboard"));
        show(kanban);
        board->activateWindow();
        controller(0)->selectItems({{0, 0}});
        // Puts column 0's card on the clipboard before the choice moves, so Paste has something to
        // insert and the clipboard check can tell whether card 2 was copied.
        controller(0)->copy();
        // Choosing card 2 in column 1 clears column 0's selection, as the previous test checks.
        clickRow(controller(1), {0, 1});
        ASSERT_EQ(selection(controller(1)), (QSet<IndexPath> {{0, 1}}));

        // Column 0 must offer the command even though none of its own cards is chosen.
        ASSERT_TRUE(controller(0)->validate(command.action, nullptr));
        controller(0)->perform(command.action, nullptr);
        settle();
        // Flip done takes card 2 out of the stage; the insert actions add a card with empty notes
        // above or below it.
        EXPECT_EQ(notesOf(kanban->column().at(1)->item()), command.stage);
        // Column 0 keeps its card, so no command touched the column it was sent to.
        EXPECT_EQ(notesOf(kanban->column().at(0)->item()), QStringList {"on the clipboard"});
        // Only Copy and Cut replace the clipboard with card 2; after the other commands it still
        // holds the card copied earlier.
        const bool copies = command.action == MacKanbanColumnController::copyAction
            || command.action == MacKanbanColumnController::cutAction;
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(NotesTextView::cardDataType).contains("C S2 card 2"),
            copies);
    }
}
