#pragma once

#include "Pelorins/archive/ImportExportViewController.h"
#include "Pelorins/board/ColourPopupButton.h"
#include "Pelorins/board/FilterViewController.h"
#include "Pelorins/board/InfoViewController.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DatePickerViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/card/TextDatePickerWithDelegate.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/common/MainWindowActions.h"
#include "Pelorins/print/PrintSetupViewController.h"
#include "Pelorins/print/PrintSplitViewController.h"
#include "Pelorins/shell/AppDelegate.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "Pelorins/shell/MainWindowAssembly.h"
#include "Pelorins/shell/MainWindowController.h"
#include "Pelorins/shell/ToolbarInfoMenu.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Pelorins/sidebar/ProjectRecoveryViewController.h"
#include "Pelorins/sidebar/SourceOutlineView.h"
#include "Pelorins/sidebar/SourceTreeModel.h"
#include "Pelorins/welcome/WelcomeWindowController.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "Platform/widgets/ActionRouter.h"

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <ostream>

// Every window, sheet, panel, alert, popover and menu of the program, each opened as a user opens
// it over the main window, so that tests visit each of them alike: what a screen reader reads of
// it, where the keyboard goes while it is open and after.
//
// Panels and alerts show only through the program's own presenters (Qt's file dialog and message
// box): over scripted ones they never open, and their rows wait in vain.
namespace ProgramWindows {

// A step is no window: a link followed, a step on cards undone or redone, a stage inserted, a board
// chosen in the sidebar, each of which borrows the keyboard or chooses cards.
enum class Kind { Window, Sheet, Panel, Alert, Popover, Menu, Step };

// The program a row opens its window over: the main window shows `board`, wider than the window,
// whose first stage holds `card`, which has a due date and a tag, and whose last stage, off
// screen, holds `farCard`; `otherBoard` is a second board of the sidebar; `archive` is a package
// the Import panel can choose.
struct Program
{
    MainWindowAssembly& assembly;
    MainWindowController& window;
    Kanban* board;
    ListItem* card;
    QString archive;
    ListItem* farCard = nullptr;
    Kanban* otherBoard = nullptr;
};

// Called with what opened while it is open.
using Visit = std::function<void(QWidget* opened)>;

struct Row
{
    const char* name;
    Kind kind;
    // Opens it as a user does, visits it once it shows, and closes it again, choosing nothing.
    std::function<void(Program&, const Visit&)> visit;
    // For a step that chooses cards, the cards it chooses, which it reveals and gives the keyboard;
    // without, the row gives the keyboard back to the caret and selection it took it from.
    std::function<QList<ListItem*>(Program&)> chooses = {};

    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

inline void closeWindow(QWidget* opened)
{
    if (auto* dialog = qobject_cast<QDialog*>(opened))
        dialog->reject();
    else
        opened->window()->close();
}

inline QWidget* activePopup()
{
    return QApplication::activePopupWidget();
}

inline void closeEveryPopup()
{
    for (QWidget* popup = activePopup(); popup; popup = activePopup())
        popup->close();
}

inline QWidget* activeModal()
{
    return QApplication::activeModalWidget();
}

// Runs `open`, which may return at once or only once what it opened has closed again (a modal
// panel, a menu run to its end). Once `find` finds it shown, `visit` is called with it, then
// `close` closes it.
inline void visitWhenShown(const std::function<void()>& open, const std::function<QWidget*()>& find, const Visit& visit,
    const std::function<void(QWidget*)>& close)
{
    bool visited = false;
    QTimer poll;
    poll.setInterval(50);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* shown = find();
        if (!shown || !shown->isVisible())
            return;
        poll.stop();
        giveUp.stop();
        // In front, as a window manager puts a new window; a popup keeps the window it opened over.
        QWidget* window = shown->window();
        if (window->windowType() != Qt::Popup && QApplication::activeWindow() != window) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        // Laid out and painted, as a user first sees it.
        QTest::qWait(200);
        visit(shown);
        visited = true;
        close(shown);
    });
    poll.start();
    // What never showed leaves nothing open behind it that holds the test up.
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        ADD_FAILURE() << "it did not open";
        poll.stop();
        closeEveryPopup();
        for (int tries = 0; activeModal() && tries < 5; ++tries)
            closeWindow(activeModal());
        visited = true;
    });
    giveUp.start(15000);
    open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return visited; }, 60000));
    poll.stop();
    giveUp.stop();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QFileDialog* filePanel()
{
    return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
}

