/*
 * Tests that assemble the whole main window and drive it as a user would, checking that the
 * sidebar, board pane, menus, toolbar buttons, undo history and store file move together. Most
 * tests add boards with StoreBuilder and save, call openWindow, pick a board with selectInSidebar,
 * and turn the event loop with processEvents so layout, undo steps and saves land before they are
 * checked. The scripted alert and file-panel presenters hand out queued answers, so each answer is
 * enqueued before the action that asks for it. The last test rebuilds the assembly from the same
 * services to read what a next run shows, and storedFirstLine opens a second store manager to read
 * what a restart would find on disk.
 */
#include "Pelorins/shell/MainWindowAssembly.h"
#include "Pelorins/archive/ImportExportViewController.h"
#include "Pelorins/board/EditingTextField.h"
#include "Pelorins/board/FilterViewController.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/CardNotesUndo.h"
#include "Pelorins/card/DeferredSave.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/KanbanColumnScrollview.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/common/MainWindowActions.h"
#include "Pelorins/shell/AppDelegate.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "Pelorins/shell/MainWindowController.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Pelorins/sidebar/ProjectRecoveryViewController.h"
#include "Pelorins/sidebar/SourceOutlineView.h"
#include "Pelorins/sidebar/SourceTreeModel.h"
#include "PelorinsKit/board/DoneItemsMover.h"
#include "PelorinsKit/board/KanbanColumnListItemsMover.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/services/PackageManagerUpdater.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/FakeBoardPane.h"
#include "support/FakeCalendarStore.h"
#include "support/MainWindowFixture.h"
#include "support/QStringPrinting.h"
#include "support/StoreBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace A = MainWindowActions;

namespace {

// Adds to the shared window fixture a way to reach the preferences, which open as a top-level
// window of their own rather than inside the main window.
class MainWindowAssemblyTest : public MainWindowFixture
{
protected:
    // Opens the preferences from the File menu and puts them in front of the main window.
    QWidget& openPreferences(MainWindowController& window)
    {
        // The action runs at once on trigger, so the loop below expects the preferences window to
        // exist by then.
        menuItem(window, QStringLiteral("Preferences…"))->trigger();
        QWidget* preferences = nullptr;
        // Found by object name among the top-level windows; if several carried that name, the last
        // one listed would be returned.
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            if (topLevel->objectName() == QLatin1String("preferencesWindow"))
                preferences = topLevel;
        }
        EXPECT_NE(preferences, nullptr);
        // Made active so that keys sent afterwards, such as Ctrl+W and Ctrl+Q in the tests below,
        // start from the preferences and not from the main window.
        QApplication::setActiveWindow(preferences);
        QApplication::processEvents();
        return *preferences;
    }
};

} // namespace

TEST_F(MainWindowAssemblyTest, TheWindowHoldsTheSidebarAndItsOwnHistory)
{
    MainWindowController& window = openWindow();
    EXPECT_EQ(assembly->appDelegate().mainWindowController(), &window);
    EXPECT_TRUE(window.isVisible());
    // The undo history is a child object of the window, so each window owns its own history and it
    // goes when the window goes.
    EXPECT_EQ(window.undoManager()->parent(), &window);
    // The router answers at application level through the same delegate that holds the window.
    EXPECT_EQ(assembly->router().applicationResponder(), &assembly->appDelegate());

    MainSplitViewController* split = assembly->splitView();
    ASSERT_EQ(split, window.splitViewController());
    ASSERT_NE(assembly->sidebar(), nullptr);
    EXPECT_EQ(split->sidebarViewController(), assembly->sidebar());
    // The sidebar is the split view's pane at index 0; the board takes index 1, as a later test
    // checks.
    EXPECT_EQ(split->widget(0), assembly->sidebar());
    EXPECT_EQ(assembly->sidebar()->rootObject(), manager.getRootObject(false));
}

// On a first launch the window takes the width that shows the sidebar and every column of the
// board it opens with, as far as the screen's free area allows, its frame and title bar inside
// that area (the ctest case FirstWindow.OnVirtualDisplay runs this on a screen wide enough,
// FirstWindow.UnderWindowManager on a small one with a frame around the window and a panel).
TEST_F(MainWindowAssemblyTest, TheFirstWindowShowsTheWholeFirstBoardWhereTheScreenAllows)
{
    StoreBuilder builder(*manager.context());
    Kanban* first = builder.addBoard(
        QStringLiteral("Aardvark"), {QStringLiteral("To Do"), QStringLiteral("Doing"), QStringLiteral("Waiting")});
    ASSERT_TRUE(manager.saveContext());
    // Storing the board's identifier as the last selected one makes the window open on Aardvark
    // with its three stages.
    defaults.setValue(KDLeftSidebarViewController::lastSelectedBoardIdentifierKey, first->uniqueIdentifier());
    MainWindowController& window = openWindow();
    QApplication::processEvents();
    MacKanbanColumnsViewController* board = assembly->board();
    ASSERT_TRUE(board->kanban());
    ASSERT_EQ(board->kanban()->title(), QStringLiteral("Aardvark"));
    // The free area leaves out panels and docks, so the window's frame, not only its client area,
    // is checked against it.
    const QRect screen = window.screen()->availableGeometry();
    // The desktop's frame is known once the window is on screen; the window fits itself to it then.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Polled for up to 5 s because a window manager may move or frame the window after it is first
    // exposed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.contains(window.frameGeometry()); }, 5000))
        << "inside the screen's free area: " << window.frameGeometry().x() << ", " << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << " x " << window.frameGeometry().height();
    // Window width minus board width is the sidebar and chrome; adding the whole board's width
    // gives what showing every column needs. With a 1200 window, a 900 board and a 1000 board
    // width, 1300 is needed, and on a 1280 wide free area the else branch applies.
    const int needed = window.width() - board->width() + board->wholeBoardWidth();
    if (needed <= screen.width()) {
        // A scroll bar maximum of 0 means there is nothing to scroll sideways to.
        EXPECT_EQ(board->scrollView()->horizontalScrollBar()->maximum(), 0) << "every column shows";
        EXPECT_EQ(board->scrollView()->viewport()->width(), board->wholeBoardWidth());
        // When everything fits, the window is still expected to be at least 1200 pixels wide.
        EXPECT_GE(window.width(), 1200);
    } else {
        // Otherwise the frame, title bar included, fills the free area's width exactly.
        EXPECT_EQ(window.frameGeometry().width(), screen.width()) << "as wide as the screen allows";
    }
}

