/*
 * Tests how a board's card columns size their rows: exact sizes for the add cell, spacers, missing
 * rows and cards at full and half magnification; a fixed height for bad cached heights and
 * unreadable notes; estimates taken from the height cache before measuring; lazy measuring of a
 * ten-thousand-card stage; and agreement between off-screen measuring and a shown cell's layout.
 * Each test builds its board with the fixture's makeBoard and addCard, then calls show(), and only
 * then queries the column's data source or collection view, so rows exist before they are
 * measured.
 */
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/KanbanColumnListItem.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/widgets/SectionedListViewDataSource.h"
#include "support/ColumnBoardFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <limits>

namespace {

using ColumnSizes = ColumnBoardFixture;

TEST_F(ColumnSizes, AddCellSpacerAndMissingCardAtFullSizeAndHalf)
{
    // One stage with one card: row 0 is the card, row 1 the add cell.
    makeBoard({QStringLiteral("To Do")});
    ListItem* card = addCard(stage(0), QStringLiteral("Title\nBody"));
    show();
    // Every expected size scales with the zoom: at 0.5 the 300-wide column becomes 150, the
    // 60-high add cell 30, the spacer 20, and the fallback for a missing row 100.
    for (const qreal zoom : {1.0, 0.5}) {
        board.setStoredMagnification(zoom);
        // The stored magnification and each column's scroll view are set together, so sizes are
        // read at the zoom the list draws with.
        for (MacKanbanColumnController* controller : board.columnControllers())
            controller->scrollView()->setMagnification(zoom);
        const SectionedListViewDataSource& stageRows = column(0).dataSource();
        const SectionedListViewDataSource& doneRows = doneColumn().dataSource();
        const int width = int(300 * zoom);
        EXPECT_EQ(stageRows.sizeForItem({0, 1}, width), QSize(width, int(60 * zoom))) << "add cell at " << zoom;
        EXPECT_EQ(doneRows.sizeForItem({0, 0}, width), QSize(width, int(40 * zoom))) << "spacer at " << zoom;
        // Row 7 holds no item, so the data source answers with zero width and a scaled fixed
        // height.
        EXPECT_EQ(stageRows.sizeForItem({0, 7}, width), QSize(0, int(200 * zoom))) << "no card at " << zoom;
        // A card's size comes from the column's own height computation, rounded to whole pixels;
        // the zero width matches the missing-row case.
        EXPECT_EQ(stageRows.sizeForItem({0, 0}, width), QSize(0, qRound(column(0).heightForItem(card))))
            << "card at " << zoom;
        EXPECT_EQ(column(0).collectionView()->itemFrame({0, 1}).height(), int(60 * zoom)) << "as the list shows it";
        // The inset stays 76 at both zooms, so the header bands are not scaled with the cards.
        EXPECT_EQ(column(0).collectionView()->topContentInset(), 76) << "the header bands keep their place";
    }
}

TEST_F(ColumnSizes, BrokenHeightsAndUnreadableNotesTakeTheFixedHeight)
{
    makeBoard({QStringLiteral("To Do")});
    // The NaN and -40 heights seeded below are invalid cache entries; each card must fall back to
    // the fixed height.
    ListItem* nan = addCard(stage(0));
    ListItem* negative = addCard(stage(0));
    ListItem* unreadable = builder.addCard(stage(0));
    unreadable->setAttributedNotesData(QByteArrayLiteral("\x01\x02 not notes at all"));
    // Cached heights are set before show(), so the first layout already reads them.
    board.setItemHeightCache({{nan, std::numeric_limits<qreal>::quiet_NaN()}, {negative, -40.0}});
    show();
    const SectionedListViewDataSource& rows = column(0).dataSource();
    for (int item = 0; item < 3; ++item)
        EXPECT_EQ(rows.sizeForItem({0, item}, 300).height(), 108) << item;
    auto* shown = qobject_cast<KanbanColumnListItem*>(column(0).collectionView()->itemWidget({0, 2}));
    ASSERT_NE(shown, nullptr);
    // The unreadable card still gets a cell, and that cell shows empty notes.
    EXPECT_EQ(shown->view()->noteTextView()->string(), QString()) << "unreadable notes show empty";
}

TEST_F(ColumnSizes, CardsAreEstimatedFromTheCacheOrOneLineUntilMeasured)
{
    makeBoard({QStringLiteral("To Do")});
    ListItem* cached = addCard(stage(0));
    addCard(stage(0));
    // Only the first card has a cached height; the second has none, so it is estimated.
    board.setItemHeightCache({{cached, 150.0}});
    show();
    const SectionedListViewDataSource& rows = column(0).dataSource();
    // A cached height is used as the estimate unchanged, with zero width as for measured cards.
    EXPECT_EQ(rows.estimatedSizeForItem({0, 0}, 300), QSize(0, 150));
    const std::optional<QSize> estimate = rows.estimatedSizeForItem({0, 1}, 300);
    ASSERT_TRUE(estimate);
    // With no cache entry the estimate sits above 78 and below 118, the range the test name calls
    // one line.
    EXPECT_GT(estimate->height(), 78);
    EXPECT_LT(estimate->height(), 78 + 40);
    // Row 2 is the add cell, which gets no estimate, so it is always measured exactly.
    EXPECT_EQ(rows.estimatedSizeForItem({0, 2}, 300), std::nullopt) << "the add cell is measured at once";
}

TEST_F(ColumnSizes, TenThousandCardsMeasureOnlyWhatShows)
{
    makeBoard({QStringLiteral("To Do")});
    // All cards share one stored text and go into the stage at once: appending them one by one
    // would take the store quadratic time.
    ListItem* first = store.context().insertNewObject<ListItem>(QStringLiteral("ListItem"));
    // Notes are set once on the first card and copied as raw data to the others.
    first->setAttributedNotes(AttributedString(QStringLiteral("A card\nBody")));
    QList<ListItem*> cards {first};
    for (int i = 1; i < 10000; ++i) {
        cards.append(store.context().insertNewObject<ListItem>(QStringLiteral("ListItem")));
        cards.last()->setAttributedNotesData(first->attributedNotesData());
    }
    // The whole list is handed to the stage in one setItem call.
    stage(0)->setItem(cards);
    show();
    // A 900-high column shows about ten cards of a hundred; the band prepared around it a few more.
    EXPECT_LE(board.measuredCards, 20);
    // At least one card must be measured, so the bound above counts real work and does not pass
    // vacuously.
    EXPECT_GT(board.measuredCards, 0);

    const int before = board.measuredCards;
    // A jump far down the list must measure only the cards around the new position, again at most
    // 20.
    column(0).collectionView()->setContentOffset(500000);
    EXPECT_LE(board.measuredCards - before, 20);

    // Idle slices measure the rest without moving what is on screen.
    const IndexPath top = column(0).collectionView()->indexPathsForVisibleItems().first();
    // The top visible row's position relative to the scroll offset is recorded, so a later shift
    // would show up as a changed difference.
    const int shownAt = column(0).collectionView()->itemFrame(top).top() - column(0).collectionView()->contentOffset();
    QElapsedTimer clock;
    clock.start();
    // The event loop is pumped in 5 ms turns for up to 10 seconds, until idle measuring has
    // covered 500 more cards.
    while (board.measuredCards < before + 500 && clock.elapsed() < 10000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_GE(board.measuredCards, before + 500);
    // Refined heights of cards above the view must not move the visible row: the offset difference
    // stays as recorded.
    EXPECT_EQ(column(0).collectionView()->itemFrame(top).top() - column(0).collectionView()->contentOffset(), shownAt);
}

// A card is measured off screen from its stored notes, without a cell; shown, its cell lays the
// same notes out for itself. Both must give one height, or the card is drawn clipped or with a gap
// and the scroll bar's extent is off, whatever the notes hold.
TEST_F(ColumnSizes, ACardMeasuredWithoutItsCellIsAsHighAsItsCellLaysItOut)
{
    // Two stages: the card under test goes into the first, and the second is measured without
    // showing it.
    makeBoard({QStringLiteral("To Do"), QStringLiteral("Doing")});
    const QString words = QStringLiteral("a sentence of words that wraps inside the card more than once over ");
    // A ticked checklist line is the checklist attributes plus the checked flag.
    QVariantMap ticked = checkListAttributes();
    ticked.insert(AttributeKey::isChecklistChecked, true);
    AttributedString mixed(QStringLiteral("Trip #travel\n"), titleAttributes());
    mixed.append(AttributedString(QStringLiteral("Packing\n"), headerAttributes()));
    mixed.append(AttributedString(QStringLiteral("passport #documents\n"), ticked));
    mixed.append(
        AttributedString(QStringLiteral("tickets and ") + words + QStringLiteral("\n"), checkListAttributes()));
    QVariantMap link = normalAttributes();
    link.insert(AttributeKey::link, QUrl(QStringLiteral("https://example.org/a/long/path/to/read/later")));
    AttributedString linked(QStringLiteral("Read "), normalAttributes());
    linked.append(AttributedString(QStringLiteral("https://example.org/a/long/path/to/read/later"), link));
    linked.append(AttributedString(QStringLiteral(" before ") + words, normalAttributes()));
    const auto plain = [](const QString& text) { return AttributedString(text, normalAttributes()); };
    struct Case
    {
        const char* name;
        AttributedString notes;
        bool expanded;
    };
    // Each case pairs notes with an expanded flag; the cases cover wrapping, attributed runs, a
    // collapsed card, empty text, bare line feeds, an unbreakable word and scripts beyond Latin.
    const QList<Case> cases {
        {"one line", plain(QStringLiteral("A card")), true},
        {"a paragraph that wraps", plain(words.repeated(3)), true},
        {"hashtags stored plain", plain(QStringLiteral("Errands #home #shopping ") + words + QStringLiteral("#later")),
            true},
        {"title, header and checklist lines with hashtags", mixed, true},
        {"the same collapsed to its first line", mixed, false},
        {"a link", linked, true},
        {"empty notes", plain(QString()), true},
        {"only line feeds", plain(QStringLiteral("\n\n\n")), true},
        {"a word longer than the card", plain(QStringLiteral("Long ") + QStringLiteral("abcdefghij").repeated(60)),
            true},
        {"Chinese", plain(QStringLiteral("\u4ECA\u5929\u7684\u4F1A\u8BAE\u5F88\u91CD\u8981\u3002").repeated(8)), true},
        {"Arabic and Latin",
            plain(QStringLiteral("\u0645\u0631\u062D\u0628\u0627 hello \u0628\u0627\u0644\u0639\u0627\u0644\u0645 ")
                      .repeated(6)),
            true},
        {"emoji among words", plain(QStringLiteral("Party \U0001F389 on Friday \U0001F37B bring snacks ").repeated(4)),
            true},
    };
    for (const Case& each : cases) {
        // Each new card lands at row 0 of stage 0, because the previous case's card was moved out
        // below.
        ListItem* card = builder.addCard(stage(0));
        card->setAttributedNotes(each.notes);
        card->setNotesExpanded(each.expanded);
        // Showing the board for each case builds a cell for the new card.
        show();
        // The other column holds no cell of the card, and the board's cache is emptied: the stored
        // notes are measured afresh.
        board.setItemHeightCache({});
        const qreal measured = column(1).heightForItem(card);
        auto* shown = qobject_cast<KanbanColumnListItem*>(column(0).collectionView()->itemWidget({0, 0}));
        ASSERT_NE(shown, nullptr) << each.name;
        ASSERT_EQ(shown->view()->objectValue(), card) << each.name;
        // The cell lays its notes out at the shared notes width, the same width the measuring path
        // uses.
        const std::optional<qreal> laidOut = shown->view()->laidOutNotesHeight(::ListItemCellView::notesWidth);
        ASSERT_TRUE(laidOut) << each.name;
        // The measured height must equal the column's fixed parts plus the laid-out notes,
        // compared as doubles.
        EXPECT_DOUBLE_EQ(measured, column(0).heightOfFixedItems() + *laidOut) << each.name;
        // The row frame must use that height rounded to whole pixels.
        EXPECT_EQ(column(0).collectionView()->itemFrame({0, 0}).height(), qRound(measured)) << each.name;
        // The card moves to the second stage and the columns are torn down, which leaves stage 0
        // empty for the next case.
        card->setColumn(stage(1));
        board.removeColumns();
    }
}

TEST_F(ColumnSizes, AChangedHeightIsMeasuredAgain)
{
    makeBoard({QStringLiteral("To Do")});
    ListItem* card = addCard(stage(0), QStringLiteral("Title\nBody"));
    show();
    const int before = column(0).collectionView()->itemFrame({0, 0}).height();
    // The first layout must have cached the card's height, so the test checks that a change
    // replaces a stale entry.
    ASSERT_TRUE(board.cachedItemHeight(card));
    card->setNotesExpanded(true);
    card->setAttributedNotes(AttributedString(QStringLiteral("Title\nA body\nof\nmany\nlines")));
    // The card's notes change the height, but the column relayouts only when told the height
    // changed.
    column(0).itemHeightChanged(card, false);
    EXPECT_GT(column(0).collectionView()->itemFrame({0, 0}).height(), before);
    // QRect's bottom is top plus height minus one, so the next row must start one pixel below the
    // grown card.
    EXPECT_EQ(column(0).collectionView()->itemFrame({0, 1}).top(),
        column(0).collectionView()->itemFrame({0, 0}).bottom() + 1);
}

} // namespace