inline ListItemCellView* cellOf(Program& program)
{
    MacKanbanColumnController* column = program.assembly.board()->columnControllerFor(0);
    return column ? column->cellShowing(program.card) : nullptr;
}

// Chooses the main window's menu item that sends `action`, once the items are validated.
inline void choose(Program& program, const QString& action)
{
    program.assembly.router().validateActions();
    QAction* item = program.window.menuAction(action);
    ASSERT_NE(item, nullptr) << action.toStdString();
    ASSERT_TRUE(item->isEnabled()) << action.toStdString();
    item->trigger();
}

inline QAction* menuItemTitled(QMenu* menu, const QString& title)
{
    for (QAction* item : menu->actions()) {
        if (item->text() == title)
            return item;
        if (QAction* inner = item->menu() ? menuItemTitled(item->menu(), title) : nullptr)
            return inner;
    }
    return nullptr;
}

inline QAction* menuItemTitled(Program& program, const QString& title)
{
    program.assembly.router().validateActions();
    for (QAction* menu : program.window.menuBar()->actions()) {
        if (QAction* item = menu->menu() ? menuItemTitled(menu->menu(), title) : nullptr)
            return item;
    }
    return nullptr;
}

inline QMenu* menuBarMenu(Program& program, const QString& title)
{
    for (QAction* menu : program.window.menuBar()->actions()) {
        if (menu->menu() && menu->text() == title)
            return menu->menu();
    }
    return nullptr;
}

template <typename Window> Window* shownTopLevel()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<Window*>(window); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// A row of a window that opens from the main window and stays open until closed.
inline Row window(const char* name, Kind kind, std::function<void(Program&)> open,
    std::function<QWidget*(Program&)> find, std::function<void(QWidget*)> close = closeWindow)
{
    return {name, kind, [open, find, close](Program& program, const Visit& visit) {
                visitWhenShown([&] { open(program); }, [&] { return find(program); }, visit, close);
            }};
}

// A row of a menu of the menu bar, opened from the bar as a click on its title does; a submenu
// opens from its menu's item.
inline Row menuBarRow(const char* name, const char* title, const char* submenu = nullptr)
{
    return {name, Kind::Menu, [title, submenu](Program& program, const Visit& visit) {
                QMenu* menu = menuBarMenu(program, QString::fromUtf8(title));
                ASSERT_NE(menu, nullptr) << title;
                visitWhenShown(
                    [&] {
                        program.window.menuBar()->setActiveAction(menu->menuAction());
                        if (!submenu)
                            return;
                        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
                        QAction* item = menuItemTitled(menu, QString::fromUtf8(submenu));
                        ASSERT_NE(item, nullptr) << submenu;
                        menu->setActiveAction(item);
                        QTest::keyClick(menu, Qt::Key_Right);
                    },
                    [&]() -> QWidget* {
                        QMenu* open = submenu ? menuItemTitled(menu, QString::fromUtf8(submenu))->menu() : menu;
                        return open && open->isVisible() ? open : nullptr;
                    },
                    visit, [](QWidget*) { closeEveryPopup(); });
            }};
}

// A right click at `at` of `target`.
inline void rightClick(QWidget* target, const QPoint& at)
{
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &click);
}

// The menu a right click opens; `open` clicks.
inline Row contextMenuRow(const char* name, std::function<void(Program&)> open)
{
    return {name, Kind::Menu, [open](Program& program, const Visit& visit) {
                visitWhenShown([&] { open(program); }, activePopup, visit, [](QWidget* menu) { menu->close(); });
            }};
}

// The card's notes edited, as a click on them starts; where they are edited already, the caret
// stays where it is.
inline NotesTextView* editCard(Program& program)
{
    ListItemCellView* cell = cellOf(program);
    if (!cell)
        return nullptr;
    if (cell->noteTextView()->hasFocus())
        return cell->noteTextView();
    program.window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&program.window));
    NotesTextView* notes = cell->noteTextView();
    QTest::mouseClick(notes->viewport(), Qt::LeftButton, {}, QPoint(4, notes->viewport()->height() / 2));
    EXPECT_TRUE(notes->hasFocus()) << "editing the card";
    return notes->hasFocus() ? notes : nullptr;
}