TEST_F(MainWindowAssemblyTest, ABoardChosenInTheSidebarReachesTheBoardPaneAndIsSaved)
{
    MainWindowController& window = openWindow();
    FakeBoardPane board(&assembly->router());
    // The fake pane replaces the real board, so the test reads exactly what the sidebar hands to
    // the board pane.
    assembly->splitView()->setKanbanColumnsViewController(&board);

    selectInSidebar(chores);
    EXPECT_EQ(board.kanban(), chores);
    EXPECT_EQ(board.splitView, assembly->splitView());
    // The window's title follows the board shown.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Chores"));
    // The export mark that showing sets is saved through the delegate.
    EXPECT_TRUE(chores->isExport());
    EXPECT_FALSE(manager.context()->hasChanges());

    // Another board empties the window's search field along with the board's search.
    window.searchField()->setText(QStringLiteral("milk"));
    // Both the field and the pane get a term, so the next step can show that choosing a board
    // clears each of them.
    board.setSearchTerm(QStringLiteral("milk"));
    selectInSidebar(plans);
    EXPECT_EQ(board.kanban(), plans);
    EXPECT_EQ(window.searchField()->text(), QString());
    // No search is held as nullopt, not as an empty string.
    EXPECT_EQ(board.searchTerm(), std::nullopt);
}

TEST_F(MainWindowAssemblyTest, TheBoardShowsTheChosenBoardAndRevealsALinkedCard)
{
    StoreBuilder builder(*manager.context());
    // The card goes to plans' first stage while the tag belongs to chores, so revealing the card
    // has to switch boards.
    ListItem* card = builder.addCard(plans->column().first());
    Tag* tag = builder.addTag(chores, QStringLiteral("urgent"));
    MainWindowController& window = openWindow();
    MacKanbanColumnsViewController* board = assembly->board();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(assembly->splitView()->kanbanColumnsViewController(), board);
    EXPECT_EQ(assembly->splitView()->widget(1), board);

    selectInSidebar(chores);
    ASSERT_EQ(board->kanban(), chores);
    // One controller per stage plus one more.
    EXPECT_EQ(board->columnControllers().size(), chores->column().size() + 1);
    board->setTagFilter(QList<Tag*> {tag});
    // Setting a tag filter lights the tags button in the toolbar.
    EXPECT_TRUE(window.tagsButton()->isChecked());

    // A card link shows the card's board, which selects the card.
    NotificationCenter::shared().post(
        NotificationName::cardURLReceived, nullptr, {{QStringLiteral("listItem"), QVariant::fromValue(card)}});
    EXPECT_EQ(board->kanban(), plans);
    // Switching boards drops the tag filter, and the button goes dark with it.
    EXPECT_FALSE(window.tagsButton()->isChecked());
    // IndexPath {0, 0} is section 0, item 0: the first card of the first stage, where the builder
    // put it.
    EXPECT_EQ(board->columnControllerFor(0)->collectionView()->selectionIndexPaths(), (QSet<IndexPath> {{0, 0}}));
}

