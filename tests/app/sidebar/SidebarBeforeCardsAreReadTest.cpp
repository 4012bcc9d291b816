/*
 * Tests sidebar operations on a store that is opened progressively, where one board's cards are
 * read and another's are not. The fixture saves two boards, each with three cards carrying one
 * history entry and one done card. It then reopens the store progressively, builds a sidebar over
 * it and loads only "Shown". When the parameter is true, it also starts the background reading.
 * The tests count badges, drop a card, delete and undo, duplicate and list for recovery on the
 * unread "Later" board. Where they write, they then save and reopen the store as a whole to check
 * that nothing was lost.
 */
#include "Pelorins/common/AppConstants.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Pelorins/sidebar/ProjectRecoveryViewController.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "support/QStringPrinting.h"
#include "support/SidebarHarness.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Collects the first note line of each card in list order, so card order can be compared as plain
// text.
QStringList notesOf(const QList<ListItem*>& cards)
{
    QStringList notes;
    for (const ListItem* card : cards)
        notes << card->firstLineOfNotes();
    return notes;
}

// Searches every board linearly and returns the first with that exact title, or null if none has
// it.
Kanban* boardTitled(ManagedObjectContext& context, const QString& title)
{
    for (Kanban* board : context.fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban"))))
        if (board->title() == title)
            return board;
    return nullptr;
}

// A store with the board shown and a board whose cards (each with history, one done) are not
// read yet, opened as the program opens it, under a sidebar; with the parameter, the thread
// reading the rest has started too, and nothing it read is in until the event loop runs.
class SidebarBeforeCardsAreRead : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        StoreBuilder build(data.context());
        for (const QString& title : {QStringLiteral("Shown"), QStringLiteral("Later")}) {
            Kanban* board = build.addBoard(title);
            // Three open cards per board, noted "Shown 1" to "Shown 3" and "Later 1" to "Later 3",
            // each with one "created" history entry.
            for (int i = 1; i <= 3; ++i) {
                ListItem* card = build.addCard(board->column().first());
                card->setAttributedNotes(AttributedString(QStringLiteral("%1 %2").arg(title).arg(i)));
                card->addHistory(ListItemHistory::create(ListItemAction::created, &data.context()));
            }
            // One more card per board, done and filed in a done group of its own. That makes four
            // cards per board and eight in the store.
            ListItem* done = build.addDoneCard(board, build.addDoneGroup(board, QDateTime(QDate(2026, 2, 1), QTime())));
            done->setAttributedNotes(AttributedString(title + QStringLiteral(" done")));
        }
        QString error;
        ASSERT_TRUE(data.context().save(&error)) << error.toStdString();
        // Progressive reopening reads only what is asked for, which is how the program opens the
        // store.
        ASSERT_TRUE(data.reopenProgressively()) << data.error().toStdString();
        // The two boards are looked up again in the reopened context rather than kept from the
        // builder.
        shown = boardTitled(data.context(), QStringLiteral("Shown"));
        later = boardTitled(data.context(), QStringLiteral("Later"));
        harness = std::make_unique<SidebarHarness>(&data.context());
        // The harness gets the store's loading object before the sidebar is made, so the sidebar
        // works against what is and is not read.
        harness->loading = data.loading();
        harness->makeSidebar();
        // Only the shown board is loaded, as the program loads the board on screen.
        data.loading()->loadBoard(shown);
        if (GetParam())
            data.loading()->start();
    }

    // The store as a whole load reads it, after what the test saved.
    ManagedObjectContext& savedAndReadWhole()
    {
        // Saves first, then drops the harness and its sidebar, then reopens the whole store. What
        // the test then reads is exactly what was written.
        QString error;
        EXPECT_TRUE(data.context().save(&error)) << error.toStdString();
        harness.reset();
        EXPECT_TRUE(data.reopen());
        return data.context();
    }

    TestStore data;
    std::unique_ptr<SidebarHarness> harness;
    Kanban* shown = nullptr;
    Kanban* later = nullptr;
};

} // namespace

