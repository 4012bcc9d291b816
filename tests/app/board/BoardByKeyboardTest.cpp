#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/EditableHeaderTextField.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Pelorins/sidebar/SourceOutlineView.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "Platform/core/UndoManager.h"
#include "support/CaseNames.h"
#include "support/ExampleBoardsWindowFixture.h"
#include "support/QStringPrinting.h"
#include "support/ShownCards.h"

#include <QScrollArea>
#include <QTest>
#include <functional>

namespace {

// The example board "Welcome to Pelorins" by the keyboard: To Do holds "Click a card to edit
// it", "Checklists" and "Tags are hashtags"; Doing "Due dates" and "Drag cards between stages";
// Waiting "Links"; the done column, under today's empty section, "Open Pelorins" on the day
// before and "Done cards are kept by day" on the day before that.
class BoardByKeyboard : public ExampleBoardsWindowFixture
{
protected:
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
        settle();
    }
    // The card the keyboard is on, chosen or edited; null for none.
    static ListItem* keyboardCard()
    {
        for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
            if (auto* shown = qobject_cast<ListItemCellView*>(widget))
                return shown->objectValue();
        return nullptr;
    }
    static bool editing()
    {
        auto* editor = qobject_cast<NotesTextView*>(QApplication::focusWidget());
        return editor && editor->isFirstResponder();
    }
    static QStringList titles(const QSet<ListItem*>& cards)
    {
        QStringList list;
        for (ListItem* shown : cards)
            list << shown->firstLineOfNotes();
        list.sort();
        return list;
    }
    // The keyboard chooses the card as Tab brings it there, without a pointer.
    void chooseByTab(ListItem* shown)
    {
        MacKanbanColumnController* holder = columnShowing(shown);
        ASSERT_NE(holder, nullptr);
        holder->selectItem(shown);
        holder->collectionView()->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_EQ(keyboardCard(), shown);
    }
    // The chosen cards are the ones drawn and read as chosen, the keyboard is on one of them
    // when there is one, and that one shows whole in its list and on the board.
    void expectChosen(const QStringList& expected, const char* keyboardOn)
    {
        EXPECT_EQ(titles(ShownCards::held(*board)), expected);
        EXPECT_EQ(titles(ShownCards::drawnSelected(*board)), expected);
        EXPECT_EQ(titles(ShownCards::readSelected(*board)), expected);
        ListItem* on = keyboardCard();
        EXPECT_EQ(on ? on->firstLineOfNotes() : QString(), QLatin1String(keyboardOn));
        EXPECT_FALSE(editing());
        if (!on)
            return;
        ListItemCellView* shown = cell(on);
        ASSERT_NE(shown, nullptr);
        SectionedListView* list = columnShowing(on)->collectionView();
        const QRect inList(shown->mapTo(list->viewport(), QPoint()), shown->size());
        EXPECT_TRUE(list->viewport()->rect().contains(inList)) << "the card shows whole in its column";
        QWidget* boardView = board->scrollView()->viewport();
        const QRect onBoard(shown->mapTo(boardView, QPoint()), shown->size());
        EXPECT_TRUE(boardView->rect().contains(onBoard.center())) << "its column shows on the board";
    }
};

struct KeyMove
{
    const char* name;
    bool oneList;
    const char* from;
    QList<QKeyCombination> keys;
    QStringList chosen;
    const char* keyboardOn;
};

void PrintTo(const KeyMove& move, std::ostream* out)
{
    *out << move.name;
}

class KeyMoves : public BoardByKeyboard, public ::testing::WithParamInterface<KeyMove>
{
};

const QKeyCombination up(Qt::Key_Up);
const QKeyCombination down(Qt::Key_Down);
const QKeyCombination left(Qt::Key_Left);
const QKeyCombination right(Qt::Key_Right);
const QKeyCombination home(Qt::Key_Home);
const QKeyCombination end(Qt::Key_End);
const QKeyCombination shiftUp(Qt::ShiftModifier, Qt::Key_Up);
const QKeyCombination shiftDown(Qt::ShiftModifier, Qt::Key_Down);
const QKeyCombination shiftEnd(Qt::ShiftModifier, Qt::Key_End);

