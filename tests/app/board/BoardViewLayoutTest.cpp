/*
 * Tests how the board lays out its columns at different zooms, and how the window and the board
 * pane are sized and placed when the layout switches between separate columns and one column, when
 * the sidebar comes and goes, and against the screen's edges. Most tests use the fixture's
 * `board`, which `show` fills and `settle` lets lay out. The window tests instead build a
 * `SplitWindow`: a real window holding the split view, a sidebar of fixed width and a pane with
 * instant animations, so widths can be checked right after `settle`. Further tests cover the
 * disabled corner buttons with no board, cutting a long title, and the zoom and layout kept from
 * one run to the next.
 */
#include "BoardViewFixture.h"

#include "Pelorins/column/AddColumnButtonView.h"
#include "Pelorins/column/RFOverlayScroller.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "Pelorins/sidebar/SidebarPane.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/NotificationName.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

namespace {

// A sidebar of a fixed width.
class FixedSidebar : public SidebarPane
{
public:
    // The view is created without a parent and has a fixed width, so the split view cannot resize
    // the sidebar. The 250 expected in the window widths below comes from this.
    explicit FixedSidebar(int width)
        : m_view(new QWidget)
    {
        m_view->setFixedWidth(width);
    }
    // If the view has already been destroyed elsewhere, for example along with a parent it was
    // given, the QPointer reads null and deleting null does nothing.
    ~FixedSidebar() override { delete m_view.data(); }
    QWidget* view() override { return m_view; }
    // Does nothing, because no test here looks at the sidebar's contents.
    void refreshListWhileKeepingSelection() override { }

private:
    // A QPointer so the destructor can tell whether the view still exists.
    QPointer<QWidget> m_view;
};

class BoardViewLayout : public BoardViewFixture
{
protected:
    // A window 1200 wide holding a split view: a sidebar 250 wide beside the board pane.
    struct SplitWindow
    {
        // Declared first, so it is destroyed last, after the window and the split view that was
        // handed it.
        ScriptedFilePanelPresenter panels;
        QWidget window;
        MainSplitViewController* split = nullptr;
        // Owned here and deleted in the destructor after the split view.
        FixedSidebar* sidebar = new FixedSidebar(250);
        MacKanbanColumnsViewController* pane = nullptr;

        explicit SplitWindow(BoardViewLayout& test)
        {
            // A child of `window`, so it is laid out by the window's zero-margin layout and fills
            // the window.
            split = new MainSplitViewController(test.defaults, panels, &window);
            auto* layout = new QHBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(split);
            split->setSidebarViewController(sidebar);
            pane = new MacKanbanColumnsViewController(test.services());
            // Width changes finish at once, so a test can read the final widths right after
            // `settle`.
            pane->animator().setFinishesAtOnce(true);
            split->setKanbanColumnsViewController(pane);
            window.setGeometry(40, 40, 1200, 700);
            window.show();
        }
        // The split view is deleted explicitly before the sidebar and before `window` is
        // destroyed, so it is gone while the sidebar it holds still exists.
        ~SplitWindow()
        {
            delete split;
            delete sidebar;
        }
    };
};

// The card shown at a viewport height of a column.
ListItem* cardAt(MacKanbanColumnController* column, int viewportY)
{
    // x 10 lies inside the column. The viewport y is turned into a content y by adding the scroll
    // offset. A point with no item, such as a gap, gives nullptr.
    SectionedListView* list = column->collectionView();
    const std::optional<IndexPath> path = list->indexPathAt(QPoint(10, list->contentOffset() + viewportY));
    return path ? column->itemFor(*path) : nullptr;
}

} // namespace

