/*
 * Parameterised GUI test that the chosen cards survive whatever reloads the board's columns. Each
 * ReloadEvent drives the window as a user would (search, tag filter, paste, drop, delete, undo and
 * redo, board or layout switch, zoom) and returns the cards that must be chosen afterwards. The
 * single test then checks that those cards are the ones the board holds, draws and reads as
 * selected, that Copy puts exactly their URIs on the clipboard, and that Delete removes exactly
 * them from the saved store. The fixture's helpers that act on the window call settle afterwards,
 * so each step sees the results of the one before.
 */
#include "Pelorins/board/FilterViewController.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/KanbanColumnListItem.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "Platform/core/UndoManager.h"
#include "support/MainWindowFixture.h"
#include "support/QStringPrinting.h"
#include "support/ShownCards.h"

#include <QCheckBox>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {

// Declared ahead because ReloadEvent's callable takes the fixture before the class is defined.
class SelectionThroughReloads;

// A reload of the board's columns, done as a user does it on the example boards of a first
// launch; it answers the cards that must be chosen afterwards.
struct ReloadEvent
{
    const char* name;
    // An empty list means no card may be chosen after the event.
    std::function<QList<ListItem*>(SelectionThroughReloads&)> run;
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const ReloadEvent& event, std::ostream* out)
{
    *out << event.name;
}