TEST_P(SidebarBeforeCardsAreRead, TheTreeAndItsBadgesReadNoCard)
{
    EXPECT_FALSE(data.loading()->isBoardLoaded(later));
    const QModelIndex row = harness->sidebar->model()->indexForItem(later);
    // Before any reading starts, the badge is 0. Asking for it still leaves the board unread.
    EXPECT_EQ(row.data(SourceTreeModel::BadgeCountRole).toInt(), 0) << "nothing counted yet";
    EXPECT_FALSE(data.loading()->isBoardLoaded(later));

    // The count comes from one query; the board's own cards tell it once they are read.
    data.loading()->start();
    QElapsedTimer timer;
    timer.start();
    // Processes events for up to twenty seconds until the counting query reports it is done. The
    // count of 3 covers the open cards and not the done one.
    while (!data.loading()->isCounted() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(row.data(SourceTreeModel::BadgeCountRole).toInt(), 3);
    // Loading the board itself and refreshing the badges gives the same 3, so the query and the
    // cards agree.
    data.loading()->loadBoard(later);
    harness->sidebar->model()->refreshBadges();
    EXPECT_EQ(row.data(SourceTreeModel::BadgeCountRole).toInt(), 3);
}

TEST_P(SidebarBeforeCardsAreRead, ACardDroppedByURIJoinsTheOtherBoardsCardsInOrder)
{
    ListItem* moved = shown->column().first()->item().first();
    auto data = std::make_unique<QMimeData>();
    // The drop carries nothing but the card's object URI, fully encoded and as UTF-8 bytes, under
    // the list item pasteboard type.
    data->setData(listItemPasteboardType, moved->objectIDURI().toString(QUrl::FullyEncoded).toUtf8());
    int index = -1;
    DisplayItem* target = later;
    // The drop only tests anything while the target board is still unread.
    ASSERT_FALSE(this->data.loading()->isBoardLoaded(later));
    ASSERT_NE(harness->sidebar->validateDrop(data.get(), nullptr, target, index), Qt::IgnoreAction);
    EXPECT_TRUE(harness->sidebar->acceptDrop(data.get(), nullptr, target, index));

    ManagedObjectContext& whole = savedAndReadWhole();
    // The moved card lands after the three cards the target already had. The drop therefore took
    // the unread board's existing cards into account.
    EXPECT_EQ(notesOf(boardTitled(whole, QStringLiteral("Later"))->column().first()->item()),
        QStringList({"Later 1", "Later 2", "Later 3", "Shown 1"}));
}

TEST_P(SidebarBeforeCardsAreRead, ABoardDeletedAndUndoneComesBackWithEveryCardAndItsHistory)
{
    ASSERT_FALSE(data.loading()->isBoardLoaded(later));
    harness->sidebar->deleteItems(QList<DisplayItem*> {later});
    // The deletion and the undo each end their turn before the next step, so they are separate
    // actions.
    SidebarHarness::endTurn();
    harness->undoManager.undo();
    SidebarHarness::endTurn();

    ManagedObjectContext& whole = savedAndReadWhole();
    Kanban* back = boardTitled(whole, QStringLiteral("Later"));
    ASSERT_TRUE(back);
    EXPECT_EQ(notesOf(back->column().first()->item()), QStringList({"Later 1", "Later 2", "Later 3"}));
    EXPECT_EQ(notesOf(back->mainColumn()->item()), QStringList {"Later done"});
    for (const ListItem* card : back->column().first()->item())
        EXPECT_EQ(card->history().size(), 1);
    // 8 is two boards times three open cards plus one done card each, so neither board lost a
    // card.
    EXPECT_EQ(whole.count(FetchRequest(QStringLiteral("ListItem"))), 8);
}

TEST_P(SidebarBeforeCardsAreRead, ADuplicateCopiesEveryCardOfABoardNotRead)
{
    ASSERT_FALSE(data.loading()->isBoardLoaded(later));
    // Duplicating the unread board gives its three open cards in the copy at once.
    DisplayItem* copy = harness->sidebar->duplicate(later);
    ASSERT_TRUE(copy);
    EXPECT_EQ(notesOf(static_cast<Kanban*>(copy)->column().first()->item()),
        QStringList({"Later 1", "Later 2", "Later 3"}));
    ManagedObjectContext& whole = savedAndReadWhole();
    // 12 is the 8 original cards plus the 4 of the copy, so the copy also takes the done card.
    EXPECT_EQ(whole.count(FetchRequest(QStringLiteral("ListItem"))), 12);
}

TEST_P(SidebarBeforeCardsAreRead, ProjectRecoveryListsEveryBoardWithoutReadingItsCards)
{
    ProjectRecoveryViewController recovery(&data.context());
    QStringList titles;
    for (const Kanban* board : recovery.projects())
        titles << board->title();
    // Both boards are listed, in store order, even though one is unread.
    EXPECT_EQ(titles, QStringList({"Shown", "Later"}));
    recovery.tableView()->selectRow(1);
    // Selecting the second row shows details that mention the unread board's title.
    EXPECT_TRUE(recovery.detailsTextView()->toPlainText().contains(QStringLiteral("Later")));
    // Only while no background reading runs does the loaded flag show whether recovery itself read
    // any card.
    if (!GetParam()) {
        EXPECT_FALSE(data.loading()->isBoardLoaded(later));
    }
}

// Runs every test twice, with the names NotStarted and Reading for false and true.
INSTANTIATE_TEST_SUITE_P(BeforeAndWhileTheRestIsRead, SidebarBeforeCardsAreRead, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Reading" : "NotStarted"; });