// At zoom 0.75 each column is 300 × 0.75 = 225 wide and the stages sit with no gap between them.
// The add button keeps its 40 × 40 size and sits right after the last stage, and the done column
// follows the button.
TEST_F(BoardViewLayout, ZoomScalesColumnsTheGapStaysAndTheAddButtonFollows)
{
    show(boardWithCards("A", {2, 2, 2, 2}));
    board->setStoredMagnification(0.75);
    board->layoutDocumentIfNeeded();
    for (int section = 0; section < 4; ++section) {
        EXPECT_EQ(frameOf(controller(section)).x(), 225 * section) << section;
        EXPECT_EQ(frameOf(controller(section)).width(), 225) << section;
        EXPECT_EQ(controller(section)->scrollView()->magnification(), 0.75);
    }
    // Four stages end at 4 × 225 = 900, where the button starts; the button ends at 940, where the
    // done column begins. 940 + 225 = 1165 is the document's width.
    EXPECT_EQ(frameOf(controller(4)).x(), 940);
    EXPECT_EQ(board->documentView()->width(), 1165);
    EXPECT_EQ(board->addColumnButton()->geometry(), QRect(900, 38, 40, 40));

    board->setStoredMagnification(1.0);
    board->layoutDocumentIfNeeded();
    // At zoom 1 the same sum gives 4 × 300 + 40 = 1240 and 1240 + 300 = 1540.
    EXPECT_EQ(frameOf(controller(4)).x(), 1240);
    EXPECT_EQ(board->documentView()->width(), 1540);
}

