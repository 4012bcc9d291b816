/*
 * For each undoable step a user can take through the window, checks that the store file holds the
 * step, its undo and its redo. Each Step pairs the undo name the step must leave on the
 * UndoManager with a lambda that performs it. The loop captures the in-memory lines and the stored
 * digest, performs the step, waits for its name, then chooses Undo and Redo from the menus and
 * compares the stored digest against the before and after captures. Steps run in order on one
 * window, each starting from the redone state the previous one left, and a final check requires a
 * row for each name in UndoActionNames::all. A second test checks that pasted stages are saved
 * although they leave the history untouched.
 */
#include "Pelorins/board/ColourPopupButton.h"
#include "Pelorins/board/ColourPopupButtonMenu.h"
#include "Pelorins/board/EditingTextField.h"
#include "Pelorins/board/FilterViewController.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/ChecklistButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DatePickerViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/EditableHeaderTextField.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/shell/UndoActionNames.h"
#include "PelorinsKit/board/DoneItemsMover.h"
#include "PelorinsKit/board/KanbanColumnListItemsMover.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelper.h"
#include "Platform/core/UndoManager.h"
#include "support/ExampleBoardsWindowFixture.h"
#include "support/QStringPrinting.h"

#include <QClipboard>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <functional>

namespace {

using EveryStepIsSaved = ExampleBoardsWindowFixture;

} // namespace