// A board driven through the window: the View menu's layouts and zoom, Ctrl+J, the search field.
TEST_F(MainWindowAssemblyTest, TheWindowsMenusKeysAndSearchFieldActOnTheShownBoard)
{
    StoreBuilder builder(*manager.context());
    // Six stages with two cards each, their notes "Seeds tomato", "Seeds bean" and so on, so a
    // search for tomato keeps one card in every stage.
    Kanban* garden = builder.addBoard(QStringLiteral("Garden"),
        {QStringLiteral("Seeds"), QStringLiteral("Sown"), QStringLiteral("Sprouted"), QStringLiteral("Planted"),
            QStringLiteral("Grown"), QStringLiteral("Picked")});
    for (KanbanColumn* stage : garden->column()) {
        for (const QString& plant : {QStringLiteral("tomato"), QStringLiteral("bean")}) {
            ListItem* card = builder.addCard(stage);
            card->setAttributedNotes(AttributedString(stage->title() + u' ' + plant, normalAttributes()));
        }
    }
    // The sixth stage, Picked, is bookmarked for Ctrl+J to find.
    garden->column().at(5)->setBookmarked(true);
    MainWindowController& window = openWindow();
    // At 1200 wide the sixth stage lies past the right edge, as the assert before Ctrl+J requires.
    window.resize(1200, 800);
    MacKanbanColumnsViewController* board = assembly->board();
    // Animations end at once, so geometry read right after a change is the final one.
    board->animator().setFinishesAtOnce(true);
    selectInSidebar(garden);
    QApplication::processEvents();
    ASSERT_TRUE(board->viewAsMultiColumn());
    // isVisibleTo judges visibility relative to the board, so it counts only the columns the
    // layout hides or shows.
    const auto visibleColumns = [board] {
        int visible = 0;
        for (MacKanbanColumnController* column : board->columnControllers())
            visible += column->containerView()->isVisibleTo(board);
        return visible;
    };
    // Seven are six stages plus the extra controller.
    EXPECT_EQ(visibleColumns(), 7);

    choose(window, QStringLiteral("View as Single Column"));
    EXPECT_FALSE(board->viewAsMultiColumn());
    EXPECT_EQ(visibleColumns(), 1);
    // The single list is 300 wide at 100%; the restart test expects 150 at 50%.
    EXPECT_EQ(board->scrollView()->width(), 300);
    choose(window, QStringLiteral("View as Multiple Columns"));
    EXPECT_TRUE(board->viewAsMultiColumn());
    EXPECT_EQ(visibleColumns(), 7);

    // Ctrl+J brings the bookmarked stage, past the window's right edge, into view.
    QScrollBar* sideways = board->scrollView()->horizontalScrollBar();
    // Scrolled to the start, so the bookmarked stage begins past the viewport's right side.
    sideways->setValue(0);
    // Geometry is in the document's coordinates, so it compares directly with the scroll bar's
    // value.
    const QRect picked = board->columnControllerFor(5)->containerView()->geometry();
    ASSERT_GT(picked.right(), board->scrollView()->viewport()->width());
    QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
    QApplication::processEvents();
    // In view means the stage lies between the scroll value and that value plus the viewport
    // width.
    EXPECT_GE(picked.left(), sideways->value());
    EXPECT_LE(picked.right(), sideways->value() + board->scrollView()->viewport()->width());

    // The search applies after the typing pause and counts what it keeps.
    const auto countOf
        = [board](int section) { return board->columnControllerFor(section)->topHeaderView()->rightLabel(); };
    // The header's right label counts the stage's cards; under a search it reads kept/total.
    EXPECT_EQ(countOf(0), QStringLiteral("2 cards"));
    QTest::keyClicks(window.searchField(), QStringLiteral("tomato"));
    // Just after typing the term is not applied yet: it waits for the typing pause.
    EXPECT_EQ(board->searchTerm(), std::nullopt);
    // Waits up to 30 s for the pause to end; "1/2 cards" is the tomato card kept of two.
    EXPECT_TRUE(QTest::qWaitFor([&] { return countOf(0) == QStringLiteral("1/2 cards"); }, 30000));
    // Section 4 is Grown, whose "Grown tomato" card matches as well.
    EXPECT_EQ(countOf(4), QStringLiteral("1/2 cards"));
    window.searchField()->clear();
    // Clearing the field restores the full counts with no wait.
    EXPECT_EQ(countOf(0), QStringLiteral("2 cards"));

    choose(window, QStringLiteral("75%"));
    for (MacKanbanColumnController* column : board->columnControllers())
        EXPECT_EQ(column->scrollView()->magnification(), 0.75);
    board->layoutDocumentIfNeeded();
    // At 75% each 300 wide column is 225 wide, so column 1 begins at x 225, right after column 0
    // with no gap, and spans the document's full height.
    EXPECT_EQ(board->columnControllerFor(1)->containerView()->geometry(),
        QRect(225, 0, 225, board->documentView()->height()));
    choose(window, QStringLiteral("100%"));
    EXPECT_EQ(board->columnControllerFor(0)->scrollView()->magnification(), 1.0);
}

TEST_F(MainWindowAssemblyTest, TheSidebarButtonsTooltipFollowsTheSidebar)
{
    MainWindowController& window = openWindow();
    MainSplitViewController* split = assembly->splitView();
    ASSERT_FALSE(split->isSidebarCollapsed());
    EXPECT_EQ(window.sidebarButton()->toolTip(), QStringLiteral("Hide Sidebar"));
    // Clicking collapses the sidebar, and the tooltip turns to offer the opposite.
    window.sidebarButton()->click();
    EXPECT_TRUE(split->isSidebarCollapsed());
    EXPECT_EQ(window.sidebarButton()->toolTip(), QStringLiteral("Show Sidebar"));
    // Toggled without the button, the tooltip still follows, so it tracks the sidebar's state and
    // not the clicks.
    split->toggleSidebar();
    EXPECT_EQ(window.sidebarButton()->toolTip(), QStringLiteral("Hide Sidebar"));
}