const KeyMove keyMoves[] {
    {"down and up within a stage", false, "Click a card to edit it", {down, down, up}, {"Checklists"}, "Checklists"},
    {"down at the end of a stage stays", false, "Tags are hashtags", {down}, {"Tags are hashtags"},
        "Tags are hashtags"},
    {"down across the done column's days", false, "Open Pelorins", {down}, {"Done cards are kept by day"},
        "Done cards are kept by day"},
    {"up across the done column's days", false, "Done cards are kept by day", {up}, {"Open Pelorins"}, "Open Pelorins"},
    {"home and end of a stage", false, "Checklists", {end, home}, {"Click a card to edit it"},
        "Click a card to edit it"},
    {"shift widens and narrows from the anchor", false, "Click a card to edit it", {shiftDown, shiftDown, shiftUp},
        {"Checklists", "Click a card to edit it"}, "Checklists"},
    {"shift end widens to the last card", false, "Checklists", {shiftEnd}, {"Checklists", "Tags are hashtags"},
        "Tags are hashtags"},
    {"a plain key after shift chooses one card", false, "Click a card to edit it", {shiftDown, shiftDown, up},
        {"Checklists"}, "Checklists"},
    {"right to the card nearest in height", false, "Tags are hashtags", {right}, {"Drag cards between stages"},
        "Drag cards between stages"},
    {"right across every column to the done column", false, "Click a card to edit it", {right, right, right},
        {"Open Pelorins"}, "Open Pelorins"},
    {"left from the done column", false, "Done cards are kept by day", {left}, {"Links"}, "Links"},
    {"left at the first column stays", false, "Checklists", {left}, {"Checklists"}, "Checklists"},
    {"right at the done column stays", false, "Open Pelorins", {right}, {"Open Pelorins"}, "Open Pelorins"},
    {"one list: down across stages", true, "Tags are hashtags", {down}, {"Due dates"}, "Due dates"},
    {"one list: up across stages", true, "Links", {up}, {"Drag cards between stages"}, "Drag cards between stages"},
    {"one list: down from the last stage to the days", true, "Links", {down}, {"Open Pelorins"}, "Open Pelorins"},
    {"one list: shift widens across stages", true, "Drag cards between stages", {shiftDown, shiftDown},
        {"Drag cards between stages", "Links", "Open Pelorins"}, "Open Pelorins"},
    {"one list: right and left to the neighbouring stage", true, "Checklists", {right, right, left}, {"Due dates"},
        "Due dates"},
    {"one list: end reaches the last day", true, "Click a card to edit it", {end}, {"Done cards are kept by day"},
        "Done cards are kept by day"},
};

} // namespace

// Arrows, Home and End move the chosen card within its column and across sections, Shift widens
// the choice from its anchor, Left and Right go to the neighbouring column's card nearest in
// height (the neighbouring section in the one list); each time the card moved to is the one
// chosen, drawn and read as chosen, holds the keyboard and shows whole.
TEST_P(KeyMoves, TheKeysMoveTheChosenCardAndTheKeyboard)
{
    const KeyMove& move = GetParam();
    if (move.oneList) {
        choose(*window, QStringLiteral("View as Single Column"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !board->viewAsMultiColumn(); }));
        show(QStringLiteral("Welcome to Pelorins"));
    }
    chooseByTab(card(QLatin1String(move.from)));
    for (const QKeyCombination& key : move.keys)
        press(key.key(), key.keyboardModifiers());
    expectChosen(move.chosen, move.keyboardOn);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMoves, ::testing::ValuesIn(keyMoves), [](const auto& info) { return caseName(info.param.name); });

// The board used by the keyboard alone, from the sidebar on: Tab into a column, choose, move
// across columns, mark done, delete and undo, copy and paste, edit and leave, and jump to the
// bookmarked stage. Each command acts on the cards drawn and read as chosen.
TEST_F(BoardByKeyboard, TheBoardIsUsedByTheKeyboardAlone)
{
    board->kanban()->column().at(2)->setBookmarked(true);
    assembly->sidebar()->outlineView()->setFocus(Qt::OtherFocusReason);
    for (int tab = 0; tab < 10 && !keyboardCard(); ++tab)
        press(Qt::Key_Tab);
    expectChosen({"Click a card to edit it"}, "Click a card to edit it");

    press(Qt::Key_Down);
    expectChosen({"Checklists"}, "Checklists");
    press(Qt::Key_Right);
    expectChosen({"Drag cards between stages"}, "Drag cards between stages");

    // Mark Done: the card goes to today's section of the done column, the keyboard with it.
    ListItem* dragCards = card(QStringLiteral("Drag cards between stages"));
    press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(dragCards->done());
    EXPECT_EQ(columnShowing(dragCards), column(3));
    expectChosen({"Drag cards between stages"}, "Drag cards between stages");
    expectSaved("Mark Done");

    // Delete leaves the keyboard in the emptied column, with nothing chosen; undo brings the card
    // back, chosen.
    press(Qt::Key_Left);
    expectChosen({"Links"}, "Links");
    ListItem* links = card(QStringLiteral("Links"));
    press(Qt::Key_Delete);
    EXPECT_TRUE(links->toBeDeleted());
    EXPECT_TRUE(dragCards->done() && !dragCards->toBeDeleted()) << "only the chosen card is deleted";
    expectChosen({}, "");
    EXPECT_EQ(QApplication::focusWidget(), column(2)->collectionView());
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(links->toBeDeleted());
    expectChosen({"Links"}, "Links");

    // Copy, move, paste: the copy comes in after the chosen card, chosen.
    press(Qt::Key_C, Qt::ControlModifier);
    press(Qt::Key_Left);
    expectChosen({"Due dates"}, "Due dates");
    press(Qt::Key_V, Qt::ControlModifier);
    const QList<ListItem*> doing = board->kanban()->column().at(1)->item();
    ASSERT_EQ(doing.size(), 2);
    ListItem* pasted = doing.at(1);
    EXPECT_NE(pasted, links);
    EXPECT_EQ(pasted->firstLineOfNotes(), QStringLiteral("Links"));
    expectChosen({"Links"}, "Links");
    EXPECT_EQ(keyboardCard(), pasted);

    // Return edits the chosen card, Escape leaves it chosen, what was typed saved.
    press(Qt::Key_Return);
    EXPECT_TRUE(editing());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Again"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(pasted->getAttributedNotes()->string().contains(QStringLiteral("Again")))
        << pasted->getAttributedNotes()->string().toStdString();
    EXPECT_FALSE(links->getAttributedNotes()->string().contains(QStringLiteral("Again")));
    expectChosen({"Links"}, "Links");
    EXPECT_EQ(keyboardCard(), pasted);
    expectSaved("editing by the keyboard");

    // Ctrl+J takes the keyboard to the bookmarked stage's first card.
    press(Qt::Key_J, Qt::ControlModifier);
    expectChosen({"Links"}, "Links");
    EXPECT_EQ(keyboardCard(), links);
}