inline DatePickerViewController* openDuePopover(Program& program)
{
    ListItemCellView* cell = cellOf(program);
    if (!cell)
        return nullptr;
    QTest::mouseClick(cell->showDateButton(), Qt::LeftButton);
    return cell->datePicker();
}

inline FilterViewController* openTagPopover(Program& program)
{
    QTest::mouseClick(program.window.tagsButton(), Qt::LeftButton);
    return program.window.findChild<FilterViewController*>();
}

// The pop-up list of a combo box, opened as a click on the box does.
inline Row comboListRow(
    const char* name, std::function<QComboBox*(Program&)> open, std::function<void(Program&)> closeAfter = {})
{
    return {name, Kind::Menu, [open, closeAfter](Program& program, const Visit& visit) {
                QPointer<QComboBox> box;
                visitWhenShown(
                    [&] {
                        box = open(program);
                        ASSERT_TRUE(box);
                        box->showPopup();
                    },
                    [&]() -> QWidget* { return box && box->view()->isVisible() ? box->view() : nullptr; }, visit,
                    [&](QWidget*) {
                        if (box)
                            box->hidePopup();
                        closeEveryPopup();
                    });
                if (closeAfter)
                    closeAfter(program);
            }};
}

// A modal panel or alert that `open` brings up; closed as Escape closes it.
inline Row modalRow(
    const char* name, Kind kind, std::function<void(Program&)> open, std::function<void(Program&)> closeAfter = {})
{
    return {name, kind, [open, closeAfter](Program& program, const Visit& visit) {
                visitWhenShown([&] { open(program); }, activeModal, visit, closeWindow);
                if (closeAfter)
                    closeAfter(program);
            }};
}

// Keys, typed through the display's own keyboard where there is one (xdotool on a virtual
// display), else sent to the widget with the keyboard.
inline QString realKeyboard()
{
    static const QString xdotool = QGuiApplication::platformName() == QLatin1String("xcb")
        ? QStandardPaths::findExecutable(QStringLiteral("xdotool"))
        : QString();
    return xdotool;
}

inline QString keyName(Qt::Key key)
{
    static const QHash<int, QString> names {{Qt::Key_Escape, QStringLiteral("Escape")},
        {Qt::Key_Return, QStringLiteral("Return")}, {Qt::Key_Delete, QStringLiteral("Delete")},
        {Qt::Key_Tab, QStringLiteral("Tab")}, {Qt::Key_Backtab, QStringLiteral("Tab")},
        {Qt::Key_Left, QStringLiteral("Left")}, {Qt::Key_Right, QStringLiteral("Right")},
        {Qt::Key_Up, QStringLiteral("Up")}, {Qt::Key_Down, QStringLiteral("Down")},
        {Qt::Key_Space, QStringLiteral("space")}};
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    return names.value(key);
}

inline void settle()
{
    QTest::qWait(realKeyboard().isEmpty() ? 30 : 150);
    QApplication::processEvents();
}

inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (const QString xdotool = realKeyboard(); !xdotool.isEmpty() && !keyName(key).isEmpty()) {
        QString chord;
        if (modifiers & Qt::ControlModifier)
            chord += QStringLiteral("ctrl+");
        if (modifiers & Qt::AltModifier)
            chord += QStringLiteral("alt+");
        if ((modifiers & Qt::ShiftModifier) || key == Qt::Key_Backtab)
            chord += QStringLiteral("shift+");
        QProcess::execute(xdotool, {QStringLiteral("key"), chord + keyName(key)});
    } else {
        QWidget* focus = QApplication::focusWidget();
        QWidget* to = focus ? focus : QApplication::activeWindow();
        EXPECT_NE(to, nullptr) << "a key typed where nothing has the keyboard";
        if (to)
            QTest::keyClick(to, key, modifiers);
    }
    settle();
}