TEST_F(MainWindowAssemblyTest, ExampleProjectsAreImportedIntoTheSidebar)
{
    MainWindowController& window = openWindow();
    const int rowsBefore = assembly->sidebar()->outlineView()->numberOfRows();
    // The assert needs the router to find a taker for the action, sent with the split view as its
    // sender.
    ASSERT_TRUE(assembly->router().send(A::addExampleProjects, nullptr, assembly->splitView()));
    // More than the fixture's two boards at the top level once the examples are in.
    EXPECT_GT(manager.getRootObject(false)->children().size(), 2);
    EXPECT_GT(assembly->sidebar()->outlineView()->numberOfRows(), rowsBefore);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowAssemblyTest, AnArchiveImportedFromTheFileMenuShowsInTheSidebar)
{
    MainWindowController& window = openWindow();
    const int rowsBefore = assembly->sidebar()->outlineView()->numberOfRows();
    // The open panel is scripted: Import… receives this archive path, so the answer must be queued
    // before the menu item is chosen.
    filePanels.enqueueOpenAnswer(
        QStringLiteral(PELORINS_TESTS_DIR "/kit/archive/data/CompatibilityArchive/archive.Pelorins"));
    choose(window, QStringLiteral("Import…"));
    auto* sheet = window.findChild<ImportExportViewController*>();
    ASSERT_NE(sheet, nullptr);
    // The archive is read before the sheet can import; the test waits up to 20 s for reading to
    // end, then turns the loop once so the sheet can update its button.
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return !sheet->isReading(); }, 20000));
    QApplication::processEvents();
    sheet->mainButton()->click();
    // Three top-level items: plans, chores and the imported one.
    EXPECT_EQ(manager.getRootObject(false)->children().size(), 3);
    EXPECT_GT(assembly->sidebar()->outlineView()->numberOfRows(), rowsBefore);
}

TEST_F(MainWindowAssemblyTest, TheProgramsMenuItemsReachTheDelegate)
{
    MainWindowController& window = openWindow();
    for (const char* title : {"Save", "Preferences…", "Quit Pelorins", "Pelorins Support", "Reset Button Tutorials"})
        ASSERT_NE(menuItem(window, QString::fromUtf8(title)), nullptr) << title;

    menuItem(window, QStringLiteral("Pelorins Support"))->trigger();
    // The support item asks for exactly one page, the delegate's support address.
    EXPECT_EQ(openedPages, QList<QUrl> {QUrl(QLatin1String(AppDelegate::supportPageAddress))});

    // A tutorial flag set beforehand shows that the reset clears it.
    defaults.setValue(QStringLiteral("tutorialShownStep1"), true);
    menuItem(window, QStringLiteral("Reset Button Tutorials"))->trigger();
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("tutorialShownStep1")));

    // Renaming leaves an unsaved change for Save to clear.
    plans->setTitle(QStringLiteral("Plans for May"));
    menuItem(window, QStringLiteral("Save"))->trigger();
    EXPECT_FALSE(manager.context()->hasChanges());

    EXPECT_TRUE(openPreferences(window).isVisible());

    // Quitting is seen as a termination request with its exit code, so the test records it instead
    // of letting the process end.
    QList<int> exitCodes;
    QObject::connect(
        &assembly->appDelegate(), &AppDelegate::terminationRequested, [&](int code) { exitCodes << code; });
    menuItem(window, QStringLiteral("Quit Pelorins"))->trigger();
    EXPECT_EQ(exitCodes, QList<int> {0});
}

