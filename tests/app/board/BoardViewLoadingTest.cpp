#include "BoardViewFixture.h"

#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/notes/PictureCache.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"
#include "support/TestImages.h"

#include <QSet>
#include <functional>
#include <tuple>

namespace {

class BoardViewLoading : public BoardViewFixture
{
protected:
    // Boards A (two cards) and B (one), each card with history, saved and read again as the
    // program reads a store, shown by a board that reads a board's history when it shows it and
    // lets it go when it is left; the board shows A.
    std::pair<Kanban*, Kanban*> boardsWithHistoryShowingA()
    {
        for (Kanban* kanban : {boardWithCards("A", {2}), boardWithCards("B", {1})})
            for (ListItem* card : kanban->column().first()->item())
                card->addHistory(ListItemHistory::create(ListItemAction::created, &store.context()));
        EXPECT_TRUE(store.context().save());
        EXPECT_TRUE(store.reopenProgressively()) << store.error().toStdString();
        Kanban* a = nullptr;
        Kanban* b = nullptr;
        for (Kanban* kanban : store.context().fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban"))))
            (kanban->title() == QLatin1String("A") ? a : b) = kanban;
        StoreLoading* loading = store.loading();
        MacKanbanColumnsViewController::Services withLoading = services();
        withLoading.prepareBoard = [loading](Kanban* kanban) { loading->loadHistory(kanban); };
        withLoading.leaveBoard
            = [loading](Kanban* kanban, const QList<ListItem*>& cards) { loading->releaseHistory(kanban, cards); };
        makeBoard(withLoading);
        show(a);
        return {a, b};
    }
};

// The controllers of sections 0 to n, in section order.
QList<MacKanbanColumnController*> bySection(const MacKanbanColumnsViewController& board)
{
    QList<MacKanbanColumnController*> controllers;
    for (int section = 0; section <= int(board.kanbanColumns().size()); ++section)
        controllers << board.columnControllerFor(section);
    return controllers;
}

} // namespace

TEST_F(BoardViewLoading, ControllersArePooledFirstInFirstOutAndTheDoneColumnIsCarried)
{
    Kanban* a = boardWithCards("A", {1, 2, 1, 3, 2});
    Kanban* b = boardWithCards("B", {2, 1, 2});
    Kanban* c = boardWithCards("C", {1, 1, 1, 2, 1, 3});

    show(a);
    const QList<MacKanbanColumnController*> onA = bySection(*board);
    ASSERT_EQ(onA.size(), 6);
    ASSERT_FALSE(onA.contains(nullptr));
    EXPECT_TRUE(board->inactiveColumnControllers().isEmpty());

    show(b);
    EXPECT_EQ(board->inactiveColumnControllers(), (QList<MacKanbanColumnController*> {onA.at(3), onA.at(4)}));
    EXPECT_EQ(bySection(*board), (QList<MacKanbanColumnController*> {onA.at(0), onA.at(1), onA.at(2), onA.at(5)}));
    EXPECT_EQ(board->columnControllers().size(), 4);

    show(c);
    const QList<MacKanbanColumnController*> onC = bySection(*board);
    EXPECT_EQ(onC.mid(0, 5), onA.mid(0, 5));
    EXPECT_FALSE(onA.contains(onC.at(5))) << "position 5 is a new controller";
    EXPECT_EQ(onC.at(6), onA.at(5)) << "the done column's controller sits at n";
    EXPECT_TRUE(board->inactiveColumnControllers().isEmpty());

    // Every column shows its own stage of the board now shown, whether kept, pooled or new.
    for (int section = 0; section < 6; ++section) {
        EXPECT_EQ(shownCards(onC.at(section)), c->column().at(section)->item()) << section;
        EXPECT_TRUE(onC.at(section)->containerView()->isVisibleTo(board.get())) << section;
        EXPECT_FALSE(onC.at(section)->showAllSections()) << section;
    }
    EXPECT_TRUE(shownCards(onC.at(6)).isEmpty());
}

TEST_F(BoardViewLoading, NoColumnShowsThePreviousBoardsCards)
{
    Kanban* a = boardWithCards("A", {3, 3, 3, 3, 3});
    Kanban* b = boardWithCards("B", {1, 2, 3});
    show(a);
    show(b);
    QSet<ListItem*> bCards;
    for (KanbanColumn* column : b->column())
        for (ListItem* card : column->item())
            bCards.insert(card);
    for (MacKanbanColumnController* column : board->columnControllers())
        for (ListItem* card : shownCards(column))
            EXPECT_TRUE(bCards.contains(card)) << card->firstLineOfNotes().toStdString();
}

TEST_F(BoardViewLoading, ABoardGetsItsMissingDoneColumnOnce)
{
    Kanban* a = boardWithCards("A", {1});
    Kanban* b = boardWithCards("B", {1});
    a->setMainColumn(nullptr);
    show(a);
    KanbanColumn* done = a->mainColumn();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->mainKanban(), a);
    show(b);
    show(a);
    EXPECT_EQ(a->mainColumn(), done);
}