// Every step a user can undo, each through the window: the store file holds it at once (typing
// within half a second), and its undo and its redo as well. A step that saves nothing is lost to a
// crash or a kill until something else saves. Its undo leaves the store as it was before the
// step, and its redo as it was after: cards, notes, tags with their colours, order and cards,
// done days, stages and folders (StoreDigest.h).
TEST_F(EveryStepIsSaved, EveryUndoableStepItsUndoAndItsRedoReachTheStoreFileExactly)
{
    // name is the undo name the step must produce; it also builds the menu titles "Undo …" and
    // "Redo …", while road only describes the route in the trace.
    struct Step
    {
        QString name;
        const char* road;
        std::function<void()> perform;
    };
    // Steps build on each other: "Links" is moved into stage 0 by one drag and then rearranged
    // within stage 0 by a later one, and the stage steps rely on the stages the earlier steps
    // left.
    const QList<Step> steps {
        {MacKanbanColumnController::addCardActionName, "Ctrl+Return below a card",
            [&] {
                // Leaves editing afterwards, so that the next step starts outside any editor.
                select(card(QStringLiteral("Links")));
                keys(QKeySequence(QStringLiteral("Ctrl+Return")));
                leaveEditing();
            }},
        {ListItemCellView::typingActionName, "keys in a card's notes",
            [&] {
                // Two rows share typingActionName; the loop tests each on its own, and the
                // coverage check counts the name once.
                QTest::keyClicks(edit(card(QStringLiteral("Links"))), QStringLiteral(" and more"));
                settle();
            }},
        {NotesTextViewFormatHelper::styleChangeActionName, "Format > Header while editing",
            [&] {
                // Formatting applies inside the editor, so the card's notes are opened for editing
                // first.
                edit(card(QStringLiteral("Links")));
                choose(*window, QStringLiteral("Header"));
            }},
        {NotesTextView::toggleChecklistActionName, "a click on a checklist box",
            [&] {
                leaveEditing();
                ListItemCellView* shown = cell(card(QStringLiteral("Checklists")));
                ASSERT_TRUE(shown);
                // Takes the first checklist box of the card's notes, and the spy waits up to ten
                // seconds for the box to report the line it toggles.
                auto* box = qobject_cast<ChecklistButton*>(shown->noteTextView()->checkButtons().value(0));
                ASSERT_TRUE(box);
                QSignalSpy told(box, &ChecklistButton::checkUncheckLine);
                QTest::mouseClick(box, Qt::LeftButton);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 10000));
                settle();
            }},
        {ListItemCellView::typingActionName, "Ctrl+A in a card's notes, typing over its only hashtag of a tag",
            [&] {
                leaveEditing();
                // Select-all followed by typing replaces the whole of the notes, hashtag included,
                // as one typing step.
                NotesTextView* editor = edit(card(QStringLiteral("Click a card to edit it")));
                ASSERT_TRUE(editor);
                keys(QKeySequence::SelectAll);
                QTest::keyClicks(editor, QStringLiteral("Replaced all"));
                settle();
            }},
        {NotesTextView::pasteTextActionName, "a card's notes copied into another's",
            [&] {
                // Copies all the notes of one card and pastes them into the notes of "Links",
                // which should produce a paste step rather than a typing one.
                edit(card(QStringLiteral("Drag cards between stages")));
                keys(QKeySequence::SelectAll);
                keys(QKeySequence::Copy);
                edit(card(QStringLiteral("Links")));
                keys(QKeySequence::Paste);
            }},
        {NotesTextView::addAttachmentActionName, "the card's attachment button and a file",
            [&] {
                // Writes a small file into the test folder and queues it as the open panel's
                // answer, so the attachment button receives it without a dialog.
                const QString path = m_folder.filePath(QStringLiteral("report.txt"));
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("report\n");
                file.close();
                filePanels.enqueueOpenAnswer(path);
                edit(card(QStringLiteral("Links")))->setFilePanelPresenter(&filePanels);
                QTest::mouseClick(cell(card(QStringLiteral("Links")))->editingButtons().at(2), Qt::LeftButton);
                settle();
            }},
        {ListItemCellView::changeDueDateActionName, "the card's date button and a time",
            [&] {
                leaveEditing();
                // Leaves the editor left open by the attachment step before picking a due time for
                // another card.
                pickDueTime(card(QStringLiteral("Due dates")), QTime(9, 30));
            }},
        {DoneItemsMover::markDoneActionName, "the card's done box",
            [&] {
                QTest::mouseClick(cell(card(QStringLiteral("Due dates")))->checkButton(), Qt::LeftButton);
                settle();
            }},
        {DoneItemsMover::unmarkDoneActionName, "the done box of a done card",
            [&] {
                QTest::mouseClick(cell(card(QStringLiteral("Open Pelorins")))->checkButton(), Qt::LeftButton);
                settle();
            }},
        {KanbanColumnListItemsMover::moveCardActionName, "a card dragged to another stage",
            [&] {
                // Moves "Links" into stage 0; the rearranging step below depends on it being
                // there.
                drag({card(QStringLiteral("Links"))}, column(0), {0, 1});
            }},
        {KanbanColumnListItemsMover::moveCardsActionName, "two cards dragged to another stage",
            [&] {
                drag(
                    {card(QStringLiteral("Checklists")), card(QStringLiteral("Tags are hashtags"))}, column(2), {0, 0});
            }},
        {KanbanColumnListItemsMover::rearrangeCardsActionName, "a card dragged up its own stage",
            [&] {
                // "Links" is already in stage 0 from the earlier move, so this drag stays within
                // its stage and counts as a rearrangement.
                drag({card(QStringLiteral("Links"))}, column(0), {0, 0});
            }},
        {KanbanColumnListItemsMover::deleteItemsActionName, "Delete on a selected card",
            [&] {
                select(card(QStringLiteral("Drag cards between stages")));
                keys(QKeySequence(Qt::Key_Delete));
            }},
        {MacKanbanColumnController::pasteCardsActionName, "Ctrl+C and Ctrl+V of a selected card",
            [&] {
                select(card(QStringLiteral("Links")));
                keys(QKeySequence::Copy);
                keys(QKeySequence::Paste);
            }},
        {ListItemHeaderCellView::changeTitleActionName, "a second click on a stage's title, and typing",
            [&] {
                // Selects the stage, then a further click on its title starts editing; Return
                // commits the new title as one step.
                selectStage(1);
                clickHeader(1);
                QTest::keyClicks(header(1)->editableTextField(), QStringLiteral("Busy"));
                QTest::keyClick(header(1)->editableTextField(), Qt::Key_Return);
                settle();
            }},
        {MacKanbanColumnsViewController::insertNewSectionActionName, "Board > Insert Section After",
            [&] {
                // The new section opens for editing, so editing is left before the step's name is
                // awaited.
                selectStage(0);
                choose(*window, QStringLiteral("Insert Section After"));
                leaveEditing();
            }},
        {MacKanbanColumnsViewController::rearrangeSectionsActionName, "a stage's header dragged sideways",
            [&] {
                // Moves the header right in steps of 20 pixels up to 320, settling after each one;
                // every point is mapped from the board's document view, so it stays correct as the
                // header moves.
                selectStage(0);
                ListItemHeaderCellView* dragged = header(0);
                QWidget* area = board->documentView();
                const QPoint start = dragged->mapTo(area, titlePoint());
                QTest::mousePress(dragged, Qt::LeftButton, Qt::NoModifier, titlePoint());
                for (int x = 20; x <= 320; x += 20) {
                    QTest::mouseMove(dragged, dragged->mapFrom(area, start + QPoint(x, 0)));
                    settle();
                }
                QTest::mouseRelease(
                    dragged, Qt::LeftButton, Qt::NoModifier, dragged->mapFrom(area, start + QPoint(320, 0)));
                settle();
            }},
        {MacKanbanColumnsViewController::deleteSectionsActionName, "Delete on a selected stage",
            [&] {
                selectStage(2);
                keys(QKeySequence(Qt::Key_Delete));
            }},
        {MacKanbanColumnsViewController::changeTagColorActionName, "a colour chosen in the tags popover",
            [&] {
                FilterViewController* filter = openTags();
                ASSERT_TRUE(filter);
                // Triggers the sixth colour in the first tag's colour menu.
                filter->popupButtons().at(0)->colourMenu()->actions().at(5)->trigger();
                closeTags(filter);
            }},
        {MacKanbanColumnsViewController::renameTagActionName, "a name typed in the tags popover",
            [&] {
                FilterViewController* filter = openTags();
                ASSERT_TRUE(filter);
                // Selects the first tag's name and types over it; Return commits the rename.
                EditingTextField* field = filter->textFields().first();
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, QStringLiteral("hints"));
                QTest::keyClick(field, Qt::Key_Return);
                closeTags(filter);
            }},
        {KanbanColumnListItemsMover::moveCardActionName, "a card dragged to another stage of the single list",
            [&] {
                // In the single-column view, takes the controller that shows all sections (the
                // last such one if there are several) and drops "Links" at the top of the next
                // section.
                choose(*window, QStringLiteral("View as Single Column"));
                show(QStringLiteral("Welcome to Pelorins"));
                MacKanbanColumnController* list = nullptr;
                for (MacKanbanColumnController* each : board->columnControllers())
                    if (each->showAllSections())
                        list = each;
                ASSERT_TRUE(list);
                ListItem* moved = card(QStringLiteral("Links"));
                drag({moved}, list, {list->indexPathFor(moved)->section + 1, 0}, list);
            }},
        {KDLeftSidebarViewController::deleteItemActionName, "Delete on a board in the sidebar, confirmed",
            [&] {
                // The Home board is shown and the sidebar takes focus so that Delete reaches it;
                // answer 0 is queued for the confirming alert.
                show(QStringLiteral("Home"));
                SourceOutlineView* outline = assembly->sidebar()->outlineView();
                outline->setFocus();
                alerts.enqueueAnswer(0);
                QTest::keyClick(outline, Qt::Key_Delete);
                settle();
            }},
    };

    UndoManager& history = *window->undoManager();
    // Waits for the imported boards to be stored, so that the first step's before-capture is taken
    // from a saved state.
    expectSaved("the import");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name.toStdString() + ": " + step.road);
        // The in-memory lines show that the step changed something; the stored digest is what the
        // undo must bring back.
        const QStringList before = inMemory();
        const QStringList storedBefore = storedDigest();
        step.perform();
        // A done box ticks first, then files its card.
        ASSERT_TRUE(QTest::qWaitFor([&] { return history.undoActionName() == step.name; }, 5000))
            << history.undoActionName().toStdString();
        EXPECT_NE(inMemory(), before);
        expectSaved("the step");
        const QStringList storedAfter = storedDigest();
        // Undo is chosen by its menu title, after which the same name must be offered for redo.
        choose(*window, QStringLiteral("Undo ") + step.name);
        ASSERT_EQ(history.redoActionName(), step.name);
        expectSaved("its undo");
        StoreDigest::expectSame(storedDigest(), storedBefore, "its undo");
        choose(*window, QStringLiteral("Redo ") + step.name);
        ASSERT_EQ(history.undoActionName(), step.name);
        expectSaved("its redo");
        StoreDigest::expectSame(storedDigest(), storedAfter, "its redo");
    }

    // A step named anew has its row here.
    QStringList named;
    // Collects the names of the rows, so that each name the application defines must appear among
    // them.
    for (const Step& step : steps)
        named << step.name;
    for (const QString& name : UndoActionNames::all())
        EXPECT_TRUE(named.contains(name)) << "no row for " << name.toStdString();
}

// Pasted stages are no step of the history, yet they are the user's work all the same: the store
// file holds them, cards and all, at once.
TEST_F(EveryStepIsSaved, PastedStagesReachTheStoreFileAtOnce)
{
    // Copies stage 1 and pastes it through the menus; the copy lands at index 2 with as many cards
    // as its source.
    expectSaved("the import");
    const QString undoName = window->undoManager()->undoActionName();
    const qsizetype stages = board->kanbanColumns().size();
    selectStage(1);
    choose(*window, QStringLiteral("Copy"));
    choose(*window, QStringLiteral("Paste"));
    settle();

    ASSERT_EQ(board->kanbanColumns().size(), stages + 1);
    EXPECT_EQ(board->kanbanColumns().at(2)->item().size(), board->kanbanColumns().at(1)->item().size());
    // The undo name staying the same shows that the paste added no history step, yet expectSaved
    // still requires it in the store.
    EXPECT_EQ(window->undoManager()->undoActionName(), undoName);
    expectSaved("the paste");
}