TEST_F(MainWindowAssemblyTest, QuitAndCloseWindowWorkWhileThePreferencesAreInFront)
{
    MainWindowController& window = openWindow();
    QList<int> exitCodes;
    QObject::connect(
        &assembly->appDelegate(), &AppDelegate::terminationRequested, [&](int code) { exitCodes << code; });

    QWidget& preferences = openPreferences(window);
    // Ctrl+W goes to the preferences, which are in front.
    ASSERT_EQ(QApplication::activeWindow(), &preferences);
    QTest::keyClick(&preferences, Qt::Key_W, Qt::ControlModifier);
    // Only the preferences close: the main window stays and nothing asks to quit.
    EXPECT_FALSE(preferences.isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(exitCodes.isEmpty());

    // The reference kept from the first call is reused, so this relies on Preferences… showing the
    // same window again.
    openPreferences(window);
    // Ctrl+Q from the preferences still quits with code 0.
    QTest::keyClick(&preferences, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exitCodes, QList<int> {0});
}

TEST_F(MainWindowAssemblyTest, TheMainWindowsButtonsAndMenusActOnItWhileThePreferencesAreInFront)
{
    MainWindowController& window = openWindow();
    MainSplitViewController* split = assembly->splitView();
    openPreferences(window);
    ASSERT_FALSE(split->isSidebarCollapsed());

    // The preferences stay in front while the main window's button and menu item act on its own
    // sidebar.
    window.sidebarButton()->click();
    EXPECT_TRUE(split->isSidebarCollapsed());
    window.menuAction(A::showHideSidebar)->trigger();
    EXPECT_FALSE(split->isSidebarCollapsed());
}

TEST_F(MainWindowAssemblyTest, TheSidebarAsksThroughTheAlertsAndUndoesThroughTheWindow)
{
    MainWindowController& window = openWindow();
    KDLeftSidebarViewController* sidebar = assembly->sidebar();
    // Answer 0 confirms; answer 1 cancels, as a later test shows.
    alerts.enqueueAnswer(0);
    sidebar->confirmDelete({plans});
    ASSERT_EQ(alerts.alerts().size(), 1);
    EXPECT_TRUE(plans->isDeleted());
    // The deletion is saved as soon as it is confirmed.
    EXPECT_FALSE(manager.context()->hasChanges());
    // The loop turns before the undo step's name is read, as each test here does after a step that
    // files one.
    QApplication::processEvents();
    ASSERT_EQ(window.undoManager()->undoActionName(), QStringLiteral("Delete Item"));
    window.undoManager()->undo();
    // Undo brings plans back, first of the two top-level boards again.
    EXPECT_EQ(manager.getRootObject(false)->children().size(), 2);
    EXPECT_EQ(manager.getRootObject(false)->children().first()->stringValue(QStringLiteral("title")),
        QStringLiteral("Plans"));
}

// Steps filed before the board went name its tombstones: undoing them after the deletion's own
// undo has remade the board acts on the remade board, its stages and cards found by identifier,
// and redoing them redoes them there, the deletion last.
TEST_F(MainWindowAssemblyTest, CardStepsOfABoardDeletedSinceReachTheBoardRemade)
{
    StoreBuilder builder(*manager.context());
    // Two stages with four cards in Seeds, saved so the steps below start from a stored board.
    Kanban* garden = builder.addBoard(QStringLiteral("Garden"), {QStringLiteral("Seeds"), QStringLiteral("Sown")});
    QList<ListItem*> cards;
    for (int i = 0; i < 4; ++i)
        cards.append(builder.addCard(garden->column().at(0)));
    ASSERT_TRUE(manager.saveContext());
    MainWindowController& window = openWindow();
    MacKanbanColumnsViewController* board = assembly->board();
    selectInSidebar(garden);
    QApplication::processEvents();
    ASSERT_EQ(board->kanban(), garden);
    // Card counts per stage in order, then per non-empty done group; the initial layout is {4, 0}.
    const auto layoutOf = [](const Kanban* kanban) {
        QList<qsizetype> counts;
        for (KanbanColumn* stage : kanban->column())
            counts.append(stage->item().size());
        for (DoneDate* group : kanban->doneDates())
            if (!group->items().isEmpty())
                counts.append(group->items().size());
        return counts;
    };
    const QList<qsizetype> initial = layoutOf(garden);

    // The receiving column's mover takes Seeds' first card, card 0, to the head of Sown.
    board->columnControllerFor(1)->itemsMover()->moveItems({{0, 0}}, {0, 0}, board->columnControllerFor(0));
    QApplication::processEvents();
    // Card 1 is marked done and joins a done group.
    board->doneItemsMover()->moveDoneItems({cards.at(1)}, std::nullopt);
    QApplication::processEvents();
    // Seeds holds cards 2 and 3; moving index 0 to index 2 puts card 2 after card 3, giving {3,
    // 2}.
    board->columnControllerFor(0)->itemsMover()->rearrangeItems({{0, 0}}, {0, 2});
    QApplication::processEvents();
    // A typing snapshot of card 3 is filed as a fourth step, so four steps come before the
    // deletion.
    CardNotesUndo::registerSnapshot(
        board, cards.at(3), AttributedString(), CardTags(cards.at(3)), QStringLiteral("Typing"));
    QApplication::processEvents();
    ASSERT_EQ(garden->column().at(0)->item(), (QList<ListItem*> {cards.at(3), cards.at(2)}));
    ASSERT_EQ(garden->column().at(1)->item(), (QList<ListItem*> {cards.at(0)}));
    ASSERT_TRUE(cards.at(1)->parentDoneGroup());

    // The deletion is the fifth step, filed on top of the four.
    alerts.enqueueAnswer(0);
    assembly->sidebar()->confirmDelete({garden});
    ASSERT_TRUE(garden->isDeleted());
    QApplication::processEvents();

    UndoManager& history = *window.undoManager();
    // The first undo is the deletion's: it remakes Garden as a new object, found below by its
    // title.
    history.undo();
    Kanban* remade = nullptr;
    for (DisplayItem* item : manager.getRootObject(false)->children())
        if (item->stringValue(QStringLiteral("title")) == QLatin1String("Garden"))
            remade = dynamic_cast<Kanban*>(item);
    ASSERT_NE(remade, nullptr);
    ASSERT_EQ(remade->column().size(), 2);
    const QList<qsizetype> before = layoutOf(remade);
    // {2, 1, 1}: two cards in Seeds, one in Sown and one done group of one card.
    EXPECT_EQ(before, (QList<qsizetype> {2, 1, 1}));

    int undone = 0;
    // The four earlier steps are undone against the remade board.
    while (history.canUndo()) {
        history.undo();
        QApplication::processEvents();
        ++undone;
    }
    EXPECT_EQ(undone, 4);
    EXPECT_FALSE(remade->isDeleted());
    // Back to {4, 0}, the counts before any step.
    EXPECT_EQ(layoutOf(remade), initial);
    // Each step undone filed its redo: the deletion is the last thing to redo.
    for (int step = 0; step < 4; ++step) {
        history.redo();
        QApplication::processEvents();
    }
    EXPECT_FALSE(remade->isDeleted());
    EXPECT_EQ(layoutOf(remade), before);
    ASSERT_TRUE(history.canRedo());
    // After the four redone steps, the one left to redo is the deletion.
    history.redo();
    QApplication::processEvents();
    EXPECT_TRUE(remade->isDeleted());
    EXPECT_FALSE(history.canRedo());
}

TEST_F(MainWindowAssemblyTest, HelpOpensTheListOfEveryBoardOnce)
{
    MainWindowController& window = openWindow();
    QAction* recovery = menuItem(window, QStringLiteral("Project Recovery…"));
    ASSERT_NE(recovery, nullptr);
    // Project Recovery… opens a list of every board.
    recovery->trigger();
    ProjectRecoveryViewController* list = assembly->projectRecovery();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // The list holds the top-level boards in the sidebar's order.
    EXPECT_EQ(list->projects(), (QList<Kanban*> {plans, chores}));
    // A second trigger reuses the open list rather than opening another.
    recovery->trigger();
    EXPECT_EQ(assembly->projectRecovery(), list);
    list->close();
    // Closing schedules the list's deletion; once deferred deletes run, the assembly's pointer to
    // it reads null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(assembly->projectRecovery(), nullptr);
}

namespace {

// Right-clicks the row and clicks the menu item named `identifier` in the menu that opens.
void chooseFromRowMenu(SourceOutlineView& outline, const QModelIndex& row, const QString& identifier)
{
    // Opening the menu blocks in its own loop, so choosing the item is scheduled to run from
    // inside that loop.
    QMenu* menu = outline.menu();
    bool chosen = false;
    // The timer is bound to the menu, so it is dropped if the menu goes first.
    QTimer::singleShot(0, menu, [menu, identifier, &chosen] {
        for (QAction* item : menu->actions()) {
            if (item->objectName() == identifier && menu->isVisible()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                chosen = true;
            }
        }
        // With no matching item the menu is closed, so the blocking send below can return.
        if (!chosen)
            menu->close();
    });
    const QPoint position = outline.visualRect(row).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, position, outline.viewport()->mapToGlobal(position));
    // Returns only once the menu has closed, after which `chosen` tells whether the item was
    // clicked.
    QApplication::sendEvent(outline.viewport(), &click);
    EXPECT_TRUE(chosen) << identifier.toStdString();
}

} // namespace

