/*
 * Checks over the desktop accessibility bus that the program's main window, tag filter, sidebar
 * menu, Export sheet and emptied stages read truly to a screen reader. The AccessibilityBridge
 * fixture runs only under xcb with the Qt bridge forced on. It opens the bundled examples and
 * waits for the event loop to settle before anything is read. Each test drives the UI with QTest
 * or direct calls, then takes a Dump of the whole program with dumpThisProgram. It matches dump
 * nodes, found by pathOf a widget, against the widgets' own state. EventListener and
 * AccessibilityEventLog record what was announced while the UI changed, and the shared checks
 * demand one focused object and that everything showing lies inside its window.
 */
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "Pelorins/shell/MainWindowController.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/notes/AttributedString.h"
#include "Platform/widgets/WidgetAccessible.h"
#include "support/AccessibilityEventLog.h"
#include "support/AtSpiReader.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramWindows.h"
#include "support/QStringPrinting.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace AtSpi;

class AccessibilityBridge : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        // Only the xcb platform puts the program on the AT-SPI bus, so other platforms skip
        // instead of failing.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "reads the program through the desktop's accessibility bus, which needs a display: "
                            "run as AccessibilityBridge.OnVirtualDisplay";
        // Qt's Linux bridge otherwise waits for an assistive tool to ask before it registers, and
        // the dump would find nothing to read.
        if (qgetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != "1")
            GTEST_SKIP() << "needs the accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)";
        // The fixture's own setup runs only after both checks pass, so a skipped test builds no
        // window.
        MainWindowFixture::SetUp();
    }

    // The examples a first launch brings, in the main window.
    QList<Kanban*> openExamples()
    {
        // Imports the examples into the store before the window opens, so the sidebar walk below
        // has boards to find.
        assembly->appDelegate().importExamples(true);
        // A fixed window size keeps the same columns, cards and headers on screen from run to run,
        // which the on-screen and bounds checks depend on.
        openWindow().resize(1400, 860);
        settle();
        QList<Kanban*> found;
        // The walk visits the whole sidebar tree depth first; std::function lets the lambda call
        // itself, and the plans and chores boards are left out so only imported boards remain.
        std::function<void(DisplayItem*)> walk = [&](DisplayItem* item) {
            if (auto* kanban = dynamic_cast<Kanban*>(item); kanban && kanban != plans && kanban != chores)
                found << kanban;
            for (DisplayItem* child : item->children())
                walk(child);
        };
        walk(manager.getRootObject(false));
        return found;
    }
    static void settle()
    {
        // Waits a fixed 300 ms in a local event loop, not for a condition, so that queued layout,
        // repaints and accessibility updates are done before the next dump or check.
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Maps each visible card cell of every column to the card it shows; hidden cells are left out,
    // as they are only kept for reuse.
    QHash<ListItemCellView*, ListItem*> shownCards() const
    {
        QHash<ListItemCellView*, ListItem*> shown;
        for (MacKanbanColumnController* column : board()->columnControllers())
            for (ListItemCellView* cell : column->collectionView()->viewport()->findChildren<ListItemCellView*>())
                if (cell->isVisible())
                    shown.insert(cell, cell->objectValue());
        return shown;
    }
    void showBoard(Kanban* kanban)
    {
        selectInSidebar(kanban);
        settle();
    }
    MacKanbanColumnsViewController* board() const
    {
        // Null while the split view holds no board controller of this type, which the first test
        // relies on before any board is shown.
        return dynamic_cast<MacKanbanColumnsViewController*>(assembly->splitView()->kanbanColumnsViewController());
    }

    // Exactly one object of the dump has the keyboard: a tree's current row, not the tree too.
    static void checkOneObjectIsFocused(const Dump& dump)
    {
        QStringList focused;
        // The spoken form of each focused object is collected, so a failure lists every one of
        // them, not just a count.
        for (const Node& node : focusedObjects(dump))
            focused << said(node);
        EXPECT_EQ(focused.size(), 1) << focused.join(QStringLiteral(", ")).toStdString();
    }
    // Whatever reads as showing in a window lies inside it.
    static void checkWhatShowsIsInItsWindow(const Dump& dump)
    {
        for (const Node& node : dump.nodes) {
            // Nodes not showing, or with no extents, have nothing on screen to place and are
            // passed over.
            if (!node.states.contains(QStringLiteral("showing")) || node.extents.isEmpty())
                continue;
            // Climbs until the node's parent is the tree's top, which makes that node a top-level
            // window; a node that is itself a window stays where it is.
            QString window = node.path;
            while (!dump.byPath.value(window).parentPath.isEmpty()
                && !dump.byPath.value(dump.byPath.value(window).parentPath).parentPath.isEmpty())
                window = dump.byPath.value(window).parentPath;
            // Intersects rather than contains, so a node partly scrolled past its window's edge
            // still passes.
            EXPECT_TRUE(dump.byPath.value(window).extents.intersects(node.extents))
                << node.role.toStdString() << " \"" << node.name.toStdString() << "\" at " << node.extents.x() << ","
                << node.extents.y() << " outside its window";
        }
    }

    // The dump's word on every card and header the board shows, and on everything that shows.
    void checkEverythingIsNamedTruly(const Dump& dump)
    {
        for (const Node& node : dump.nodes) {
            // Roles a user acts on or reads by name; any such node that shows must carry a
            // non-empty name.
            static const QStringList named {QStringLiteral("push button"), QStringLiteral("toggle button"),
                QStringLiteral("check box"), QStringLiteral("list item"), QStringLiteral("heading"),
                QStringLiteral("slider")};
            if (node.states.contains(QStringLiteral("showing")) && named.contains(node.role)) {
                EXPECT_FALSE(node.name.isEmpty())
                    << "an unnamed " << node.role.toStdString() << " " << node.path.toStdString();
            }
        }
        int cards = 0;
        int headers = 0;
        for (MacKanbanColumnController* column : board()->columnControllers()) {
            QWidget* viewport = column->collectionView()->viewport();
            for (ListItemCellView* cell : viewport->findChildren<ListItemCellView*>()) {
                // A cell absent from the dump yields a default Node, whose empty name passes the
                // hidden-cell check below.
                const Node node = dump.byPath.value(pathOf(cell));
                if (!cell->isVisible()) {
                    // Put away for another card: nothing of the last one.
                    EXPECT_TRUE(node.name.isEmpty()) << node.name.toStdString();
                    continue;
                }
                ListItem* card = cell->objectValue();
                ASSERT_NE(card, nullptr);
                ++cards;
                EXPECT_EQ(node.role, QStringLiteral("list item"));
                const QString firstLine = card->firstLineOfNotes().trimmed();
                // A first line holding an attachment character is not compared word for word; only
                // the non-empty name below is required of it.
                if (!firstLine.contains(AttributedString::attachmentCharacter)) {
                    // A card whose notes begin with an empty line reads as "Empty Card".
                    EXPECT_EQ(node.name, firstLine.isEmpty() ? QStringLiteral("Empty Card") : firstLine);
                }
                EXPECT_FALSE(node.name.isEmpty());
                // The description contains "done" exactly when the card is done and "due" exactly
                // when it has a due date; the text is empty exactly when the notes are absent or
                // empty.
                EXPECT_EQ(node.description.contains(QLatin1String("done")), card->done()) << node.name.toStdString();
                EXPECT_EQ(node.description.contains(QLatin1String("due")), bool(card->dueDate()))
                    << node.name.toStdString();
                EXPECT_EQ(node.text.isEmpty(), !card->getAttributedNotes() || card->getAttributedNotes()->isEmpty())
                    << node.name.toStdString();
                // A card's buttons are read where they can be seen.
                if (WidgetAccessible::isOnScreen(cell->checkButton())) {
                    // For example, a done card's check button reads "Unmark Done", an open card's
                    // "Mark Done".
                    EXPECT_EQ(dump.byPath.value(pathOf(cell->checkButton())).name,
                        card->done() ? QStringLiteral("Unmark Done") : QStringLiteral("Mark Done"));
                }
                if (WidgetAccessible::isOnScreen(cell->showDateButton())) {
                    const QString due = dump.byPath.value(pathOf(cell->showDateButton())).name;
                    // Only a card with no due date reads "Set Due Date"; what a dated card's
                    // button says is not checked here.
                    EXPECT_EQ(due == QLatin1String("Set Due Date"), !card->dueDate()) << node.name.toStdString();
                }
            }
            // The column's top header is checked together with every header found in the viewport.
            QList<ListItemHeaderCellView*> columnHeaders = viewport->findChildren<ListItemHeaderCellView*>();
            if (ListItemHeaderCellView* top = column->topHeaderView())
                columnHeaders << top;
            for (ListItemHeaderCellView* header : std::as_const(columnHeaders)) {
                const Node node = dump.byPath.value(pathOf(header));
                if (!header->isVisible()) {
                    EXPECT_TRUE(node.name.isEmpty()) << node.name.toStdString();
                    continue;
                }
                ++headers;
                EXPECT_EQ(node.role, QStringLiteral("heading"));
                // The name is the title, a comma and space, then the right label: title "T" with
                // label "L" reads "T, L".
                EXPECT_EQ(node.name, header->title() + QStringLiteral(", ") + header->rightLabel());
            }
        }
        // Both counts must be at least one, so a dump that found nothing cannot pass by having
        // nothing to check.
        EXPECT_GT(cards, 0);
        EXPECT_GT(headers, 0);
        for (MacKanbanColumnController* column : board()->columnControllers()) {
            // Each list is named and counts every row it has, shown or not.
            QWidget* view = column->collectionView();
            const Node list = dump.byPath.value(pathOf(view));
            EXPECT_EQ(list.role, QStringLiteral("list"));
            EXPECT_FALSE(list.name.isEmpty());
            int rows = 0;
            // Counts the dump's direct children of the list and compares them with Qt's own child
            // count, so rows scrolled out of view must still appear on the bus.
            for (const Node& node : dump.nodes)
                rows += node.parentPath == list.path ? 1 : 0;
            EXPECT_EQ(rows, QAccessible::queryAccessibleInterface(view)->childCount()) << list.name.toStdString();
            // A stage's bookmark is read where it takes clicks.
            ListItemHeaderCellView* header = column->topHeaderView();
            // Only a top header whose bookmark is on screen is checked for where it takes clicks.
            if (!header || !WidgetAccessible::isOnScreen(header->bookmarkButton()))
                continue;
            const QRect flag = dump.byPath.value(pathOf(header->bookmarkButton())).extents;
            EXPECT_TRUE(dump.byPath.value(pathOf(header)).extents.contains(flag)) << header->title().toStdString();
            // The bus extents are screen coordinates, as widgetAt takes, so the reported box must
            // land on the bookmark itself and not on a widget lying over it.
            EXPECT_EQ(QApplication::widgetAt(flag.center()), header->bookmarkButton()) << header->title().toStdString();
        }
        checkOneObjectIsFocused(dump);
        checkWhatShowsIsInItsWindow(dump);
    }
};

} // namespace

