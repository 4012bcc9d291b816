/*
 * Tests marking cards done and open again, through the board's flipDoneStatesOf, a cell's check
 * button and the one-list view. Each test checks which day group or stage a card lands in, its
 * newest history entry, the colouring of its hashtags and the name of the undo step. The helper
 * doneCard builds a done card straight into the model, and the tests then show the board and act
 * through the views. Each test builds its board before calling show or showAsOneList, acts, and
 * calls settle before checking both the model and the rows the controllers show.
 */
#include "CardBoardFixture.h"

#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/NotesTextView.h"
#include "PelorinsKit/board/CardHistory.h"
#include "PelorinsKit/board/CardPlacement.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/ListItemAction.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"

namespace {

class CardDone : public CardBoardFixture
{
protected:
    // A card done `daysAgo` days ago, which came from `stage` when one is given.
    ListItem* doneCard(Kanban* kanban, int daysAgo, KanbanColumn* stage, const QString& text)
    {
        // With daysAgo 0 this is the start of today, and the card goes into the same group that
        // todaysGroup finds, as the test with `earlier` relies on.
        const QDateTime day = LocalDays::start(-daysAgo);
        DoneDate* group = CardPlacement::groupOn(kanban, day);
        // A day's group is reused when it already exists, so two cards done on the same day share
        // one section; the test with `first` and `second` depends on this to see three sections
        // rather than four.
        if (!group)
            group = build.addDoneGroup(kanban, day);
        ListItem* card = build.addDoneCard(kanban, group);
        card->setAttributedNotes(AttributedString(text, normalAttributes()));
        card->setNotesExpanded(false);
        // The moved entry names the stage that unmarking sends the card back to; with a null stage
        // no entry is added, and the card lands in the last stage instead.
        if (stage)
            CardHistory::append(card, ListItemAction::moved, stage->uniqueIdentifier());
        return card;
    }

    static DoneDate* todaysGroup(Kanban* kanban) { return CardPlacement::groupOn(kanban, CardPlacement::today()); }
};

} // namespace

TEST_F(CardDone, AMixedListIsWorkedOpenCardsFirstAndAnEmptyOneDoesNothing)
{
    Kanban* kanban = boardWithCards("A", {2});
    KanbanColumn* stage = kanban->column().first();
    ListItem* open = stage->item().first();
    ListItem* done = doneCard(kanban, 1, stage, QStringLiteral("done"));
    show(kanban);

    int savesBefore = saves;
    // An empty list must neither save nor leave an undo step behind.
    board->flipDoneStatesOf({});
    EXPECT_EQ(saves, savesBefore);
    EXPECT_FALSE(undoManager.canUndo());

    // The done card is listed first, yet the open card is worked first, so both flips happen in
    // one undo step.
    board->flipDoneStatesOf({done, open});
    settle();
    EXPECT_TRUE(open->done());
    // Only `open` is in today's group, because `done` was filed under yesterday's group.
    EXPECT_EQ(cardsOf(todaysGroup(kanban)), QList<ListItem*> {open});
    EXPECT_FALSE(done->done());
    // The unmarked card returns to the stage named in its history entry.
    EXPECT_TRUE(stage->item().contains(done));
    // Unmarking came second: its name is the step's.
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Unmark Done"));
    EXPECT_GT(saves, savesBefore);

    undoManager.undo();
    settle();
    EXPECT_FALSE(open->done());
    EXPECT_TRUE(done->done());
    // Undo reverses both flips, so `open` is again at the head of the stage it started in.
    EXPECT_EQ(stage->item().first(), open);
    // One step, one name: its redo is named as its undo was.
    EXPECT_EQ(undoManager.redoMenuItemTitle(), QStringLiteral("Redo Unmark Done"));

    undoManager.redo();
    settle();
    EXPECT_TRUE(open->done());
    EXPECT_FALSE(done->done());
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Unmark Done"));
}

