/*
 * Tests the main window controller and its split view, mostly by sending named actions through the
 * action router and checking what the window and a fake board pane record. The fixture builds a
 * window for each test from its own services: a router, an undo manager, scripted file panels, a
 * defaults file in a temporary folder, and a test store with a builder for boards, tags and
 * folders. Tests install board panes and sidebars into the window's split view, then check
 * enabling, the responder chain, window frames, the delayed search and sheets. Several tests call
 * the controllers' static helpers directly, with tables of inputs and expected results.
 */
#include "Pelorins/board/BoardPane.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/common/ControllerIntegratedView.h"
#include "Pelorins/common/MainWindowActions.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "Pelorins/shell/MainWindowAssembly.h"
#include "Pelorins/shell/MainWindowController.h"
#include "Pelorins/sidebar/SidebarEditing.h"
#include "Pelorins/sidebar/SidebarPane.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/widgets/ActionResponder.h"
#include "Platform/widgets/ActionRouter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/FakeBoardPane.h"
#include "support/StoreBuilder.h"
#include "support/TestStore.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace A = MainWindowActions;

namespace {

// Runs the event loop for `milliseconds`, timers included.
void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // exec blocks until the single-shot timer quits the loop, and the window's own timers, such as
    // the search pause, fire inside this nested loop meanwhile.
    loop.exec();
}

// Writes "name:action" into a shared log for the actions it answers.
class Responder : public ActionResponder
{
public:
    Responder(QString name, QStringList* log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    // Only "copy:" is answered, so any other action passes this responder by and goes on down the
    // chain.
    bool respondsTo(const QString& action) const override { return action == QLatin1String("copy:"); }
    // The sender is ignored, and the log is borrowed, so it must outlive the responder.
    void perform(const QString& action, QObject*) override { m_log->append(m_name + ":" + action); }

private:
    QString m_name;
    QStringList* m_log;
};

// Being both a focusable widget and a responder lets the router find it as the focus widget and
// put it first in the chain.
class Editor : public QTextEdit, public Responder
{
public:
    Editor(QWidget* parent, QStringList* log)
        : QTextEdit(parent)
        , Responder(QStringLiteral("editor"), log)
    {
    }
};

// Each editing call is appended to calls, so tests can check which ones the split view made and in
// what order; canDuplicateItem is always true.
class FakeSidebar : public SidebarPane, public SidebarEditing
{
public:
    QWidget* view() override { return widget; }
    void addFolder() override { calls.append("addFolder"); }
    void addKanban() override { calls.append("addKanban"); }
    void duplicateItem() override { calls.append("duplicate"); }
    bool canDuplicateItem() const override { return true; }
    void refreshListWhileKeepingSelection() override { calls.append("refresh"); }

    // Created without a parent; the QPointer turns null if something else deletes the widget, so
    // view() then returns null rather than a dangling pointer.
    QPointer<QWidget> widget = new QWidget;
    QStringList calls;
};

// A separate responder type, used as the application end of the chain; it adds only the inherited
// constructor.
class Application : public Responder
{
public:
    using Responder::Responder;
};

struct MainWindowFixture : ::testing::Test
{
    // Removed when the fixture ends; it holds the defaults file and any printed PDF, so every test
    // starts without saved window state.
    QTemporaryDir folder;
    UserDefaults defaults {folder.filePath("defaults.conf")};
    ActionRouter router;
    UndoManager undoManager;
    ScriptedFilePanelPresenter filePanels;
    TestStore store;
    // Declared after store, so the store's context exists before the builder is made.
    StoreBuilder builder {store.context()};
    // Members are destroyed in reverse order, so the window goes before the router, undo manager,
    // file panels and defaults that it was given.
    std::unique_ptr<MainWindowController> window;
    // Not owning: installBoard points it at the pane held by the test's local unique_ptr.
    FakeBoardPane* board = nullptr;

    void SetUp() override
    {
        // If the store failed to open, the test stops here with the store's error and no window is
        // made.
        ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
        window = makeWindow();
    }

    // The window with its content connected as the program connects them.
    std::unique_ptr<MainWindowController> makeWindow()
    {
        // The window only borrows these services; the declaration order above keeps them alive
        // longer than the window.
        auto made = std::make_unique<MainWindowController>(
            MainWindowController::Services {&router, &undoManager, &filePanels, &defaults});
        // Wires the split view and window together as the program does, so the tests see the same
        // connections.
        MainWindowAssembly::connectSplitView(*made->splitViewController(), *made);
        return made;
    }

