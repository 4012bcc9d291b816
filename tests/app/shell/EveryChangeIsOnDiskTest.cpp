/*
 * Drives the example-boards window through a fixed list of user changes and checks, after each
 * one, that the store file and the settings file already hold it. Each row performs its change,
 * then runHalfASecond runs every pending DeferredSave whose time left is at most 500 ms, and
 * expectStoreOnDisk polls until the context has nothing unsaved and the stored lines equal the
 * in-memory ones. A row that names a settings line then has that line read straight from the file.
 * Rows run in order on one window, so each starts from whatever the rows before it left.
 */
#include "Pelorins/board/ColourCircleButton.h"
#include "Pelorins/board/InfoViewController.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/DeferredSave.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/AddButton.h"
#include "Pelorins/column/ListItemAddItemButtonCell.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Pelorins/sidebar/SourceTreeModel.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/ListItem.h"
#include "support/ExampleBoardsWindowFixture.h"
#include "support/QStringPrinting.h"

#include <QFile>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {

// What a user changes that a restart shows, each through the window: a kill half a second later
// loses none of it. The store file is read through a connection of its own, and the settings
// file as it lies on disk.
class EveryChangeIsOnDisk : public ExampleBoardsWindowFixture
{
protected:
    // Runs what the program runs within half a second of the change: the saves it has pending,
    // each due within that time, as their timers would (a save due later fails the row). Saves
    // made on a thread are waited for, however long the machine takes.
    void runHalfASecond(const std::string& after)
    {
        // Settles first, so that saves the change schedules from queued events are already pending
        // when they are looked for.
        settle();
        for (DeferredSave* save : window->findChildren<DeferredSave*>()) {
            // A save with nothing pending is left alone; saveNow runs what its timer would have
            // run.
            if (!save->isPending())
                continue;
            // A save with, say, 800 ms left fails the row here but is still run below, so the
            // store check afterwards tests what would have landed rather than failing a second
            // time.
            EXPECT_LE(save->remainingMilliseconds(), 500) << "a save due too late after " << after;
            save->saveNow();
        }
        // Settles again, so that whatever the saves post back is handled before either file is
        // read.
        settle();
    }

    // Passes as soon as both conditions hold; after five seconds without them it fails, listing
    // each in-memory line that the store file lacks.
    void expectStoreOnDisk(const std::string& after)
    {
        // Both conditions are needed: hasChanges only says the context committed, while the
        // comparison says the commit reached the file as it is read from disk.
        const auto saved = [this] { return !manager.context()->hasChanges() && stored() == inMemory(); };
        if (QTest::qWaitFor(saved, 5000))
            return;
        QStringList missing;
        const QStringList file = stored();
        for (const QString& line : inMemory())
            if (!file.contains(line))
                missing << line;
        ADD_FAILURE() << "not in the store file after " << after << ":\n"
                      << missing.join(QLatin1Char('\n')).toStdString();
    }

    // The settings file's line for the key, as the file lies on disk.
    QString settingOnDisk(const QString& key) const
    {
        // The file is read directly, so a value held only in memory does not count as written.
        QFile file(defaults.filePath());
        // An absent or unreadable file gives an empty string, the same result as a missing key.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Lines are matched on "key=", so the key "mainSplit" would not match "mainSplitView=…";
        // the key "viewAsMultiColumn" returns the whole trimmed line, e.g.
        // "viewAsMultiColumn=true".
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith(key.toUtf8() + '='))
                return QString::fromUtf8(line.trimmed());
        return {};
    }

    // Returns null when card finds no card with that title.
    ListItemCellView* cellOf(const QString& title)
    {
        ListItem* shown = card(title);
        return shown ? cell(shown) : nullptr;
    }
};

} // namespace