// Shows each example board in turn and checks the full dump of each, along with the events sent
// when a board's cards move into cells the previous board used.
TEST_F(AccessibilityBridge, AScreenReaderFindsEveryCardHeaderAndButtonOfTheExamplesTrulyNamed)
{
    const QList<Kanban*> examples = openExamples();
    // Two boards at least, so that switching between them reuses cells that already showed a card.
    ASSERT_GE(examples.size(), 2);
    int reused = 0;

    for (Kanban* kanban : examples) {
        SCOPED_TRACE(kanban->title().toStdString());
        // Each board shows in the cells the board before it left, and says so.
        const QHash<ListItemCellView*, ListItem*> before
            = board() ? shownCards() : QHash<ListItemCellView*, ListItem*>();
        {
            // The log covers only the board switch; its scope ends before the dump, so events
            // caused by reading the tree are not counted.
            AccessibilityEventLog log;
            showBoard(kanban);
            for (auto [cell, card] : shownCards().asKeyValueRange()) {
                // Only a cell that showed before and now shows another card counts as reused.
                if (!before.contains(cell) || before.value(cell) == card)
                    continue;
                ++reused;
                // A reused cell must announce both its new name and its new text, or a screen
                // reader would keep the last card's words.
                EXPECT_TRUE(log.told.contains({QAccessible::NameChanged, cell}))
                    << card->firstLineOfNotes().toStdString();
                EXPECT_TRUE(log.told.contains({QAccessible::TextUpdated, cell}))
                    << card->firstLineOfNotes().toStdString();
            }
        }
        ASSERT_EQ(board()->kanban(), kanban);
        const Dump dump = dumpThisProgram();
        // An exit code of 2 from the dump is taken as a skip, with its error text as the reason.
        if (dump.exitCode == 2)
            GTEST_SKIP() << dump.errors.trimmed().toStdString();
        ASSERT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
        // The dump is printed, so a failing run leaves the whole tree in its output.
        std::cout << "--- " << kanban->title().toStdString() << "\n" << dump.output.toStdString();
        checkEverythingIsNamedTruly(dump);
        // The toolbar's buttons by their tooltips.
        for (const char* name : {"Hide Sidebar", "Change Background", "Tags", "View as Single Column"}) {
            // The toolbar's buttons are looked for by name anywhere in the dump, not at a set
            // path.
            const bool found = std::any_of(dump.nodes.begin(), dump.nodes.end(),
                [name](const Node& node) { return node.name == QLatin1String(name); });
            EXPECT_TRUE(found) << name;
        }
    }
    // Summed over all boards, so the event checks above must have run for at least one reused
    // cell.
    EXPECT_GT(reused, 0);
}