TEST_F(CardDone, TheCheckButtonFilesTheCardAtTheHeadOfTodayAndUndoReturnsIt)
{
    Kanban* kanban = boardWithCards("A", {3, 1});
    KanbanColumn* stage = kanban->column().first();
    ListItem* earlier = doneCard(kanban, 0, stage, QStringLiteral("earlier today"));
    ListItem* card = stage->item().at(1);
    show(kanban);
    MacKanbanColumnController* done = controller(2);

    // Row 1 of the first column is `card`, the stage's second card.
    ListItemCellView* shown = cell(controller(0), {0, 1});
    ASSERT_TRUE(shown);
    QTest::mouseClick(shown->checkButton(), Qt::LeftButton);
    // The click may finish after a later turn of the event loop, so the test waits up to 3000 ms
    // for the card to turn done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->done(); }, 3000));
    settle();
    EXPECT_TRUE(card->doneDate().has_value());
    // The newly marked card goes ahead of the card that was done earlier today.
    EXPECT_EQ(cardsOf(todaysGroup(kanban)), (QList<ListItem*> {card, earlier}));
    // In the done column, section 0 row 0 is the head of today's group.
    EXPECT_EQ(done->itemFor({0, 0}), card);
    EXPECT_FALSE(shownCards(controller(0)).contains(card));
    EXPECT_EQ(newestEntry(card)->action(), ListItemAction::markedDone);
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Mark Done"));

    undoManager.undo();
    settle();
    EXPECT_FALSE(card->done());
    // Undo returns the card to row 1 of its stage, and `earlier` is once more first in today's
    // section.
    EXPECT_EQ(controller(0)->itemFor({0, 1}), card);
    EXPECT_EQ(done->itemFor({0, 0}), earlier);
}

// A done card belongs to no stage: its hashtags still take its board's tag colours, whether it
// was done before the board opened or is marked done now, and a tag typed into it is the board's.
TEST_F(CardDone, ADoneCardsHashtagsAreItsBoardsTags)
{
    Kanban* kanban = boardWithCards("A", {1});
    KanbanColumn* stage = kanban->column().first();
    Tag* urgent = build.addTag(kanban, QStringLiteral("urgent"));
    // Colour index 0 is what tagColour(0) must match on both cards below.
    urgent->setColour(0);
    const QString text = QStringLiteral("Plan\nWrite #urgent now");
    ListItem* card = stage->item().first();
    card->setAttributedNotes(AttributedString(text, normalAttributes()));
    card->setNotesExpanded(true);
    // This card is done before the board is shown, while `card` is marked done after it is shown,
    // so both paths are covered.
    ListItem* earlier = doneCard(kanban, 1, stage, text);
    earlier->setNotesExpanded(true);
    show(kanban);
    board->flipDoneStatesOf({card});
    settle();
    ASSERT_TRUE(card->done());
    MacKanbanColumnController* done = controller(1);
    for (ListItem* shown : {card, earlier}) {
        ListItemCellView* cell = done->cellShowing(shown);
        ASSERT_TRUE(cell) << (shown == card ? "marked now" : "done before");
        NotesTextView* editor = cell->noteTextView();
        // For the text "Plan\nWrite #urgent now", `at` is 11, the position of the '#' that begins
        // the hashtag.
        const int at = int(editor->string().indexOf(QLatin1Char('#')));
        EXPECT_EQ(editor->storage().attribute(AttributeKey::foregroundColor, at).value<QColor>(), tagColour(0))
            << (shown == card ? "marked now" : "done before");
    }

    // The window must be active for the editor to take focus, and the typed keys go to the editor
    // that has focus.
    QApplication::setActiveWindow(board.get());
    NotesTextView* editor = done->cellShowing(card)->noteTextView();
    editor->setFocus(Qt::MouseFocusReason);
    QTextCursor end = editor->textCursor();
    end.movePosition(QTextCursor::End);
    editor->setTextCursor(end);
    QTest::keyClicks(editor, QStringLiteral(" #fresh "));
    // Focus leaves the editor before the card's tags are read below.
    board->setFocus(Qt::OtherFocusReason);
    settle();
    QStringList named;
    for (const Tag* tag : card->tags()) {
        named.append(tag->name());
        EXPECT_EQ(tag->kanban(), kanban) << tag->name().toStdString();
    }
    named.sort();
    EXPECT_EQ(named, (QStringList {QStringLiteral("fresh"), QStringLiteral("urgent")}));
    // Two tags in total means that typing `#fresh` created one board tag and that `urgent` was not
    // duplicated.
    EXPECT_EQ(kanban->tags().size(), 2);
}