// The layout and bookmark buttons float over the board's lower right corner: scrolled to its end,
// no list leaves its last card or header under them.
TEST_F(BoardViewLayout, TheEndOfEveryListScrollsClearOfTheCornerButtons)
{
    // Twelve cards make the first stage's list scroll. The done group of ten cards gives the done
    // column a day header as well as cards.
    Kanban* kanban = boardWithCards("A", {12, 2});
    DoneDate* group = build.addDoneGroup(kanban, QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    for (int card = 0; card < 10; ++card)
        build.addDoneCard(kanban, group);
    // Covers both layouts. The board is rebuilt each time so that it reads the stored layout key
    // afresh when shown.
    for (const bool separate : {true, false}) {
        defaults.setValue(MacKanbanColumnsViewController::viewAsMultiColumnKey, separate);
        board.reset();
        show(kanban);
        const QWidget* bookmark = board->findChild<QWidget*>(QStringLiteral("bookmarkButton"));
        const QWidget* layout = board->findChild<QWidget*>(QStringLiteral("changeLayoutButton"));
        ASSERT_TRUE(bookmark && layout);
        // The higher of the two tops, so the list must end above both buttons.
        const int buttonsTop = std::min(bookmark->geometry().top(), layout->geometry().top());
        for (MacKanbanColumnController* column : board->columnControllers()) {
            // In one list, only the column that shows every section is visible. The others are
            // skipped.
            if (!column->containerView()->isVisible())
                continue;
            SectionedListView* list = column->collectionView();
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            settle();
            const int last = list->numberOfSections() - 1;
            const int items = list->numberOfItems(last);
            // The lowest thing in the list is the last section's last card, or its header when
            // that section has no cards.
            const QRect end = items > 0 ? list->itemFrame({last, items - 1}) : list->headerFrame(last);
            // Content y minus the offset gives a viewport y, which is then mapped into the board's
            // coordinates to compare with the buttons.
            const int bottom
                = list->viewport()->mapTo(board.get(), QPoint(0, end.bottom() - list->contentOffset())).y();
            EXPECT_LT(bottom, buttonsTop)
                << (separate ? "separate, column " : "one list, column ") << column->specifiedSection();
        }
    }
}

// In one column the corner buttons lie over the list itself: wherever it is scrolled, at every
// zoom, no row or header shows under them, nor does the overlay scroller run beneath them.
TEST_F(BoardViewLayout, NothingOfTheSingleListShowsUnderTheCornerButtons)
{
    Kanban* kanban = boardWithCards("A", {12, 2, 3});
    DoneDate* group = build.addDoneGroup(kanban, QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    for (int card = 0; card < 6; ++card)
        build.addDoneCard(kanban, group);
    defaults.setValue(MacKanbanColumnsViewController::viewAsMultiColumnKey, false);
    show(kanban);
    // The single column is the one controller that shows every section.
    MacKanbanColumnController* single = nullptr;
    for (MacKanbanColumnController* column : board->columnControllers())
        if (column->showAllSections())
            single = column;
    ASSERT_TRUE(single);
    RFOverlayScrollView* list = single->collectionView();
    // Moves a rectangle from the given widget's coordinates into the board's, then tests it
    // against both corner buttons' geometry.
    const auto underButtons = [&](const QWidget* widget, const QRect& rect) {
        const QRect onBoard(widget->mapTo(board.get(), rect.topLeft()), rect.size());
        for (const char* name : {"bookmarkButton", "changeLayoutButton"})
            if (onBoard.intersects(board->findChild<QWidget*>(QLatin1String(name))->geometry()))
                return true;
        return false;
    };
    for (const qreal zoom : {1.0, 0.5}) {
        board->setStoredMagnification(zoom);
        settle();
        QScrollBar* bar = list->verticalScrollBar();
        // The list must scroll, or the sweep below would check only one position.
        ASSERT_GT(bar->maximum(), 0);
        // Steps of 20 from the top up to and including the maximum, when the maximum is a multiple
        // of 20.
        for (int value = 0; value <= bar->maximum(); value += 20) {
            bar->setValue(value);
            // The viewport may carry a mask. Only the part the mask leaves visible counts, so each
            // child is clipped to it. A child wholly masked off becomes an empty rectangle, which
            // intersects nothing.
            const QRect shown = list->viewport()->mask().isEmpty() ? list->viewport()->rect()
                                                                   : list->viewport()->mask().boundingRect();
            for (const QWidget* child : list->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->isVisible()) {
                    EXPECT_FALSE(underButtons(list->viewport(), child->geometry() & shown))
                        << "zoom " << zoom << ", scrolled " << value;
                }
            }
        }
        // The overlay scroller is positioned in the list's coordinates, so it is mapped from the
        // list, not from the viewport.
        EXPECT_FALSE(underButtons(list, list->overlayScroller()->geometry())) << "zoom " << zoom;
    }
}

TEST_F(BoardViewLayout, OneColumnFromAScrolledStageKeepsItsCardsOnTop)
{
    // Stage 2 is bookmarked and has 20 cards, so it can be scrolled to offset 120 and still have
    // cards to show.
    Kanban* kanban = boardWithCards("A", {6, 8, 20, 5});
    kanban->column().at(2)->setBookmarked(true);
    show(kanban);
    MacKanbanColumnController* stage = controller(2);
    stage->collectionView()->setContentOffset(120);
    settle();
    // The card seen 100 below the top of the viewport before the switch. After the switch it must
    // still be seen near the top.
    ListItem* topCard = cardAt(stage, 100);
    ASSERT_TRUE(topCard);

    board->toggleColumnLayout();
    settle();
    EXPECT_FALSE(board->viewAsMultiColumn());
    EXPECT_TRUE(stage->showAllSections());
    for (MacKanbanColumnController* column : board->columnControllers())
        EXPECT_EQ(column->containerView()->isVisibleTo(board.get()), column == stage);
    QList<ListItem*> nearTop;
    // Scans the viewport from y 76 to 296 in steps of 10, collecting whatever card lies at each
    // point.
    for (int y = 76; y < 300; y += 10)
        nearTop << cardAt(stage, y);
    EXPECT_TRUE(nearTop.contains(topCard));
    // One column makes the board's scroll view a single column's 300 wide.
    EXPECT_EQ(board->scrollView()->width(), 300);
    EXPECT_FALSE(defaults.boolForKey(MacKanbanColumnsViewController::viewAsMultiColumnKey));
    // The width the separate columns had is remembered on leaving them: 1440 here.
    EXPECT_EQ(defaults.integerForKey(MacKanbanColumnsViewController::expandedViewWidthKey), 1440);
}

TEST_F(BoardViewLayout, SeparateColumnsFromOneColumnShowTheStageAtTheTop)
{
    Kanban* kanban = boardWithCards("A", {4, 4, 4, 12, 4});
    defaults.setValue(MacKanbanColumnsViewController::viewAsMultiColumnKey, false);
    show(kanban);
    MacKanbanColumnController* single = controller(0);
    MacKanbanColumnController* formerThird = controller(3);
    ASSERT_TRUE(single->showAllSections());
    qreal aboveThird = 0;
    for (int stage = 0; stage < 3; ++stage)
        aboveThird += single->heightOfSection(stage);
    // The offset is chosen so that viewport y 120 falls inside stage 3's cards, which the next
    // asserts confirm.
    single->collectionView()->setContentOffset(int(aboveThird) + 100 - 38);
    settle();
    ListItem* topCard = cardAt(single, 120);
    ASSERT_TRUE(topCard);
    ASSERT_EQ(topCard->column(), kanban->column().at(3));

    board->toggleColumnLayout();
    settle();
    EXPECT_TRUE(board->viewAsMultiColumn());
    // The single column's controller takes section 3, the stage being read, and section 3's former
    // controller takes section 0: the two swap rather than the list scrolling elsewhere.
    EXPECT_EQ(single->specifiedSection(), 3);
    EXPECT_EQ(formerThird->specifiedSection(), 0);
    EXPECT_FALSE(single->showAllSections());
    QList<ListItem*> shown;
    for (int y = 76; y < 400; y += 10)
        shown << cardAt(single, y);
    EXPECT_TRUE(shown.contains(topCard));
    for (int section = 0; section <= 5; ++section) {
        EXPECT_TRUE(controller(section)->containerView()->isVisibleTo(board.get())) << section;
        // Five stages of 300 give x = 300 × section. The done column at section 5 sits after the
        // 40-wide add button, at 1500 + 40 = 1540.
        EXPECT_EQ(frameOf(controller(section)).x(), 300 * section + (section == 5 ? 40 : 0)) << section;
        EXPECT_EQ(
            shownCards(controller(section)), section < 5 ? kanban->column().at(section)->item() : QList<ListItem*>());
    }
    EXPECT_TRUE(defaults.boolForKey(MacKanbanColumnsViewController::viewAsMultiColumnKey));
}

TEST_F(BoardViewLayout, TheSeparateWidthIsAtLeastTwoColumnsAndAtMostTheScreen)
{
    // The remembered width is raised to at least two columns and capped at the screen's width: 400
    // becomes 600, 0 becomes 600, and 1,000,000 becomes 1440.
    EXPECT_EQ(MacKanbanColumnsViewController::separateColumnsBoardWidth(400, 300, 1440), 600);
    EXPECT_EQ(MacKanbanColumnsViewController::separateColumnsBoardWidth(0, 300, 1440), 600);
    // With 150-wide columns two columns need only 300, so 400 stands.
    EXPECT_EQ(MacKanbanColumnsViewController::separateColumnsBoardWidth(400, 150, 1440), 400);
    EXPECT_EQ(MacKanbanColumnsViewController::separateColumnsBoardWidth(1000000, 300, 1440), 1440);
}

// Each case traces `clampedWindowFrame`. When x + width passes the screen's right edge, x moves so
// the window ends 20 inside it. For example, 900 + 850 = 1750 > 1440 gives 1440 − 20 − 850 = 570.
// On the second screen, 3360 − 20 − 1000 = 2340.
TEST_F(BoardViewLayout, AWindowPassingTheScreensRightEdgeEndsTwentyInside)
{
    const struct
    {
        const char* what;
        QRect frame;
        int width;
        QRect screen;
        int x;
    } cases[] = {
        {"fits", QRect(100, 50, 500, 700), 850, QRect(0, 0, 1440, 900), 100},
        {"passes the edge", QRect(900, 50, 500, 700), 850, QRect(0, 0, 1440, 900), 570},
        {"a second screen", QRect(2500, 50, 500, 700), 1000, QRect(1440, 0, 1920, 1080), 2340},
        {"on a second screen, inside", QRect(1500, 50, 500, 700), 1000, QRect(1440, 0, 1920, 1080), 1500},
        {"wider than the screen", QRect(100, 50, 500, 700), 1500, QRect(0, 0, 1440, 900), 0},
    };
    for (const auto& c : cases) {
        const QRect frame = MacKanbanColumnsViewController::clampedWindowFrame(c.frame, c.width, c.screen);
        // y and height always come back unchanged. The width is cut only when it exceeds the
        // screen's.
        EXPECT_EQ(frame, QRect(c.x, c.frame.y(), std::min(c.width, c.screen.width()), c.frame.height())) << c.what;
    }
}

TEST_F(BoardViewLayout, TheWindowTakesTheRememberedWidthBesideTheSidebar)
{
    SplitWindow shown(*this);
    const QWidget& window = shown.window;
    MainSplitViewController* split = shown.split;
    MacKanbanColumnsViewController* pane = shown.pane;
    split->showDisplayItem(boardWithCards("A", {1, 1, 1}));
    settle();

    // A remembered width that is not a whole number reads as none: two columns.
    for (const char* remembered : {"1e9", "400"}) {
        pane->toggleColumnLayout();
        settle();
        // One column is 300 wide, and the window holds it beside the 250-wide sidebar and the
        // split handle.
        EXPECT_EQ(pane->width(), 300);
        EXPECT_EQ(window.width(), 550 + split->handleWidth());
        defaults.setValue(MacKanbanColumnsViewController::expandedViewWidthKey, remembered);
        pane->toggleColumnLayout();
        settle();
        // Both values end up at two columns, 600: "1e9" because it is read as no value, and "400"
        // because it is narrower than two columns.
        EXPECT_EQ(pane->width(), 600) << remembered;
    }
    pane->toggleColumnLayout();
    settle();
    defaults.setValue(MacKanbanColumnsViewController::expandedViewWidthKey, 400);
    pane->toggleColumnLayout();
    settle();
    EXPECT_EQ(pane->width(), 600);
    EXPECT_EQ(shown.sidebar->view()->width(), 250);
    // 250 for the sidebar plus 600 for the pane, and the sidebar keeps its fixed width.
    EXPECT_EQ(window.width(), 850 + split->handleWidth());
}

// In one column the board keeps the column's width while the sidebar comes and goes: the window
// grows and shrinks by the sidebar.
TEST_F(BoardViewLayout, TheSidebarShownAgainBesideOneColumnWidensTheWindow)
{
    SplitWindow shown(*this);
    shown.split->showDisplayItem(boardWithCards("A", {2, 2, 2}));
    settle();
    MacKanbanColumnsViewController* pane = shown.pane;
    const int handle = shown.split->handleWidth();
    // The sidebar is hidden before entering one column, so the window starts as just the column
    // and the handle.
    shown.split->toggleSidebar();
    pane->toggleColumnLayout();
    settle();
    ASSERT_FALSE(pane->viewAsMultiColumn());
    EXPECT_EQ(shown.window.width(), 300 + handle);
    for (int round = 0; round < 2; ++round) {
        shown.split->toggleSidebar();
        settle();
        EXPECT_EQ(shown.sidebar->view()->width(), 250) << round;
        EXPECT_EQ(pane->width(), 300) << round;
        // Showing the sidebar adds its 250 to the window and leaves the pane at 300.
        EXPECT_EQ(shown.window.width(), 550 + handle) << round;
        shown.split->toggleSidebar();
        settle();
        EXPECT_EQ(pane->width(), 300) << round;
        EXPECT_EQ(shown.window.width(), 300 + handle) << round;
    }
}

// However wide the layout asks it to be, a window stays inside the screen's free area: the
// separate columns' remembered width, a zoom, the sidebar shown again.
TEST_F(BoardViewLayout, TheWindowNeverReachesPastTheScreen)
{
    SplitWindow shown(*this);
    shown.split->showDisplayItem(boardWithCards("A", {2, 2, 2, 2, 2, 2}));
    settle();
    MacKanbanColumnsViewController* pane = shown.pane;
    // The screen's free area, without what the system reserves on it.
    const QRect available = shown.window.screen()->availableGeometry();
    const auto inside = [&] { return available.contains(shown.window.frameGeometry()); };
    // A 650 × 400 window placed near the free area's lower right corner, so any widening risks
    // running past the edge.
    shown.window.setGeometry(available.right() - 700, available.bottom() - 500, 650, 400);
    settle();

    pane->toggleColumnLayout();
    settle();
    // A remembered width equal to the whole free area. The window must fill the area's width
    // exactly without leaving it.
    defaults.setValue(MacKanbanColumnsViewController::expandedViewWidthKey, available.width());
    pane->toggleColumnLayout();
    settle();
    EXPECT_TRUE(inside()) << shown.window.frameGeometry().width() << " wide at " << shown.window.frameGeometry().x();
    EXPECT_EQ(shown.window.frameGeometry().width(), available.width());

    pane->toggleColumnLayout();
    settle();
    shown.split->toggleSidebar();
    // A frame's right edge is x + width − 1. This x leaves the window's right edge 10 inside the
    // area, so showing the sidebar again must shift the window left.
    shown.window.move(available.right() - shown.window.frameGeometry().width() + 1 - 10, shown.window.y());
    settle();
    shown.split->toggleSidebar();
    settle();
    EXPECT_TRUE(inside()) << shown.window.frameGeometry().x() << " + " << shown.window.frameGeometry().width();
    EXPECT_EQ(pane->width(), 300);
    // At half zoom the column narrows, and the window is then moved flush against the right edge,
    // so zooming back to 1 must widen it leftward.
    pane->setStoredMagnification(0.5);
    shown.window.move(available.right() - shown.window.frameGeometry().width() + 1, shown.window.y());
    settle();
    pane->setStoredMagnification(1.0);
    settle();
    EXPECT_TRUE(inside()) << shown.window.frameGeometry().x() << " + " << shown.window.frameGeometry().width();
}

// The one column's window is as wide as the column at every zoom: zoomed in, the column's right
// side and the corner buttons stay inside the window.
TEST_F(BoardViewLayout, ZoomingTheSingleColumnKeepsItsWindowAsWideAsTheColumn)
{
    SplitWindow shown(*this);
    shown.split->showDisplayItem(boardWithCards("A", {2, 2, 2}));
    settle();
    MacKanbanColumnsViewController* pane = shown.pane;
    pane->setStoredMagnification(0.5);
    // Entering one column while zoomed out: its first width is already the zoomed one.
    pane->toggleColumnLayout();
    settle();
    for (const qreal zoom : {0.75, 1.0, 0.5}) {
        pane->setStoredMagnification(zoom);
        settle();
        // The zoomed column width: 300 × 0.75 = 225, 300 × 1 = 300, and 300 × 0.5 = 150.
        const int column = qRound(300 * zoom);
        EXPECT_EQ(pane->width(), column) << zoom;
        EXPECT_EQ(pane->scrollView()->width(), column) << zoom;
        EXPECT_EQ(shown.window.width(), 250 + column + shown.split->handleWidth()) << zoom;
        const QWidget* corner = pane->findChild<QWidget*>(QStringLiteral("changeLayoutButton"));
        // The corner button's right edge stays within the pane's width.
        EXPECT_LE(corner->geometry().right(), pane->width()) << zoom;
    }
    // Separate columns keep the window the user gave them.
    pane->toggleColumnLayout();
    settle();
    // In separate columns a zoom leaves the window's width as it is.
    const int wide = shown.window.width();
    pane->setStoredMagnification(0.75);
    settle();
    EXPECT_EQ(shown.window.width(), wide);
}

TEST_F(BoardViewLayout, FullScreenIsLeftForOneColumnAndNeverResized)
{
    QWidget window;
    makeBoard();
    // The fixture's board is put into a full-screen window to test how the layout switch treats
    // full screen.
    board->setParent(&window);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(board.get());
    window.showFullScreen();
    show(boardWithCards("A", {1, 1}));
    ASSERT_TRUE(window.isFullScreen());

    board->toggleColumnLayout();
    settle();
    // Going to one column leaves full screen, since one column has its own narrow width.
    EXPECT_FALSE(window.isFullScreen());

    window.showFullScreen();
    settle();
    const QRect full = window.geometry();
    board->toggleColumnLayout();
    settle();
    // Switching to separate columns while in full screen keeps full screen and its geometry.
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_EQ(window.geometry(), full);
    // `board` is held by the fixture, so it is taken out of the window before the window, a stack
    // object, deletes its children.
    board->setParent(nullptr);
}

// With no board to show (none chosen yet, or the one shown deleted), the corner buttons do
// nothing, and read so alike to the pointer, the keyboard and a screen reader, as their menu
// items are disabled: a click no longer narrows the window around the empty area.
TEST_F(BoardViewLayout, TheCornerButtonsAreDisabledWithNoBoard)
{
    SplitWindow shown(*this);
    // Lets pending events run so that the buttons' enabled state is in place before it is checked.
    QTest::qWait(10);
    const auto checkDisabled = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const char* name : {"bookmarkButton", "changeLayoutButton"}) {
            SCOPED_TRACE(name);
            auto* button = shown.pane->findChild<QToolButton*>(QLatin1String(name));
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isEnabled());
            // The accessibility layer also reports the buttons as disabled.
            EXPECT_TRUE(QAccessible::queryAccessibleInterface(button)->state().disabled);
            button->setFocus(Qt::TabFocusReason);
            // A disabled widget does not take focus, so the button cannot be reached from the
            // keyboard.
            EXPECT_FALSE(button->hasFocus());
        }
        const int width = shown.window.width();
        const bool separate = shown.pane->viewAsMultiColumn();
        // Clicking the disabled layout button must leave both the window's width and the layout
        // unchanged.
        QTest::mouseClick(shown.pane->findChild<QToolButton*>(QStringLiteral("changeLayoutButton")), Qt::LeftButton);
        settle();
        EXPECT_EQ(shown.window.width(), width);
        EXPECT_EQ(shown.pane->viewAsMultiColumn(), separate);
    };
    checkDisabled("before any board");

    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do"), QStringLiteral("Doing")});
    shown.pane->setKanban(kanban);
    // Setting a board and loading it enables both buttons.
    shown.pane->loadKanban();
    settle();
    for (const char* name : {"bookmarkButton", "changeLayoutButton"})
        EXPECT_TRUE(shown.pane->findChild<QToolButton*>(QLatin1String(name))->isEnabled()) << name;

    // Clearing the board and loading again brings the buttons back to disabled.
    shown.pane->setKanban(nullptr);
    shown.pane->loadKanban();
    settle();
    checkDisabled("after the board went");
}

