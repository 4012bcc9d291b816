/*
 * Builds and runs the program's main window: a toolbar holding the sidebar, background and tag
 * buttons and a search field sits above the split view, with the File, Edit, Format, View and
 * Board menus, plus a Debug menu when an environment variable asks for it. Most menu items and the
 * toolbar buttons are QActions connected to the ActionRouter by an action name. As an
 * ActionResponder, the window first defers respondsTo, validate and perform to the split view
 * controller, and otherwise handles search, zoom, panels, full screen and the responder dump
 * itself. Search text reaches the shown BoardPane only after a single-shot timer's pause. The
 * window frame lives in UserDefaults: it is restored at construction, written through a
 * DeferredSave as the window moves or resizes, and written directly on close and on destruction.
 */
#include "Pelorins/shell/MainWindowController.h"

#include "Pelorins/board/BoardPane.h"
#include "Pelorins/card/DeferredSave.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/common/MainWindowActions.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "Pelorins/shell/TAAdaptiveSpaceItem.h"
#include "Pelorins/shell/ToolbarInfoMenu.h"
#include "Pelorins/shell/ToolbarSymbols.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/NotificationName.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/widgets/AccessibleNames.h"
#include "Platform/widgets/ActionRouter.h"
#include "Platform/widgets/MenuBarKeyboard.h"
#include "Platform/widgets/Popover.h"
#include "Platform/widgets/RowText.h"
#include "Platform/widgets/UndoActionBinding.h"
#include "Platform/widgets/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <typeinfo>
#include <utility>

namespace A = MainWindowActions;

namespace {

const QString defaultWindowTitle = QStringLiteral("Pelorins");

// Builds a debug label from the class name, the object name in quotes when there is one, and the
// address in hex, for example QLineEdit "searchItem" 0x7f00a0.
QString describe(const QObject* object)
{
    QString text = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(object->objectName());
    return text + QStringLiteral(" 0x%1").arg(quintptr(object), 0, 16);
}

// A responder that is also a QObject is reached by a cross-cast and described as above. Otherwise
// the label falls back to the dynamic type's name from typeid, whose spelling is
// implementation-defined.
QString describe(const ActionResponder* responder)
{
    if (const auto* object = dynamic_cast<const QObject*>(responder))
        return describe(object);
    return QString::fromLatin1(typeid(*responder).name());
}

// Every toolbar button gets the same fixed width, toolbarButtonWidth (40), so the buttons line up
// whatever their icon.
QToolButton* makeToolbarButton(const QIcon& icon, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    AccessibleNames::setToolTip(button, toolTip);
    button->setAutoRaise(true);
    button->setFixedWidth(MainWindowController::toolbarButtonWidth);
    return button;
}

} // namespace

// services.filePanelPresenter is dereferenced and must be set; a null defaults pointer falls back
// to the standard defaults. Members are initialised in their declaration order, so m_defaults is
// ready before m_frameSave's callback and the split view controller use it. The deferred save
// writes the frame and then synchronises, at most 250 ms after movement or sizing pauses.
MainWindowController::MainWindowController(const Services& services, QWidget* parent)
    : QMainWindow(parent)
    , m_router(services.router)
    , m_undoManager(services.undoManager)
    , m_defaults(services.defaults ? *services.defaults : UserDefaults::standard())
    , m_frameSave(new DeferredSave(
          [this] {
              saveWindowFrame();
              m_defaults.synchronize();
          },
          frameSavePauseMilliseconds, DeferredSave::defaultLongestWaitMilliseconds, this))
    , m_splitViewController(new MainSplitViewController(m_defaults, *services.filePanelPresenter, this))
{
    setObjectName(QStringLiteral("newMainWindow"));
    setWindowTitle(defaultWindowTitle);
    setCentralWidget(m_splitViewController);

    // Single-shot, so every restart from searchTextChanged pushes the search back by a full 800
    // ms.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(searchPauseMilliseconds);
    connect(&m_searchTimer, &QTimer::timeout, this, &MainWindowController::setSearchTermToKanban);

    // Order matters here. updateSidebarButtonToolTip needs the button that buildToolbar makes, and
    // the frame is restored last, while the window is still hidden.
    buildToolbar();
    buildMenus();
    configureToolbarItems();
    updateSidebarButtonToolTip();
    restoreWindowFrame();

    // Each of these three notifications only re-runs configureToolbarItems, which refreshes the
    // window title.
    auto& center = NotificationCenter::shared();
    for (const QString& name : {QString(NotificationName::refreshToolBar),
             QString(NotificationName::projectTitleChanged), QString(NotificationName::showHideArchivedSelected)})
        center.addObserver(this, name, [this](const NotificationCenter::Notification&) { configureToolbarItems(); });
}