TEST_F(CardDone, InTheOneListMarkingDoneUndoAndRedoKeepDoneStateDayAndHistory)
{
    Kanban* kanban = boardWithCards("A", {2, 2});
    KanbanColumn* second = kanban->column().at(1);
    ListItem* card = second->item().first();
    showAsOneList(kanban);
    MacKanbanColumnController* list = oneList();
    ASSERT_TRUE(list);

    // In the one list, section 1 is the second stage and section 2 is today, so path {1, 0} is
    // `card`.
    list->selectItems({{1, 0}});
    list->flipDoneStatesOfSelectedItems();
    settle();
    ASSERT_TRUE(card->done());
    ASSERT_TRUE(card->doneDate());
    EXPECT_EQ(cardsOf(todaysGroup(kanban)), QList<ListItem*> {card});
    EXPECT_FALSE(second->item().contains(card));
    EXPECT_EQ(list->itemFor({2, 0}), card);
    // The selection follows the card into today's section.
    EXPECT_EQ(selection(list), (QSet<IndexPath> {{2, 0}}));
    EXPECT_EQ(newestEntry(card)->action(), ListItemAction::markedDone);
    // Undo must remove exactly the markedDone entry, and redo must add it back.
    const qsizetype entries = card->history().size();

    undoManager.undo();
    settle();
    EXPECT_FALSE(card->done());
    EXPECT_EQ(second->item().first(), card);
    EXPECT_TRUE(cardsOf(todaysGroup(kanban)).isEmpty());
    EXPECT_EQ(list->itemFor({1, 0}), card);
    EXPECT_EQ(card->history().size(), entries - 1);

    undoManager.redo();
    settle();
    EXPECT_TRUE(card->done());
    EXPECT_EQ(list->itemFor({2, 0}), card);
    EXPECT_EQ(card->history().size(), entries);
}

TEST_F(CardDone, InTheOneListAnEarlierDayGoesWhenEmptiedAndTodayStays)
{
    Kanban* kanban = boardWithCards("A", {1});
    KanbanColumn* stage = kanban->column().first();
    ListItem* today = doneCard(kanban, 0, stage, QStringLiteral("today"));
    ListItem* first = doneCard(kanban, 2, stage, QStringLiteral("first"));
    ListItem* second = doneCard(kanban, 2, stage, QStringLiteral("second"));
    showAsOneList(kanban);
    MacKanbanColumnController* list = oneList();
    ASSERT_TRUE(list);
    // There are three sections: the stage, today, and the day two days back, which holds both
    // `first` and `second`.
    ASSERT_EQ(list->collectionView()->numberOfSections(), 3);

    board->flipDoneStatesOf({first, second});
    settle();
    // The day two days back is now empty and its section goes away. The stage has 1 + 2 = 3 cards,
    // and section 0 shows 4 rows: those three cards and the add cell.
    EXPECT_EQ(list->collectionView()->numberOfSections(), 2);
    EXPECT_EQ(stage->item().size(), 3);
    EXPECT_EQ(list->collectionView()->numberOfItems(0), 4);

    board->flipDoneStatesOf({today});
    settle();
    // Today's section stays even when it is left empty, with no rows.
    EXPECT_EQ(list->collectionView()->numberOfSections(), 2);
    EXPECT_EQ(list->collectionView()->numberOfItems(1), 0);
    EXPECT_EQ(stage->item().size(), 4);
}

TEST_F(CardDone, ACardWhoseHistoryNamesNoStageLandsInTheLastStage)
{
    Kanban* kanban = boardWithCards("A", {1, 1});
    // A null stage gives the card no moved entry in its history.
    ListItem* card = doneCard(kanban, 1, nullptr, QStringLiteral("no stage"));
    show(kanban);
    board->flipDoneStatesOf({card});
    settle();
    EXPECT_FALSE(card->done());
    EXPECT_TRUE(kanban->column().last()->item().contains(card));
    // The last stage is controller(1), the second of the two stage columns.
    EXPECT_TRUE(shownCards(controller(1)).contains(card));
}

TEST_F(CardDone, StepsOfABoardDeletedSinceDoNothing)
{
    Kanban* gone = boardWithCards("A", {2});
    Kanban* other = boardWithCards("B", {1});
    ListItem* card = gone->column().first()->item().first();
    show(gone);
    // Adding a card and then flipping a card leave two undo steps, both for the board `gone`.
    controller(0)->addNewItem(0);
    settle();
    board->flipDoneStatesOf({card});
    settle();
    ASSERT_TRUE(card->done());

    show(other);
    store.context().deleteObject(gone);
    undoManager.undo();
    settle();
    // Both undo steps belong to the deleted board, so neither of them changes `card` or the other
    // board.
    undoManager.undo();
    settle();
    EXPECT_TRUE(card->done());
    EXPECT_EQ(other->column().first()->item().size(), 1);
    EXPECT_EQ(shownCards(controller(0)).size(), 1);
}
