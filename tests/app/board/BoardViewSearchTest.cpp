#include "BoardViewFixture.h"

#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "PelorinsKit/model/Tag.h"
#include "support/ShownPixels.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <algorithm>

namespace {

class BoardViewSearch : public BoardViewFixture
{
protected:
    BoardViewSearch()
    {
        kanban = build.addBoard("Fruit", {"Picked", "Eaten"});
        red = build.addTag(kanban, "red");
        green = build.addTag(kanban, "green");
        KanbanColumn* picked = kanban->column().at(0);
        redApple = addCard(picked, "an apple", {red});
        greenApple = addCard(picked, "another apple", {green});
        redCherry = addCard(picked, "a cherry", {red});
        addCard(picked, "a pear .* (literally)", {});
        addCard(kanban->column().at(1), "an apple core", {red});
        show(kanban);
    }

    QString countOf(int section) const { return controller(section)->topHeaderView()->rightLabel(); }

    Kanban* kanban;
    Tag* red;
    Tag* green;
    ListItem* redApple;
    ListItem* greenApple;
    ListItem* redCherry;
};

} // namespace

TEST_F(BoardViewSearch, TagsAndTextTogetherKeepOnlyCardsPassingBoth)
{
    QLineEdit field(QStringLiteral("apple"));
    board->searchTermChanged(&field);
    EXPECT_EQ(countOf(0), "2/4 cards");
    board->setTagFilter(QList<Tag*> {red});
    EXPECT_EQ(shownCards(controller(0)), QList<ListItem*> {redApple});
    EXPECT_EQ(countOf(0), "1/4 cards");
    EXPECT_EQ(countOf(1), "1 card");

    field.clear();
    board->searchTermChanged(&field);
    EXPECT_EQ(shownCards(controller(0)), (QList<ListItem*> {redApple, redCherry}));
    board->setTagFilter(std::nullopt);
    EXPECT_EQ(shownCards(controller(0)), kanban->column().at(0)->item());
    EXPECT_EQ(countOf(0), "4 cards");
}

TEST_F(BoardViewSearch, AnEmptyTagListTurnsTheButtonOffAndStillReloads)
{
    QSignalSpy changes(board.get(), &MacKanbanColumnsViewController::tagFilterChanged);
    board->setTagFilter(QList<Tag*> {green});
    EXPECT_EQ(shownCards(controller(0)), QList<ListItem*> {greenApple});
    board->setTagFilter(QList<Tag*> {});
    EXPECT_EQ(shownCards(controller(0)), kanban->column().at(0)->item());
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(changes.at(1).at(0).toBool());
}

TEST_F(BoardViewSearch, SearchTextIsMatchedLiterallyAtAnyLength)
{
    const struct
    {
        QString term;
        int shown;
    } cases[] = {
        {".*", 1},
        {"(literally)", 1},
        {"APPLE", 2},
        {QString(20000, QLatin1Char('a')), 0},
        {"", 4},
    };
    for (const auto& c : cases) {
        board->setSearchTerm(c.term);
        board->reloadColumns();
        EXPECT_EQ(shownCards(controller(0)).size(), c.shown) << c.term.left(20).toStdString();
    }
}

TEST_F(BoardViewSearch, DeletedOrForeignTagsInTheFilterMatchNothing)
{
    Kanban* other = build.addBoard("Other");
    Tag* foreign = build.addTag(other, "red");
    Tag* gone = build.addTag(kanban, "gone");
    greenApple->setTags({green, gone});
    store.context().deleteObject(gone);

    board->setTagFilter(QList<Tag*> {foreign, gone});
    EXPECT_TRUE(shownCards(controller(0)).isEmpty());
    EXPECT_EQ(countOf(0), "0/4 cards");
    board->setTagFilter(QList<Tag*> {foreign, gone, green});
    EXPECT_EQ(shownCards(controller(0)), QList<ListItem*> {greenApple});
}