// Writes the frame to the defaults only while the window is still shown; a closed window has
// already saved it in closeEvent.
MainWindowController::~MainWindowController()
{
    if (isVisible())
        saveWindowFrame();
}

// std::exchange returns the old flag and sets it in one step, so only the first Paint event
// schedules the clear button. Each later paint passes straight through to QMainWindow.
bool MainWindowController::event(QEvent* event)
{
    // Qt looks the clear button's icon up in the desktop's icon theme, and the first lookup reads
    // the theme's folders at length: it waits until the window's first paint pass has ended and
    // what that pass queued has run. The button shows only once the field holds text, which the
    // user types after that.
    if (event->type() == QEvent::Paint && !std::exchange(m_clearButtonRequested, true))
        QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { addSearchClearButton(); }); });
    return QMainWindow::event(event);
}

// The clear action is found by Qt's internal object name; if no child has that name, the button
// still works and just keeps Qt's own label.
void MainWindowController::addSearchClearButton()
{
    m_searchField->setClearButtonEnabled(true);
    // It reads as its action.
    if (auto* clear = m_searchField->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(local(QStringLiteral("Clear")));
}

// Revalidating after the window appears lets the router re-check which items and buttons are
// enabled for the board now shown.
void MainWindowController::showWindow()
{
    show();
    // The desktop's frame around the window is known only once the window is on screen.
    WindowPlacement::whenFramed(*this, [this] { fitFrameToScreen(); });
    raise();
    activateWindow();
    m_router->validateActions();
}

// On the very first launch the key is absent: the window gets the centred initial frame, is marked
// to widen once shown, and the key is written and synchronised at once. On later launches the
// saved geometry is restored, and if restoring fails the initial frame is used instead. A screen
// of 1920 x 1080 at the origin gives 1200 x 720 at (360, 180).
void MainWindowController::restoreWindowFrame()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!m_defaults.boolForKey(windowPositionSetKey)) {
        if (screen)
            setGeometry(initialFrame(screen->availableGeometry()));
        m_firstFramePending = true;
        m_defaults.setValue(windowPositionSetKey, true);
        m_defaults.synchronize();
    } else if (!restoreGeometry(m_defaults.dataForKey(frameAutosaveName)) && screen) {
        setGeometry(initialFrame(screen->availableGeometry()));
    }
}

// The first-launch widening waits until the split view shows a board with a kanban. Until then
// m_firstFramePending stays set, so a later call can still widen the window.
void MainWindowController::fitFrameToScreen()
{
    // The window system's frame goes around the window, and inside the screen's free area too.
    const std::optional<QRect> inner = WindowPlacement::innerArea(*this);
    if (!isVisible() || !inner)
        return;
    const QRect& area = *inner;
    QRect frame = geometry();
    // Shown, the window has placed the sidebar and shows the first board the sidebar chose.
    BoardPane* board = m_splitViewController->kanbanColumnsViewController();
    if (m_firstFramePending && board && board->kanban()) {
        m_firstFramePending = false;
        if (const int missing = board->wholeBoardWidth() - board->view()->width(); missing > 0)
            frame = widenedFrame(frame, missing, area);
    }
    // Sized before the frame was known, a window may reach past the area, title bar and all.
    frame = WindowPlacement::centredFrame(area, frame.size(), frame);
    // A changed geometry emits move and resize events, and because the window is visible those
    // schedule a frame save.
    if (frame != geometry())
        setGeometry(frame);
}