inline void typeText(const QString& text)
{
    if (const QString xdotool = realKeyboard(); !xdotool.isEmpty()) {
        QProcess::execute(xdotool, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    } else {
        QWidget* focus = QApplication::focusWidget();
        EXPECT_NE(focus, nullptr) << "typed where nothing has the keyboard";
        if (focus)
            QTest::keyClicks(focus, text);
    }
    settle();
}

inline MacKanbanColumnsViewController* boardView(Program& program)
{
    return program.assembly.board();
}

// Once the board and its columns have stopped sliding.
inline void waitForBoard(Program& program)
{
    const auto still = [&] {
        if (boardView(program)->animator().isAnimating())
            return false;
        for (MacKanbanColumnController* column : boardView(program)->columnControllers())
            for (const QAbstractAnimation* animation : column->collectionView()->findChildren<QAbstractAnimation*>())
                if (animation->state() == QAbstractAnimation::Running)
                    return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(still, 5000));
    settle();
}

// The board scrolled sideways to its start or its end, as the user scrolls it.
inline void scrollBoard(Program& program, bool toEnd)
{
    QScrollBar* bar = boardView(program)->scrollView()->horizontalScrollBar();
    bar->setValue(toEnd ? bar->maximum() : 0);
    settle();
}

// The card chosen, the keyboard on it, as Escape from editing it leaves it.
inline void chooseCard(Program& program)
{
    editCard(program);
    press(Qt::Key_Escape);
}

// The copy of `card` pasted into its stage.
inline ListItem* copyOf(ListItem* card)
{
    KanbanColumn* stage = card->column();
    for (ListItem* each : stage ? stage->item() : QList<ListItem*>())
        if (each != card && each->firstLineOfNotes() == card->firstLineOfNotes())
            return each;
    return nullptr;
}

// A step row: `step` runs from where the keyboard is, then the program is visited as it is.
inline Row stepRow(
    const char* name, std::function<void(Program&)> step, std::function<QList<ListItem*>(Program&)> chooses = {})
{
    return {name, Kind::Step,
        [step](Program& program, const Visit& visit) {
            step(program);
            waitForBoard(program);
            visit(&program.window);
        },
        std::move(chooses)};
}

inline QList<ListItem*> theCard(Program& program)
{
    return {program.card};
}

inline void markDone(Program& program)
{
    chooseCard(program);
    press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    waitForBoard(program);
}

inline void undo(Program& program)
{
    press(Qt::Key_Z, Qt::ControlModifier);
    waitForBoard(program);
}

inline void redo(Program& program)
{
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    waitForBoard(program);
}

inline void copyAndPaste(Program& program)
{
    chooseCard(program);
    press(Qt::Key_C, Qt::ControlModifier);
    scrollBoard(program, true);
    press(Qt::Key_V, Qt::ControlModifier);
    waitForBoard(program);
}

inline QList<ListItem*> pastedCard(Program& program)
{
    return {copyOf(program.card)};
}

// A click on the board's row of the sidebar, as a user chooses it.
inline void clickInSidebar(Program& program, Kanban* board)
{
    KDLeftSidebarViewController* sidebar = program.assembly.sidebar();
    SourceOutlineView* outline = sidebar->outlineView();
    const QRect row = outline->visualRect(sidebar->model()->indexForItem(board));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row.center());
    settle();
}

// Stage titles: a new stage's title is named as the user names it, the keyboard in its field.
inline void insertSectionAndName(Program& program)
{
    editCard(program);
    press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    waitForBoard(program);
    typeText(QStringLiteral("Errands"));
    press(Qt::Key_Return);
    waitForBoard(program);
}

