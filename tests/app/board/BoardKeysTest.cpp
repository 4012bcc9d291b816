#include "CardBoardFixture.h"

#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "support/QStringPrinting.h"

#include <QLineEdit>

namespace {

class BoardKeys : public CardBoardFixture
{
protected:
    static void press(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, key);
        settle();
    }
    // The card the keyboard is on; null for none.
    static ListItem* chosenCard()
    {
        for (QWidget* focus = QApplication::focusWidget(); focus; focus = focus->parentWidget())
            if (auto* cell = qobject_cast<ListItemCellView*>(focus))
                return cell->objectValue();
        return nullptr;
    }
    static void type(const QString& text)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClicks(focus, text);
        settle();
    }
};

} // namespace

TEST_F(BoardKeys, DeleteRemovesTheSelectedCardOfEveryColumnAndUndoBringsThemBack)
{
    Kanban* kanban = boardWithCards("A", {3, 2});
    const QList<ListItem*> first = kanban->column().at(0)->item();
    show(kanban);
    board->activateWindow();

    clickRow(controller(0), {0, 1});
    ASSERT_EQ(selection(controller(0)), (QSet<IndexPath> {{0, 1}}));
    const int savesBefore = saves;
    press(Qt::Key_Delete);
    EXPECT_TRUE(first.at(1)->toBeDeleted());
    EXPECT_EQ(shownCards(controller(0)), (QList<ListItem*> {first.at(0), first.at(2)}));
    EXPECT_GT(saves, savesBefore);
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Delete Items"));

    undoManager.undo();
    settle();
    EXPECT_FALSE(first.at(1)->toBeDeleted());
    EXPECT_EQ(shownCards(controller(0)), first);
}

TEST_F(BoardKeys, OnlyTheAddCellSelectedDeletesNothingButSaves)
{
    Kanban* kanban = boardWithCards("A", {2});
    show(kanban);
    controller(0)->selectItems({{0, 2}});
    const int savesBefore = saves;
    board->deleteBackward();
    EXPECT_EQ(shownCards(controller(0)).size(), 2);
    EXPECT_FALSE(undoManager.canUndo());
    EXPECT_GT(saves, savesBefore);
}

TEST_F(BoardKeys, BackspaceInATextFieldDeletesNoCard)
{
    Kanban* kanban = boardWithCards("A", {2});
    show(kanban);
    board->activateWindow();
    controller(0)->selectItems({{0, 0}});
    ListItemCellView* shown = cell(controller(0), {0, 0});
    ASSERT_TRUE(shown);
    shown->noteTextView()->setFocus();
    settle();
    press(Qt::Key_Backspace);
    press(Qt::Key_Delete);
    EXPECT_EQ(shownCards(controller(0)).size(), 2);
    EXPECT_FALSE(kanban->column().first()->item().first()->toBeDeleted());

    auto* field = new QLineEdit(board.get());
    field->setText(QStringLiteral("ab"));
    field->show();
    field->setFocus();
    settle();
    press(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(shownCards(controller(0)).size(), 2);
}

// Tab into a column chooses a card without editing it: the first card, or the one chosen
// before. Tab goes round the card's done box and due date, then on to the next column; Return
// or typing on the chosen card edits it, and Escape leaves editing with the card chosen.
// Before, Tab put the caret into a card and each further Tab wrote a tab into its notes.
TEST_F(BoardKeys, TabChoosesACardWithoutEditingAndReturnOrTypingEditsIt)
{
    Kanban* kanban = boardWithCards("A", {2, 2});
    const QList<ListItem*> first = kanban->column().at(0)->item();
    const QList<ListItem*> second = kanban->column().at(1)->item();
    const QStringList before = notesOf(first + second);
    show(kanban);
    board->activateWindow();
    auto* field = new QLineEdit(board.get());
    field->show();
    field->setFocus();
    for (int tab = 0; tab < 12 && !chosenCard(); ++tab)
        press(Qt::Key_Tab);
    ListItemCellView* card = cell(controller(0), {0, 0});
    ASSERT_EQ(QApplication::focusWidget(), card);
    EXPECT_EQ(selection(controller(0)), (QSet<IndexPath> {{0, 0}}));
    EXPECT_TRUE(card->isSelected());
    EXPECT_FALSE(card->noteTextView()->isFirstResponder());

    // Nothing inside the card is a stop: its done box and due date are passed over.
    press(Qt::Key_Tab);
    EXPECT_EQ(chosenCard(), second.at(0)) << "the next column's first card";
    EXPECT_TRUE(selection(controller(0)).isEmpty());
    press(Qt::Key_Backtab);
    EXPECT_EQ(chosenCard(), first.at(0));
    EXPECT_EQ(QApplication::focusWidget(), card);

    press(Qt::Key_Return);
    EXPECT_TRUE(card->noteTextView()->hasFocus());
    type(QStringLiteral("!"));
    EXPECT_EQ(notes(first.at(0)), before.at(0) + QStringLiteral("!"));
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), card);
    EXPECT_FALSE(card->noteTextView()->isFirstResponder());
    EXPECT_EQ(selection(controller(0)), (QSet<IndexPath> {{0, 0}}));
    type(QStringLiteral("?"));
    EXPECT_TRUE(card->noteTextView()->hasFocus());
    EXPECT_EQ(notes(first.at(0)), before.at(0) + QStringLiteral("!?"));
    press(Qt::Key_Escape);

    EXPECT_EQ(notesOf(first + second).mid(1), before.mid(1)) << "no other card typed into";
}

// Tab visits the columns from left to right also on a board shown after another, whose column
// views came in another order: it went from the first board's kept columns to the new ones.
TEST_F(BoardKeys, TabVisitsTheColumnsFromLeftToRightOnABoardShownAfterAnother)
{
    show(boardWithCards("A", {1, 1}));
    // Widgets made since come after the first board's columns, before the second board's new ones.
    auto* field = new QLineEdit(board.get());
    field->show();
    Kanban* kanban = boardWithCards("B", {1, 1, 1, 1});
    show(kanban);
    board->activateWindow();
    field->setFocus();
    QList<ListItem*> visited;
    for (int tab = 0; tab < 30 && visited.size() < 4; ++tab) {
        press(Qt::Key_Tab);
        ListItem* card = chosenCard();
        if (card && !visited.contains(card))
            visited.append(card);
    }
    QList<ListItem*> firsts;
    for (KanbanColumn* stage : kanban->column())
        firsts.append(stage->item().first());
    EXPECT_EQ(notesOf(visited), notesOf(firsts));
}

// Tab into a column out of view brings it into view, as Tab into any widget of a scroll area
// does.
TEST_F(BoardKeys, TabIntoAColumnOutOfViewScrollsTheBoardToIt)
{
    Kanban* kanban = boardWithCards("A", {1, 1, 1, 1, 1, 1});
    show(kanban);
    board->resize(700, 600);
    board->activateWindow();
    settle();
    cell(controller(0), {0, 0})->setFocus(Qt::OtherFocusReason);
    QWidget* last = controller(5)->containerView();
    for (int tab = 0; tab < 40 && !last->isAncestorOf(QApplication::focusWidget()); ++tab)
        press(Qt::Key_Tab);
    ASSERT_TRUE(last->isAncestorOf(QApplication::focusWidget()));
    const QRect shown = QRect(last->mapTo(board.get(), QPoint()), last->size());
    EXPECT_TRUE(board->rect().contains(shown.center())) << "the column is in view";
}