TEST_F(BoardViewLoading, TheFirstBoardEverIsShownSideBySide)
{
    const struct
    {
        const char* stored;
        bool firstSetupCompleted;
        bool multiColumn;
    } cases[] = {
        {"false", false, true},
        {"false", true, false},
        {"true", true, true},
        // Not a truth value: absent, so the default.
        {"sideways", true, true},
    };
    Kanban* kanban = boardWithCards("A", {1, 1});
    for (const auto& c : cases) {
        defaults.setValue(MacKanbanColumnsViewController::viewAsMultiColumnKey, c.stored);
        defaults.setValue(MacKanbanColumnsViewController::firstSetupCompletedKey, c.firstSetupCompleted);
        board.reset();
        show(kanban);
        EXPECT_EQ(board->viewAsMultiColumn(), c.multiColumn) << c.stored << c.firstSetupCompleted;
        EXPECT_TRUE(defaults.boolForKey(MacKanbanColumnsViewController::firstSetupCompletedKey));
    }
}

TEST_F(BoardViewLoading, AFirstLoadInOneColumnShowsTheBookmarkedStageWithEverySection)
{
    Kanban* kanban = boardWithCards("A", {3, 2, 4, 20});
    kanban->column().at(2)->setBookmarked(true);
    defaults.setValue(MacKanbanColumnsViewController::viewAsMultiColumnKey, false);
    show(kanban);

    ASSERT_FALSE(board->viewAsMultiColumn());
    for (int section = 0; section <= 4; ++section) {
        MacKanbanColumnController* column = controller(section);
        EXPECT_EQ(column->containerView()->isVisibleTo(board.get()), section == 2) << section;
        EXPECT_EQ(column->showAllSections(), section == 2) << section;
    }
    SectionedListView* list = controller(2)->collectionView();
    EXPECT_EQ(list->itemFrame({2, 0}).top() - list->contentOffset(), 76);
    EXPECT_EQ(controller(2)->containerView()->geometry().topLeft(), QPoint(0, 0));
}