// A title longer than the title row is cut with an ellipsis where the row ends, however wide the
// board, and a renamed or shorter title shows whole again.
TEST_F(BoardViewLayout, ALongTitleIsCutWithAnEllipsisWhereTheTitleRowEnds)
{
    Kanban* kanban = boardWithCards(QStringLiteral("B"), {1, 1});
    // A title of 3005 characters, far wider than either board width tried below.
    kanban->setTitle(QStringLiteral("Long ") + QString(3000, QLatin1Char('x')));
    show(kanban);
    QLabel* title = board->titleTextField();
    for (const int width : {1440, 700}) {
        SCOPED_TRACE(width);
        board->resize(width, 900);
        settle();
        EXPECT_TRUE(title->text().startsWith(QStringLiteral("Long xx")));
        EXPECT_TRUE(title->text().endsWith(QStringLiteral("…")));
        // The cut text, ellipsis included, fits the label's width.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
        EXPECT_LE(title->geometry().right(), board->width());
    }
    kanban->setTitle(QStringLiteral("Short"));
    // Posting the title-change notice updates the label at once. No `settle` runs before the
    // check.
    notices.post(NotificationName::projectTitleChanged);
    EXPECT_EQ(title->text(), QStringLiteral("Short"));
}

// The zoom is kept from one run to the next, with the layout: the board shown in the view of the
// next run comes back at the zoom and in the layout it had, its one column as wide as the zoomed
// column. A kept value the window never offers reads as none.
TEST_F(BoardViewLayout, ZoomAndLayoutComeBackInTheNextRun)
{
    Kanban* kanban = boardWithCards(QStringLiteral("B"), {2, 2});
    show(kanban);
    // The board is left in one column and at half zoom, so both are stored for the next run.
    board->toggleColumnLayout();
    settle();
    board->setStoredMagnification(0.5);
    settle();
    // A null value writes nothing, keeping the 0.5 the board stored. "3" and "-1" are values the
    // window never offers, so they read as no value and give 1. "0.75" is taken as it is.
    for (const auto& [kept, expected] : {std::pair {QString(), 0.5}, std::pair {QStringLiteral("3"), 1.0},
             std::pair {QStringLiteral("-1"), 1.0}, std::pair {QStringLiteral("0.75"), 0.75}}) {
        SCOPED_TRACE(kept.toStdString());
        if (!kept.isNull())
            defaults.setValue(MacKanbanColumnsViewController::magnificationKey, kept);
        // Rebuilding the board stands for the next run: it reads the stored zoom and layout
        // afresh.
        board.reset();
        show(kanban);
        EXPECT_EQ(board->storedMagnification(), expected);
        EXPECT_FALSE(board->viewAsMultiColumn());
        for (MacKanbanColumnController* controller : board->columnControllers())
            EXPECT_EQ(controller->scrollView()->magnification(), expected);
        // The one column's width follows the zoom: 150 at 0.5, 300 at 1, and 225 at 0.75.
        EXPECT_EQ(board->scrollView()->width(), qRound(300 * expected));
    }
}