// A negative missing width counts as zero. The width is capped at the area's width and re-centred
// horizontally, while y and height stay as they were. Example: frame 1000 wide, 300 missing, area
// at x 0 and 1440 wide gives width 1300 at x 70; with 600 missing the width caps at 1440, at x 0.
QRect MainWindowController::widenedFrame(const QRect& frame, int missingWidth, const QRect& screenFrame)
{
    const int width = std::min(screenFrame.width(), frame.width() + std::max(0, missingWidth));
    return QRect(screenFrame.x() + (screenFrame.width() - width) / 2, frame.y(), width, frame.height());
}

// Items without a tag are keyed by the action name alone. Zoom items are keyed by the name plus
// their tag, so asking for zoomMenuSelected with no tag finds nothing.
QAction* MainWindowController::menuAction(const QString& action) const
{
    return m_menuActions.value(action);
}

// validate only enables the tag actions once a factory exists, so the router re-checks them now.
void MainWindowController::setFilterPanelFactory(FilterPanelFactory factory)
{
    m_filterPanelFactory = std::move(factory);
    m_router->validateActions();
}

// setChecked emits toggled, not clicked, so lighting the button here never re-runs the tags
// action.
void MainWindowController::setTagFilterActive(bool active)
{
    m_tagsButton->setChecked(active);
}

// Stopping the timer first keeps a pending search from applying the old text after the field is
// emptied.
void MainWindowController::clearSearchField()
{
    m_searchTimer.stop();
    // Not by blocking the field's signals: its clear button follows them, and would stay.
    m_clearingSearchField = true;
    m_searchField->clear();
    m_clearingSearchField = false;
    BoardPane* board = m_splitViewController->kanbanColumnsViewController();
    // The columns are reloaded only when there was a search to drop, so an unfiltered board is not
    // redrawn.
    if (board && board->searchTerm()) {
        board->setSearchTerm(std::nullopt);
        board->reloadColumns();
    }
}

void MainWindowController::updateSidebarButtonToolTip()
{
    const QString toolTip = m_splitViewController->isSidebarCollapsed() ? local(QStringLiteral("Show Sidebar"))
                                                                        : local(QStringLiteral("Hide Sidebar"));
    AccessibleNames::setToolTip(m_sidebarButton, toolTip);
}

// Each side is capped at 1200 x 720 and the frame is centred in the given area. On a 1024 x 768
// area at the origin this gives 1024 x 720 at (0, 24).
QRect MainWindowController::initialFrame(const QRect& screenFrame)
{
    const int width = std::min(screenFrame.width(), 1200);
    const int height = std::min(screenFrame.height(), 720);
    return QRect(screenFrame.x() + (screenFrame.width() - width) / 2,
        screenFrame.y() + (screenFrame.height() - height) / 2, width, height);
}

// The tag is the int that addRoutedAction stored in the zoom item's data.
qreal MainWindowController::magnificationForZoomTag(int tag)
{
    switch (tag) {
    case 1:
        return 0.75;
    case 2:
        return 0.5;
    default:
        return 1.0;
    }
}

// Before the item is replaced, the previous one gets setExport(false). A null item is allowed and
// brings back the default title.
void MainWindowController::setCurrentDisplayItem(DisplayItem* item)
{
    if (m_currentDisplayItem)
        m_currentDisplayItem->setExport(false);
    m_currentDisplayItem = item;
    configureToolbarItems();
}

// Does nothing while no item is shown.
void MainWindowController::setColour(int tag)
{
    if (m_currentDisplayItem)
        m_currentDisplayItem->setColour(tag);
}

// The content's actions are served from anywhere in the window (the toolbar and its search field
// lie outside the content), so the window passes them on.
bool MainWindowController::respondsTo(const QString& action) const
{
    return m_splitViewController->respondsTo(action) || action == A::searchKanban || action == A::zoomMenuSelected
        || action == A::showTagsView || action == A::showInfoView || action == A::showBackgroundPicker
        || action == A::toggleFullScreen || action == A::getResponderChain;
}

