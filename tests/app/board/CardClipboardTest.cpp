/*
 * Tests copying, cutting and pasting cards through the column controllers: where pasted cards
 * land, the done state and history they get, how undo and redo take them away, and that bad
 * clipboard data makes nothing. The fixture clears the process-wide clipboard before each test.
 * Its helpers put raw bytes on the clipboard under one MIME type, read them back, build compact
 * JSON arrays of card nodes, and count cards across stages and done groups. Most tests show a
 * board, select, copy, select a target, paste, call settle, then check the model and the undo
 * manager. The last test does the same through keyboard shortcuts in a full main window.
 */
#include "CardBoardFixture.h"

#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "Pelorins/shell/MainWindowAssembly.h"
#include "Pelorins/shell/MainWindowController.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/board/CardPlacement.h"
#include "PelorinsKit/model/ListItemAction.h"
#include "Platform/widgets/ActionRouter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace {

class CardClipboard : public CardBoardFixture
{
protected:
    // Each test starts from an empty clipboard, so data left by one test cannot be pasted by the
    // next.
    CardClipboard() { QGuiApplication::clipboard()->clear(); }

    static void putOnClipboard(const QString& type, const QByteArray& bytes)
    {
        // The clipboard takes ownership of the QMimeData given to setMimeData, so it is made with
        // new and never deleted here.
        auto* data = new QMimeData;
        data->setData(type, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    static QByteArray clipboardBytes(const QString& type)
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // An empty clipboard gives a null pointer and so an empty array; tests use isEmpty both
        // for "nothing there" and "nothing of this type".
        return data ? data->data(type) : QByteArray();
    }

    // The paste reads a JSON array of card nodes, so two nodes give "[{...},{...}]" on one line.
    static QByteArray cardData(const QList<QJsonObject>& nodes)
    {
        QJsonArray array;
        for (const QJsonObject& node : nodes)
            array.append(node);
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    }

    // Adds the cards in done groups to those in stages, so a card made in either place changes the
    // total.
    int cardCount(Kanban* kanban) const
    {
        int count = 0;
        for (KanbanColumn* stage : kanban->column())
            count += int(stage->item().size());
        for (DoneDate* group : kanban->doneDates())
            count += int(group->items().size());
        return count;
    }
};

} // namespace

// With nothing selected, copy and cut have nothing to write, so the user's text stays and both
// cards stay shown.
TEST_F(CardClipboard, CopyOrCutOfNothingLeavesTheClipboardAsItWas)
{
    Kanban* kanban = boardWithCards("A", {2});
    show(kanban);
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's text"));
    controller(0)->copy();
    controller(0)->cut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's text"));
    EXPECT_EQ(shownCards(controller(0)).size(), 2);
}

TEST_F(CardClipboard, PasteLandsAfterTheHighestSelectedCardAndUndoTakesExactlyItAway)
{
    Kanban* kanban = boardWithCards("A", {3, 1});
    KanbanColumn* stage = kanban->column().first();
    DoneDate* today = build.addDoneGroup(kanban, CardPlacement::today());
    ListItem* done = build.addDoneCard(kanban, today);
    done->setAttributedNotes(AttributedString(QStringLiteral("done card"), normalAttributes()));
    const QList<ListItem*> before = stage->item();
    show(kanban);

    // Controller 2 comes after the two stages and is the done column; its only row, {0, 0}, is
    // today's done card.
    controller(2)->selectItems({{0, 0}});
    controller(2)->copy();
    ASSERT_FALSE(clipboardBytes(NotesTextView::cardDataType).isEmpty());

    // The highest selected row is 1, so the paste goes to index 2 and the stage grows from 3 cards
    // to 4.
    const QSet<IndexPath> selected {{0, 0}, {0, 1}};
    controller(0)->selectItems(selected);
    controller(0)->paste();
    settle();
    ASSERT_EQ(stage->item().size(), 4);
    ListItem* pasted = stage->item().at(2);
    EXPECT_FALSE(before.contains(pasted));
    EXPECT_EQ(notes(pasted), QStringLiteral("done card"));
    // A done card pasted into a stage comes back not done and outside any done group, while the
    // copied card stays done.
    EXPECT_FALSE(pasted->done());
    EXPECT_FALSE(pasted->parentDoneGroup());
    EXPECT_EQ(newestEntry(pasted)->action(), ListItemAction::created);
    EXPECT_EQ(newestEntry(pasted)->kanbanColumnUniqueIdentifier(), stage->uniqueIdentifier());
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Paste Cards"));
    EXPECT_TRUE(done->done());

    undoManager.undo();
    settle();
    // Undo gives back the exact list and the selection held before the paste.
    EXPECT_EQ(stage->item(), before);
    EXPECT_TRUE(pasted->isDeleted());
    EXPECT_EQ(selection(controller(0)), selected);
    EXPECT_EQ(undoManager.redoMenuItemTitle(), QStringLiteral("Redo Paste Cards"));

    undoManager.redo();
    settle();
    ASSERT_EQ(stage->item().size(), 4);
    ListItem* again = stage->item().at(2);
    // Redo makes a new card object rather than reviving the deleted one, so only its notes match.
    EXPECT_NE(again, pasted);
    EXPECT_EQ(notes(again), QStringLiteral("done card"));
    undoManager.undo();
    settle();
    EXPECT_EQ(stage->item(), before);
}