TEST_F(EveryChangeIsOnDisk, EveryChangeARestartShowsIsOnDiskHalfASecondLater)
{
    struct Row
    {
        // An empty setting means no settings line is checked, and animated defaults to false, so
        // animations finish at once.
        Row(const char* action, std::function<void()> perform, const QString& setting = {}, bool animated = false)
            : action(action)
            , perform(std::move(perform))
            , setting(setting)
            , animated(animated)
        {
        }
        // Also given to SCOPED_TRACE and runHalfASecond, so that failures name the row.
        const char* action;
        std::function<void()> perform;
        // The settings line the change writes, when it writes one: "key=value", or "key=" for a
        // value of its own (a window's layout) that the change writes anew.
        QString setting;
        // Whether the change runs in animations of their own time, as on a screen: what it
        // writes waits for none of them.
        bool animated;
    };
    // Order matters: the second flag click and the second bookmark click act on the state left by
    // the row before them, and the notes rows expect the chevron state the previous row left.
    const QList<Row> rows {
        {"the flag button of a card",
            [&] {
                ListItemCellView* shown = cellOf(QStringLiteral("Links"));
                ASSERT_TRUE(shown);
                QTest::mouseClick(shown->flagButton(), Qt::LeftButton);
            }},
        {"the flag button again",
            [&] {
                ListItemCellView* shown = cellOf(QStringLiteral("Links"));
                ASSERT_TRUE(shown);
                QTest::mouseClick(shown->flagButton(), Qt::LeftButton);
            }},
        {"the chevron of a card's notes, collapsing",
            [&] {
                ListItemCellView* shown = cellOf(QStringLiteral("Checklists"));
                ASSERT_TRUE(shown);
                // The notes must start expanded for this click to collapse them; the next row
                // clicks again to expand them.
                ASSERT_TRUE(card(QStringLiteral("Checklists"))->notesExpanded().value_or(false));
                QTest::mouseClick(shown->noteButton(), Qt::LeftButton);
            }},
        {"the chevron of a card's notes, expanding",
            [&] {
                ListItemCellView* shown = cellOf(QStringLiteral("Checklists"));
                ASSERT_TRUE(shown);
                QTest::mouseClick(shown->noteButton(), Qt::LeftButton);
            }},
        {"the caret moved past the first line of collapsed notes",
            [&] {
                ListItemCellView* shown = cellOf(QStringLiteral("Checklists"));
                ASSERT_TRUE(shown);
                // Collapses the notes and saves that first, so that the change this row checks is
                // the re-expansion that opening the editor causes, which is asserted below.
                QTest::mouseClick(shown->noteButton(), Qt::LeftButton);
                runHalfASecond("collapsing");
                ASSERT_FALSE(card(QStringLiteral("Checklists"))->notesExpanded().value_or(false));
                NotesTextView* editor = edit(card(QStringLiteral("Checklists")));
                ASSERT_TRUE(editor);
                ASSERT_TRUE(card(QStringLiteral("Checklists"))->notesExpanded().value_or(false));
                // Leaves the editor so that the next row opens it anew.
                leaveEditing();
            }},
        {"keys typed into a card's notes",
            [&] { QTest::keyClicks(edit(card(QStringLiteral("Links"))), QStringLiteral(" typed")); }},
        {"Board > New Card Below, a card chosen",
            [&] {
                // Editing from the row before is left first; then the card is selected so the menu
                // command has a card to go below.
                leaveEditing();
                select(card(QStringLiteral("Links")));
                choose(*window, QStringLiteral("New Card Below"));
            }},
        {"the add button at the foot of a stage",
            [&] {
                leaveEditing();
                // Only a visible add button can take a click; the first visible one found is used.
                const QList<ListItemAddItemButtonCell*> buttons = window->findChildren<ListItemAddItemButtonCell*>();
                const auto shown = std::find_if(buttons.cbegin(), buttons.cend(),
                    [](ListItemAddItemButtonCell* button) { return button->isVisible(); });
                ASSERT_NE(shown, buttons.cend());
                QTest::mouseClick((*shown)->button(), Qt::LeftButton);
            }},
        {"the done box of a card",
            [&] {
                leaveEditing();
                QTest::mouseClick(cellOf(QStringLiteral("Due dates"))->checkButton(), Qt::LeftButton);
                // The done state can follow the click later, so the row waits up to five seconds
                // for it before the saves are run.
                ASSERT_TRUE(QTest::qWaitFor([&] { return card(QStringLiteral("Due dates"))->done(); }, 5000));
            }},
        {"the bookmark button of a stage's header",
            [&] {
                // Stage 1 is the board's second stage; the assert below confirms the click toggled
                // its bookmark before the save is checked.
                ASSERT_TRUE(header(1));
                QTest::mouseClick(header(1)->bookmarkButton(), Qt::LeftButton);
                ASSERT_TRUE(board->kanbanColumns().at(1)->bookmarked());
            }},
        {"the bookmark button of that header again",
            [&] {
                QTest::mouseClick(header(1)->bookmarkButton(), Qt::LeftButton);
                ASSERT_FALSE(board->kanbanColumns().at(1)->bookmarked());
            }},
        {"a colour chosen in Board > Project Settings…",
            [&] {
                // The example board is shown first so that the settings panel opens for it; the
                // panel is closed afterwards so that later rows find only the main window's
                // controls.
                show(QStringLiteral("Welcome to Pelorins"));
                choose(*window, QStringLiteral("Project Settings…"));
                auto* panel = window->findChild<InfoViewController*>();
                ASSERT_TRUE(panel);
                panel->colourCircleButtons().at(2)->click();
                ASSERT_EQ(board->kanban()->colour(), 2);
                panel->window()->close();
            }},
        {"View > Show or Hide Sidebar", [&] { choose(*window, QStringLiteral("Show or Hide Sidebar")); },
            QStringLiteral("mainSplitView=")},
        {"File > New Folder", [&] { choose(*window, QStringLiteral("New Folder")); }},
        {"a board dragged into a folder of the sidebar, the folder closed by its arrow",
            [&] {
                // Leaves editing so that the sidebar changes below are not mixed with an open
                // editor.
                leaveEditing();
                // The board put in the folder as a drag would.
                Folder* folder = nullptr;
                // Takes the first folder among the root's children; the assert fails the row when
                // there is none.
                for (DisplayItem* item : manager.getRootObject(false)->children())
                    if ((folder = dynamic_cast<Folder*>(item)))
                        break;
                ASSERT_TRUE(folder);
                // Reparents the board in the model and saves it, then refreshes the sidebar,
                // because the move happened outside the sidebar's own view.
                chores->setParent(folder);
                manager.saveContext();
                KDLeftSidebarViewController* sidebar = assembly->sidebar();
                sidebar->refreshListWhileKeepingSelection();
                const QModelIndex index = sidebar->model()->indexForItem(folder);
                sidebar->outlineView()->expand(index);
                // Opening the folder is saved and checked inside the row, so that the row's final
                // check covers only the collapse.
                runHalfASecond("the folder opened");
                expectStoreOnDisk("the folder opened");
                ASSERT_TRUE(folder->expanded());
                sidebar->outlineView()->collapse(index);
                ASSERT_FALSE(folder->expanded());
            }},
        {"File > New Board", [&] { choose(*window, QStringLiteral("New Board")); }},
        {"View > View as Single Column",
            [&] {
                // The example board is shown before the view is switched, so the setting is
                // written for a board that is on screen.
                show(QStringLiteral("Welcome to Pelorins"));
                choose(*window, QStringLiteral("View as Single Column"));
            },
            QStringLiteral("viewAsMultiColumn=false"), true},
        {"View > View as Multiple Columns", [&] { choose(*window, QStringLiteral("View as Multiple Columns")); },
            QStringLiteral("viewAsMultiColumn=true"), true},
        {"the window moved and sized by the user",
            [&] {
                // Moves the window by (30, 20) and shrinks it by (40, 30), so the saved frame must
                // differ from the one read before the row.
                window->move(window->pos() + QPoint(30, 20));
                window->resize(window->size() - QSize(40, 30));
            },
            QString::fromLatin1(MainWindowController::frameAutosaveName) + u'='},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        settle();
        // "viewAsMultiColumn=false" gives the key "viewAsMultiColumn"; an empty setting gives an
        // empty key and no read.
        const QString key = row.setting.section(u'=', 0, 0);
        const QString settingBefore = key.isEmpty() ? QString() : settingOnDisk(key);
        // Animations finish at once unless the row is animated, in which case the saves must not
        // wait for them.
        board->animator().setFinishesAtOnce(!row.animated);
        row.perform();
        runHalfASecond(row.action);
        expectStoreOnDisk(row.action);
        // A setting ending in '=' stands for a value of the change's own: the line must differ
        // from before and still begin with "key=".
        if (row.setting.endsWith(u'=')) {
            EXPECT_NE(settingOnDisk(key), settingBefore);
            EXPECT_TRUE(settingOnDisk(key).startsWith(row.setting));
        } else if (!row.setting.isEmpty()) {
            EXPECT_EQ(settingOnDisk(key), row.setting);
        }
        // Waits up to ten seconds for the row's animations to end, then restores instant
        // finishing, so the next row starts still.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !board->animator().isAnimating(); }, 10000));
        board->animator().setFinishesAtOnce(true);
    }
}