// Focus and shortcuts come back to the window after its menu closes only on a display: this runs
// once more under xvfb-run with QT_QPA_PLATFORM=xcb.
TEST_F(MainWindowAssemblyTest, ABoardDuplicatedRenamedAndDeletedFromItsMenuComesBackWithCtrlZ)
{
    // The offscreen platform has no real display, so the test is skipped there.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a display: run under xvfb-run with QT_QPA_PLATFORM=xcb";
    MainWindowController& window = openWindow();
    KDLeftSidebarViewController* sidebar = assembly->sidebar();
    SourceOutlineView& outline = *sidebar->outlineView();
    Root* root = manager.getRootObject(false);
    // Titles of the top-level items in their order in the root.
    const auto titles = [root] {
        QStringList list;
        for (const DisplayItem* item : root->children())
            list.append(item->stringValue(QStringLiteral("title")));
        return list;
    };

    // The copy lands right below, selected, with its title being edited; typing renames it.
    chooseFromRowMenu(outline, sidebar->model()->indexForItem(plans), QStringLiteral("Duplicate…"));
    EXPECT_EQ(titles(), (QStringList {"Plans", "Plans copy", "Chores"}));
    // The widget with the keyboard is the inline title editor of the copy.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Plans copy"));
    // The editor's text starts selected, so typing replaces "Plans copy" with the new title.
    QTest::keyClicks(editor, QStringLiteral("Trips (2025)"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(titles(), (QStringList {"Plans", "Trips (2025)", "Chores"}));

    // Delete asks first; Cancel keeps the board.
    const QModelIndex trips = sidebar->model()->indexForItem(root->children().at(1));
    alerts.enqueueAnswer(1);
    chooseFromRowMenu(outline, trips, QStringLiteral("Delete"));
    EXPECT_EQ(titles().size(), 3);
    alerts.enqueueAnswer(0);
    chooseFromRowMenu(outline, trips, QStringLiteral("Delete"));
    EXPECT_EQ(titles(), (QStringList {"Plans", "Chores"}));
    QApplication::processEvents();

    // Ctrl+Z goes to the window after the menu has closed, which is why the test needs a display.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(titles(), (QStringList {"Plans", "Trips (2025)", "Chores"}));
    auto* back = dynamic_cast<Kanban*>(root->children().at(1));
    ASSERT_NE(back, nullptr);
    // The restored copy keeps as many stages as plans, the board it was copied from.
    EXPECT_EQ(back->column().size(), plans->column().size());
    // The standard Redo keys delete the copy again.
    QTest::keySequence(&window, QKeySequence::Redo);
    EXPECT_EQ(titles(), (QStringList {"Plans", "Chores"}));
}

// The tags button opens the board's filter: ticking a tag filters the board and lights the button,
// its editor merges one tag into another after asking, and Ctrl+Z brings the tag and notes back.
TEST_F(MainWindowAssemblyTest, TheTagsButtonOpensTheFilterOfTheShownBoard)
{
    StoreBuilder builder(*manager.context());
    Tag* tips = builder.addTag(chores, QStringLiteral("tips"));
    Tag* today = builder.addTag(chores, QStringLiteral("today"));
    // A colour on tips shows that the undo below restores it along with the name.
    tips->setColour(3);
    ListItem* tipCard = builder.addCard(chores->column().first(), {tips});
    tipCard->setAttributedNotes(AttributedString(QStringLiteral("read #tips"), normalAttributes()));
    ListItem* todayCard = builder.addCard(chores->column().first(), {today});
    todayCard->setAttributedNotes(AttributedString(QStringLiteral("call #today"), normalAttributes()));
    MainWindowController& window = openWindow();
    selectInSidebar(chores);
    // Validation enables the tags button now that a board with tags is shown.
    assembly->router().validateActions();
    ASSERT_TRUE(window.tagsButton()->isEnabled());

    QTest::mouseClick(window.tagsButton(), Qt::LeftButton);
    auto* filter = window.findChild<FilterViewController*>();
    ASSERT_NE(filter, nullptr);
    // Animations end at once, so the check buttons are in place when they are clicked.
    filter->animator().setFinishesAtOnce(true);
    ASSERT_EQ(filter->checkButtons().size(), 2);
    EXPECT_EQ(filter->checkButtons().first()->text(), QStringLiteral("#tips"));
    // The click lands near the check box's left edge to tick it.
    QTest::mouseClick(filter->checkButtons().first(), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(assembly->board()->tagFilter(), (QList<Tag*> {tips}));
    EXPECT_TRUE(window.tagsButton()->isChecked());

    QTest::mouseClick(filter->editButton(), Qt::LeftButton);
    // Renaming tips to the existing name today asks before merging; answer 0 merges, queued before
    // Return.
    alerts.enqueueAnswer(0);
    EditingTextField* field = filter->textFields().first();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("today"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(alerts.alerts().size(), 1);
    EXPECT_TRUE(tips->isDeleted());
    // Merging rewrites the tag in the card's notes as well as in its tag list.
    EXPECT_EQ(tipCard->attributedNotes()->string(), QStringLiteral("read #today"));
    EXPECT_EQ(tipCard->tags(), (QList<Tag*> {today}));
    // The filter follows the merged tag, and only one check button is left.
    EXPECT_EQ(assembly->board()->tagFilter(), (QList<Tag*> {today}));
    EXPECT_EQ(filter->checkButtons().size(), 1);
    QApplication::processEvents();

    // One undo brings back the tag with its name and colour, and the card's notes.
    window.undoManager()->undo();
    ASSERT_EQ(chores->tags().size(), 2);
    EXPECT_EQ(chores->tags().first()->name(), QStringLiteral("tips"));
    EXPECT_EQ(chores->tags().first()->colour(), 3);
    EXPECT_EQ(tipCard->attributedNotes()->string(), QStringLiteral("read #tips"));
    EXPECT_EQ(filter->checkButtons().size(), 2);
}

namespace {

// The first line of the card's notes in the store file, as a restart reads it.
QString storedFirstLine()
{
    // A second manager over the same store sees only what has reached the file, as a restart
    // would.
    CoreDataManager restarted(std::make_shared<CoreDataMigrator>());
    restarted.setup([] {}, [](const StoreError&) {});
    // Returns the first card found, which suits these tests' single card; an empty string if there
    // is none.
    for (ManagedObject* object : restarted.context()->fetch(FetchRequest(QStringLiteral("ListItem"))))
        if (auto* found = dynamic_cast<ListItem*>(object))
            return found->firstLineOfNotes();
    return QString();
}

} // namespace

// In long notes, encoded for the store on another thread, the save that follows typing stores
// the notes as they were when it began, and the keys typed meanwhile reach the file with the next
// one: nothing typed is lost, no note is stored in part, and the text typed into stays the
// editor's own.
TEST_F(MainWindowAssemblyTest, LongNotesTypedWhileASaveIsMadeReadyReachTheFileWithTheNext)
{
    StoreBuilder builder(*manager.context());
    Kanban* garden = builder.addBoard(QStringLiteral("Garden"), {QStringLiteral("Seeds")});
    ListItem* card = builder.addCard(garden->column().at(0));
    // Each line is 20 characters, so the notes run to about 40,000 characters after "Sow".
    const QString lines = QStringLiteral("a row of seeds #sow\n").repeated(2000);
    card->setAttributedNotes(AttributedString(QStringLiteral("Sow\n") + lines));
    // Expanded notes put the whole text in the editor.
    card->setNotesExpanded(true);
    ASSERT_TRUE(manager.saveContext());
    openWindow();
    selectInSidebar(garden);
    QApplication::processEvents();
    ListItemCellView* cell = assembly->board()->columnControllerFor(0)->cellShowing(card);
    ASSERT_NE(cell, nullptr);
    NotesTextView* editor = cell->noteTextView();
    editor->setFocus(Qt::MouseFocusReason);
    // Ctrl+Home then End puts the cursor at the end of "Sow".
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_End);
    // Longer than what is written at once, so these notes count as long.
    ASSERT_GT(editor->storage().length(), ListItemCellView::notesWrittenAtOnce);

    // Typing "ing" makes the first line "Sowing" and starts the pause before a save.
    QTest::keyClicks(editor, QStringLiteral("ing"));
    // The pause ends and the save begins; the event loop turns, a turn at a time, before it ends.
    QElapsedTimer waited;
    waited.start();
    // Turns the loop every 5 ms until the save has begun and is no longer pending, for at most 3
    // s.
    while (cell->deferredSave()->isPending() && waited.elapsed() < 3000) {
        QThread::msleep(5);
        QApplication::processEvents();
    }
    // Typed while the first save is being made ready, so it must wait for the next one.
    QTest::keyClicks(editor, QStringLiteral(" beans"));
    // Saved means the card shows that first line and the context holds no unsaved change.
    const auto saved = [&](const QString& firstLine) {
        return card->firstLineOfNotes() == firstLine && !manager.context()->hasChanges();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved(QStringLiteral("Sowing")); }, 3000));
    EXPECT_EQ(storedFirstLine(), QStringLiteral("Sowing"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved(QStringLiteral("Sowing beans")); }, 3000));
    EXPECT_EQ(storedFirstLine(), QStringLiteral("Sowing beans"));
    // The whole note, not just its first line, comes through both saves intact.
    EXPECT_EQ(card->getAttributedNotes()->string(), QStringLiteral("Sowing beans\n") + lines);
    // What the saves hold of the text typed into costs the next key no more than its piece.
    const int readWhole = editor->storage().timesReadWhole();
    QTest::keyClick(editor, Qt::Key_S);
    // The next key reads no whole copy of the text and touches at most two pieces.
    EXPECT_EQ(editor->storage().timesReadWhole(), readWhole);
    EXPECT_LE(editor->storage().pieces().charactersTouchedByLastEdit(), 2 * ChunkedAttributedString::pieceLength);
}