// Actions the split view responds to are answered by it alone. hasBoard needs both a board pane
// and a kanban in it. The panel actions also need their factory. Search, full screen and the
// responder dump are always enabled.
bool MainWindowController::validate(const QString& action, QAction* item) const
{
    BoardPane* board = m_splitViewController->kanbanColumnsViewController();
    const bool hasBoard = board && board->kanban();
    if (m_splitViewController->respondsTo(action))
        return m_splitViewController->validate(action, item);
    if (action == A::zoomMenuSelected)
        return hasBoard;
    if (action == A::showTagsView)
        return hasBoard && m_filterPanelFactory;
    if (action == A::showInfoView)
        return hasBoard && m_infoPanelFactory;
    if (action == A::showBackgroundPicker)
        return hasBoard && m_picturePickerFactory;
    return true;
}

// The checks run in the same order as in validate, so the split view keeps any action it handles
// even where the window also names it.
void MainWindowController::perform(const QString& action, QObject* sender)
{
    if (m_splitViewController->respondsTo(action)) {
        m_splitViewController->perform(action, sender);
    } else if (action == A::searchKanban) {
        // Focusing and selecting all lets the next keystroke replace the old search text.
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    } else if (action == A::zoomMenuSelected) {
        zoomMenuSelected(sender);
    } else if (action == A::showTagsView) {
        showTagsView();
    } else if (action == A::showInfoView) {
        showInfoView();
    } else if (action == A::showBackgroundPicker) {
        // The picture picker opens under the background button, just as the info panel does.
        showBackgroundPanel(m_picturePickerFactory);
    } else if (action == A::toggleFullScreen) {
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
    } else if (action == A::getResponderChain) {
        printResponderChain();
    }
}

// Cancelling first stops a pending deferred save from writing later. The frame is then written at
// once, while the window is still on screen.
void MainWindowController::closeEvent(QCloseEvent* event)
{
    m_frameSave->cancel();
    saveWindowFrame();
    QMainWindow::closeEvent(event);
}

// Hidden moves, such as the constructor's restored frame, schedule no save; only visible changes
// reach the deferred save.
void MainWindowController::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (isVisible())
        m_frameSave->changed();
}

void MainWindowController::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible())
        m_frameSave->changed();
}