    // Sends from inside the window, whatever has the focus.
    bool send(const QString& action, QObject* sender = nullptr)
    {
        // The two-argument send in the routing test started from the focused editor; this one
        // starts from the split view, so results don't depend on which widget has focus. It
        // returns false when nothing served the action, as the layout check shows.
        return router.send(action, sender, window->splitViewController());
    }

    void showActive()
    {
        window->showWindow();
        // Making it the active window lets its focus widget become the application's focus widget,
        // which the responder chain starts from.
        QApplication::setActiveWindow(window.get());
        // Showing and activating are delivered as events, so the loop runs before focus or menus
        // are checked.
        wait(50);
    }

    // Installs a board pane (owned by the test, its view by the window) showing `kanban`.
    std::unique_ptr<FakeBoardPane> installBoard(Kanban* kanban)
    {
        auto pane = std::make_unique<FakeBoardPane>(&router);
        pane->setKanban(kanban);
        // The split view gets a raw pointer; the returned unique_ptr keeps the pane alive, and
        // each test holds it in a local for the test's whole length.
        window->splitViewController()->setKanbanColumnsViewController(pane.get());
        board = pane.get();
        // Menus are only re-enabled on validation, so this makes them reflect the new board at
        // once.
        router.validateActions();
        return pane;
    }
};

TEST_F(MainWindowFixture, Routing_GoesFromFocusedEditorThroughColumnBoardSplitViewAndWindowToApplication)
{
    QStringList log;
    Responder columnController("column", &log);
    Responder boardController("board", &log);
    Application application("application", &log);
    router.setApplicationResponder(&application);
    const auto pane = installBoard(builder.addBoard("Plans"));
    // Nesting: the board root carries the board controller, the column view inside it carries the
    // column controller, and the editor sits inside the column.
    board->root->setViewController(&boardController);
    auto* column = new ControllerIntegratedView(&router, board->root);
    column->setViewController(&columnController);
    auto* editor = new Editor(column, &log);

    window->showWindow();
    QApplication::setActiveWindow(window.get());
    wait(50);
    editor->setFocus();
    QApplication::processEvents();
    // The chain is built from the focus widget, so the rest of the test is meaningless without it.
    ASSERT_EQ(QApplication::focusWidget(), editor);

    // Expected order: from the focused editor outward through each enclosing view's controller,
    // then the split view, the window and the application.
    const QList<ActionResponder*> expected {
        editor, &columnController, &boardController, window->splitViewController(), window.get(), &application};
    EXPECT_EQ(router.chain(), expected);
    // Every Responder answers "copy:", but only the editor logs, because the first responder in
    // the chain that answers takes the action.
    EXPECT_TRUE(router.send("copy:", nullptr));
    EXPECT_EQ(log, QStringList {"editor:copy:"});
    // targetFor names the first responder able to perform the action: inserting a section reaches
    // the split view, searching reaches the window.
    EXPECT_EQ(router.targetFor(A::insertNewSectionAfter), window->splitViewController());
    EXPECT_EQ(router.targetFor(A::searchKanban), window.get());

    // Setting the same controller again changes nothing; clearing it takes it out.
    column->setViewController(&columnController);
    // Setting the same controller again must not add it to the chain a second time.
    EXPECT_EQ(router.chain(), expected);
    column->setViewController(nullptr);
    EXPECT_FALSE(router.chain().contains(&columnController));
    EXPECT_EQ(column->viewController(), nullptr);

    // A controller that goes away leaves the view without one.
    {
        Responder shortLived("short", &log);
        column->setViewController(&shortLived);
        EXPECT_EQ(column->viewController(), &shortLived);
    }
    // shortLived was destroyed at the closing brace, so the view must have noticed and dropped it.
    EXPECT_EQ(column->viewController(), nullptr);
}

// The split view may outlive a pane's view or be destroyed with it still inside: either way it
// stops using the pane once the view is gone.
TEST_F(MainWindowFixture, APaneWhoseViewIsDestroyed_IsGoneFromTheSplitView)
{
    const auto pane = installBoard(builder.addBoard("Plans"));
    MainSplitViewController* split = window->splitViewController();
    ASSERT_EQ(split->kanbanColumnsViewController(), pane.get());
    ASSERT_TRUE(split->validate(A::insertNewSectionAfter, nullptr));

    // The view is deleted while the pane object still lives; the split view must drop the pane,
    // refuse the action and do nothing on perform, so inserted stays empty.
    delete pane->root;
    EXPECT_EQ(split->kanbanColumnsViewController(), nullptr);
    EXPECT_FALSE(split->validate(A::insertNewSectionAfter, nullptr));
    split->perform(A::insertNewSectionAfter, nullptr);
    EXPECT_TRUE(pane->inserted.isEmpty());

    // Destroyed with the window, the view goes while the split view is half destroyed.
    const auto later = installBoard(builder.addBoard("Later"));
    // later keeps its pane alive past the window, whose destruction takes the board view with it;
    // the test passes if teardown completes.
    window.reset();
}

TEST_F(MainWindowFixture, Menus_EnableActionsOnlyWhereSomethingServesThem)
{
    // Validation runs first each time because menu items change their enabled state only when
    // actions are validated.
    auto enabled = [this](const QString& action) {
        router.validateActions();
        return window->menuAction(action)->isEnabled();
    };
    showActive();
    // No sidebar, no board, no sheets yet.
    for (const QString& action : {QString(A::insertNewSectionAfter), QString(A::insertNewSectionBefore),
             QString(A::viewAsSingleColumn), QString(A::jumpToBookmarkedSection), QString(A::addKanbanSelected),
             QString(A::showHideSidebar), QString(A::showImport), QString(A::showExport),
             QString(A::showHidePrintSetup), QString(A::addExampleProjects), QString(A::showTagsView),
             QStringLiteral("zoomMenuSelected:2"), QStringLiteral("undo:")})
        EXPECT_FALSE(enabled(action)) << action.toStdString();
    EXPECT_FALSE(window->sidebarButton()->isEnabled());
    // Searching stays enabled with nothing installed, since the window itself serves it.
    EXPECT_TRUE(enabled(A::searchKanban));

    const auto pane = installBoard(builder.addBoard("Plans"));
    EXPECT_TRUE(enabled(A::insertNewSectionBefore));
    EXPECT_TRUE(enabled(QStringLiteral("zoomMenuSelected:2")));
    // Only the layout switch that would change something.
    EXPECT_TRUE(enabled(A::viewAsSingleColumn));
    EXPECT_FALSE(enabled(A::viewAsMultipleColumns));
    // The first switch goes to the board and is counted; afterwards the same switch is disabled,
    // and sending it again returns false without a second toggle.
    EXPECT_TRUE(send(A::viewAsSingleColumn));
    EXPECT_EQ(board->layoutToggles, 1);
    EXPECT_FALSE(enabled(A::viewAsSingleColumn));
    EXPECT_FALSE(send(A::viewAsSingleColumn));
    EXPECT_EQ(board->layoutToggles, 1);

    FakeSidebar sidebar;
    window->splitViewController()->setSidebarViewController(&sidebar);
    EXPECT_TRUE(enabled(A::addKanbanSelected));
    EXPECT_TRUE(window->sidebarButton()->isEnabled());
    // Adding example projects needs both a sidebar and an importer; with the sidebar alone it
    // stays disabled.
    EXPECT_FALSE(enabled(A::addExampleProjects));
    window->splitViewController()->setExampleImporter([](bool) {});
    EXPECT_TRUE(enabled(A::addExampleProjects));

    // The Edit menu follows the window's history.
    undoManager.registerUndo(&undoManager, [] {});
    undoManager.setActionName("Mark Done");
    // Pending events run before validation, so the window sees the new undo state and name.
    QApplication::processEvents();
    EXPECT_TRUE(enabled(QStringLiteral("undo:")));
    EXPECT_EQ(window->menuAction(QStringLiteral("undo:"))->text(), QStringLiteral("Undo Mark Done"));
}

TEST_F(MainWindowFixture, DebugMenu_OnlyWithTheEnvironmentSwitch)
{
    EXPECT_EQ(window->menuAction(A::getResponderChain), nullptr);
    // The switch counts when a window is built, so it is set only around makeWindow and removed at
    // once, keeping it out of every other window.
    qputenv("PELORINS_DEBUG_MENU", "1");
    const auto debugWindow = makeWindow();
    qunsetenv("PELORINS_DEBUG_MENU");
    ASSERT_NE(debugWindow->menuAction(A::getResponderChain), nullptr);

    ASSERT_NE(debugWindow->menuAction(A::printSelected), nullptr);
    for (const QString& action : NotesTextView::debugActions)
        EXPECT_NE(debugWindow->menuAction(action), nullptr) << action.toStdString();

    ConsoleLog::Capture capture;
    // Called on the window directly rather than through the router; Capture gathers the console
    // lines written while it lives.
    debugWindow->perform(A::getResponderChain, nullptr);
    ASSERT_FALSE(capture.lines().isEmpty());
    EXPECT_TRUE(capture.lines().first().startsWith("newFirstResponder "));
}

TEST_F(MainWindowFixture, TestPage_PrintsWithoutTouchingTheBoard)
{
    const auto pane = installBoard(builder.addBoard("Plans"));
    // Counted before printing, so the last check shows the test page added nothing to the board's
    // view.
    const auto childrenBefore = board->root->children().size();
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("test page.pdf"));
    ConsoleLog::Capture capture;
    MainSplitViewController::printTestPage(printer);
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().startsWith("print selected printInfo "));
    // Printing sets a 60-point top margin on the printer passed in.
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Point).top(), 60);
    QFile pdf(folder.filePath("test page.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A file that starts with the PDF header shows the page was actually written.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_EQ(board->root->children().size(), childrenBefore);
}

// On a 1440 by 900 screen the 1200 by 720 frame starts at x (1440 - 1200) / 2 = 120, y (900 - 720)
// / 2 = 90; smaller screens get the whole screen, and offsets follow the screen's origin.
TEST(MainWindowFrame, FirstFrameIsAtMost1200By720AndCentred)
{
    const struct
    {
        QRect screen;
        QRect frame;
    } cases[] = {
        {{0, 0, 1440, 900}, {120, 90, 1200, 720}},
        {{0, 0, 1024, 600}, {0, 0, 1024, 600}},
        {{0, 0, 1200, 720}, {0, 0, 1200, 720}},
        // A second screen to the right keeps the window on it.
        {{1440, 0, 1920, 1080}, {1440 + 360, 180, 1200, 720}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindowController::initialFrame(c.screen), c.frame) << c.screen.width();
}

// missing is the extra width wanted: 200 + 1200 on a 1600 screen widens by 265 to 1465, the left
// edge moving to 67 and the right to 1532; on a 1440 screen the width stops at 1440 with x at 0.
// Height never changes.
TEST(MainWindowFrame, TheFirstFrameWidensForItsBoardAsFarAsTheScreenAllows)
{
    const struct
    {
        QRect frame;
        int missing;
        QRect screen;
        QRect widened;
    } cases[] = {
        {{200, 90, 1200, 720}, 265, {0, 0, 1600, 900}, {67, 90, 1465, 720}},
        {{120, 90, 1200, 720}, 265, {0, 0, 1440, 900}, {0, 90, 1440, 720}},
        {{120, 90, 1200, 720}, 0, {0, 0, 1440, 900}, {120, 90, 1200, 720}},
        {{1440 + 360, 180, 1200, 720}, 300, {1440, 0, 1920, 1080}, {1440 + 210, 180, 1500, 720}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindowController::widenedFrame(c.frame, c.missing, c.screen), c.widened) << c.missing;
}

TEST_F(MainWindowFixture, Frame_FirstLaunchCentresLaterLaunchesKeepTheSavedFrame)
{
    window->showWindow();
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_EQ(window->geometry(), MainWindowController::initialFrame(screen));
    // The first show centres the frame and records in defaults that a position is set.
    EXPECT_TRUE(defaults.boolForKey("windowPositionSet"));

    window->setGeometry(30, 40, 640, 480);
    // The frame must be saved by the time close returns, since the next window reads it from the
    // same defaults.
    window->close();
    window = makeWindow();
    window->showWindow();
    EXPECT_EQ(window->geometry(), QRect(30, 40, 640, 480));
}

TEST_F(MainWindowFixture, Search_AppliesAfterThePauseAndClearsAtOnce)
{
    const auto pane = installBoard(builder.addBoard("Plans"));
    QLineEdit* field = window->searchField();
    field->insert("ab");
    wait(300);
    field->insert("c");
    // The last key came 550 ms ago, so the pause is longer than that, and nothing reaches the
    // board.
    wait(550);
    // 0.85 s after the first key, but only 0.55 s after the last.
    EXPECT_EQ(board->searchTerm(), std::nullopt);
    EXPECT_EQ(board->reloads, 0);
    // Now 1200 ms after the last key, the term "abc" has been applied with one reload.
    wait(650);
    EXPECT_EQ(board->searchTerm(), QStringLiteral("abc"));
    EXPECT_EQ(board->appliedSearch, QStringLiteral("abc"));
    EXPECT_EQ(board->reloads, 1);

    // Clearing applies at once as an empty term, not as no term, with a second reload and no late
    // search after.
    field->clear();
    EXPECT_EQ(board->searchTerm(), QString());
    EXPECT_EQ(board->reloads, 2);
    wait(900);
    EXPECT_EQ(board->reloads, 2);
}

TEST_F(MainWindowFixture, Search_EmptyingAnEmptyFieldStartsNoSearch)
{
    const auto pane = installBoard(builder.addBoard("Plans"));
    window->searchField()->setText("x");
    // Clearing before the pause ends drops the pending "x", and since nothing was applied, the
    // board gets no reload.
    window->searchField()->clear();
    EXPECT_EQ(board->searchTerm(), std::nullopt);
    EXPECT_EQ(board->reloads, 0);
}

TEST_F(MainWindowFixture, ClearSearchField_EmptiesFieldAndBoardWithoutALateSearch)
{
    const auto pane = installBoard(builder.addBoard("Plans"));
    window->searchField()->setText("old");
    // "old" is applied; "older" is still pending when the field is cleared below.
    wait(900);
    window->searchField()->setText("older");
    // The field's clear button shows while it holds text, and goes with the text.
    // The button comes once the window has painted: looking its icon up in the desktop's theme
    // is long, and nothing of it shows before.
    EXPECT_FALSE(window->searchField()->isClearButtonEnabled());
    window->show();
    QAction* clear = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // This is the object name QLineEdit gives its clear action; qWaitFor keeps the event loop
        // running for up to 2 s while it polls.
        clear = window->searchField()->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
        return clear != nullptr;
    }, 2000));
    EXPECT_EQ(clear->text(), QStringLiteral("Clear"));
    // The action is shown through associated widgets, so the button counts as shown if any of them
    // is a visible widget.
    const auto clearButtonShown = [clear] {
        for (QObject* shown : clear->associatedObjects())
            if (auto* button = qobject_cast<QWidget*>(shown); button && button->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(clearButtonShown, 2000));
    window->clearSearchField();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clearButtonShown(); }, 2000));
    EXPECT_EQ(window->searchField()->text(), QString());
    EXPECT_EQ(board->searchTerm(), std::nullopt);
    // Unlike a user clearing the field, this leaves the board with no term at all, and the pending
    // "older" never arrives.
    EXPECT_EQ(board->appliedSearch, std::nullopt);
    wait(900);
    EXPECT_EQ(board->searchTerm(), std::nullopt);
}