// Each keystroke changes which cards show and nothing of a card still shown: it keeps its widget
// and the notes put into it, whose highlights alone follow the search.
TEST_F(BoardViewSearch, KeystrokesLeaveTheNotesOfCardsStillShownInPlace)
{
    struct Shown
    {
        ListItemCellView* cell;
        int revision;
    };
    const auto shownNow = [&] {
        QHash<ListItem*, Shown> shown;
        for (ListItem* card : kanban->column().at(0)->item())
            if (ListItemCellView* cell = controller(0)->cellShowing(card))
                shown.insert(card, {cell, cell->noteTextView()->document()->revision()});
        return shown;
    };
    const QHash<ListItem*, Shown> before = shownNow();
    ASSERT_EQ(before.size(), 4);
    const struct
    {
        QString term;
        QList<ListItem*> shown;
        int highlightAt;
    } keystrokes[] = {
        {"a", {redApple, greenApple, redCherry, kanban->column().at(0)->item().at(3)}, 0},
        {"ap", {redApple, greenApple}, 3},
        {"APPLE", {redApple, greenApple}, 3},
        {"an apple", {redApple}, 0},
    };
    for (const auto& keystroke : keystrokes) {
        SCOPED_TRACE(keystroke.term.toStdString());
        board->setSearchTerm(keystroke.term);
        board->reloadColumns();
        EXPECT_EQ(shownCards(controller(0)), keystroke.shown);
        const QHash<ListItem*, Shown> after = shownNow();
        EXPECT_EQ(after.size(), keystroke.shown.size());
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            EXPECT_EQ(it->cell, before.value(it.key()).cell);
            EXPECT_EQ(it->revision, before.value(it.key()).revision);
        }
        const QList<TextRange> highlights = controller(0)->cellShowing(redApple)->noteTextView()->searchHighlights();
        ASSERT_FALSE(highlights.isEmpty());
        EXPECT_EQ(highlights.first().location, keystroke.highlightAt);
        EXPECT_EQ(highlights.first().length, keystroke.term.size());
    }
}

// A keystroke repaints where the finds of the cards still shown changed, not those cards whole:
// every card on screen was drawn again at each keystroke.
TEST_F(BoardViewSearch, AKeystrokeRepaintsOnlyWhereTheFindsOfCardsStillShownChanged)
{
    struct PaintedRegion : QObject
    {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
        QRegion region;
    } painted;
    board->setSearchTerm(QStringLiteral("ap"));
    board->reloadColumns();
    settle();
    ListItemCellView* cell = controller(0)->cellShowing(redApple);
    ASSERT_TRUE(cell);
    cell->installEventFilter(&painted);

    board->setSearchTerm(QStringLiteral("app"));
    board->reloadColumns();
    settle();
    ASSERT_EQ(controller(0)->cellShowing(redApple), cell);
    EXPECT_FALSE(painted.region.isEmpty()) << "the find grew by a letter";
    EXPECT_FALSE(painted.region.intersects(cell->checkButton()->geometry())) << "the card is not drawn whole";

    painted.region = QRegion();
    board->reloadColumns();
    settle();
    EXPECT_TRUE(painted.region.isEmpty()) << "the same finds draw nothing";
}

// A column out of sight while a keystroke changes its finds shows them once scrolled to, as a
// paint of it whole shows them.
TEST_F(BoardViewSearch, AColumnScrolledToAfterAKeystrokeShowsItsFinds)
{
    Kanban* wide = boardWithCards("Wide", {1, 1, 1, 1, 1, 1, 1, 1});
    show(wide);
    ListItem* last = wide->column().at(7)->item().first();
    for (const QString& term : {QStringLiteral("card"), QStringLiteral("card 1")}) {
        board->setSearchTerm(term);
        board->reloadColumns();
        settle();
    }
    ListItemCellView* cell = controller(7)->cellShowing(last);
    ASSERT_TRUE(cell);
    QWidget* notes = cell->noteTextView()->viewport();
    ASSERT_TRUE(notes->visibleRegion().isEmpty()) << "the last column starts out of sight";
    EXPECT_EQ(cell->noteTextView()->searchHighlights(), (QList<TextRange> {{8, 6}}));

    QScrollBar* bar = board->scrollView()->horizontalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    ASSERT_FALSE(notes->visibleRegion().isEmpty());
    const QImage shown = shownPixels(notes);
    int yellow = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            yellow += shown.pixelColor(x, y) == QColor(Qt::yellow) ? 1 : 0;
    EXPECT_GT(yellow, 0);
    notes->update();
    settle();
    EXPECT_EQ(shown, shownPixels(notes));
}