TEST_F(CardClipboard, UndoOfAPasteFindsTheCardsRebuiltWithTheirStage)
{
    Kanban* kanban = boardWithCards("A", {1, 1});
    show(kanban);
    controller(0)->selectItems({{0, 0}});
    controller(0)->copy();
    controller(1)->selectItems({{0, 0}});
    controller(1)->paste();
    settle();
    ASSERT_EQ(kanban->column().at(1)->item().size(), 2);
    // Deleting stage 1 and undoing that rebuilds the stage with new objects, so undoing the paste
    // must find its card in the rebuilt stage.
    board->deleteSections(QList<int> {1}, std::nullopt);
    settle();
    undoManager.undo();
    settle();
    KanbanColumn* rebuilt = kanban->column().at(1);
    ASSERT_EQ(rebuilt->item().size(), 2);
    // The first card is the one that was there before; the pasted card came after it, and undo
    // must remove only that one.
    const QString kept = rebuilt->item().first()->uniqueIdentifier();

    undoManager.undo();
    settle();
    ASSERT_EQ(rebuilt->item().size(), 1);
    EXPECT_EQ(rebuilt->item().first()->uniqueIdentifier(), kept);
    EXPECT_EQ(undoManager.redoMenuItemTitle(), QStringLiteral("Redo Paste Cards"));
}

TEST_F(CardClipboard, CardsPastedIntoTheDoneColumnAreDoneToday)
{
    Kanban* kanban = boardWithCards("A", {2});
    show(kanban);
    controller(0)->selectItems({{0, 1}});
    controller(0)->copy();
    // Controller 1 follows the single stage and is the done column, so the pasted card goes to
    // today's group, is done, and its history names the main column.
    controller(1)->paste();
    settle();
    const QList<ListItem*> todays = cardsOf(CardPlacement::groupOn(kanban, CardPlacement::today()));
    ASSERT_EQ(todays.size(), 1);
    EXPECT_TRUE(todays.first()->done());
    EXPECT_EQ(notes(todays.first()), notes(kanban->column().first()->item().at(1)));
    EXPECT_EQ(newestEntry(todays.first())->kanbanColumnUniqueIdentifier(), kanban->mainColumn()->uniqueIdentifier());
}

// A hand-made clipboard whose nodes share one identifier makes one card of them: the paste
// chooses that card alone, gives it one entry of history, and Delete then deletes it alone.
TEST_F(CardClipboard, NodesSharingOneIdentifierMakeOneCardWhichAloneIsChosen)
{
    // Each target gives a trace name, whether the board shows as one list, which controller to
    // use, and the row selected before pasting.
    const struct
    {
        const char* name;
        bool oneList;
        int column;
        IndexPath chosen;
    } targets[] = {
        {"a stage", false, 0, {0, 1}},
        {"the done column", false, 1, {0, 0}},
        {"the one list", true, 0, {0, 1}},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        // Resetting the board view lets each target start with a fresh board and fresh
        // controllers.
        board.reset();
        Kanban* kanban = boardWithCards(target.name, {4});
        const QJsonObject node = JSONWriter::genericTraversingNode(kanban->column().first()->item().at(2), true);
        if (target.oneList)
            showAsOneList(kanban);
        else
            show(kanban);
        MacKanbanColumnController* column = target.oneList ? oneList() : controller(target.column);
        ASSERT_TRUE(column);
        const QList<ListItem*> before = kanban->allCards();
        // Six copies of one node share one identifier and must make a single card.
        putOnClipboard(NotesTextView::cardDataType, cardData(QList<QJsonObject>(6, node)));
        column->selectItems({target.chosen});
        column->paste();
        settle();

        QList<ListItem*> made = kanban->allCards();
        // The made cards are the ones not on the board before the paste.
        made.removeIf([&](ListItem* card) { return before.contains(card); });
        ASSERT_EQ(made.size(), 1);
        QList<ListItem*> chosen;
        for (const IndexPath& path : selection(column))
            chosen << column->itemFor(path);
        EXPECT_EQ(chosen, made);
        const QList<ListItemHistory*> history = made.first()->history();
        EXPECT_EQ(std::count_if(history.cbegin(), history.cend(),
                      [](const ListItemHistory* entry) { return entry->action() == ListItemAction::created; }),
            1);

        // Only the made card may be deleted, even though it came from the same node as the card at
        // index 2.
        column->deleteSelectedItems();
        settle();
        for (ListItem* card : before)
            EXPECT_FALSE(card->toBeDeleted()) << notes(card).toStdString();
        EXPECT_TRUE(made.first()->toBeDeleted());
    }
}