TEST_F(MainWindowFixture, ShowDisplayItem_SameBoardKeepsSearchAndFilterAnotherBoardClearsThem)
{
    Kanban* plans = builder.addBoard("Plans");
    Kanban* chores = builder.addBoard("Chores");
    Tag* urgent = builder.addTag(plans, "urgent");
    // Installed empty, so the one load counted comes from showDisplayItem.
    const auto pane = installBoard(nullptr);
    MainSplitViewController* split = window->splitViewController();
    split->showDisplayItem(plans);
    EXPECT_EQ(board->loads, 1);
    EXPECT_EQ(board->splitView, split);

    window->searchField()->setText("milk");
    wait(900);
    board->setTagFilter(QList<Tag*> {urgent});
    // Taken after the filter's own reload, so the next checks measure only what showing the same
    // board does.
    const int reloads = board->reloads;

    split->showDisplayItem(plans);
    // The same board again loads and reloads nothing, and keeps both search and tag filter.
    EXPECT_EQ(board->loads, 1);
    EXPECT_EQ(board->reloads, reloads);
    EXPECT_EQ(board->searchTerm(), QStringLiteral("milk"));
    EXPECT_EQ(window->searchField()->text(), QStringLiteral("milk"));
    EXPECT_EQ(board->tagFilter(), QList<Tag*> {urgent});

    // Another board loads, empties the field and drops search and filter to none.
    split->showDisplayItem(chores);
    EXPECT_EQ(board->kanban(), chores);
    EXPECT_EQ(board->loads, 2);
    EXPECT_EQ(board->searchTerm(), std::nullopt);
    EXPECT_EQ(window->searchField()->text(), QString());
    EXPECT_EQ(board->tagFilter(), std::nullopt);

    // A folder, or no item, changes nothing.
    split->showDisplayItem(builder.addFolder("Home"));
    split->showDisplayItem(nullptr);
    EXPECT_EQ(board->kanban(), chores);
}