// The tag filter and the sidebar's menu, open, are windows of the program that a screen reader
// finds with their controls named, hears of as they open, and reads with the keyboard in one place.
TEST_F(AccessibilityBridge, ThePopoverAndTheMenuThatOpenAreReadWithTheirControls)
{
    const QList<Kanban*> examples = openExamples();
    ASSERT_FALSE(examples.isEmpty());
    showBoard(examples.first());
    MainWindowController& window = *assembly->mainWindow();

    // The tag filter, from the toolbar.
    {
        // The listener starts before the click, so the popover's opening and its first focus are
        // heard.
        EventListener listener;
        ASSERT_TRUE(listener.isListening());
        QTest::mouseClick(window.tagsButton(), Qt::LeftButton);
        settle();
        // The tag filter opens as Qt's active popup, which is how the test finds it.
        QWidget* popover = QApplication::activePopupWidget();
        ASSERT_NE(popover, nullptr);
        const Dump dump = dumpThisProgram();
        if (dump.exitCode == 2)
            GTEST_SKIP() << dump.errors.trimmed().toStdString();
        ASSERT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
        std::cout << "--- the tag filter\n" << dump.output.toStdString();
        const Node dialog = dump.byPath.value(pathOf(popover));
        EXPECT_EQ(dialog.role, QStringLiteral("dialog"));
        EXPECT_EQ(dialog.name, QStringLiteral("Tags"));
        // Its parent is the application's root on the bus, so the filter reads as a window of its
        // own and not as part of the main window.
        EXPECT_EQ(dialog.parentPath, QStringLiteral("/org/a11y/atspi/accessible/root"));
        QStringList controls;
        for (const Node& node : dump.nodes) {
            bool inside = false;
            // A node counts as inside when any ancestor on its parent chain is the dialog.
            for (QString up = node.parentPath; !up.isEmpty(); up = dump.byPath.value(up).parentPath)
                inside = inside || up == dialog.path;
            if (inside && node.states.contains(QStringLiteral("showing")))
                controls << node.role + QStringLiteral(" ") + node.name;
        }
        // Controls are matched as role, a space, then name, for example "check box tips" for the
        // example tag "tips".
        for (const char* control : {"check box tips", "check box today", "push button Clear All", "push button Edit"})
            EXPECT_TRUE(controls.contains(QLatin1String(control))) << control;
        // Each tag's count reads as the count it is, not as a button named by its digits.
        static const QRegularExpression digitsButton(QStringLiteral(R"(^push button \d+$)"));
        // No showing control may read as a push button named only by digits.
        EXPECT_TRUE(controls.filter(digitsButton).isEmpty()) << controls.join(QLatin1Char('\n')).toStdString();
        for (const char* tag : {"#tips", "#today"})
            EXPECT_TRUE(std::any_of(controls.begin(), controls.end(), [tag](const QString& control) {
                // Each example tag's count must read as a label whose name ends with " with " and
                // the tag.
                return control.startsWith(QLatin1String("label ")) && control.endsWith(QLatin1String(" with ") + tag);
            })) << tag;
        checkOneObjectIsFocused(dump);
        // Ties the one focused object to Qt's focus widget: its node must carry the focused state.
        EXPECT_TRUE(dump.byPath.value(pathOf(QApplication::focusWidget())).states.contains(QStringLiteral("focused")));
        // Heard as it opened: a window more, and the keyboard on its first tag.
        const QStringList heard = listener.heard();
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const QString& line) {
            // A child added under the bus root is how a new top-level window is announced.
            return line.startsWith(QLatin1String("object:children-changed:add"))
                && line.endsWith(QLatin1String(" /org/a11y/atspi/accessible/root"));
        })) << heard.join(QLatin1Char('\n')).toStdString();
        // The focus event must name the "tips" check box and give the path of the widget that
        // actually holds focus.
        EXPECT_TRUE(
            heard.contains(QStringLiteral("focus:focus 0 check box \"tips\" ") + pathOf(QApplication::focusWidget())))
            << heard.join(QLatin1Char('\n')).toStdString();
        // Closed, so the sidebar's menu below is the only popup open.
        popover->close();
        settle();
    }

    // The sidebar's menu, by a right click on a board.
    SourceOutlineView* outline = assembly->sidebar()->outlineView();
    // The selected row is the board being shown, and the right click lands on its centre.
    const QRect row = outline->visualRect(outline->indexAtRow(outline->selectedRow()));
    EventListener listener;
    ASSERT_TRUE(listener.isListening());
    bool read = false;
    // The timer is set before the click, so it fires while the menu is open whether or not sending
    // the event blocks; the menu is closed inside it so the test can go on.
    QTimer::singleShot(200, [&] {
        // Set first, so the check after the click proves the callback ran even if an assertion
        // below ends it early.
        read = true;
        QWidget* menu = QApplication::activePopupWidget();
        // A failed ASSERT inside the lambda returns only from the lambda, not from the test.
        ASSERT_NE(menu, nullptr);
        const Dump dump = dumpThisProgram();
        ASSERT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
        std::cout << "--- the sidebar's menu\n" << dump.output.toStdString();
        const Node opened = dump.byPath.value(pathOf(menu));
        EXPECT_EQ(opened.role, QStringLiteral("popup menu"));
        EXPECT_TRUE(opened.states.contains(QStringLiteral("showing")));
        QStringList items;
        for (const Node& node : dump.nodes)
            if (node.parentPath == opened.path && node.role == QLatin1String("menu item"))
                items << node.name;
        // Items must come in exactly this order, read from the direct children of the menu's node.
        EXPECT_EQ(items, (QStringList {"New Board", "New Folder", "Rename…", "Duplicate…", "Delete"}));
        checkOneObjectIsFocused(dump);
        menu->close();
    });
    // Local position in viewport coordinates and global position through mapToGlobal, as a real
    // right click would give.
    QContextMenuEvent click(QContextMenuEvent::Mouse, row.center(), outline->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(outline->viewport(), &click);
    settle();
    EXPECT_TRUE(read);
    const QStringList heard = listener.heard();
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const QString& line) {
        // The menu's turning to showing must be announced, not just present in the dump.
        return line.startsWith(QLatin1String("object:state-changed:showing 1 popup menu"));
    })) << heard.join(QLatin1Char('\n')).toStdString();
}