TEST_F(BoardViewLoading, ScrollingAColumnIntoViewMovesTheBoardOnlyAsFarAsNeeded)
{
    show(boardWithCards("A", {1, 1, 1, 1, 1, 1}));
    QScrollBar* bar = board->scrollView()->horizontalScrollBar();
    const int visible = board->scrollView()->viewport()->width();
    ASSERT_EQ(bar->value(), 0);

    // Its right edge lies beyond the view: the edges meet.
    board->scrollToController(controller(5));
    EXPECT_EQ(bar->value(), 1800 - visible);
    // Fully visible: nothing moves.
    board->scrollToController(controller(4));
    EXPECT_EQ(bar->value(), 1800 - visible);
    // Its left edge lies left of the view: the left edges meet.
    board->scrollToController(controller(0));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(BoardViewLoading, ABoardGoneWhileShownEmptiesThePane)
{
    Kanban* a = boardWithCards("A", {2, 2});
    Kanban* b = boardWithCards("B", {1, 1, 1});
    show(a);
    store.context().deleteObject(a);
    board->loadKanban();
    settle();
    EXPECT_FALSE(board->kanban());
    EXPECT_TRUE(board->titleTextField()->text().isEmpty());
    for (MacKanbanColumnController* column : board->columnControllers())
        EXPECT_FALSE(column->containerView()->isVisibleTo(board.get()));
    board->setKanban(nullptr);
    board->loadKanban();

    show(b);
    ASSERT_EQ(board->columnControllers().size(), 4);
    for (int section = 0; section < 3; ++section)
        EXPECT_EQ(shownCards(controller(section)), b->column().at(section)->item());
}

TEST_F(BoardViewLoading, NotesOfABoardNoLongerShownAreDecodedAfreshWhenReadAgain)
{
    Kanban* a = boardWithCards("A", {1});
    Kanban* b = boardWithCards("B", {1});
    ListItem* unreadable = a->column().first()->item().first();
    unreadable->setAttributedNotesData(QByteArray("not notes"));
    show(a);
    ConsoleLog::Capture capture;
    unreadable->attributedNotes();
    const qsizetype whileShown = capture.lines().size();
    unreadable->attributedNotes();
    EXPECT_EQ(capture.lines().size(), whileShown) << "kept while shown";
    show(b);
    unreadable->attributedNotes();
    EXPECT_EQ(capture.lines().size(), whileShown + 1) << "released once the board is gone";
}

// The pictures kept while a board showed are forgotten once another board shows: they are
// nearly all its own, and decoded again if it comes back.
TEST_F(BoardViewLoading, PicturesKeptAreForgottenWhenTheBoardIsLeft)
{
    Kanban* a = boardWithCards("A", {1});
    Kanban* b = boardWithCards("B", {1});
    show(a);
    PictureCache& pictures = PictureCache::shared();
    EXPECT_FALSE(pictures.decoded(pngOf(40, 30, Qt::red), QSize(20, 15)).isNull());
    show(a);
    EXPECT_EQ(pictures.keptPictures(), 1) << "the same board shown again";
    show(b);
    EXPECT_EQ(pictures.keptPictures(), 0);
}

// Chosen while the rest of the store is still being read, a board not read yet shows every card
// of its stages and day groups at once, read before the view asks for any.
TEST_F(BoardViewLoading, ABoardChosenBeforeTheRestOfTheStoreIsReadShowsEveryCard)
{
    boardWithCards("A", {2, 1});
    Kanban* later = boardWithCards("B", {3, 2});
    DoneDate* day = build.addDoneGroup(later, now);
    build.addDoneCard(later, day)->setAttributedNotes(AttributedString(QStringLiteral("B done"), normalAttributes()));
    ASSERT_TRUE(store.context().save());
    ASSERT_TRUE(store.reopenProgressively()) << store.error().toStdString();
    const auto titled = [this](const QString& title) {
        for (Kanban* kanban : store.context().fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban"))))
            if (kanban->title() == title)
                return kanban;
        return static_cast<Kanban*>(nullptr);
    };
    Kanban* a = titled(QStringLiteral("A"));
    Kanban* b = titled(QStringLiteral("B"));
    StoreLoading* loading = store.loading();
    MacKanbanColumnsViewController::Services withLoading = services();
    withLoading.prepareBoard = [loading](Kanban* kanban) { loading->loadBoard(kanban); };
    makeBoard(withLoading);
    show(a);
    // What the thread reads comes in only as the event loop runs: B is chosen before it does.
    loading->start();
    ASSERT_FALSE(loading->isBoardLoaded(b));
    board->setKanban(b);
    board->loadKanban();
    EXPECT_TRUE(loading->isBoardLoaded(b));
    EXPECT_FALSE(loading->isWholeStoreLoaded());
    settle();

    const auto notesShown = [](MacKanbanColumnController* column) {
        QStringList notes;
        for (const ListItem* card : shownCards(column))
            notes << card->firstLineOfNotes();
        return notes;
    };
    EXPECT_EQ(notesShown(controller(0)), QStringList({"B S1 card 1", "B S1 card 2", "B S1 card 3"}));
    EXPECT_EQ(notesShown(controller(1)), QStringList({"B S2 card 1", "B S2 card 2"}));
    EXPECT_EQ(notesShown(controller(2)), QStringList {"B done"});
}

// The history of a board left goes from memory once its changes are saved, and a step taken
// there still undoes and redoes once the board shows again.
TEST_F(BoardViewLoading, AStepTakenOnABoardLeftUndoesWhenItShowsAgain)
{
    Kanban* a = nullptr;
    Kanban* b = nullptr;
    std::tie(a, b) = boardsWithHistoryShowingA();
    ASSERT_FALSE(HasFailure());
    ListItem* card = a->column().first()->item().first();
    board->flipDoneStatesOf({card});
    settle();
    ASSERT_TRUE(card->done());
    ASSERT_EQ(card->history().size(), 2);
    ASSERT_TRUE(store.context().save());

    show(b);
    EXPECT_TRUE(store.context().isPending(card, QStringLiteral("history")));
    show(a);
    undoManager.undo();
    settle();
    EXPECT_FALSE(card->done());
    ASSERT_EQ(card->history().size(), 1);
    EXPECT_EQ(card->history().first()->action(), ListItemAction::created);
    undoManager.redo();
    settle();
    EXPECT_TRUE(card->done());
    EXPECT_EQ(card->history().size(), 2);
    EXPECT_TRUE(store.context().save());
}

namespace {

// Calls `painted` at the first paint of the widget or of one of its children.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> painted)
        : m_widget(widget)
        , m_painted(std::move(painted))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && m_painted && widget
            && (widget == m_widget || m_widget->isAncestorOf(widget)))
            std::exchange(m_painted, {})();
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void()> m_painted;
};

} // namespace

// Letting the notes and the history of a board left go waits until the next board has painted:
// for a board of thousands of cards it took longer than showing the next one.
TEST_F(BoardViewLoading, WhatABoardLeftHeldGoesOnlyAfterTheNextBoardPainted)
{
    Kanban* a = nullptr;
    Kanban* b = nullptr;
    std::tie(a, b) = boardsWithHistoryShowingA();
    ASSERT_FALSE(HasFailure());
    ListItem* card = a->column().first()->item().first();
    const auto held = [&] {
        return std::pair(card->hasPlainNotesText(), !store.context().isPending(card, QStringLiteral("history")));
    };
    ASSERT_EQ(held(), std::pair(true, true));

    board->setKanban(b);
    board->loadKanban();
    EXPECT_EQ(held(), std::pair(true, true));
    std::optional<std::pair<bool, bool>> heldAtPaint;
    FirstPaintWatch watch(board.get(), [&] { heldAtPaint = held(); });
    settle();
    EXPECT_EQ(heldAtPaint, std::pair(true, true));
    EXPECT_EQ(held(), std::pair(false, false));

    // A board shown again before its turn came keeps what it holds.
    show(a);
    board->setKanban(b);
    board->setKanban(a);
    board->loadKanban();
    settle();
    EXPECT_EQ(held(), std::pair(true, true));
}