TEST_F(CardClipboard, AWholeSelectedColumnIsCopiedByTheBoardAndCutDeletesItsSelectedCards)
{
    Kanban* kanban = boardWithCards("A", {2, 1});
    show(kanban);
    KanbanColumn* first = kanban->column().first();
    ListItem* card = first->item().first();
    // With the whole column selected, copy writes column data and no card data.
    controller(0)->setSelected(true);

    controller(0)->copy();
    EXPECT_FALSE(clipboardBytes(NotesTextView::columnDataType).isEmpty());
    EXPECT_TRUE(clipboardBytes(NotesTextView::cardDataType).isEmpty());

    controller(0)->selectItems({{0, 0}});
    controller(0)->cut();
    settle();
    EXPECT_FALSE(clipboardBytes(NotesTextView::cardDataType).isEmpty());
    EXPECT_TRUE(card->toBeDeleted());
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Delete Items"));

    // Column data alone goes to the board: the column pastes stages, not cards.
    controller(1)->setSelected(true);
    controller(1)->copy();
    const qsizetype stages = kanban->column().size();
    // Column data on the clipboard adds a stage to the board when pasted, not cards.
    controller(0)->paste();
    settle();
    EXPECT_EQ(kanban->column().size(), stages + 1);
}

TEST_F(CardClipboard, WithoutAStageToPasteIntoNothingIsMade)
{
    Kanban* source = boardWithCards("A", {1});
    const QByteArray bytes
        = cardData({JSONWriter::genericTraversingNode(source->column().first()->item().first(), true)});
    // Board B has no stages, so the one list has nothing to paste into.
    Kanban* kanban = boardWithCards("B", {});
    showAsOneList(kanban);
    MacKanbanColumnController* list = oneList();
    ASSERT_TRUE(list);
    const FetchRequest allCards(QStringLiteral("ListItem"));
    // Counts every card in the store, those of board A included, so a card made anywhere would
    // show.
    const int cards = store.context().count(allCards);

    putOnClipboard(NotesTextView::cardDataType, bytes);
    list->paste();
    settle();
    EXPECT_EQ(store.context().count(allCards), cards);
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(CardClipboard, MalformedCardDataIsRefusedWhole)
{
    Kanban* kanban = boardWithCards("A", {2});
    show(kanban);
    const QJsonObject card = JSONWriter::genericTraversingNode(kanban->column().first()->item().first(), true);
    // A node is an object whose single key names the entity and whose value holds the attributes;
    // only attributes that have "runs" are changed.
    QJsonObject attributes = card.constBegin().value().toObject();
    // Notes whose picture points out of the picture folders.
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        QJsonObject notes = it.value().toObject();
        if (!notes.contains(QStringLiteral("runs")))
            continue;
        QJsonArray runs = notes.value(QStringLiteral("runs")).toArray();
        QJsonObject run = runs.first().toObject();
        run.insert(QStringLiteral("fileFolderUUID"), QStringLiteral("../../etc"));
        runs.replace(0, run);
        notes.insert(QStringLiteral("runs"), runs);
        it.value() = notes;
    }
    const QJsonObject unsafe {{card.constBegin().key(), attributes}};
    // 2000 opening brackets and then 2000 closing ones: well-formed, but nested 2000 deep.
    QByteArray deep = QByteArray(2000, '[') + QByteArray(2000, ']');

    // Each case must be refused whole: no card made, nothing to undo, and the clipboard left byte
    // for byte.
    const QList<std::pair<const char*, QByteArray>> cases {
        {"not JSON", QByteArray("[{\"ListItem\": ")},
        {"not a list", cardData({}).replace('[', '{').replace(']', '}')},
        {"a board among the cards", cardData({card, QJsonObject {{QStringLiteral("Kanban"), QJsonObject {}}}})},
        {"a plain value", QByteArray("[1]")},
        {"nested too deep", QByteArray("[{\"ListItem\": {\"notes\": ") + deep + "}}]"},
        {"over 64 MiB", QByteArray("[") + QByteArray(64 * 1024 * 1024, ' ') + "]"},
        {"an unsafe picture name", cardData({unsafe})},
    };
    const int cards = cardCount(kanban);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        putOnClipboard(NotesTextView::cardDataType, bytes);
        controller(0)->selectItems({{0, 0}});
        controller(0)->paste();
        settle();
        EXPECT_EQ(cardCount(kanban), cards);
        EXPECT_FALSE(undoManager.canUndo());
        // A refused paste must neither clear nor rewrite the clipboard.
        EXPECT_EQ(clipboardBytes(NotesTextView::cardDataType), bytes);
    }
}