// Whatever reloads the columns, the cards a user chose stay chosen: the ones the board holds as
// selected are the ones drawn and read as selected, and Copy and Delete act on them alone.
class SelectionThroughReloads : public MainWindowFixture, public ::testing::WithParamInterface<ReloadEvent>
{
public:
    // Builds the example boards of a first launch, then opens the window on them.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        assembly->appDelegate().importExamples(true);
        window = &openWindow();
        // Layout changes then end at once, so no event leaves columns sliding when the checks run.
        board()->animator().setFinishesAtOnce(true);
        welcome = boardTitled(QStringLiteral("Welcome to Pelorins"));
        home = boardTitled(QStringLiteral("Home"));
        // A fatal failure here ends SetUp before showBoard, and the test body is skipped.
        ASSERT_TRUE(welcome && home);
        showBoard(welcome);
    }

    MacKanbanColumnsViewController* board() const { return assembly->board(); }

    // Searches every Kanban in the store, not only those in the sidebar; null when no title
    // matches.
    Kanban* boardTitled(const QString& title)
    {
        for (Kanban* kanban : manager.context()->fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban"))))
            if (kanban->title() == title)
                return kanban;
        return nullptr;
    }

    // Looks through both example boards, in their columns and then their main column, and returns
    // the first live match. Cards marked toBeDeleted are skipped, so a deleted card's title finds
    // nothing. After a paste, two cards can share a title; the first one found in this order wins.
    ListItem* card(const QString& title) const
    {
        for (Kanban* kanban : {welcome, home})
            for (KanbanColumn* stage : kanban->column() + QList<KanbanColumn*> {kanban->mainColumn()})
                for (ListItem* item : stage->item())
                    if (item->firstLineOfNotes() == title && !item->toBeDeleted())
                        return item;
        return nullptr;
    }

    // The ASSERT only leaves this helper; callers rely on the HasFatalFailure check in the test
    // body.
    void showBoard(Kanban* kanban)
    {
        selectInSidebar(kanban);
        settle();
        ASSERT_EQ(board()->kanban(), kanban);
    }

    // Animation is turned off on every column present at this moment, so columns created by a
    // reload stop animating too. Three rounds of event processing let events posted while handling
    // earlier events run as well.
    void settle()
    {
        for (MacKanbanColumnController* column : board()->columnControllers())
            column->collectionView()->setAnimationDuration(0);
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }

    // Columns hidden by the single-column layout are left out.
    QList<MacKanbanColumnController*> shownColumns() const
    {
        QList<MacKanbanColumnController*> shown;
        for (MacKanbanColumnController* column : board()->columnControllers())
            if (column->containerView()->isVisibleTo(window))
                shown.append(column);
        return shown;
    }

    // A click on the card beside its text, which chooses it without editing it.
    void click(ListItem* item, Qt::KeyboardModifiers modifiers = {})
    {
        // A null card, such as a title card() could not find, fails here rather than crashing.
        ASSERT_NE(item, nullptr);
        for (MacKanbanColumnController* column : shownColumns()) {
            const std::optional<IndexPath> path = column->indexPathFor(item);
            if (!path)
                continue;
            SectionedListView* list = column->collectionView();
            list->scrollToItem(*path, SectionedListView::ScrollPosition::Centre);
            settle();
            // The point is 3 pixels in from the list's left edge, at the row's vertical centre,
            // turned from content into viewport coordinates by subtracting the scroll offset.
            const QPoint point(3, list->itemFrame(*path).center().y() - list->contentOffset());
            QWidget* target = list->viewport()->childAt(point);
            // A hit on the notes editor or one of its children would start editing, so the click
            // goes to the viewport instead, which only chooses.
            if (!target || target->inherits("QTextEdit") || target->parentWidget()->inherits("QTextEdit"))
                target = list->viewport();
            QTest::mouseClick(target, Qt::LeftButton, modifiers, target->mapFrom(list->viewport(), point));
            settle();
            return;
        }
        // Reached when no column on screen holds the card, for example one hidden by a search;
        // FAIL returns from this helper.
        FAIL() << "not shown: " << item->firstLineOfNotes().toStdString();
    }

    // A click on the column's list below its last row.
    void clickBelowTheRows(MacKanbanColumnController* column)
    {
        SectionedListView* list = column->collectionView();
        // Finds the frame of the last row of the last section and aims 30 pixels below it.
        const int last = list->numberOfSections() - 1;
        const QRect frame = list->itemFrame(IndexPath {last, list->numberOfItems(last) - 1});
        const QPoint point(20, frame.bottom() + 30 - list->contentOffset());
        // The point must stay inside the viewport and hit no row, or the click would not land on
        // empty space.
        ASSERT_LT(point.y(), list->viewport()->height());
        ASSERT_FALSE(list->indexPathAt(list->contentPointFromViewport(point)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
        settle();
    }

    // Puts the card's node on the clipboard `times` times over, as a hand-made clipboard might.
    static void putOnClipboard(ListItem* item, int times)
    {
        QJsonArray nodes;
        for (int i = 0; i < times; ++i)
            nodes.append(JSONWriter::genericTraversingNode(item, true));
        auto* data = new QMimeData;
        data->setData(NotesTextView::cardDataType, QJsonDocument(nodes).toJson(QJsonDocument::Compact));
        QGuiApplication::clipboard()->setMimeData(data);
    }

    void search(const QString& text)
    {
        QLineEdit* field = window->searchField();
        field->setFocus();
        // An empty text clears the field and does not wait for the board.
        if (text.isEmpty()) {
            field->clear();
        } else {
            field->setText(text);
            // The board takes up a new term some time after the field changes, so this waits for
            // it for up to three seconds.
            ASSERT_TRUE(QTest::qWaitFor([&] { return board()->searchTerm() == text; }, 3000));
        }
        settle();
    }

    // Checks or unchecks the tag's box in the tag filter panel the toolbar opens.
    void filterByTag(const QString& name, bool on)
    {
        // The panel opens in a top-level window of its own; the last visible one holding a
        // FilterViewController is used.
        window->tagsButton()->click();
        settle();
        FilterViewController* panel = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = top->findChild<FilterViewController*>(); found && top->isVisible())
                panel = found;
        ASSERT_NE(panel, nullptr);
        // A box is clicked only when its state differs from `on`, so asking for the current state
        // does nothing. The click at x = 4 is meant to hit the box's check indicator.
        for (QCheckBox* box : panel->checkButtons())
            if (box->text() == QLatin1Char('#') + name && box->isChecked() != on)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        panel->window()->close();
        settle();
    }

    void choose(const QString& title)
    {
        MainWindowFixture::choose(*window, title);
        settle();
    }

    void undo()
    {
        window->undoManager()->undo();
        settle();
    }

    void redo()
    {
        window->undoManager()->redo();
        settle();
    }

    // The cards' views in the columns on screen, scrolled into view or kept ready near it.
    QList<ListItemCellView*> shownCells() const { return ShownCards::cells(*board()); }

    // Scrolls each card into view in the column on screen showing it; false for a card that no
    // column on screen shows.
    bool bringIntoView(const QList<ListItem*>& cards)
    {
        for (ListItem* item : cards) {
            bool shown = false;
            for (MacKanbanColumnController* column : shownColumns())
                if (const std::optional<IndexPath> path = column->indexPathFor(item)) {
                    column->collectionView()->scrollToItem(*path, SectionedListView::ScrollPosition::Centre);
                    shown = true;
                }
            if (!shown)
                return false;
        }
        settle();
        return true;
    }

    // Keys and commands go where the user's last click in the board left them; from outside it,
    // to the card shown chosen, else to a column.
    void focusBoard()
    {
        // Focus already inside the board is kept, so keys follow the user's last click there.
        if (board()->isAncestorOf(QApplication::focusWidget()))
            return;
        for (ListItemCellView* cell : shownCells())
            if (cell->isSelected()) {
                cell->setFocus(Qt::MouseFocusReason);
                return;
            }
        shownColumns().first()->collectionView()->setFocus(Qt::MouseFocusReason);
    }

    void pressDelete()
    {
        focusBoard();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        settle();
    }

    // The cards of the stage that are not among `before`.
    static QList<ListItem*> cardsAddedTo(const KanbanColumn* stage, const QList<ListItem*>& before)
    {
        QList<ListItem*> added = stage->item();
        // Keeps the stage's order, so a single paste gives a one-card list.
        added.removeIf([&](ListItem* item) { return before.contains(item); });
        return added;
    }

    // The cards Copy puts on the clipboard, by their URIs; none when it leaves the clipboard alone.
    QSet<QString> copiedCards()
    {
        // Plain text is put on the clipboard first, so a Copy that writes no card data yields an
        // empty set, not cards left over from an event's own Copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("left alone"));
        focusBoard();
        choose(QStringLiteral("Copy"));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QSet<QString> uris;
        if (!data || !data->hasFormat(NotesTextView::cardDataType))
            return uris;
        for (const QJsonValue& node : QJsonDocument::fromJson(data->data(NotesTextView::cardDataType)).array())
            uris.insert(node.toObject().value(QStringLiteral("ListItem")).toObject().value("objectIDURI").toString());
        return uris;
    }

    // The first lines of the cards a restart finds, sorted.
    QStringList storedCards()
    {
        // Saves first, then opens a second store manager so the titles come from what is on disk,
        // not from the live context.
        assembly->appDelegate().saveAction(nullptr);
        CoreDataManager restarted(std::make_shared<CoreDataMigrator>());
        restarted.setup([] {}, [](const StoreError&) {});
        // A store that fails to load gives one marker entry, so the comparison fails visibly
        // instead of matching an empty list.
        if (!restarted.context())
            return {QStringLiteral("(store not loaded)")};
        QStringList titles;
        // Duplicate titles are kept, so a pasted copy counts apart from its source.
        for (ListItem* item : restarted.context()->fetchAs<ListItem>(FetchRequest(QStringLiteral("ListItem"))))
            if (!item->toBeDeleted())
                titles.append(item->firstLineOfNotes());
        titles.sort();
        return titles;
    }

    MainWindowController* window = nullptr;
    Kanban* welcome = nullptr;
    Kanban* home = nullptr;
};

TEST_P(SelectionThroughReloads, TheChosenCardsAreDrawnReadCopiedAndDeleted)
{
    const QList<ListItem*> expected = GetParam().run(*this);
    // A fatal failure inside run, such as a click on a card not shown, makes the checks below
    // meaningless.
    if (HasFatalFailure())
        return;
    const QSet<ListItem*> chosen(expected.cbegin(), expected.cend());
    EXPECT_EQ(ShownCards::held(*board()), chosen);
    // Scrolled into view before the drawn and read checks, which look at cells that exist.
    EXPECT_TRUE(bringIntoView(expected));
    EXPECT_EQ(ShownCards::drawnSelected(*board()), chosen);
    EXPECT_EQ(ShownCards::readSelected(*board()), chosen);

    QSet<QString> uris;
    for (ListItem* item : expected)
        uris.insert(item->objectIDURI().toString());
    EXPECT_EQ(copiedCards(), uris);

    QStringList kept = storedCards();
    // removeOne drops a single entry, so when "Links" and its pasted copy are both stored and only
    // the copy is chosen, one "Links" is expected to remain.
    for (ListItem* item : expected)
        kept.removeOne(item->firstLineOfNotes());
    // With no chosen cards, Delete must leave the store unchanged.
    pressDelete();
    EXPECT_EQ(storedCards(), kept);
}

const ReloadEvent reloadEvents[] = {
    {"SearchCleared",
        [](SelectionThroughReloads& t) {
            t.search(QStringLiteral("Tags"));
            t.click(t.card(QStringLiteral("Tags are hashtags")));
            // A card clicked while the search showed it stays chosen once the search is cleared.
            t.search(QString());
            return QList<ListItem*> {t.card(QStringLiteral("Tags are hashtags"))};
        }},
    {"SearchHidingTheChosenCard",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Checklists")));
            // A search that hides the chosen card drops it from the selection.
            t.search(QStringLiteral("Tags"));
            return QList<ListItem*> {};
        }},
    {"TagFilterOnAndOff",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Tags are hashtags")));
            t.filterByTag(QStringLiteral("today"), true);
            t.filterByTag(QStringLiteral("today"), false);
            return QList<ListItem*> {t.card(QStringLiteral("Tags are hashtags"))};
        }},
    {"Paste",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Links")));
            t.choose(QStringLiteral("Copy"));
            t.click(t.card(QStringLiteral("Due dates")));
            t.choose(QStringLiteral("Paste"));
            // The pasted copy is expected as the second card of the welcome board's second column,
            // and chosen in place of the card that was clicked.
            KanbanColumn* doing = t.welcome->column().at(1);
            return QList<ListItem*> {doing->item().at(1)};
        }},
    {"PasteUnderASearch",
        [](SelectionThroughReloads& t) {
            t.search(QStringLiteral("Drag"));
            t.click(t.card(QStringLiteral("Drag cards between stages")));
            t.choose(QStringLiteral("Copy"));
            // Paste while the search narrows the board; the copy must still be chosen once the
            // search is cleared.
            t.choose(QStringLiteral("Paste"));
            t.search(QString());
            KanbanColumn* doing = t.welcome->column().at(1);
            return QList<ListItem*> {doing->item().at(2)};
        }},
    {"PasteOfNodesSharingOneIdentifier",
        [](SelectionThroughReloads& t) {
            KanbanColumn* doing = t.welcome->column().at(1);
            const QList<ListItem*> before = doing->item();
            t.putOnClipboard(t.card(QStringLiteral("Links")), 3);
            t.click(t.card(QStringLiteral("Due dates")));
            t.choose(QStringLiteral("Paste"));
            const QList<ListItem*> made = t.cardsAddedTo(doing, before);
            // Three nodes with one identifier must make one card, not three.
            EXPECT_EQ(made.size(), 1);
            return made;
        }},
    {"Drop",
        [](SelectionThroughReloads& t) {
            ListItem* links = t.card(QStringLiteral("Links"));
            t.click(links);
            // Calls moveDraggedItems directly, with another column controller as the last
            // argument, as a drop does; "Links" must stay chosen.
            t.board()->columnControllerFor(0)->moveDraggedItems(
                {IndexPath {0, 0}}, IndexPath {0, 1}, t.board()->columnControllerFor(2));
            t.settle();
            return QList<ListItem*> {links};
        }},
    {"DropOnTodaysHeader",
        [](SelectionThroughReloads& t) {
            ListItem* due = t.card(QStringLiteral("Due dates"));
            t.click(due);
            MacKanbanColumnController* done = t.board()->columnControllerFor(3);
            // Moves row 0 of section 0 onto the head of section 0, as a drop on the header does;
            // "Due dates" must stay chosen.
            done->moveDraggedItems({IndexPath {0, 0}}, IndexPath {0, 0}, t.board()->columnControllerFor(1));
            t.settle();
            return QList<ListItem*> {due};
        }},
    {"Delete",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Checklists")));
            t.pressDelete();
            return QList<ListItem*> {};
        }},
    {"UndoOfADelete",
        [](SelectionThroughReloads& t) {
            ListItem* checklists = t.card(QStringLiteral("Checklists"));
            t.click(checklists);
            t.pressDelete();
            t.click(t.card(QStringLiteral("Links")));
            // The undo restores "Checklists" as chosen, although "Links" was clicked after the
            // delete.
            t.undo();
            return QList<ListItem*> {checklists};
        }},
    {"UndoOfADeleteOfTwoCardsApart",
        [](SelectionThroughReloads& t) {
            const QList<ListItem*> two {
                t.card(QStringLiteral("Click a card to edit it")), t.card(QStringLiteral("Tags are hashtags"))};
            t.click(two.first());
            // The Control-click adds the second card to the selection rather than replacing it.
            t.click(two.last(), Qt::ControlModifier);
            t.pressDelete();
            t.undo();
            return two;
        }},
    {"RedoOfAPaste",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Links")));
            t.choose(QStringLiteral("Copy"));
            t.click(t.card(QStringLiteral("Click a card to edit it")));
            t.choose(QStringLiteral("Paste"));
            t.undo();
            KanbanColumn* toDo = t.welcome->column().at(0);
            // Taken after the undo, so the card the redo brings back counts as added; it must be
            // chosen in place of "Tags are hashtags".
            const QList<ListItem*> before = toDo->item();
            t.click(t.card(QStringLiteral("Tags are hashtags")));
            t.redo();
            return t.cardsAddedTo(toDo, before);
        }},
    {"BoardSwitch",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Checklists")));
            // Showing another board leaves nothing chosen.
            t.showBoard(t.home);
            return QList<ListItem*> {};
        }},
    {"BoardSwitchAndBack",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Checklists")));
            t.showBoard(t.home);
            // Coming back does not bring the earlier choice back.
            t.showBoard(t.welcome);
            return QList<ListItem*> {};
        }},
    {"LayoutSwitch",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Links")));
            t.choose(QStringLiteral("View as Single Column"));
            return QList<ListItem*> {t.card(QStringLiteral("Links"))};
        }},
    {"LayoutSwitchAndBack",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Links")));
            t.choose(QStringLiteral("View as Single Column"));
            t.choose(QStringLiteral("View as Multiple Columns"));
            return QList<ListItem*> {t.card(QStringLiteral("Links"))};
        }},
    {"SearchClearedInTheOneList",
        [](SelectionThroughReloads& t) {
            // The same search-and-clear case as SearchCleared, run in the single-list layout.
            t.choose(QStringLiteral("View as Single Column"));
            t.search(QStringLiteral("Links"));
            t.click(t.card(QStringLiteral("Links")));
            t.search(QString());
            return QList<ListItem*> {t.card(QStringLiteral("Links"))};
        }},
    {"ClickOnAnotherColumnsEmptySpace",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Links")));
            // A click on empty space in another column clears the selection.
            t.clickBelowTheRows(t.board()->columnControllerFor(1));
            return QList<ListItem*> {};
        }},
    {"Zoom",
        [](SelectionThroughReloads& t) {
            t.click(t.card(QStringLiteral("Drag cards between stages")));
            t.choose(QStringLiteral("75%"));
            return QList<ListItem*> {t.card(QStringLiteral("Drag cards between stages"))};
        }},
};

// Test names come straight from the event names, which gtest accepts as they are made only of
// letters.
INSTANTIATE_TEST_SUITE_P(ReloadEvents, SelectionThroughReloads, ::testing::ValuesIn(reloadEvents),
    [](const ::testing::TestParamInfo<ReloadEvent>& info) { return std::string(info.param.name); });

} // namespace