inline const QList<Row>& rows()
{
    namespace A = MainWindowActions;
    static const QList<Row> all {
        window(
            "MainWindow", Kind::Window, [](Program&) {}, [](Program& program) { return &program.window; },
            [](QWidget*) {}),
        window(
            "Preferences", Kind::Window,
            [](Program& program) { menuItemTitled(program, QStringLiteral("Preferences…"))->trigger(); },
            [](Program&) -> QWidget* {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->objectName() == QLatin1String("preferencesWindow") && top->isVisible())
                        return top;
                }
                return nullptr;
            }),
        window(
            "PrintSetup", Kind::Window, [](Program& program) { choose(program, A::showHidePrintSetup); },
            [](Program& program) { return program.window.splitViewController()->printSetupWindow(); }),
        window(
            "ProjectRecovery", Kind::Window,
            [](Program& program) { menuItemTitled(program, QStringLiteral("Project Recovery…"))->trigger(); },
            [](Program& program) -> QWidget* { return program.assembly.projectRecovery(); }),
        window(
            "Welcome", Kind::Window,
            [](Program& program) { menuItemTitled(program, QStringLiteral("Welcome to Pelorins"))->trigger(); },
            [](Program&) -> QWidget* { return shownTopLevel<WelcomeWindowController>(); }),

        modalRow("Export", Kind::Sheet, [](Program& program) { choose(program, A::showExport); }),
        {"Import", Kind::Sheet,
            [](Program& program, const Visit& visit) {
                // The archive is chosen in the Import panel first.
                QTimer choosing;
                choosing.setInterval(50);
                QObject::connect(&choosing, &QTimer::timeout, [&] {
                    QFileDialog* panel = filePanel();
                    if (!panel || !panel->isVisible())
                        return;
                    choosing.stop();
                    // Typed in whole, as a user may.
                    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    ASSERT_NE(name, nullptr);
                    name->setText(program.archive);
                    static_cast<QDialog*>(panel)->accept();
                });
                choosing.start();
                visitWhenShown([&] { choose(program, A::showImport); },
                    []() -> QWidget* {
                        auto* sheet = qobject_cast<ImportExportViewController*>(activeModal());
                        return sheet && !sheet->isReading() ? sheet : nullptr;
                    },
                    visit, closeWindow);
            }},

        modalRow(
            "ExportSaveAsPanel", Kind::Panel,
            [](Program& program) {
                QTimer::singleShot(0, [&program] { choose(program, A::showExport); });
                EXPECT_TRUE(
                    QTest::qWaitFor([] { return qobject_cast<ImportExportViewController*>(activeModal()); }, 5000));
                if (auto* sheet = qobject_cast<ImportExportViewController*>(activeModal()))
                    sheet->mainButton()->click();
            },
            [](Program&) {
                EXPECT_TRUE(
                    QTest::qWaitFor([] { return qobject_cast<ImportExportViewController*>(activeModal()); }, 5000));
                if (auto* sheet = qobject_cast<ImportExportViewController*>(activeModal()))
                    sheet->reject();
            }),
        modalRow("ImportOpenPanel", Kind::Panel, [](Program& program) { choose(program, A::showImport); }),
        modalRow(
            "PrintSaveAsPanel", Kind::Panel,
            [](Program& program) {
                choose(program, A::showHidePrintSetup);
                auto* print
                    = qobject_cast<PrintSplitViewController*>(program.window.splitViewController()->printSetupWindow());
                ASSERT_NE(print, nullptr);
                EXPECT_TRUE(QTest::qWaitForWindowExposed(print));
                print->setupViewController()->printButton()->click();
            },
            [](Program& program) { program.window.splitViewController()->printSetupWindow()->close(); }),
        modalRow(
            "BackgroundPicturePanel", Kind::Panel,
            [](Program& program) {
                QTest::mouseClick(program.window.backgroundButton(), Qt::LeftButton);
                auto* panel = program.window.findChild<InfoViewController*>();
                ASSERT_NE(panel, nullptr);
                panel->choosePictureButton()->click();
            },
            [](Program&) { closeEveryPopup(); }),

        modalRow("CheckUpdatesAlert", Kind::Alert,
            [](Program& program) {
                // The item joins the Help menu as the program finishes launching.
                if (QAction* item = menuItemTitled(program, QStringLiteral("Check Updates…")))
                    item->trigger();
                else
                    program.assembly.appDelegate().checkForUpdates(nullptr);
            }),
        modalRow("DeleteBoardAlert", Kind::Alert,
            [](Program& program) {
                SourceOutlineView* outline = program.assembly.sidebar()->outlineView();
                QApplication::setActiveWindow(&program.window);
                outline->setFocus(Qt::TabFocusReason);
                QTest::keyClick(outline, Qt::Key_Delete);
            }),

        window(
            "InfoPanel", Kind::Popover,
            [](Program& program) { QTest::mouseClick(program.window.backgroundButton(), Qt::LeftButton); },
            [](Program& program) -> QWidget* { return program.window.findChild<InfoViewController*>(); }),
        window(
            "TagPopover", Kind::Popover, [](Program& program) { openTagPopover(program); },
            [](Program& program) -> QWidget* { return program.window.findChild<FilterViewController*>(); }),
        window(
            "TagPopoverEditing", Kind::Popover,
            [](Program& program) {
                FilterViewController* tags = openTagPopover(program);
                ASSERT_NE(tags, nullptr);
                QTest::mouseClick(tags->editButton(), Qt::LeftButton);
                // Once the rows have faded in.
                QTest::qWait(400);
            },
            [](Program& program) -> QWidget* { return program.window.findChild<FilterViewController*>(); }),
        window(
            "DueDatePopover", Kind::Popover, [](Program& program) { openDuePopover(program); },
            [](Program& program) -> QWidget* {
                ListItemCellView* cell = cellOf(program);
                return cell ? cell->datePicker() : nullptr;
            }),
        window(
            "DueDatePopoverCalendar", Kind::Popover,
            [](Program& program) {
                DatePickerViewController* picker = openDuePopover(program);
                ASSERT_NE(picker, nullptr);
                EXPECT_TRUE(QTest::qWaitForWindowExposed(picker->window()));
                picker->textDatePicker()->setFocus(Qt::TabFocusReason);
            },
            [](Program& program) -> QWidget* {
                ListItemCellView* cell = cellOf(program);
                DatePickerViewController* picker = cell ? cell->datePicker() : nullptr;
                return picker && picker->calendarDatePicker()->isVisible() ? picker : nullptr;
            }),

        menuBarRow("FileMenu", "&File"),
        menuBarRow("EditMenu", "&Edit"),
        menuBarRow("FormatMenu", "F&ormat"),
        menuBarRow("ViewMenu", "&View"),
        menuBarRow("ZoomMenu", "&View", "Zoom"),
        menuBarRow("BoardMenu", "&Board"),
        menuBarRow("BackgroundMenu", "&Board", "Background"),
        menuBarRow("HelpMenu", "&Help"),
        contextMenuRow("SidebarMenu",
            [](Program& program) {
                SourceOutlineView* outline = program.assembly.sidebar()->outlineView();
                rightClick(
                    outline->viewport(), outline->visualRect(outline->indexAtRow(outline->selectedRow())).center());
            }),
        contextMenuRow("CardMenu",
            [](Program& program) {
                ListItemCellView* cell = cellOf(program);
                ASSERT_NE(cell, nullptr);
                rightClick(cell, cell->rect().center());
            }),
        contextMenuRow("NotesMenu",
            [](Program& program) {
                NotesTextView* notes = editCard(program);
                ASSERT_NE(notes, nullptr);
                rightClick(notes->viewport(), notes->viewport()->rect().center());
            }),
        contextMenuRow("StageMenu",
            [](Program& program) {
                ListItemHeaderCellView* header = program.assembly.board()->columnControllerFor(0)->topHeaderView();
                ASSERT_NE(header, nullptr);
                rightClick(header, header->rect().center());
            }),
        {"CardStyleMenu", Kind::Menu,
            [](Program& program, const Visit& visit) {
                NotesTextView* notes = editCard(program);
                ASSERT_NE(notes, nullptr);
                QToolButton* styles = cellOf(program)->editingButtons().first();
                visitWhenShown([&] { QTest::mouseClick(styles, Qt::LeftButton); }, activePopup, visit,
                    [](QWidget* menu) { menu->close(); });
            }},
        {"TagColourMenu", Kind::Menu,
            [](Program& program, const Visit& visit) {
                FilterViewController* tags = openTagPopover(program);
                ASSERT_NE(tags, nullptr);
                QTest::mouseClick(tags->editButton(), Qt::LeftButton);
                QTest::qWait(400);
                ASSERT_FALSE(tags->popupButtons().isEmpty());
                ColourPopupButton* colours = tags->popupButtons().first();
                visitWhenShown([&] { QTest::mouseClick(colours, Qt::LeftButton); },
                    [colours]() -> QWidget* { return colours->menu()->isVisible() ? colours->menu() : nullptr; }, visit,
                    [](QWidget* menu) { menu->close(); });
                closeEveryPopup();
            }},
        comboListRow("AlertChoices",
            [](Program& program) -> QComboBox* {
                DatePickerViewController* picker = openDuePopover(program);
                return picker ? picker->alertPopUpButton() : nullptr;
            }),
        comboListRow(
            "PrinterChoices",
            [](Program& program) -> QComboBox* {
                choose(program, A::showHidePrintSetup);
                auto* print
                    = qobject_cast<PrintSplitViewController*>(program.window.splitViewController()->printSetupWindow());
                if (!print)
                    return nullptr;
                EXPECT_TRUE(QTest::qWaitForWindowExposed(print));
                return print->setupViewController()->printerPopupButton();
            },
            [](Program& program) { program.window.splitViewController()->printSetupWindow()->close(); }),

        stepRow(
            "Link",
            [](Program& program) {
                program.assembly.appDelegate().openCard(
                    QStringLiteral("pelorins://") + program.farCard->uniqueIdentifier());
            },
            [](Program& program) { return QList<ListItem*> {program.farCard}; }),
        stepRow("MarkDone", markDone, theCard),
        stepRow(
            "UndoMarkDone",
            [](Program& program) {
                markDone(program);
                // The card's stage off screen, as it is on a board wider than the window.
                scrollBoard(program, true);
                undo(program);
            },
            theCard),
        stepRow(
            "RedoMarkDone",
            [](Program& program) {
                markDone(program);
                undo(program);
                redo(program);
            },
            theCard),
        stepRow(
            "UnmarkDone",
            [](Program& program) {
                markDone(program);
                press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
            },
            theCard),
        stepRow(
            "UndoUnmarkDone",
            [](Program& program) {
                markDone(program);
                press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
                waitForBoard(program);
                undo(program);
            },
            theCard),
        stepRow(
            "UndoDelete",
            [](Program& program) {
                chooseCard(program);
                press(Qt::Key_Delete);
                scrollBoard(program, true);
                undo(program);
            },
            theCard),
        stepRow(
            "UndoDeleteOfTwo",
            [](Program& program) {
                chooseCard(program);
                press(Qt::Key_Down, Qt::ShiftModifier);
                press(Qt::Key_Delete);
                scrollBoard(program, true);
                undo(program);
            },
            [](Program& program) {
                const QList<ListItem*> cards = program.card->column()->item();
                return cards.mid(cards.indexOf(program.card), 2);
            }),
        stepRow(
            "MarkDoneInTheOneList",
            [](Program& program) {
                choose(program, MainWindowActions::viewAsSingleColumn);
                waitForBoard(program);
                markDone(program);
            },
            theCard),
        stepRow("Paste", copyAndPaste, pastedCard),
        stepRow(
            "UndoPaste",
            [](Program& program) {
                copyAndPaste(program);
                scrollBoard(program, true);
                undo(program);
            },
            theCard),
        stepRow(
            "RedoPaste",
            [](Program& program) {
                copyAndPaste(program);
                undo(program);
                scrollBoard(program, true);
                redo(program);
            },
            pastedCard),
        stepRow("InsertSection", insertSectionAndName),
        // Named from the chosen card, which takes the keyboard back.
        stepRow(
            "InsertSectionFromTheChosenCard",
            [](Program& program) {
                chooseCard(program);
                press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
                waitForBoard(program);
                typeText(QStringLiteral("Errands"));
                press(Qt::Key_Return);
            },
            theCard),
        stepRow("UndoInsertSection",
            [](Program& program) {
                insertSectionAndName(program);
                undo(program);
            }),
        stepRow("RedoInsertSection",
            [](Program& program) {
                insertSectionAndName(program);
                undo(program);
                redo(program);
            }),
        // The sidebar takes the keyboard for a click on the board shown, and gives it back as
        // Tab leaves it for the board.
        stepRow("SidebarBoardChoice",
            [](Program& program) {
                editCard(program);
                clickInSidebar(program, program.board);
                for (int tab = 0; tab < 10 && !boardView(program)->isAncestorOf(QApplication::focusWidget()); ++tab)
                    press(Qt::Key_Tab);
            }),
        // Another board chosen and the board chosen again: Paste puts what was copied on it.
        stepRow(
            "SidebarBoardChoiceThenPaste",
            [](Program& program) {
                chooseCard(program);
                press(Qt::Key_C, Qt::ControlModifier);
                clickInSidebar(program, program.otherBoard);
                waitForBoard(program);
                clickInSidebar(program, program.board);
                waitForBoard(program);
                press(Qt::Key_V, Qt::ControlModifier);
            },
            pastedCard),
    };
    return all;
}

} // namespace ProgramWindows