// Disabling the toggle action and the window's context menu leaves the user no way to hide the
// toolbar.
void MainWindowController::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(toolbarIdentifier);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // The toolbar's own button for the items a narrow window has no room for.
    if (auto* overflow = m_toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        AccessibleNames::setToolTip(overflow, local(QStringLiteral("More Toolbar Items")));

    // The starting tooltip is replaced right away by updateSidebarButtonToolTip in the
    // constructor.
    m_sidebarButton
        = makeToolbarButton(ToolbarSymbols::sidebarLeft(), local(QStringLiteral("LLHideSidebar")), m_toolbar);
    m_sidebarButton->setObjectName(QStringLiteral("customSidebar"));
    QAction* sidebarAction
        = addRoutedButtonAction(m_sidebarButton, local(QStringLiteral("LLHideSidebar")), A::showHideSidebar);
    // The click triggers the routed action, so the button goes through the router just as the View
    // menu item does.
    connect(m_sidebarButton, &QToolButton::clicked, sidebarAction, &QAction::trigger);
    m_toolbar->addWidget(m_sidebarButton);

    // The board's own buttons sit in the middle of the toolbar, the search field at its end.
    m_toolbar->addWidget(new TAAdaptiveSpaceItem(m_toolbar));
    auto* boardButtons = new QWidget(m_toolbar);
    auto* boardButtonsLayout = new QHBoxLayout(boardButtons);
    boardButtonsLayout->setContentsMargins(0, 0, 0, 0);
    boardButtonsLayout->setSpacing(4);

    m_backgroundButton = makeToolbarButton(
        ToolbarSymbols::photoOnRectangle(), local(QStringLiteral("LLChangeBackdrop")), boardButtons);
    m_backgroundButton->setObjectName(QStringLiteral("themeItem"));
    // The background button sends showInfoView, the same action as the Board menu's Background
    // submenu.
    QAction* infoAction
        = addRoutedButtonAction(m_backgroundButton, local(QStringLiteral("LLChangeBackdrop")), A::showInfoView);
    connect(m_backgroundButton, &QToolButton::clicked, infoAction, &QAction::trigger);
    boardButtonsLayout->addWidget(m_backgroundButton);

    m_tagsButton = makeToolbarButton(ToolbarSymbols::tag(), local(QStringLiteral("LLTags")), boardButtons);
    m_tagsButton->setObjectName(QStringLiteral("tagsItem"));
    m_tagsButton->setCheckable(true);
    QAction* tagsAction = addRoutedButtonAction(m_tagsButton, local(QStringLiteral("LLTags")), A::showTagsView);
    // The button's lit state is the board's filter, not the click.
    connect(m_tagsButton, &QToolButton::clicked, this, [this, tagsAction](bool checked) {
        m_tagsButton->setChecked(!checked);
        tagsAction->trigger();
    });
    boardButtonsLayout->addWidget(m_tagsButton);
    m_toolbar->addWidget(boardButtons);

    // The expanding spacer pushes the search field to the toolbar's far end.
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);

    m_searchField = new QLineEdit(m_toolbar);
    m_searchField->setObjectName(QStringLiteral("searchItem"));
    m_searchField->setPlaceholderText(local(QStringLiteral("Search")));
    m_searchField->setAccessibleName(local(QStringLiteral("Search")));
    // The clear button comes once the window has painted (see event()).
    m_searchField->addAction(ToolbarSymbols::magnifyingGlass(), QLineEdit::LeadingPosition)
        ->setText(local(QStringLiteral("Search")));
    // The field grows with the toolbar between 120 and 280 pixels wide.
    m_searchField->setMaximumWidth(searchFieldMaximumWidth);
    m_searchField->setMinimumWidth(120);
    m_searchField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // textChanged also fires when the text is changed in code, which is why clearSearchField
    // raises m_clearingSearchField.
    connect(m_searchField, &QLineEdit::textChanged, this, &MainWindowController::searchTextChanged);
    m_toolbar->addWidget(m_searchField);
}

// A negative tag, the default, means no tag. Example: zoomMenuSelected with tag 2 stores 2 in the
// item's data and files it under the action name followed by "2". A later item for the same key
// replaces the earlier one in the map.
QAction* MainWindowController::addRoutedAction(
    QMenu* menu, const QString& title, const QString& action, const QKeySequence& shortcut, int tag)
{
    QAction* item = menu->addAction(title);
    item->setShortcut(shortcut);
    if (tag >= 0)
        item->setData(tag);
    m_router->connectAction(item, action);
    if (tag < 0)
        m_menuActions.insert(action, item);
    else
        m_menuActions.insert(action + QString::number(tag), item);
    return item;
}

// The action has the window as parent and sits in no menu. Since enabledChanged fires only on a
// change, the button takes the action's current state once here.
QAction* MainWindowController::addRoutedButtonAction(QToolButton* button, const QString& title, const QString& action)
{
    auto* routed = new QAction(button->icon(), title, this);
    m_router->connectAction(routed, action);
    connect(routed, &QAction::enabledChanged, button, &QWidget::setEnabled);
    button->setEnabled(routed->isEnabled());
    return routed;
}