TEST_F(CardClipboard, InTheOneListADayRowIsCopiedAndHistoryNamesTheStageOfThePaste)
{
    Kanban* kanban = boardWithCards("A", {2, 2});
    DoneDate* earlier = build.addDoneGroup(kanban, LocalDays::start(-2));
    ListItem* done = build.addDoneCard(kanban, earlier);
    done->setAttributedNotes(AttributedString(QStringLiteral("done earlier"), normalAttributes()));
    showAsOneList(kanban);
    MacKanbanColumnController* list = oneList();
    ASSERT_TRUE(list);
    // Stages 0 and 1, today, the earlier day.
    ASSERT_EQ(list->itemFor({3, 0}), done);

    // The card of the earlier day's row is copied and pasted after row {1, 0}, so it lands at
    // index 1 of stage 1.
    list->selectItems({{3, 0}});
    list->copy();
    list->selectItems({{1, 0}});
    list->paste();
    settle();
    KanbanColumn* second = kanban->column().at(1);
    ASSERT_EQ(second->item().size(), 3);
    ListItem* pasted = second->item().at(1);
    EXPECT_EQ(notes(pasted), QStringLiteral("done earlier"));
    EXPECT_FALSE(pasted->done());
    // The history names the stage pasted into, not the day group the card was copied from.
    EXPECT_EQ(newestEntry(pasted)->kanbanColumnUniqueIdentifier(), second->uniqueIdentifier());
    EXPECT_EQ(list->itemFor({1, 1}), pasted);

    undoManager.undo();
    settle();
    EXPECT_EQ(second->item().size(), 2);
    // Undo puts back the selection held before the paste.
    EXPECT_EQ(selection(list), (QSet<IndexPath> {{1, 0}}));
}

TEST_F(CardClipboard, TheWindowsKeysCopyPasteMarkDoneAndDelete)
{
    // A full main window with an action router, so that key sequences reach the pane through the
    // menus.
    ActionRouter router;
    ScriptedFilePanelPresenter panels;
    MainWindowController window({&router, &undoManager, &panels, &defaults});
    MacKanbanColumnsViewController::Services withRouter = services();
    withRouter.router = &router;
    auto* pane = new MacKanbanColumnsViewController(withRouter);
    // Animations end at once, so settle sees the final layout.
    pane->animator().setFinishesAtOnce(true);
    window.splitViewController()->setKanbanColumnsViewController(pane);
    MainWindowAssembly::connectSplitView(*window.splitViewController(), window);
    window.resize(1400, 900);
    window.show();
    window.activateWindow();
    Kanban* kanban = boardWithCards("A", {3, 1});
    KanbanColumn* stage = kanban->column().first();
    const QList<ListItem*> before = stage->item();
    window.splitViewController()->showDisplayItem(kanban);
    settle();
    MacKanbanColumnController* first = pane->columnControllerFor(0);
    ASSERT_TRUE(first);
    first->collectionView()->setAnimationDuration(0);
    // Keys go to the focused widget, which the clickRow before each call sets.
    const auto keys = [&](const QKeySequence& sequence) {
        QTest::keySequence(QApplication::focusWidget(), sequence);
        settle();
    };

    clickRow(first, {0, 0});
    keys(QKeySequence::Copy);
    clickRow(first, {0, 1});
    keys(QKeySequence::Paste);
    ASSERT_EQ(stage->item().size(), 4);
    // A paste after row 1 leaves the first two cards in place and puts the copy at index 2.
    EXPECT_EQ(stage->item().mid(0, 2), before.mid(0, 2));
    ListItem* copy = stage->item().at(2);
    EXPECT_EQ(notes(copy), notes(before.at(0)));

    clickRow(first, {0, 2});
    // Ctrl+Shift+D marks the copy done, and it leaves the stage: 4 cards become 3.
    keys(QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    EXPECT_TRUE(copy->done());
    EXPECT_EQ(stage->item().size(), 3);

    clickRow(first, {0, 0});
    // Delete marks the first card for deletion, so the stage goes from 3 cards to 2.
    keys(QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(before.at(0)->toBeDeleted());
    EXPECT_EQ(stage->item().size(), 2);
    EXPECT_EQ(window.menuAction(QStringLiteral("undo:"))->text(), QStringLiteral("Undo Delete Items"));

    clickRow(first, {0, 0});
    // Ctrl+Return adds a card, bringing the stage back from 2 cards to 3.
    keys(QKeySequence(QStringLiteral("Ctrl+Return")));
    EXPECT_EQ(stage->item().size(), 3);
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Add Card"));
}
