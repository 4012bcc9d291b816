/*
 * A horizontal splitter that holds the sidebar pane at position 0 and the board pane at position
 * 1, with blank placeholders until the panes are set. It also serves the main window's menu
 * actions: respondsTo names the actions it takes, validate says which are enabled given the
 * current board, sidebar and installed factories, and perform carries them out. Showing, hiding or
 * dragging the sidebar saves the splitter state to the user defaults whenever a sidebar is
 * present, and emits sidebarLayoutChanged. Import, export, print setup, test printing and example
 * projects do nothing until their factories or importer are set.
 */
#include "Pelorins/shell/MainSplitViewController.h"

#include "Pelorins/board/BoardPane.h"
#include "Pelorins/common/MainWindowActions.h"
#include "Pelorins/sidebar/SidebarEditing.h"
#include "Pelorins/sidebar/SidebarPane.h"
#include "PelorinsKit/model/Kanban.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/widgets/EscapeClosesWindow.h"
#include "Platform/widgets/FilePanelPresenter.h"
#include "Platform/widgets/RowText.h"
#include "Platform/widgets/WindowPlacement.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

namespace A = MainWindowActions;

namespace {

// Every action listed here has a branch in validate and perform; one added here without a branch
// would validate as false.
const QSet<QString>& routedActions()
{
    static const QSet<QString> actions {A::showHideSidebar, A::viewAsSingleColumn, A::viewAsMultipleColumns,
        A::showProjectSettings, A::jumpToBookmarkedSection, A::insertNewSectionAfter, A::insertNewSectionBefore,
        A::addFolderSelected, A::addKanbanSelected, A::duplicateSelected, A::addExampleProjects, A::showImport,
        A::showExport, A::showHidePrintSetup, A::printSelected, A::showTestPrint};
    return actions;
}

} // namespace

