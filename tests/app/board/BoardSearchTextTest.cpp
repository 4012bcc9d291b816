#include "Pelorins/board/BoardSearchText.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "support/StoreBuilder.h"
#include "support/TestStore.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

TEST(BoardSearchText, ReadsEveryCardsTextOnAnotherThreadAndKeepsOnlyWhatIsStillCurrent)
{
    TestStore store;
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    StoreBuilder build(store.context());
    Kanban* board = build.addBoard(QStringLiteral("Board"), {QStringLiteral("To Do"), QStringLiteral("Doing")});
    QList<ListItem*> cards;
    for (KanbanColumn* column : board->column())
        for (int i = 0; i < 50; ++i) {
            cards << build.addCard(column);
            cards.last()->setAttributedNotes(AttributedString(QStringLiteral("%1 %2").arg(column->title()).arg(i)));
        }
    ListItem* done = build.addDoneCard(board, build.addDoneGroup(board, QDateTime(QDate(2026, 1, 5), QTime())));
    done->setAttributedNotes(AttributedString(QStringLiteral("done")));
    cards << done;
    Kanban* other = build.addBoard(QStringLiteral("Other"));
    ListItem* elsewhere = build.addCard(other->column().first());
    elsewhere->setAttributedNotes(AttributedString(QStringLiteral("elsewhere")));

    BoardSearchText text;
    text.prepare(board);
    // Typed while the thread reads: the card's new notes are what a search must see.
    cards.first()->setAttributedNotes(AttributedString(QStringLiteral("typed meanwhile")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isPreparing(); }, 20000));
    QCoreApplication::processEvents();
    for (const ListItem* card : cards.mid(1))
        EXPECT_TRUE(card->hasPlainNotesText());
    EXPECT_FALSE(cards.first()->hasPlainNotesText());
    EXPECT_EQ(cards.first()->plainNotesText().toString(), QStringLiteral("typed meanwhile"));
    EXPECT_EQ(cards.at(50)->plainNotesText().toString(), QStringLiteral("Doing 0"));
    EXPECT_FALSE(elsewhere->hasPlainNotesText());

    // A search that cannot wait has every text in at once, with no event handled between.
    for (ListItem* card : cards)
        card->releaseReadNotes();
    text.prepare(board);
    text.finishNow();
    EXPECT_FALSE(text.isPreparing());
    for (const ListItem* card : cards)
        EXPECT_TRUE(card->hasPlainNotesText());

    // A reading dropped before it ends leaves nothing behind.
    for (ListItem* card : cards)
        card->releaseReadNotes();
    text.prepare(board);
    text.cancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(cards.at(1)->hasPlainNotesText());
}

// The reading runs on threads of its own. Qt's painting splits large fills over the global
// pool's threads and waits for them: reading there would stall every frame drawn meanwhile, and
// a global pool kept busy elsewhere would hold up the reading.
TEST(BoardSearchText, ReadsWhileTheGlobalPoolIsBusy)
{
    TestStore store;
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    StoreBuilder build(store.context());
    Kanban* board = build.addBoard(QStringLiteral("Board"), {QStringLiteral("To Do")});
    ListItem* card = build.addCard(board->column().first());
    card->setAttributedNotes(AttributedString(QStringLiteral("read")));

    QThreadPool* global = QThreadPool::globalInstance();
    QSemaphore release;
    for (int i = 0; i < global->maxThreadCount(); ++i)
        global->start([&release] { release.acquire(); });
    BoardSearchText text;
    text.prepare(board);
    const bool read = QTest::qWaitFor([&] { return !text.isPreparing(); }, 5000);
    release.release(global->maxThreadCount());
    global->waitForDone();
    EXPECT_TRUE(read);
    EXPECT_EQ(card->plainNotesText().toString(), QStringLiteral("read"));
}