// A keystroke changes what a column counts, not what its header offers: set up again at each
// keystroke, the menu of every header was made anew.
TEST_F(BoardViewSearch, KeystrokesRewriteOnlyTheCountOfEachColumnsHeader)
{
    ListItemHeaderCellView* header = controller(0)->topHeaderView();
    ASSERT_TRUE(header);
    auto* menu = header->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    const QList<QPointer<QAction>> offered(menu->actions().cbegin(), menu->actions().cend());
    ASSERT_EQ(offered.size(), 5);
    const struct
    {
        QString term;
        QString count;
    } keystrokes[] = {{"a", "4 cards"}, {"ap", "2/4 cards"}, {"apple", "2/4 cards"}, {"", "4 cards"}};
    for (const auto& keystroke : keystrokes) {
        SCOPED_TRACE(keystroke.term.toStdString());
        board->setSearchTerm(keystroke.term);
        board->reloadColumns();
        EXPECT_EQ(countOf(0), keystroke.count);
        EXPECT_EQ(header->findChildren<QMenu*>(), QList<QMenu*> {menu});
        for (const QPointer<QAction>& action : offered)
            EXPECT_TRUE(action) << "the header's menu keeps its items";
        EXPECT_EQ(menu->actions().size(), offered.size());
    }
}

// A search reads the plain text the cards keep, from the first keystroke on: never their notes,
// which showing them, reloading them or a card leaving a cell does not make it read again. The
// texts kept here differ from the notes, so that a card read again would show it.
TEST_F(BoardViewSearch, KeystrokesReadTheTextTheCardsKeepNeverTheirNotes)
{
    // Once the board has read its cards' texts, as it does on other threads when it shows.
    const QList<ListItem*> cards = kanban->allCards();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(cards.cbegin(), cards.cend(), [](ListItem* c) { return c->hasPlainNotesText(); }); }));
    for (ListItem* card : kanban->column().at(0)->item())
        card->setPlainNotesText(card->attributedNotesData(), CompactText(card->plainNotesText().toString() + " kept"));
    ListItem* pear = kanban->column().at(0)->item().at(3);
    const struct
    {
        QString term;
        QList<ListItem*> shown;
    } keystrokes[] = {
        {"k", {redApple, greenApple, redCherry, pear}},
        {"kept", {redApple, greenApple, redCherry, pear}},
        {"cherry kept", {redCherry}},
        {"", {redApple, greenApple, redCherry, pear}},
        {"apple kept", {redApple, greenApple}},
        {"pear", {pear}},
        {"y) kept", {pear}},
    };
    for (const auto& keystroke : keystrokes) {
        board->setSearchTerm(keystroke.term);
        board->reloadColumns();
        EXPECT_EQ(shownCards(controller(0)), keystroke.shown) << keystroke.term.toStdString();
    }
}

// A search typed while the board's texts are still being read shows the matching cards at once,
// not a count that is wrong until the reading ends.
TEST_F(BoardViewSearch, ASearchTypedWhileTheTextsAreReadShowsTheMatchingCardsAtOnce)
{
    Kanban* orchard = boardWithCards("Orchard", {300, 300});
    ListItem* plum = addCard(orchard->column().at(1), "a ripe plum");
    board->setKanban(orchard);
    board->loadKanban();
    // The first paint starts the reading; nothing it posts is handled before the keystrokes.
    board->repaint();
    QCoreApplication::sendPostedEvents(board.get(), QEvent::MetaCall);
    ASSERT_TRUE(board->searchTextsStillComing());
    for (const QString& term : {QStringLiteral("ri"), QStringLiteral("ripe")}) {
        board->setSearchTerm(term);
        board->reloadColumns();
    }
    EXPECT_TRUE(shownCards(controller(0)).isEmpty());
    EXPECT_EQ(shownCards(controller(1)), QList<ListItem*> {plum});
    EXPECT_EQ(countOf(1), "1/301 cards");

    ASSERT_TRUE(QTest::qWaitFor([&] { return !board->searchTextsStillComing(); }, 20000));
    EXPECT_TRUE(shownCards(controller(0)).isEmpty());
    EXPECT_EQ(shownCards(controller(1)), QList<ListItem*> {plum});
    EXPECT_EQ(countOf(1), "1/301 cards");
}