// A left click on the board where no column is (the gap before the done column) ends editing a
// card, what was typed kept, and leaves the keyboard with the board; a right click there leaves
// the editing alone.
TEST_F(BoardByKeyboard, ALeftClickOnTheBoardOutsideTheColumnsEndsEditing)
{
    ListItem* edited = card(QStringLiteral("Open Pelorins"));
    chooseByTab(edited);
    press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
    ASSERT_TRUE(editing());
    board->scrollView()->ensureWidgetVisible(column(3)->containerView(), 60, 0);
    settle();
    const auto inWindow = [this](int section) {
        QWidget* shown = column(section)->containerView();
        return QRect(shown->mapTo(window, QPoint()), shown->size());
    };
    const QPoint gap((inWindow(2).right() + inWindow(3).left()) / 2, inWindow(3).center().y());
    QWidget* target = window->childAt(gap);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(board->isAncestorOf(target));
    for (MacKanbanColumnController* shown : board->columnControllers())
        ASSERT_FALSE(shown->containerView()->isAncestorOf(target)) << "clicked in a column";

    QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, target->mapFrom(window, gap));
    settle();
    EXPECT_TRUE(editing()) << "a right click leaves the editing alone";

    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window, gap));
    settle();
    EXPECT_FALSE(editing());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(board));
    EXPECT_TRUE(edited->getAttributedNotes()->string().endsWith(QLatin1Char('!')));
    expectSaved("the edit ended by a click");
}

// However a stage's title edit ends, the keyboard stays on the board, never going on to another
// of the window's panes: after Escape, after Return, after Undo took the stage away, and in the
// one list, where the titles are the list's own headers.
TEST_F(BoardByKeyboard, TheKeyboardStaysOnTheBoardWhenAStageTitleEditEnds)
{
    const auto editTitle = [this](ListItemHeaderCellView* header) {
        ASSERT_NE(header, nullptr);
        header->beginEditingTitle();
        settle();
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(header->editableTextField()));
        QTest::keyClicks(header->editableTextField(), QStringLiteral("Next"));
    };
    const auto expectOnBoard = [this](const char* after) {
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == board || board->isAncestorOf(focus))
            << after << ": " << (focus ? focus->metaObject()->className() : "nothing");
        EXPECT_FALSE(focus && focus->inherits("EditableHeaderTextField")) << after;
    };
    editTitle(column(1)->topHeaderView());
    press(Qt::Key_Escape);
    EXPECT_EQ(board->kanban()->column().at(1)->title(), QStringLiteral("Doing"));
    expectOnBoard("Escape");

    editTitle(column(2)->topHeaderView());
    press(Qt::Key_Return);
    EXPECT_EQ(board->kanban()->column().at(2)->title(), QStringLiteral("Next"));
    expectOnBoard("Return");

    // A new stage's title is edited at once; Undo from the menu takes the stage away.
    const int stages = int(board->kanban()->column().size());
    board->insertNewSectionAtEnd();
    settle();
    ASSERT_TRUE(QApplication::focusWidget()->inherits("EditableHeaderTextField"));
    window->undoManager()->undo();
    settle();
    EXPECT_EQ(board->kanban()->column().size(), stages);
    expectOnBoard("Undo");

    choose(*window, QStringLiteral("View as Single Column"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !board->viewAsMultiColumn(); }));
    show(QStringLiteral("Welcome to Pelorins"));
    SectionedListView* list = board->columnControllers().first()->collectionView();
    editTitle(qobject_cast<ListItemHeaderCellView*>(list->headerWidget(1)));
    press(Qt::Key_Escape);
    expectOnBoard("Escape in the one list");
}
