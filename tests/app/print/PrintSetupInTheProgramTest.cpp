/*
 * Checks that a Print Setup window opened from the program's menu keeps following its board when
 * the board, or the folder holding it, is deleted and the deletion is undone. One fixture helper
 * selects a board in the sidebar, chooses the menu item and fetches the print window. Another
 * reduces the preview to one string: the page count or the pane's message, plus whether Print is
 * enabled. Both cases run in turn in one main window, and each print window is closed before the
 * next case opens its own.
 */
#include "Pelorins/print/PrintPreviewView.h"
#include "Pelorins/print/PrintPreviewViewController.h"
#include "Pelorins/print/PrintSetupViewController.h"
#include "Pelorins/print/PrintSplitViewController.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "support/MainWindowFixture.h"
#include "support/QStringPrinting.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The answer queued for the delete confirmation alert, so the deletion goes ahead.
constexpr int deleteButton = 0;

// Print Setup opened from the program's own menus, over its store.
class PrintSetupInTheProgram : public MainWindowFixture
{
protected:
    PrintSplitViewController* openPrintSetup(MainWindowController& window, DisplayItem* board)
    {
        selectInSidebar(board);
        // Events are processed so the selection is handled before the menu command acts on it.
        QApplication::processEvents();
        choose(window, QStringLiteral("Print Setup…"));
        // The cast yields null when no print window of this type is open, which the test asserts
        // against.
        return qobject_cast<PrintSplitViewController*>(window.splitViewController()->printSetupWindow());
    }
    // What the user sees of the preview: its pages, or the pane's message, and the Print button.
    static QString shown(PrintSplitViewController& print)
    {
        const PrintPreviewViewController& preview = *print.previewViewController();
        // For example, one page with Print enabled gives "1 pages, Print", while a deleted board
        // gives only "This board was deleted.".
        const QString pages = preview.emptyMessageLabel()->isVisible()
            ? preview.emptyMessageLabel()->text()
            : QStringLiteral("%1 pages").arg(preview.previewView()->pageCount());
        return pages + (print.setupViewController()->printButton()->isEnabled() ? QStringLiteral(", Print") : "");
    }
};

} // namespace

// Deleting a board, or the folder it is in, and undoing that makes the board again: the preview
// shows it once more, as it was.
TEST_F(PrintSetupInTheProgram, ThePreviewFollowsItsBoardDeletedAndBroughtBackByUndo)
{
    StoreBuilder builder(*manager.context());
    Folder* work = builder.addFolder(QStringLiteral("Work"));
    work->setExpanded(true);
    Kanban* roadMap = builder.addBoard(QStringLiteral("Road map"), {QStringLiteral("Next")}, work);
    builder.addCard(plans->column().first())
        ->setAttributedNotes(AttributedString(QStringLiteral("Buy paper"), normalAttributes()));
    builder.addCard(roadMap->column().first())
        ->setAttributedNotes(AttributedString(QStringLiteral("Ship it"), normalAttributes()));
    // The store is saved before the window opens, so the window starts from both boards and their
    // cards.
    ASSERT_TRUE(manager.saveContext());
    MainWindowController& window = openWindow();

    struct Case
    {
        const char* name;
        Kanban* board;
        DisplayItem* deleted;
    };
    // Each case names the board to preview and the item deleted: either the board itself or the
    // folder holding the other board, which takes that board with it.
    for (const Case& c : {Case {"the board", plans, plans}, Case {"its folder", roadMap, work}}) {
        SCOPED_TRACE(c.name);
        // The title is read before deletion, so the board shown after undo can be compared with
        // it.
        const QString title = c.board->title();
        PrintSplitViewController* print = openPrintSetup(window, c.board);
        ASSERT_NE(print, nullptr);
        EXPECT_EQ(shown(*print), QStringLiteral("1 pages, Print"));

        alerts.enqueueAnswer(deleteButton);
        assembly->sidebar()->confirmDelete({c.deleted});
        QApplication::processEvents();
        EXPECT_EQ(shown(*print), QStringLiteral("This board was deleted."));

        choose(window, QStringLiteral("Undo Delete Item"));
        EXPECT_EQ(shown(*print), QStringLiteral("1 pages, Print"));
        // The preview's board is read again after undo, and it must be live and keep its old
        // title.
        Kanban* shownBoard = print->previewViewController()->kanban();
        ASSERT_NE(shownBoard, nullptr);
        EXPECT_FALSE(shownBoard->isDeleted());
        EXPECT_EQ(shownBoard->title(), title);
        // The close is processed before the next case opens its own print window.
        print->close();
        QApplication::processEvents();
    }
}
