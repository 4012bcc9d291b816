/*
 * Tests the print setup window, a split view whose preview lays the board's cards out on pages and
 * whose setup pane holds the print button and the zoom slider. Each test builds a board through
 * the fixture and opens the window with note heights taken from the fixture's heights map. It then
 * checks the preview's scale, page count, canvas size and logged fit size, and whether the pages
 * or the empty message show. Later checks change the board or post a print-info notification, turn
 * the event loop once, and expect the window to have laid itself out again.
 */
#include "Pelorins/common/MainWindowActions.h"
#include "Pelorins/print/PrintPreviewViewController.h"
#include "Pelorins/print/PrintSetupViewController.h"
#include "Pelorins/print/PrintSplitViewController.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/widgets/ActionRouter.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/FakeBoardPane.h"
#include "support/PrintFixture.h"
#include "support/QStringPrinting.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace {

class PrintWindow : public PrintFixture
{
protected:
    // Bundles the fixture's print info with the three scripted presenters, so any panel or alert
    // the window raises goes to the test's own objects.
    PrintServices services() { return {*info, panels, printPanels, alerts}; }
    // The window, with the notes heights the test gives.
    std::unique_ptr<PrintSplitViewController> open()
    {
        std::unique_ptr<PrintSplitViewController> window(PrintSplitViewController::make(services(), board));
        // The measure is set before the explicit layout so that the layout uses the test's
        // heights. A card missing from the map measures 0, the default of QHash::value.
        preview(*window).setHeightMeasure([this](ListItem* card) { return heights.value(card); });
        preview(*window).layoutPages();
        return window;
    }
    PrintPreviewView& preview(PrintSplitViewController& window)
    {
        return *window.previewViewController()->previewView();
    }

    ScriptedFilePanelPresenter panels;
    ScriptedPrintPanelPresenter printPanels;
    ScriptedAlertPresenter alerts;
};

} // namespace

TEST_F(PrintWindow, OpensFromTheMainWindowTitledAfterTheBoard)
{
    makeBoard({"A"});
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.conf"));
    ActionRouter router;
    MainSplitViewController split(defaults, panels);
    FakeBoardPane pane(&router);
    pane.setKanban(board);
    split.setKanbanColumnsViewController(&pane);
    split.setPrintSetupWindowFactory(
        [this](Kanban* kanban) -> QWidget* { return PrintSplitViewController::make(services(), kanban); });
    // The action makes the split build the window through the factory set just above. The test
    // deletes that window at the end.
    split.perform(MainWindowActions::showHidePrintSetup, nullptr);
    auto* window = qobject_cast<PrintSplitViewController*>(split.printSetupWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Print Setup - Welcome to Pelorins"));
    EXPECT_EQ(window->previewViewController()->kanban(), board);
    EXPECT_TRUE(window->isVisible());
    delete window;
}

TEST_F(PrintWindow, TheSetUpPanesFirstScaleLaysThePagesOut)
{
    makeBoard({"A", "B"});
    addCard(0, 40);
    ConsoleLog::Capture console;
    const auto window = open();
    // 612 points across at the 0.6 aimed at: 3.3 columns, so 3, at floor(612 / 3) / 308.
    const double fitted = 204.0 / 308;
    EXPECT_DOUBLE_EQ(window->itemScale(), fitted);
    EXPECT_DOUBLE_EQ(preview(*window).itemScale(), fitted);
    // The header band scales with the item scale: 40 × 204 / 308 ≈ 26.49 points.
    EXPECT_DOUBLE_EQ(preview(*window).page(1)->headerRect.height(), 40 * fitted);
    EXPECT_EQ(
        console.lines().filter("sizeRequiredToFit").value(0), QStringLiteral("sizeRequiredToFit is (632.0, 812.0)"));
    EXPECT_TRUE(window->setupViewController()->printButton()->isEnabled());
    EXPECT_EQ(window->magnification(), 1.0);
}

TEST_F(PrintWindow, AnEmptyBoardHasNoPageAndCannotPrint)
{
    makeBoard({"A", "B"});
    ConsoleLog::Capture console;
    const auto window = open();
    // Shown first, because QWidget::isVisible is false for a child of a hidden window.
    window->show();
    EXPECT_EQ(preview(*window).pageCount(), 0);
    // With no pages, only the 20-point margin is left, around the 612-point width.
    EXPECT_EQ(preview(*window).canvasSize(), QSizeF(612 + 20, 20));
    EXPECT_TRUE(console.contains("sizeRequiredToFit is (632.0, 20.0)"));
    EXPECT_FALSE(window->setupViewController()->printButton()->isEnabled());
    // The pane says why, in place of the pages.
    QLabel* message = window->previewViewController()->emptyMessageLabel();
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("This board has no cards to print."));
    EXPECT_FALSE(window->previewViewController()->scrollView()->isVisible());

    // A card added: its page shows, and the message goes.
    heights.insert(builder.addCard(stage(1)), 40);
    // One turn of the event loop is enough for the preview to see the added card and lay out
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(preview(*window).pageCount(), 1);
    EXPECT_FALSE(message->isVisible());
    EXPECT_TRUE(window->previewViewController()->scrollView()->isVisible());
    EXPECT_TRUE(window->setupViewController()->printButton()->isEnabled());
}