MainSplitViewController::MainSplitViewController(
    UserDefaults& defaults, FilePanelPresenter& filePanels, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_defaults(defaults)
    , m_filePanels(filePanels)
{
    setObjectName(QStringLiteral("mainSplitView"));
    setChildrenCollapsible(false);
    // Empty places until the panes arrive, so that the sidebar is always item 0.
    addWidget(new QWidget(this));
    addWidget(new QWidget(this));
    setCollapsible(0, true);
    setCollapsible(1, false);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    // The sidebar starts collapsed, at width 0, with the board given the rest.
    setSizes({0, 1});
    // Each drag of the handle saves the layout, once a sidebar exists, and reports the change.
    connect(this, &QSplitter::splitterMoved, this, [this] { sidebarChanged(); });
}

SidebarPane* MainSplitViewController::sidebarViewController() const
{
    // Null until a pane with a view is set; the pane and its view are always assigned together.
    return m_sidebarView ? m_sidebar : nullptr;
}

BoardPane* MainSplitViewController::kanbanColumnsViewController() const
{
    return m_boardView ? m_board : nullptr;
}

void MainSplitViewController::setSidebarViewController(SidebarPane* sidebar)
{
    m_sidebar = sidebar;
    // A null sidebar puts a blank placeholder back at position 0.
    m_sidebarView = sidebar ? sidebar->view() : nullptr;
    setPane(0, m_sidebarView);
    if (sidebar) {
        const QByteArray state = m_defaults.dataForKey(autosaveName);
        // A saved layout is restored when there is one; otherwise the sidebar gets its remembered
        // width and the board the rest, at least 1. Example: width 1000 and sidebar width 250 give
        // {250, 750}; width 200 gives {250, 1}.
        if (state.isEmpty() || !restoreState(state))
            setSizes({m_sidebarWidth, std::max(1, width() - m_sidebarWidth)});
    }
    // Saves the layout just chosen, now that a sidebar is present, and reports it.
    sidebarChanged();
}

void MainSplitViewController::setKanbanColumnsViewController(BoardPane* board)
{
    m_board = board;
    m_boardView = board ? board->view() : nullptr;
    setPane(1, m_boardView);
}

void MainSplitViewController::setImportExportSheetFactory(ImportExportSheetFactory factory)
{
    m_importExportSheetFactory = std::move(factory);
}

void MainSplitViewController::setTestPrintViewControllerFactory(const TestPrintViewControllerFactory& factory)
{
    m_testPrintViewControllerFactory = factory;
    // The test-print window made by the old factory is dropped, so the next request builds one
    // with the new factory.
    m_printPreviewSplitViewItem.reset();
}

void MainSplitViewController::setPrintSetupWindowFactory(PrintSetupWindowFactory factory)
{
    m_printSetupWindowFactory = std::move(factory);
}

void MainSplitViewController::setExampleImporter(ExampleImporter importer)
{
    m_exampleImporter = std::move(importer);
}

void MainSplitViewController::showDisplayItem(DisplayItem* item)
{
    // Only boards are shown; any other display item is ignored.
    auto* kanban = dynamic_cast<Kanban*>(item);
    if (!kanban)
        return;
    BoardPane* pane = board();
    if (pane && pane->kanban() == kanban) {
        // The same board: what it shows, its search and its filter stay as they are.
        pane->setMainSplitViewController(this);
        return;
    }
    // Another board starts without the old search, with or without a board view. The term goes
    // first, so that emptying the field reloads nothing that is rebuilt next.
    if (pane)
        pane->setSearchTerm(std::nullopt);
    // Emits searchCleared even without a board pane; the pane's term is already cleared, so this
    // does not reload its columns.
    clearSearchField();
    if (!pane)
        return;
    // Without a filter there is none to clear: clearing it reloaded every column of the board
    // left, which loading the next one rebuilds at once.
    if (pane->tagFilter())
        pane->setTagFilter(std::nullopt);
    // The board is set, then loaded, then the pane is pointed back at this controller, in that
    // order.
    pane->setKanban(kanban);
    pane->loadKanban();
    pane->setMainSplitViewController(this);
}

void MainSplitViewController::clearSearchField()
{
    emit searchCleared();
    if (BoardPane* pane = board(); pane && pane->searchTerm()) {
        pane->setSearchTerm(std::nullopt);
        pane->reloadColumns();
    }
}

bool MainSplitViewController::isSidebarCollapsed() const
{
    // A splitter without panes also counts as collapsed, since value(0) of an empty list is 0.
    return sizes().value(0) == 0;
}

int MainSplitViewController::shownSidebarWidth() const
{
    SidebarPane* pane = sidebar();
    // The view's own width is read only while the sidebar is shown, so a collapsed sidebar reports
    // 0.
    return pane && !isSidebarCollapsed() ? pane->view()->width() : 0;
}

void MainSplitViewController::refreshSidebarListWhileKeepingSelection()
{
    if (SidebarPane* pane = sidebar())
        pane->refreshListWhileKeepingSelection();
}

void MainSplitViewController::toggleSidebar()
{
    if (isSidebarCollapsed()) {
        expandSidebar();
    } else {
        // The width is remembered for expanding later, and the board takes it over. Example: {250,
        // 750} becomes {0, 1000}, and a board that keeps its width shrinks the window by 250.
        m_sidebarWidth = sizes().value(0);
        setSizes({0, m_sidebarWidth + sizes().value(1)});
        if (boardKeepsItsWidth())
            resizeWindowBy(-m_sidebarWidth);
    }
    sidebarChanged();
}

// Gives the column index for a new section, before the leftmost selected section or after the
// rightmost, ignoring selections outside 0 to stageCount - 1. Example: stageCount 5 with {1, 3, 7}
// selected drops 7, so before gives 1 and after gives 4. With nothing valid selected, the section
// goes at the end, index 5.
int MainSplitViewController::insertionIndex(int stageCount, const QSet<int>& selectedSections, bool before)
{
    std::optional<int> leftMost;
    std::optional<int> rightMost;
    for (int section : selectedSections) {
        if (section < 0 || section >= stageCount)
            continue;
        leftMost = std::min(leftMost.value_or(section), section);
        rightMost = std::max(rightMost.value_or(section), section);
    }
    if (!rightMost)
        return stageCount;
    return before ? *leftMost : *rightMost + 1;
}

void MainSplitViewController::printTestPage(QPrinter& printer)
{
    // The test page is 3000 by 3000 units, scaled down to fit the printable area.
    const QSizeF testPage(3000, 3000);
    // The top, bottom and left margins become 60 points; the right margin keeps the printer's
    // value.
    QMarginsF margins = printer.pageLayout().margins(QPageLayout::Point);
    margins.setTop(60);
    margins.setBottom(60);
    margins.setLeft(60);
    printer.setPageMargins(margins, QPageLayout::Point);
    const QPageLayout layout = printer.pageLayout();
    // The printer, paper and margins used are written to the console log.
    ConsoleLog::write(QStringLiteral("print selected printInfo ")
        + QStringLiteral("{printer \"%1\", paper %2, margins %3 %4 %5 %6 pt}")
              .arg(printer.printerName(), layout.pageSize().name())
              .arg(margins.top())
              .arg(margins.left())
              .arg(margins.bottom())
              .arg(margins.right()));

    // Drawn apart from the board: nothing is added to any view.
    QPainter painter;
    // If the printer cannot be painted on, nothing is printed.
    if (!painter.begin(&printer))
        return;
    const QRectF page
        = printer.pageRect(QPrinter::DevicePixel).translated(-printer.pageRect(QPrinter::DevicePixel).topLeft());
    // The smaller ratio keeps the whole square page on paper. Example: a 600 by 800 pixel page
    // gives min(0.2, 0.267) = 0.2.
    const qreal scale = std::min(page.width() / testPage.width(), page.height() / testPage.height());
    painter.scale(scale, scale);
    QFont font = painter.font();
    // The 14-pixel size is in test-page units and is scaled with everything else.
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, 100, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("top left"));
    // Drawn at x 2900, so the 100-unit box ends at the page's right edge.
    painter.drawText(QRectF(2900, 0, 100, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Bottom right"));
    painter.end();
}

bool MainSplitViewController::respondsTo(const QString& action) const
{
    return routedActions().contains(action);
}

// Answers whether a routed action is enabled now. Board actions need a pane showing a board.
// Sidebar actions need a sidebar, and adding or duplicating also needs one that supports editing.
// The rest need their factory or importer. printSelected is always enabled, and any other action
// never is.
bool MainSplitViewController::validate(const QString& action, QAction*) const
{
    BoardPane* pane = board();
    const bool hasBoard = pane && pane->kanban();
    if (action == A::showHideSidebar)
        return sidebar();
    if (action == A::addFolderSelected || action == A::addKanbanSelected)
        return dynamic_cast<SidebarEditing*>(sidebar()) != nullptr;
    if (action == A::duplicateSelected) {
        const auto* editing = dynamic_cast<const SidebarEditing*>(sidebar());
        return editing && editing->canDuplicateItem();
    }
    if (action == A::viewAsSingleColumn)
        return hasBoard && pane->viewAsMultiColumn();
    if (action == A::viewAsMultipleColumns)
        return hasBoard && !pane->viewAsMultiColumn();
    if (action == A::showProjectSettings || action == A::jumpToBookmarkedSection || action == A::insertNewSectionAfter
        || action == A::insertNewSectionBefore)
        return hasBoard;
    if (action == A::addExampleProjects)
        return sidebar() && m_exampleImporter;
    if (action == A::showImport || action == A::showExport)
        return bool(m_importExportSheetFactory);
    if (action == A::showHidePrintSetup)
        return hasBoard && m_printSetupWindowFactory;
    if (action == A::showTestPrint)
        return bool(m_testPrintViewControllerFactory);
    return action == A::printSelected;
}

void MainSplitViewController::perform(const QString& action, QObject*)
{
    BoardPane* pane = board();
    if (action == A::showHideSidebar) {
        toggleSidebar();
    } else if (action == A::viewAsSingleColumn || action == A::viewAsMultipleColumns) {
        // Toggles only when the layout is not the one asked for: a multi-column board toggles for
        // single column, and a single-column board toggles for multiple columns.
        if (pane && pane->viewAsMultiColumn() == (action == A::viewAsSingleColumn))
            pane->toggleColumnLayout();
    } else if (action == A::showProjectSettings) {
        if (pane)
            pane->showProjectSettings();
    } else if (action == A::jumpToBookmarkedSection) {
        if (pane)
            pane->jumpToBookmarkedSection(true);
    } else if (action == A::insertNewSectionAfter || action == A::insertNewSectionBefore) {
        insertNewSection(action == A::insertNewSectionBefore);
    } else if (action == A::addFolderSelected || action == A::addKanbanSelected || action == A::duplicateSelected) {
        auto* editing = dynamic_cast<SidebarEditing*>(sidebar());
        if (!editing)
            return;
        if (action == A::addFolderSelected)
            editing->addFolder();
        else if (action == A::addKanbanSelected)
            editing->addKanban();
        else
            editing->duplicateItem();
        // The new or copied item must be seen.
        if (isSidebarCollapsed())
            toggleSidebar();
    } else if (action == A::addExampleProjects) {
        addExampleProjects();
    } else if (action == A::showImport) {
        showImport();
    } else if (action == A::showExport) {
        showExport();
    } else if (action == A::showHidePrintSetup) {
        showHidePrintSetup();
    } else if (action == A::showTestPrint) {
        // The test-print window is made once and reused until the factory is replaced.
        if (!m_printPreviewSplitViewItem && m_testPrintViewControllerFactory)
            m_printPreviewSplitViewItem = m_testPrintViewControllerFactory();
        if (m_printPreviewSplitViewItem) {
            m_printPreviewSplitViewItem->show();
            m_printPreviewSplitViewItem->raise();
        }
    } else if (action == A::printSelected) {
        // Printing happens only if the dialog, modal to this window, is accepted.
        QPrinter printer;
        QPrintDialog dialog(&printer, window());
        if (dialog.exec() == QDialog::Accepted)
            printTestPage(printer);
    }
}

void MainSplitViewController::setPane(int index, QWidget* view)
{
    QWidget* old = widget(index);
    // A null view becomes a new blank placeholder, so each position holds a widget.
    QWidget* replacement = view ? view : new QWidget;
    // Setting the pane already in place changes nothing.
    if (old == replacement)
        return;
    // A view made as the splitter's child is already a pane of its own; take it out first.
    if (indexOf(replacement) >= 0)
        replacement->setParent(nullptr);
    // Sizes are taken before the swap and put back after it, so the handle stays where it was.
    const QList<int> kept = sizes();
    replaceWidget(index, replacement);
    if (old)
        old->deleteLater();
    setSizes(kept);
    // Collapsibility and stretch are set again for the new widgets.
    setCollapsible(0, true);
    setCollapsible(1, false);
    // Stretch lives in the panes' size policies: a window that grows widens the board only.
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
}

void MainSplitViewController::saveSplitState()
{
    // Stores the splitter's own state bytes, which setSidebarViewController restores.
    m_defaults.setValue(autosaveName, saveState());
}

void MainSplitViewController::expandSidebar()
{
    // Example: sizes {0, 1000} with a remembered width of 250. If the board keeps its width, the
    // window grows by 250 and the sidebar takes the total minus 1000, capped at 250; a window held
    // to 1100 gives 100. Otherwise the sidebar gets 250 but no more than half the total, so a
    // total of 300 gives 150.
    const int boardWidth = sizes().value(1);
    const bool keepBoardWidth = boardKeepsItsWidth();
    if (keepBoardWidth)
        resizeWindowBy(m_sidebarWidth);
    const int total = sizes().value(0) + sizes().value(1);
    // With the board at its width the sidebar takes what the window grew by; a window at the
    // screen's edge may have grown by less.
    const int sidebarWidth = keepBoardWidth ? std::clamp(total - boardWidth, 1, std::max(1, m_sidebarWidth))
                                            : std::clamp(m_sidebarWidth, 1, std::max(1, total / 2));
    setSizes({sidebarWidth, std::max(1, total - sidebarWidth)});
}

bool MainSplitViewController::boardKeepsItsWidth() const
{
    // One column is as wide as the column: showing or hiding the sidebar changes the window's
    // width instead of the board's, unless the window fills the screen.
    const BoardPane* pane = board();
    const QWidget* top = window();
    // False with no board shown, with multiple columns, when this splitter is itself the window,
    // or when the window is maximised or full screen.
    return pane && pane->kanban() && !pane->viewAsMultiColumn() && top != this
        && !(top->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

void MainSplitViewController::resizeWindowBy(int width)
{
    QWidget* top = window();
    QRect frame = top->geometry();
    // A positive width grows the window and a negative one shrinks it; without an inner area, the
    // widened frame is set unchanged.
    frame.setWidth(frame.width() + width);
    // Kept on the screen, title bar and borders included.
    if (const std::optional<QRect> area = WindowPlacement::innerArea(*top))
        frame = WindowPlacement::centredFrame(*area, frame.size(), frame);
    top->setGeometry(frame);
}

void MainSplitViewController::insertNewSection(bool before)
{
    BoardPane* pane = board();
    if (!pane)
        return;
    Kanban* kanban = pane->kanban();
    // Without a board there are no stages, so the section goes at index 0.
    const int stageCount = kanban ? int(kanban->column().size()) : 0;
    pane->insertNewSection(insertionIndex(stageCount, pane->selectedSections(), before), false);
}

void MainSplitViewController::showImport()
{
    // Nothing opens without a factory to make the sheet or a window to own it.
    if (!m_importExportSheetFactory || !window())
        return;
    FilePanelPresenter::OpenPanel panel;
    panel.identifier = QStringLiteral("import");
    panel.message = QStringLiteral("Please select a Pelorin file to import");
    panel.allowedFileTypes = {QStringLiteral("Pelorins"), QStringLiteral("Quenfield")};
    // A document may be a package folder.
    panel.canChooseDirectories = true;
    const std::optional<QString> path = m_filePanels.runOpenPanel(panel, window());
    if (!path)
        return;
    // A path makes an import sheet, while export passes nullopt, so the factory tells the two
    // apart by the path.
    presentSheet(m_importExportSheetFactory(path, window()));
}

void MainSplitViewController::showExport()
{
    if (m_importExportSheetFactory)
        presentSheet(m_importExportSheetFactory(std::nullopt, window()));
}

void MainSplitViewController::showHidePrintSetup()
{
    if (!m_printSetupWindowFactory)
        return;
    Kanban* kanban = board() ? board()->kanban() : nullptr;
    // Without a board there is nothing to lay out or print.
    if (!kanban)
        return;
    // The board's window, open already, comes forward rather than a second one.
    if (m_windowController && m_windowController->isVisible() && m_printSetupBoard == kanban) {
        if (m_windowController->isMinimized())
            m_windowController->showNormal();
        m_windowController->raise();
        m_windowController->activateWindow();
        return;
    }
    // Any other case makes a new window, even if one is open for another board; the board is
    // recorded even when the factory returns none.
    m_windowController = m_printSetupWindowFactory(kanban);
    m_printSetupBoard = kanban;
    if (!m_windowController)
        return;
    // Owned by the main window, it goes before the store it shows does.
    m_windowController->setParent(window(), m_windowController->windowFlags() | Qt::Window);
    EscapeClosesWindow::install(*m_windowController);
    titlePrintSetup(*m_windowController, *kanban);
    // Its title follows the board's, however the board is renamed.
    if (ManagedObjectContext* context = kanban->managedObjectContext()) {
        QWidget* printSetup = m_windowController;
        // Connected with the window as context, so the connection ends when the window is
        // destroyed; only title changes of this board retitle it.
        connect(context, &ManagedObjectContext::objectDidChange, printSetup,
            [printSetup, kanban](ManagedObject* object, const KeyChange& change) {
                if (object == kanban && change.key == QLatin1String("title"))
                    titlePrintSetup(*printSetup, *kanban);
            });
    }
    // The whole screen but its panels, title bar included.
    if (const std::optional<QRect> screen = WindowPlacement::availableArea(window()))
        WindowPlacement::setFrame(*m_windowController, *screen);
    m_windowController->show();
    m_windowController->raise();
}

void MainSplitViewController::titlePrintSetup(QWidget& printSetup, const Kanban& kanban)
{
    // An untitled board gives a plain Print Setup title; a long title is elided.
    printSetup.setWindowTitle(kanban.title().isEmpty()
            ? QStringLiteral("Print Setup")
            : QStringLiteral("Print Setup - ") + RowText::elided(kanban.title()));
}

void MainSplitViewController::addExampleProjects()
{
    if (!m_exampleImporter || !sidebar())
        return;
    // The sidebar is expanded first and the layout saved, so the added examples can be seen.
    if (isSidebarCollapsed()) {
        expandSidebar();
        sidebarChanged();
    }
    m_exampleImporter(false);
    // Refreshed after the import so the new projects appear with the selection kept.
    sidebar()->refreshListWhileKeepingSelection();
}

void MainSplitViewController::presentSheet(QWidget* sheet)
{
    if (!sheet)
        return;
    // A dialog of the main window that holds the board behind it still while it runs.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

void MainSplitViewController::sidebarChanged()
{
    // The layout is saved only while a sidebar is set, but the signal is emitted either way.
    if (sidebar())
        saveSplitState();
    emit sidebarLayoutChanged();
}