// What is typed reaches the store file while typing goes on, as a restart would read it, and a
// typing run stays one step to undo however many saves it spans.
TEST_F(MainWindowAssemblyTest, TypingIsStoredAsItGoesOnAndUndoneAsOneStep)
{
    StoreBuilder builder(*manager.context());
    Kanban* garden = builder.addBoard(QStringLiteral("Garden"), {QStringLiteral("Seeds")});
    ListItem* card = builder.addCard(garden->column().at(0));
    card->setAttributedNotes(AttributedString(QStringLiteral("Sow")));
    ASSERT_TRUE(manager.saveContext());
    MainWindowController& window = openWindow();
    selectInSidebar(garden);
    QApplication::processEvents();
    ListItemCellView* cell = assembly->board()->columnControllerFor(0)->cellShowing(card);
    ASSERT_NE(cell, nullptr);
    NotesTextView* editor = cell->noteTextView();
    editor->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(editor, Qt::Key_End);
    UndoManager& history = *window.undoManager();
    // Nothing to undo before typing.
    ASSERT_FALSE(history.canUndo());

    // A key every 200 ms for three seconds: the saves that typing brings keep the step open.
    for (int key = 0; key < 15; ++key) {
        QTest::keyClick(editor, Qt::Key_A);
        QTest::qWait(200);
    }
    // Checked right after typing stops: at least one save already reached the file while keys were
    // coming.
    EXPECT_TRUE(storedFirstLine().startsWith(QStringLiteral("Sowa"))) << "saved while typing goes on";
    const QString typed = QStringLiteral("Sow") + QString(15, QLatin1Char('a'));
    (void)QTest::qWaitFor([&] { return storedFirstLine() == typed; }, 5000);
    EXPECT_EQ(storedFirstLine(), typed);
    // However many saves the run spanned, the history holds a single Typing step.
    ASSERT_EQ(history.undoActionName(), QStringLiteral("Typing"));
    history.undo();
    EXPECT_EQ(editor->string(), QStringLiteral("Sow")) << "the whole run is one step";
    EXPECT_FALSE(history.canUndo());
}