TEST_F(PrintWindow, FollowsTheBoardWhileOpen)
{
    makeBoard({"A"});
    addCard(0, 40);
    const auto window = open();
    window->setMagnification(0.5);
    ASSERT_EQ(preview(*window).pageCount(), 1);

    // A card added, and another's notes grown long: both show after one turn of the event loop,
    // at the same scale and zoom.
    ListItem* added = builder.addCard(stage(0));
    heights.insert(added, 30);
    ListItem* grown = builder.addCard(stage(0));
    heights.insert(grown, 20);
    QCoreApplication::processEvents();
    ASSERT_EQ(preview(*window).slicesOf(added).size(), 1);
    // The height is raised before the notes change, so the layout that follows measures 3000
    // points, more than the 792 of a page.
    heights.insert(grown, 3000);
    grown->setAttributedNotes(AttributedString(QStringLiteral("long"), normalAttributes()));
    QCoreApplication::processEvents();
    EXPECT_GT(preview(*window).pageCount(), 2);
    EXPECT_EQ(window->magnification(), 0.5);
    EXPECT_DOUBLE_EQ(preview(*window).itemScale(), window->itemScale());
}

TEST_F(PrintWindow, CtrlWheelZoomsThePreviewAndTheSliderFollows)
{
    makeBoard({"A"});
    addCard(0, 40);
    const auto window = open();
    PrintPreviewView& view = preview(*window);
    const QSize before = view.size();
    // An angle delta of 360 is three notches of 120. With Ctrl held, the view zooms instead of
    // scrolling.
    QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120 * 3), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_GT(window->magnification(), 1.9);
    EXPECT_GT(view.width(), before.width());
    // 2^v x 0.125 = magnification.
    const double expected = std::log2(window->magnification() * 8);
    EXPECT_NEAR(
        window->setupViewController()->zoomSlider()->value(), expected * PrintSetupViewController::zoomSteps, 0.5);
}

TEST_F(PrintWindow, APaperTooSmallDisablesPrinting)
{
    makeBoard({"A"});
    addCard(0, 40);
    const auto window = open();
    // A 200 by 40 sheet cannot hold the card. Posting PrintInfoChanged makes the preview check
    // pagination again.
    usePaper(200, 40);
    NotificationCenter::shared().post(NotificationName::PrintInfoChanged);
    EXPECT_FALSE(preview(*window).canPaginate());
    EXPECT_FALSE(window->setupViewController()->printButton()->isEnabled());
    window->show();
    QLabel* message = window->previewViewController()->emptyMessageLabel();
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("This paper is too small for cards of this size."));
}