TEST_F(MainWindowFixture, ShowDisplayItem_AnotherBoardEmptiesTheSearchFieldEvenWithoutABoardView)
{
    window->searchField()->setText("milk");
    // The field is emptied by the split view even though no board pane is installed.
    window->splitViewController()->showDisplayItem(builder.addBoard("Chores"));
    EXPECT_EQ(window->searchField()->text(), QString());
}

TEST_F(MainWindowFixture, SetCurrentDisplayItem_ClearsTheOldExportMarkAndRetitles)
{
    Kanban* plans = builder.addBoard("Plans");
    Kanban* chores = builder.addBoard("Chores");
    plans->setExport(true);
    // The title follows the item, and the item just made current keeps its export mark.
    window->setCurrentDisplayItem(plans);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Plans"));
    EXPECT_TRUE(plans->isExport());
    chores->setExport(true);
    window->setCurrentDisplayItem(chores);
    EXPECT_FALSE(plans->isExport());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Chores"));
    // Setting an item clears the mark of the item that was current before, even when it is the
    // same one.
    window->setCurrentDisplayItem(chores);
    EXPECT_FALSE(chores->isExport());
    EXPECT_EQ(window->currentDisplayItem(), chores);
}

// Sections 0 to stages-1 are stages; index stages is the done column. With no selection, both
// directions insert at stages. For {1, 3}, before gives the lowest, 1, and after gives the highest
// plus one, 4. A selected done column is ignored, so {5} behaves as empty and {2, 5} before gives
// 2.
TEST(InsertSection, IndexTable)
{
    const struct
    {
        int stages;
        QSet<int> selected;
        bool before;
        int index;
    } cases[] = {
        {5, {}, false, 5},
        {5, {}, true, 5},
        {0, {}, true, 0},
        {5, {1, 3}, false, 4},
        {5, {1, 3}, true, 1},
        {5, {0}, true, 0},
        {5, {4}, false, 5},
        // The done column (section 5 of 5 stages) never counts.
        {5, {5}, false, 5},
        {5, {2, 5}, true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainSplitViewController::insertionIndex(c.stages, c.selected, c.before), c.index)
            << c.stages << " stages, before " << c.before;
}

TEST_F(MainWindowFixture, InsertSection_BeforeAndAfterTheSelectedColumns)
{
    const auto pane = installBoard(builder.addBoard("Plans", {"A", "B", "C", "D", "E"}));
    // Five stages with columns 1 and 3 selected, matching the table row that gives 1 before and 4
    // after.
    board->selected = {1, 3};
    EXPECT_TRUE(send(A::insertNewSectionBefore));
    EXPECT_TRUE(send(A::insertNewSectionAfter));
    const QList<std::pair<int, bool>> expected {{1, false}, {4, false}};
    EXPECT_EQ(board->inserted, expected);
}

TEST_F(MainWindowFixture, Zoom_MenuItemsSetTheirMagnification)
{
    const auto pane = installBoard(builder.addBoard("Plans"));
    showActive();
    // Tag 1 gives 0.75 and tag 2 gives 0.5; tag 0 comes last, so a return to 1.0 is also seen on
    // the board.
    const QList<std::pair<int, qreal>> cases {{1, 0.75}, {2, 0.5}, {0, 1.0}};
    for (const auto& [tag, magnification] : cases) {
        // Triggering the menu action runs the whole path from the menu to the board.
        window->menuAction(QStringLiteral("zoomMenuSelected:%1").arg(tag))->trigger();
        EXPECT_EQ(board->magnification, magnification) << tag;
    }
    // An unknown tag falls back to full size.
    EXPECT_EQ(MainWindowController::magnificationForZoomTag(7), 1.0);
}

TEST_F(MainWindowFixture, Sidebar_ToggleAndAddingShowsACollapsedSidebar)
{
    FakeSidebar sidebar;
    MainSplitViewController* split = window->splitViewController();
    split->setSidebarViewController(&sidebar);
    showActive();
    ASSERT_FALSE(split->isSidebarCollapsed());
    EXPECT_EQ(window->sidebarButton()->toolTip(), QStringLiteral("Hide Sidebar"));

    window->sidebarButton()->click();
    EXPECT_TRUE(split->isSidebarCollapsed());
    EXPECT_EQ(window->sidebarButton()->toolTip(), QStringLiteral("Show Sidebar"));

    // Adding while the sidebar is collapsed expands it first, so the new item can be seen.
    EXPECT_TRUE(send(A::addKanbanSelected));
    EXPECT_FALSE(split->isSidebarCollapsed());
    EXPECT_TRUE(send(A::addFolderSelected));
    EXPECT_FALSE(split->isSidebarCollapsed());
    EXPECT_EQ(sidebar.calls, (QStringList {"addKanban", "addFolder"}));

    split->setExampleImporter(
        [&sidebar](bool shortExamples) { sidebar.calls.append(shortExamples ? "short examples" : "long examples"); });
    // Collapsed again so that the expanding by examples is checked on its own.
    window->sidebarButton()->click();
    EXPECT_TRUE(send(A::addExampleProjects));
    EXPECT_FALSE(split->isSidebarCollapsed());
    // mid(2) skips the two add calls; the importer is called with false, then the sidebar list is
    // refreshed.
    EXPECT_EQ(sidebar.calls.mid(2), (QStringList {"long examples", "refresh"}));
}

TEST_F(MainWindowFixture, Import_CancelShowsNoSheetAChosenDocumentShowsTheImportSheet)
{
    QList<std::optional<QString>> sheets;
    window->splitViewController()->setImportExportSheetFactory(
        [&sheets](const std::optional<QString>& url, QWidget* parent) {
            sheets.append(url);
            return new QWidget(parent, Qt::Window);
        });
    window->showWindow();
    // Answers are used in order: the first open panel is cancelled, the second returns a file.
    filePanels.enqueueOpenAnswer(std::nullopt);
    filePanels.enqueueOpenAnswer(QStringLiteral("/tmp/board.Pelorins"));
    // Cancelling still counts as handled, but no sheet is made.
    EXPECT_TRUE(send(A::showImport));
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_TRUE(send(A::showImport));
    // Export makes its sheet straight away, with no file, and opens no open panel, so only two
    // panels are recorded.
    EXPECT_TRUE(send(A::showExport));
    const QList<std::optional<QString>> expected {QStringLiteral("/tmp/board.Pelorins"), std::nullopt};
    EXPECT_EQ(sheets, expected);
    ASSERT_EQ(filePanels.openPanels().size(), 2);
    EXPECT_EQ(filePanels.openPanels().first().message, QStringLiteral("Please select a Pelorin file to import"));
    EXPECT_EQ(filePanels.openPanels().first().allowedFileTypes, (QStringList {"Pelorins", "Quenfield"}));
}

TEST_F(MainWindowFixture, TagsButton_OpensThePanelAndShowsTheBoardsFilterState)
{
    const auto pane = installBoard(builder.addBoard("Plans"));
    QList<BoardPane*> panelBoards;
    window->setFilterPanelFactory([&panelBoards](BoardPane* boardPane) {
        panelBoards.append(boardPane);
        return new QWidget;
    });
    showActive();
    ASSERT_TRUE(window->tagsButton()->isEnabled());
    // The button's checked state follows this flag, not the click's own toggling.
    window->setTagFilterActive(true);
    window->tagsButton()->click();
    EXPECT_EQ(panelBoards, QList<BoardPane*> {board});
    // The click opens the panel; only the board's filter lights the button.
    EXPECT_TRUE(window->tagsButton()->isChecked());
    window->setTagFilterActive(false);
    window->tagsButton()->click();
    EXPECT_FALSE(window->tagsButton()->isChecked());
    // Each click asks the factory again, so each one opens a new panel for the board.
    EXPECT_EQ(panelBoards.size(), 2);
}

TEST_F(MainWindowFixture, PrintSetup_TitlesTheWindowAfterTheBoard)
{
    const auto pane = installBoard(builder.addBoard("Plans"));
    QList<Kanban*> boards;
    window->splitViewController()->setPrintSetupWindowFactory([&boards](Kanban* kanban) {
        boards.append(kanban);
        auto* printWindow = new QWidget(nullptr, Qt::Window);
        // Closing deletes the window, which is why a later request makes a new one.
        printWindow->setAttribute(Qt::WA_DeleteOnClose);
        return printWindow;
    });
    EXPECT_TRUE(send(A::showHidePrintSetup));
    ASSERT_EQ(boards, QList<Kanban*> {board->kanban()});
    QWidget* printWindow = window->splitViewController()->printSetupWindow();
    ASSERT_NE(printWindow, nullptr);
    EXPECT_EQ(printWindow->windowTitle(), QStringLiteral("Print Setup - Plans"));
    EXPECT_TRUE(printWindow->isVisible());

    // Renamed, the board renames its window; asked again, the open window comes forward.
    board->kanban()->setTitle(QStringLiteral("Garden"));
    EXPECT_EQ(printWindow->windowTitle(), QStringLiteral("Print Setup - Garden"));
    // Asked again while open, the same window is shown and the factory is not called.
    EXPECT_TRUE(send(A::showHidePrintSetup));
    EXPECT_EQ(boards.size(), 1);
    EXPECT_EQ(window->splitViewController()->printSetupWindow(), printWindow);
    EXPECT_TRUE(printWindow->isVisible());
    printWindow->close();

    // Once closed, the next one is new.
    EXPECT_TRUE(send(A::showHidePrintSetup));
    EXPECT_EQ(boards.size(), 2);
    // Closing the second window deletes it too, as the first was deleted.
    window->splitViewController()->printSetupWindow()->close();
}

TEST_F(MainWindowFixture, TestPrint_IsMadeWhenFirstShownThenKept)
{
    int made = 0;
    // Made lazily: the factory runs on the first request only, and the view is kept for later
    // requests.
    window->splitViewController()->setTestPrintViewControllerFactory([&made] {
        ++made;
        return std::make_unique<QWidget>();
    });
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(send(A::showTestPrint));
    QWidget* testPrint = window->splitViewController()->testPrintViewController();
    ASSERT_NE(testPrint, nullptr);
    EXPECT_TRUE(testPrint->isVisible());
    testPrint->hide();
    // A hidden view is shown again without making another.
    EXPECT_TRUE(send(A::showTestPrint));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(testPrint->isVisible());
}

} // namespace