// The next run shows the window as the last one left it: the single list at 50 % in a window as
// narrow as that list, with the layout buttons in it, and the window, from wherever it was, wholly
// inside the screen's free area, title bar and frame included (the ctest case
// Restart.UnderWindowManager runs this where a window manager frames the window).
TEST_F(MainWindowAssemblyTest, TheNextRunShowsTheWindowAsItWasInsideTheScreen)
{
    StoreBuilder builder(*manager.context());
    Kanban* garden = builder.addBoard(QStringLiteral("Garden"), {QStringLiteral("Seeds"), QStringLiteral("Sown")});
    for (KanbanColumn* stage : garden->column())
        builder.addCard(stage)->setAttributedNotes(AttributedString(stage->title(), normalAttributes()));
    ASSERT_TRUE(manager.saveContext());
    // The next run opens on Garden because its identifier is stored as last selected.
    defaults.setValue(KDLeftSidebarViewController::lastSelectedBoardIdentifierKey, garden->uniqueIdentifier());
    MainWindowController* window = &openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    assembly->board()->animator().setFinishesAtOnce(true);
    choose(*window, QStringLiteral("View as Single Column"));
    choose(*window, QStringLiteral("50%"));
    const QRect area = window->screen()->availableGeometry();
    // Once at the top of the free area and once halfway down, where the window reaches past its
    // foot.
    for (const int y : {0, area.height() / 2}) {
        SCOPED_TRACE(y);
        // Moved low, the window reaches past the screen's foot.
        window->move(window->frameGeometry().x(), area.top() + y);
        // A short wait lets the move take effect before the window's size is read and the assembly
        // torn down.
        QTest::qWait(200);
        const QSize size = window->size();
        // Destroying the assembly and building a new one from the same services stands in for
        // quitting and running again.
        assembly.reset();
        assembly = std::make_unique<MainWindowAssembly>(MainWindowAssembly::Services {defaults, manager, calendar,
            updater, alerts, filePanels, [](const QUrl&) { return true; }, QStringLiteral(":/examples")});
        window = &openWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        MacKanbanColumnsViewController* board = assembly->board();
        ASSERT_EQ(board->kanban(), garden);
        // The 50% zoom and the single list come back from the previous run.
        EXPECT_EQ(board->storedMagnification(), 0.5);
        EXPECT_FALSE(board->viewAsMultiColumn());
        EXPECT_EQ(window->size(), size);
        // Polled for up to 5 s, since the window may be moved back inside only after it is shown.
        EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(window->frameGeometry()); }, 5000))
            << "inside the screen's free area: " << window->frameGeometry().y() << " + "
            << window->frameGeometry().height() << " of " << area.bottom();
        // The layout button's geometry is mapped into the window's coordinates to test that it
        // shows.
        const QRect buttons = board->changeLayoutButton()->geometry().translated(board->mapTo(window, QPoint()));
        EXPECT_TRUE(window->rect().contains(buttons)) << "the layout buttons show";
        // 150 is the single list's 300 halved at 50%, and the window is narrowed to match.
        EXPECT_EQ(board->scrollView()->width(), 150);
    }
}