void MainWindowController::buildMenus()
{
    QMenu* file = menuBar()->addMenu(local(QStringLiteral("&File")));
    addRoutedAction(file, local(QStringLiteral("New Board")), A::addKanbanSelected, QKeySequence::New);
    addRoutedAction(
        file, local(QStringLiteral("New Folder")), A::addFolderSelected, QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    addRoutedAction(
        file, local(QStringLiteral("Duplicate")), A::duplicateSelected, QKeySequence(QStringLiteral("Ctrl+D")));
    file->addSeparator();
    addRoutedAction(file, local(QStringLiteral("Import…")), A::showImport, QKeySequence::Open);
    addRoutedAction(file, local(QStringLiteral("Export…")), A::showExport, QKeySequence(QStringLiteral("Ctrl+E")));
    file->addSeparator();
    addRoutedAction(file, local(QStringLiteral("Print Setup…")), A::showHidePrintSetup, QKeySequence::Print);
    file->addSeparator();
    addRoutedAction(file, local(QStringLiteral("Add Example Projects")), A::addExampleProjects);
    file->addSeparator();
    // Closes whichever of the program's windows is in front, the preferences as well.
    QAction* close = file->addAction(local(QStringLiteral("Close Window")), this, [this] {
        QWidget* window = QApplication::activeWindow();
        (window ? window : this)->close();
    });
    // Every key the desktop binds to Close (Ctrl+W, and Ctrl+F4 on some).
    close->setShortcuts(QKeySequence::Close);
    // An application-wide shortcut so the keys also work while another of the program's windows
    // has focus.
    close->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* edit = menuBar()->addMenu(local(QStringLiteral("&Edit")));
    QAction* undo = edit->addAction(local(QStringLiteral("Undo")));
    QAction* redo = edit->addAction(local(QStringLiteral("Redo")));
    // Undo and redo follow the undo manager through this binding rather than the router, and are
    // filed under "undo:" and "redo:" for menuAction.
    m_undoBinding = new UndoActionBinding(undo, redo, this);
    m_undoBinding->setUndoManager(m_undoManager);
    m_menuActions.insert(QStringLiteral("undo:"), undo);
    m_menuActions.insert(QStringLiteral("redo:"), redo);
    edit->addSeparator();
    // Each clipboard item's object name is set to the notes view's identifier for it.
    const QList<std::tuple<QString, QString, QString, QKeySequence>> clipboard {
        {local(QStringLiteral("Cut")), NotesTextView::cutAction, NotesTextView::cutIdentifier, QKeySequence::Cut},
        {local(QStringLiteral("Copy")), NotesTextView::copyAction, NotesTextView::copyIdentifier, QKeySequence::Copy},
        {local(QStringLiteral("Paste")), NotesTextView::pasteAction, NotesTextView::pasteIdentifier,
            QKeySequence::Paste}};
    for (const auto& [title, action, identifier, shortcut] : clipboard)
        addRoutedAction(edit, title, action, shortcut)->setObjectName(identifier);
    edit->addSeparator();
    addRoutedAction(edit, local(QStringLiteral("Find")), A::searchKanban, QKeySequence::Find);

    QMenu* format = menuBar()->addMenu(local(QStringLiteral("F&ormat")));
    const QList<std::tuple<QString, QString, QString>> styles {
        {local(QStringLiteral("Title")), NotesTextView::formatAsTitleAction, NotesTextView::formatAsTitleIdentifier},
        {local(QStringLiteral("Header")), NotesTextView::formatAsHeaderAction, NotesTextView::formatAsHeaderIdentifier},
        {local(QStringLiteral("Body")), NotesTextView::formatAsBodyAction, NotesTextView::formatAsBodyIdentifier}};
    for (const auto& [title, action, identifier] : styles)
        addRoutedAction(format, title, action)->setObjectName(identifier);
    format->addSeparator();
    addRoutedAction(format, local(QStringLiteral("Checklist")), NotesTextView::makeChecklistAction)
        ->setObjectName(NotesTextView::makeChecklistIdentifier);

    QMenu* view = menuBar()->addMenu(local(QStringLiteral("&View")));
    addRoutedAction(view, local(QStringLiteral("Show or Hide Sidebar")), A::showHideSidebar,
        QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    view->addSeparator();
    addRoutedAction(view, local(QStringLiteral("View as Single Column")), A::viewAsSingleColumn);
    addRoutedAction(view, local(QStringLiteral("View as Multiple Columns")), A::viewAsMultipleColumns);
    view->addSeparator();
    QMenu* zoom = view->addMenu(local(QStringLiteral("Zoom")));
    // The tags 0, 1 and 2 become 100%, 75% and 50% in magnificationForZoomTag.
    addRoutedAction(zoom, local(QStringLiteral("100%")), A::zoomMenuSelected, {}, 0);
    addRoutedAction(zoom, local(QStringLiteral("75%")), A::zoomMenuSelected, {}, 1);
    addRoutedAction(zoom, local(QStringLiteral("50%")), A::zoomMenuSelected, {}, 2);
    // The zoom submenu is tracked on its own, since the loop below tracks only the top-level
    // menus.
    m_router->trackMenu(zoom);
    view->addSeparator();
    addRoutedAction(view, local(QStringLiteral("Toggle Full Screen")), A::toggleFullScreen, QKeySequence::FullScreen);

    QMenu* board = menuBar()->addMenu(local(QStringLiteral("&Board")));
    addRoutedAction(board, local(QStringLiteral("Insert Section Before")), A::insertNewSectionBefore);
    addRoutedAction(board, local(QStringLiteral("Insert Section After")), A::insertNewSectionAfter,
        QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    addRoutedAction(board, local(QStringLiteral("Jump to Bookmarked Section")), A::jumpToBookmarkedSection,
        QKeySequence(QStringLiteral("Ctrl+J")));
    board->addSeparator();
    addRoutedAction(board, local(QStringLiteral("New Card Above")), MacKanbanColumnController::insertNewCardAboveAction,
        QKeySequence(QStringLiteral("Ctrl+Shift+Return")));
    addRoutedAction(board, local(QStringLiteral("New Card Below")), MacKanbanColumnController::insertNewCardBelowAction,
        QKeySequence(QStringLiteral("Ctrl+Return")));
    addRoutedAction(board, local(QStringLiteral("Mark Done or Undone")),
        MacKanbanColumnController::flipDoneStatesOfSelectedItemsAction, QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    board->addSeparator();
    addRoutedAction(board, local(QStringLiteral("Tags…")), A::showTagsView);
    m_backgroundMenu = new ToolbarInfoMenu(this, this);
    m_backgroundMenu->setTitle(local(QStringLiteral("Background")));
    board->addMenu(m_backgroundMenu);
    // Enabled as the toolbar's background button is: both change the shown board's background.
    // A submenu's item only opens the submenu, it is never triggered.
    m_router->connectAction(m_backgroundMenu->menuAction(), A::showInfoView);
    addRoutedAction(board, local(QStringLiteral("Project Settings…")), A::showProjectSettings);

    for (QMenu* menu : {file, edit, format, view, board})
        m_router->trackMenu(menu);

    // The Debug menu is added only when the variable is exactly "1".
    if (qEnvironmentVariable(debugMenuVariable.latin1()) == QStringLiteral("1")) {
        QMenu* debug = menuBar()->addMenu(QStringLiteral("Debug"));
        addRoutedAction(debug, local(QStringLiteral("Print Responder Chain")), A::getResponderChain);
        addRoutedAction(debug, local(QStringLiteral("Print Test Page")), A::printSelected);
        addRoutedAction(debug, QStringLiteral("Test Print…"), A::showTestPrint);
        addRoutedAction(debug, QStringLiteral("Relayout Notes"), ListItemCellView::relayoutNotesTextViewAction);
        addRoutedAction(debug, QStringLiteral("Test"), ListItemCellView::testAction);
        addRoutedAction(debug, local(QStringLiteral("Get Offset")), A::getOffset);
        addRoutedAction(debug, QStringLiteral("Get Column Unique Identifier"),
            MacKanbanColumnController::getColumnUniqueIdentifierAction);
        addRoutedAction(
            debug, QStringLiteral("Show Items Last History"), MacKanbanColumnController::showItemsLastHistoryAction);
        addRoutedAction(debug, QStringLiteral("Background Picture Picker"), A::showBackgroundPicker);
        debug->addSeparator();
        const QStringList notesTitles {QStringLiteral("Show Typing Attributes"),
            QStringLiteral("Get Attributes in Selection"), QStringLiteral("Replace Links with Attachment"),
            QStringLiteral("Test Custom Attachment"), QStringLiteral("Test Image Attachment"),
            QStringLiteral("Test Write Out Image"), QStringLiteral("Find All Checklists"),
            QStringLiteral("Find All Attachments"), QStringLiteral("Print Tags in Current Card"),
            QStringLiteral("Test Identify Tags")};
        // Each title takes the notes view's debug action at the same index.
        for (qsizetype i = 0; i < notesTitles.size(); ++i)
            addRoutedAction(debug, notesTitles.at(i), NotesTextView::debugActions.at(i));
        m_router->trackMenu(debug);
    }
    MenuBarKeyboard::install(menuBar());
}

void MainWindowController::configureToolbarItems()
{
    // A board without a title never keeps the title of the board shown before it.
    const auto* kanban = dynamic_cast<const Kanban*>(m_currentDisplayItem);
    // A display item that is not a Kanban also shows the default title. Long titles are elided by
    // RowText.
    setWindowTitle(kanban && !kanban->title().isEmpty() ? RowText::elided(kanban->title()) : defaultWindowTitle);
}

// Each change restarts the pause. Typing "abc" quickly applies a single search 800 ms after the
// "c", while emptying the field applies at once.
void MainWindowController::searchTextChanged()
{
    if (m_clearingSearchField)
        return;
    m_searchTimer.stop();
    if (m_searchField->text().isEmpty())
        setSearchTermToKanban();
    else
        m_searchTimer.start();
}

// This runs from the timer and from an emptied field. With no board pane, it does nothing.
void MainWindowController::setSearchTermToKanban()
{
    BoardPane* board = m_splitViewController->kanbanColumnsViewController();
    if (!board)
        return;
    const QString text = m_searchField->text();
    // An empty field never turns no search into an empty one.
    if (!board->searchTerm() && text.isEmpty())
        return;
    // An emptied field with a search active sets the board's term to the empty text, and the
    // reload redraws the columns under the new term.
    board->setSearchTerm(text);
    board->reloadColumns();
}

// Only a QAction sender carries the zoom tag in its data; any other sender, or no board pane,
// leaves the zoom alone.
void MainWindowController::zoomMenuSelected(QObject* sender)
{
    BoardPane* board = m_splitViewController->kanbanColumnsViewController();
    const auto* item = qobject_cast<QAction*>(sender);
    if (!board || !item)
        return;
    board->setStoredMagnification(magnificationForZoomTag(item->data().toInt()));
}

void MainWindowController::showTagsView()
{
    BoardPane* board = m_splitViewController->kanbanColumnsViewController();
    if (!board || !m_filterPanelFactory)
        return;
    // A null panel from the factory shows nothing. The popover deletes itself when closed and
    // always hangs from the tags button, even when the Board menu opened it.
    QWidget* panel = m_filterPanelFactory(board);
    if (!panel)
        return;
    auto* popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setContentWidget(panel);
    popover->showRelativeTo(m_tagsButton);
}

void MainWindowController::showInfoView()
{
    showBackgroundPanel(m_infoPanelFactory);
}

// An empty factory behaves like one that returns null: no popover is made.
void MainWindowController::showBackgroundPanel(const PanelFactory& factory)
{
    QWidget* panel = factory ? factory() : nullptr;
    if (!panel)
        return;
    auto* popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setContentWidget(panel);
    popover->showRelativeTo(m_backgroundButton);
}

// Only sets the value; the deferred save's callback is what synchronises.
void MainWindowController::saveWindowFrame()
{
    m_defaults.setValue(frameAutosaveName, saveGeometry());
}

void MainWindowController::printResponderChain() const
{
    const QList<ActionResponder*> chain = m_router->chain();
    // The focus widget counts as first responder, with the active window as the fallback. The
    // chain entry that is that same object is skipped so it is not printed twice.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ConsoleLog::write(QStringLiteral("newFirstResponder ") + (first ? describe(first) : QStringLiteral("nil")));
    for (const ActionResponder* responder : chain) {
        if (dynamic_cast<const QObject*>(responder) == first)
            continue;
        ConsoleLog::write(QStringLiteral("responder is ") + describe(responder));
    }
}