TEST_F(MainWindowFixture, Sidebar_ViewMadeAsTheSplitViewsChildBecomesTheLeftPane)
{
    MainSplitViewController* split = window->splitViewController();
    FakeSidebar sidebar;
    // Parented to the split view before being installed, the view must still end up as the first
    // of its two widgets.
    sidebar.widget->setParent(split);
    split->setSidebarViewController(&sidebar);
    EXPECT_EQ(split->count(), 2);
    EXPECT_EQ(split->widget(0), sidebar.widget.data());
}

TEST_F(MainWindowFixture, Sidebar_AddingAndCopyingNeedASidebarThatOffersThem)
{
    // Offers only the pane interface, with no editing interface.
    struct ViewOnlySidebar : SidebarPane
    {
        QWidget* view() override { return widget; }
        void refreshListWhileKeepingSelection() override { }
        QPointer<QWidget> widget = new QWidget;
    } sidebar;
    window->splitViewController()->setSidebarViewController(&sidebar);
    // Showing and hiding needs only a pane, but adding and duplicating need the editing interface,
    // so those sends find no server and return false.
    EXPECT_TRUE(send(A::showHideSidebar));
    EXPECT_FALSE(send(A::addFolderSelected));
    EXPECT_FALSE(send(A::duplicateSelected));
}