// A stage chosen by a click on its header, which then holds the keyboard, reads as that stage,
// chosen: the one object focused, named after the stage, where it read as an unnamed filler.
TEST_F(AccessibilityBridge, AChosenStageReadsAsTheStageChosen)
{
    const QList<Kanban*> examples = openExamples();
    ASSERT_FALSE(examples.isEmpty());
    showBoard(examples.first());
    MacKanbanColumnController* column = board()->columnControllers().first();
    ListItemHeaderCellView* header = column->topHeaderView();
    ASSERT_NE(header, nullptr);
    // A left click near the header's left edge at half its height chooses the stage.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(30, header->height() / 2));
    settle();
    ASSERT_TRUE(column->isSelected());
    const Dump dump = dumpThisProgram();
    ASSERT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
    checkOneObjectIsFocused(dump);
    const QList<Node> focused = focusedObjects(dump);
    ASSERT_FALSE(focused.isEmpty());
    // The single focused object must carry the stage's title as its name and also be selected.
    EXPECT_EQ(focused.first().name, header->title()) << said(focused.first()).toStdString();
    EXPECT_TRUE(focused.first().states.contains(QStringLiteral("selected")));
}

// A board checked or unchecked with Space in the Export sheet is heard as checked or unchecked.
TEST_F(AccessibilityBridge, ABoxCheckedInTheExportSheetIsHeard)
{
    const QList<Kanban*> examples = openExamples();
    ASSERT_FALSE(examples.isEmpty());
    showBoard(examples.first());
    // Finds the "Export" entry among the program's windows by name.
    const auto row = std::find_if(ProgramWindows::rows().cbegin(), ProgramWindows::rows().cend(),
        [](const ProgramWindows::Row& row) { return QLatin1String(row.name) == QLatin1String("Export"); });
    ASSERT_NE(row, ProgramWindows::rows().cend());
    ProgramWindows::Program program {*assembly, *assembly->mainWindow(), examples.first(), nullptr, QString()};
    EventListener listener;
    ASSERT_TRUE(listener.isListening());
    QStringList heard;
    QString title;
    // visit opens the sheet and calls back with it while it is open, so all key presses and
    // listening happen inside the callback.
    row->visit(program, [&](QWidget* opened) {
        auto* sheet = qobject_cast<ImportExportViewController*>(opened);
        ASSERT_NE(sheet, nullptr);
        QTreeView* tree = sheet->outlineView();
        // Focus on the tree with row 0 current, so Space toggles row 0's box.
        tree->setFocus(Qt::TabFocusReason);
        tree->setCurrentIndex(tree->model()->index(0, 0));
        title = tree->currentIndex().data().toString();
        // Two presses toggle the box twice, so both a checked and an unchecked change are
        // announced whatever state it started in.
        QTest::keyClick(tree, Qt::Key_Space);
        QTest::keyClick(tree, Qt::Key_Space);
        heard = listener.heard();
    });
    // For a row titled "X" the suffix is ` tree item "X"`, appended to each state-change prefix
    // below.
    const QString row0 = QStringLiteral(" tree item \"") + title + QLatin1Char('"');
    // Returns the index of the first heard line starting with the given text, or -1 when none
    // does.
    const auto at = [&](const QString& start) {
        for (qsizetype i = 0; i < heard.size(); ++i) {
            if (heard.at(i).startsWith(start))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype off = at(QStringLiteral("object:state-changed:checked 0") + row0);
    const qsizetype on = at(QStringLiteral("object:state-changed:checked 1") + row0);
    // Space twice: checked, then unchecked again, or the other way round.
    EXPECT_GE(off, 0) << heard.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(on, 0) << heard.join(QLatin1Char('\n')).toStdString();
}

// A stage whose last card is deleted by keyboard keeps the keyboard on its list, and a screen
// reader is told of that list by the stage's name, the one object focused.
TEST_F(AccessibilityBridge, AStageEmptiedByKeyboardIsHeardAsItsNamedList)
{
    const QList<Kanban*> examples = openExamples();
    ASSERT_FALSE(examples.isEmpty());
    showBoard(examples.first());
    MacKanbanColumnController* column = board()->columnControllers().first();
    SectionedListView* list = column->collectionView();
    ASSERT_NE(column->topHeaderView(), nullptr);
    const QString stage = column->topHeaderView()->title();
    QSet<IndexPath> cards;
    // Collects every item of section 0 that has a card, so all of them can be selected and deleted
    // at once.
    for (int item = 0; item < list->numberOfItems(0); ++item)
        if (column->itemFor({0, item}))
            cards.insert({0, item});
    ASSERT_FALSE(cards.isEmpty());
    // All cards selected, so one Delete key press empties the stage.
    column->selectItems(cards);
    // Focus on the first card's cell, so the key press goes to the list's card handling.
    column->cellShowing(column->itemFor({0, 0}))->setFocus(Qt::TabFocusReason);
    settle();

    // Started after the setup, so only events caused by the deletion are heard.
    EventListener listener;
    ASSERT_TRUE(listener.isListening());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    settle();
    // With no card left, focus must fall back to the list itself.
    ASSERT_EQ(QApplication::focusWidget(), list);
    const Dump dump = dumpThisProgram();
    ASSERT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
    std::cout << "--- a stage emptied\n" << dump.output.toStdString();
    const Node named = dump.byPath.value(pathOf(list));
    EXPECT_EQ(named.role, QStringLiteral("list"));
    EXPECT_EQ(named.name, stage);
    EXPECT_TRUE(named.states.contains(QStringLiteral("focused")));
    // Counts focused states directly over the whole dump, without the fixture's shared check.
    int focused = 0;
    for (const Node& node : dump.nodes)
        focused += node.states.contains(QStringLiteral("focused")) ? 1 : 0;
    EXPECT_EQ(focused, 1);
    const QStringList heard = listener.heard();
    // The focus event must give the list's role, the stage's name in quotes and the list's bus
    // path.
    EXPECT_TRUE(heard.contains(QStringLiteral("focus:focus 0 list \"") + stage + QStringLiteral("\" ") + pathOf(list)))
        << heard.join(QLatin1Char('\n')).toStdString();
}
