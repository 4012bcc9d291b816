// The stages of the board view: inserting, deleting and restoring them, selecting and
// re-arranging their columns, copying and pasting them.

#include "Pelorins/board/MacKanbanColumnsViewController.h"

#include "Pelorins/column/AddColumnButtonView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/common/AppConstants.h"
#include "Pelorins/common/ClipboardNodes.h"
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/board/LiveObjects.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/OrderedSet.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

// Names the undo menu shows for the steps registered in this file.
const QString MacKanbanColumnsViewController::insertNewSectionActionName = QStringLiteral("Insert New Section");
const QString MacKanbanColumnsViewController::deleteSectionsActionName = QStringLiteral("Delete Sections");
const QString MacKanbanColumnsViewController::rearrangeSectionsActionName = QStringLiteral("Re-arrange Sections");
const QString MacKanbanColumnsViewController::newColumnTitle = QStringLiteral("new column");

namespace {

// Length of the layout animation that stagesChanged runs.
constexpr double sectionChangeSeconds = 0.3;
// Entity name for new stages and for the stage nodes read from the clipboard.
const QString stageEntityName = QStringLiteral("KanbanColumn");
// Action selectors matched in performSectionAction and listed by sectionActions.
const QString insertNewSectionAtEndAction = QStringLiteral("insertNewSectionAtEnd");
const QString deleteSelectedSectionsAction = QStringLiteral("deleteSelectedSections");
const QString copyAction = QStringLiteral("copy:");
const QString cutAction = QStringLiteral("cut:");
const QString pasteAction = QStringLiteral("paste:");

// The indexes that name stages of a list of `count`, ascending and each once.
QList<int> validIndexes(const QList<int>& indexes, int count)
{
    // For example, [2, -1, 0, 2] with count 3 gives [0, 2].
    QList<int> valid;
    for (int index : indexes)
        if (index >= 0 && index < count && !valid.contains(index))
            valid.append(index);
    std::sort(valid.begin(), valid.end());
    return valid;
}

bool isLive(const Kanban* kanban)
{
    // Null and deleted boards both count as not live; every stage change below starts by checking
    // this.
    return kanban && !kanban->isDeleted();
}

QList<ListItem*> cardsOf(const QList<KanbanColumn*>& stages)
{
    // Collects the items of the given stages into one list for cleanUpTags.
    QList<ListItem*> cards;
    for (const KanbanColumn* stage : stages)
        cards.append(stage->item());
    return cards;
}

} // namespace

const QStringList& MacKanbanColumnsViewController::sectionActions()
{
    static const QStringList actions {
        insertNewSectionAtEndAction, deleteSelectedSectionsAction, copyAction, cutAction, pasteAction};
    return actions;
}

// An action not in sectionActions is ignored, and so is the sender.
void MacKanbanColumnsViewController::performSectionAction(const QString& action, QObject*)
{
    if (action == insertNewSectionAtEndAction)
        insertNewSectionAtEnd();
    else if (action == deleteSelectedSectionsAction)
        deleteSelectedSections();
    else if (action == copyAction)
        copy();
    else if (action == cutAction)
        cut();
    else if (action == pasteAction)
        paste();
}

// Inserting

void MacKanbanColumnsViewController::insertNewSection(int at, bool removing)
{
    // With `removing` set, the stage at `at` is taken out again if that index exists; the change
    // is saved either way.
    if (!removing) {
        insertStage(m_kanban, at);
    } else {
        const QList<KanbanColumn*> stages = kanbanColumns();
        if (at >= 0 && at < stages.size())
            removeInsertedStage(m_kanban, stages.at(at));
    }
    saveAction();
}

void MacKanbanColumnsViewController::insertNewSectionAtEnd()
{
    // Index stageCount() is one past the last stage, so the new stage goes at the end.
    insertNewSection(stageCount(), false);
}

// The index is clamped: with 3 stages, 7 becomes 3 (the end) and -2 becomes 0. An identifier is
// passed when the history rebuilds a stage, so later steps find it through LiveObjects.
KanbanColumn* MacKanbanColumnsViewController::insertStage(Kanban* kanban, int at, const QString& identifier)
{
    // Without a board a new stage would be left in the store, in no board.
    if (!isLive(kanban))
        return nullptr;
    QList<KanbanColumn*> stages = kanban->column();
    at = std::clamp(at, 0, int(stages.size()));
    auto* stage = m_services.context->insertNewObject<KanbanColumn>(stageEntityName);
    // A stage the context fails to make leaves the board unchanged.
    if (!stage)
        return nullptr;
    stage->setTitle(newColumnTitle);
    if (!identifier.isEmpty())
        stage->setUniqueIdentifier(identifier);
    stages.insert(at, stage);
    kanban->setColumn(stages);

    // A stage the history brings back is not being named: the keys stay with Undo and Redo.
    bool naming = true;
    if (UndoManager* undo = undoManager()) {
        naming = !undo->isUndoing() && !undo->isRedoing();
        // A step runs on the board rebuilt under its identifier when the board was deleted from
        // the sidebar and brought back since.
        undo->registerUndo(this, [this, kanban, stage] {
            // Removing registers the matching re-insert, so the insert can be redone at the same
            // place.
            removeInsertedStage(LiveObjects::kanban(kanban), LiveObjects::stage(kanban, stage));
        });
        undo->setActionName(insertNewSectionActionName);
    }
    // A board this view does not show gets the model change and undo step only.
    if (kanban != m_kanban)
        return stage;

    // The shift must come before the new controller exists: shiftControllers moves every
    // controller at or after `at`, and would move the new one too.
    shiftControllers(at, 1);
    MacKanbanColumnController* added = addStageController(at);
    // Only the new stage stays selected: every other column and its cards are deselected.
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers)) {
        if (controller == added)
            continue;
        controller->deselectAllItems();
        deselectColumn(controller);
    }
    // The completion runs after the animation, by which time the controller may already have been
    // freed, so it is held weakly and checked again.
    QPointer<MacKanbanColumnController> guard(added);
    stagesChanged([this, guard, stage, naming] {
        if (!naming || !guard || !m_columnControllers.contains(guard.data()))
            return;
        // The new stage's title, selected for typing.
        const int section = int(kanbanColumns().indexOf(stage));
        // The multi-column view edits the column's top header; the single list edits the section
        // header, which exists only after the list has been laid out again, hence the queued call.
        if (ListItemHeaderCellView* header = m_viewAsMultiColumn ? guard->topHeaderView() : nullptr) {
            header->beginEditingTitle();
        } else if (MacKanbanColumnController* list = allSectionsController(); list && section >= 0) {
            // Once the board's layout pass has placed the list anew.
            QMetaObject::invokeMethod(
                this,
                [list = QPointer<MacKanbanColumnController>(list), section] {
                    if (!list)
                        return;
                    SectionedListView* rows = list->collectionView();
                    rows->scrollToItem({section, 0}, SectionedListView::ScrollPosition::Top, false);
                    if (auto* shown = qobject_cast<ListItemHeaderCellView*>(rows->headerWidget(section)))
                        shown->beginEditingTitle();
                },
                Qt::QueuedConnection);
        }
    });
    // Brings the new column into view in the multi-column view.
    if (m_viewAsMultiColumn)
        scrollToController(added);
    return stage;
}

void MacKanbanColumnsViewController::removeInsertedStage(Kanban* kanban, KanbanColumn* stage)
{
    // A stage already deleted, or no longer on the board, is left alone.
    if (!isLive(kanban) || !stage || stage->isDeleted())
        return;
    QList<KanbanColumn*> stages = kanban->column();
    const int at = int(stages.indexOf(stage));
    if (at < 0)
        return;
    stages.removeAt(at);
    kanban->setColumn(stages);
    // The identifier is read before deletion so the undo step can rebuild the stage under it, at
    // the same index.
    const QString identifier = stage->uniqueIdentifier();
    m_services.context->deleteObject(stage);

    if (UndoManager* undo = undoManager()) {
        undo->registerUndo(
            this, [this, kanban, at, identifier] { insertStage(LiveObjects::kanban(kanban), at, identifier); });
        undo->setActionName(insertNewSectionActionName);
    }
    if (kanban != m_kanban)
        return;
    // For example, removing index 1 of 4 frees controller 1, and controllers 2 and 3 become 1 and
    // 2.
    if (MacKanbanColumnController* controller = columnControllerFor(at))
        freeController(controller);
    shiftControllers(at + 1, -1);
    stagesChanged();
}

// Deleting and restoring

void MacKanbanColumnsViewController::deleteSelectedSections()
{
    // Only stage sections are checked: the loop stops before stageCount().
    QList<int> selected;
    for (int section = 0; section < stageCount(); ++section)
        if (MacKanbanColumnController* controller = columnControllerFor(section);
            controller && controller->isSelected())
            selected.append(section);
    deleteSections(selected, std::nullopt);
}

void MacKanbanColumnsViewController::deleteSection(int section)
{
    deleteSections(QList<int> {section}, std::nullopt);
}

void MacKanbanColumnsViewController::deleteSections(
    const std::optional<QList<int>>& indexes, const std::optional<QMap<int, QJsonObject>>& restoring)
{
    // A restore record takes precedence over indexes; with neither, only the save runs.
    if (restoring)
        rebuildStages(m_kanban, *restoring);
    else if (indexes)
        deleteStages(m_kanban, *indexes);
    saveAction();
}

void MacKanbanColumnsViewController::deleteStages(Kanban* kanban, const QList<int>& indexes)
{
    if (!isLive(kanban))
        return;
    const QList<KanbanColumn*> stages = kanban->column();
    const QList<int> deleted = validIndexes(indexes, int(stages.size()));
    // Nothing to delete is no step of the history either.
    if (deleted.isEmpty())
        return;

    // What an undo rebuilds the stages from, cards and all.
    QMap<int, QJsonObject> record;
    QList<KanbanColumn*> remaining = stages;
    for (int index : deleted) {
        record.insert(index, JSONWriter::snapshotNode(stages.at(index)));
        // Removal is by pointer, so the indexes of the stages still to be snapshotted stay valid.
        remaining.removeOne(stages.at(index));
    }
    kanban->setColumn(remaining);
    // The stages are deleted from the store only after the board's list no longer holds them.
    for (int index : deleted)
        m_services.context->deleteObject(stages.at(index));

    if (UndoManager* undo = undoManager()) {
        undo->registerUndo(this, [this, kanban, record] { rebuildStages(LiveObjects::kanban(kanban), record); });
        undo->setActionName(deleteSectionsActionName);
    }
    if (kanban != m_kanban)
        return;

    // A copy is iterated because freeController removes entries from m_columnControllers.
    const QList<MacKanbanColumnController*> controllers = m_columnControllers;
    for (MacKanbanColumnController* controller : controllers) {
        const int section = controller->specifiedSection();
        if (deleted.contains(section)) {
            freeController(controller);
            continue;
        }
        // For example, deleting [0, 2] frees controllers 0 and 2, moves 1 to 0 and moves 3 to 1.
        const auto below = std::count_if(deleted.cbegin(), deleted.cend(), [section](int d) { return d < section; });
        controller->setSpecifiedSection(section - int(below));
        controller->updateColumnHeight(0, true);
    }
    stagesChanged();
}

// QMap iterates its keys in ascending order, so each stage goes back where it stood. For example,
// [A, B, C, D] with 0 and 2 deleted leaves [B, D]; A at 0 gives [A, B, D], then C at 2 gives [A,
// B, C, D]. An index past the end is clamped to the end.
void MacKanbanColumnsViewController::rebuildStages(Kanban* kanban, const QMap<int, QJsonObject>& record)
{
    if (!isLive(kanban))
        return;
    QList<KanbanColumn*> stages = kanban->column();
    QList<int> rebuiltAt;
    QList<KanbanColumn*> rebuilt;
    JSONReader& nodes = reader();
    for (auto entry = record.cbegin(); entry != record.cend(); ++entry) {
        // The reader's imported objects are cleared before each entry and after the last, so no
        // entry's objects carry over to the next.
        nodes.importedObjects().clear();
        const QList<ManagedObject*> made = nodes.makeObjectsFromArrayOf(QJsonArray {entry.value()});
        // Only an entry that yields exactly one object, and that object a stage, is kept.
        auto* stage = made.size() == 1 ? dynamic_cast<KanbanColumn*>(made.first()) : nullptr;
        if (!stage) {
            // An entry that does not make one stage is left out, and leaves nothing behind.
            for (ManagedObject* object : made)
                m_services.context->deleteObject(object);
            continue;
        }
        const int at = std::min(entry.key(), int(stages.size()));
        stages.insert(at, stage);
        rebuiltAt.append(at);
        rebuilt.append(stage);
    }
    nodes.importedObjects().clear();
    if (rebuilt.isEmpty())
        return;
    kanban->setColumn(stages);
    // The rebuilt cards' tags are copies: the board's own tags of those names take their place.
    cleanUpTags(kanban, cardsOf(rebuilt));

    if (UndoManager* undo = undoManager()) {
        // The redo finds each rebuilt stage's current index on the live board and deletes those
        // stages; ones no longer found are skipped.
        undo->registerUndo(this, [this, kanban, rebuilt] {
            QList<int> indexes;
            Kanban* live = LiveObjects::kanban(kanban);
            const QList<KanbanColumn*> now = live ? live->column() : QList<KanbanColumn*>();
            for (KanbanColumn* stage : rebuilt)
                if (const qsizetype index = now.indexOf(LiveObjects::stage(kanban, stage)); index >= 0)
                    indexes.append(int(index));
            deleteStages(live, indexes);
        });
        undo->setActionName(deleteSectionsActionName);
    }
    if (kanban != m_kanban)
        return;

    // Existing controllers are shifted before new ones are added. Continuing the example, rebuilt
    // indexes are [0, 2]: D's controller at 1 passes both (0 ≤ 1, then 2 ≤ 2) and becomes 3; B's
    // at 0 passes only the first and becomes 1.
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers)) {
        int shift = 0;
        int running = controller->specifiedSection();
        for (int at : std::as_const(rebuiltAt)) {
            if (at <= running) {
                ++shift;
                ++running;
            }
        }
        controller->setSpecifiedSection(controller->specifiedSection() + shift);
    }
    // Controllers are added in ascending order of the rebuilt indexes, each at its final place.
    for (int at : std::as_const(rebuiltAt)) {
        MacKanbanColumnController* controller = addStageController(at);
        // Hidden columns of the single list are never selected.
        if (m_viewAsMultiColumn)
            selectStageColumn(controller);
    }
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
        controller->updateColumnHeight(0, true);
    stagesChanged([this] {
        // The Delete key now acts on the restored, selected stages.
        setFocus(Qt::OtherFocusReason);
    });
}

// Selecting and re-arranging

void MacKanbanColumnsViewController::selectColumn(MacKanbanColumnController* controller)
{
    // Extends a selection from the last selected column: with anchor 1 and clicked 4, sections 1,
    // 2 and 3 are selected, so the higher end is not selected here. Nothing happens without an
    // anchor that is still selected.
    MacKanbanColumnController* anchor = m_lastSelectedController;
    if (!controller || !anchor || !anchor->isSelected())
        return;
    const int a = anchor->specifiedSection();
    const int b = controller->specifiedSection();
    for (int section = std::min(a, b); section < std::max(a, b); ++section)
        if (MacKanbanColumnController* column = columnControllerFor(section))
            selectStageColumn(column);
}

void MacKanbanColumnsViewController::rearrangeSections(const QList<int>& indexes, int to)
{
    moveStages(m_kanban, indexes, to, false);
    saveAction();
}

// Going forward, the stages at `indexes` move as a block to `to`. When restoring, the block of
// that size at `to` is put back at `indexes`, which undoes the forward move. The undo step calls
// this again with `restoring` flipped, so redo repeats the move.
void MacKanbanColumnsViewController::moveStages(Kanban* kanban, const QList<int>& indexes, int to, bool restoring)
{
    const QList<KanbanColumn*> stages = isLive(kanban) ? kanban->column() : QList<KanbanColumn*>();
    const QList<int> moving = validIndexes(indexes, int(stages.size()));
    QList<KanbanColumn*> moved = stages;
    if (!moving.isEmpty()) {
        // For example, with 5 stages and 2 moving, `to` is clamped to 0 through 3.
        to = std::clamp(to, 0, int(stages.size() - moving.size()));
        if (!restoring) {
            OrderedSet::moveIndexes(moved, moving, to);
        } else {
            const QList<KanbanColumn*> block = moved.mid(to, moving.size());
            moved.remove(to, block.size());
            OrderedSet::insertAtIndexes(moved, block, moving);
        }
    }
    // An unchanged order is no step; the columns a drag moved still go back to their places.
    if (moved != stages) {
        // Each stage column's controller is mapped to its stage before the reorder and given that
        // stage's new index after it.
        QHash<MacKanbanColumnController*, KanbanColumn*> shown;
        if (kanban == m_kanban)
            for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
                if (isStageColumn(controller))
                    shown.insert(controller, stages.at(controller->specifiedSection()));
        kanban->setColumn(moved);
        if (UndoManager* undo = undoManager()) {
            undo->registerUndo(this, [this, kanban, moving, to, restoring] {
                moveStages(LiveObjects::kanban(kanban), moving, to, !restoring);
            });
            undo->setActionName(rearrangeSectionsActionName);
        }
        for (auto entry = shown.cbegin(); entry != shown.cend(); ++entry)
            entry.key()->setSpecifiedSection(int(moved.indexOf(entry.value())));
    }
    if (kanban != m_kanban)
        return;
    // Headers and heights are refreshed even when the order is unchanged, so columns a drag moved
    // go back to their places.
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers)) {
        controller->updateTopHeader();
        controller->updateColumnHeight(0, true);
    }
    if (!m_viewAsMultiColumn)
        if (MacKanbanColumnController* list = allSectionsController())
            list->reloadData();
    animateLayoutChanges();
}

// Copying and pasting

void MacKanbanColumnsViewController::copy()
{
    // Writes a JSON array of snapshots of the selected stages to the clipboard under the column
    // data type; with no stage selected, the clipboard is left untouched.
    const QList<KanbanColumn*> stages = kanbanColumns();
    QJsonArray nodes;
    for (int section = 0; section < stages.size(); ++section)
        if (MacKanbanColumnController* controller = columnControllerFor(section);
            controller && controller->isSelected())
            nodes.append(JSONWriter::snapshotNode(stages.at(section)));
    if (nodes.isEmpty())
        return;
    auto* data = new QMimeData;
    data->setData(QString(columnDataPasteboardType), QJsonDocument(nodes).toJson(QJsonDocument::Compact));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(data);
}

void MacKanbanColumnsViewController::cut() { }

// The single list takes pasted cards itself. Otherwise the choice goes in order: a column with
// selected cards, then the first stage column overlapping the visible horizontal range, then
// section 0.
MacKanbanColumnController* MacKanbanColumnsViewController::columnForPastedCards() const
{
    if (!m_viewAsMultiColumn)
        return allSectionsController();
    for (int section = 0; section <= stageCount(); ++section)
        if (MacKanbanColumnController* controller = columnControllerFor(section);
            controller && !controller->collectionView()->selectionIndexPaths().isEmpty())
            return controller;
    const int left = m_scrollView->horizontalScrollBar()->value();
    const int right = left + m_scrollView->viewport()->width();
    for (int section = 0; section < stageCount(); ++section)
        if (MacKanbanColumnController* controller = columnControllerFor(section); controller
            && controller->containerView()->geometry().right() > left
            && controller->containerView()->geometry().left() < right)
            return controller;
    return columnControllerFor(0);
}

// Card data on the clipboard takes precedence over column data.
void MacKanbanColumnsViewController::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Cards pasted with the keyboard on none of them (on the board itself, or in the sidebar) go
    // where the user sees them: after the chosen cards, else into the first stage on screen.
    if (data && data->hasFormat(QString(cardDataPasteboardType))) {
        if (MacKanbanColumnController* column = columnForPastedCards())
            column->paste();
        return;
    }
    if (!data || !data->hasFormat(QString(columnDataPasteboardType)) || !isLive(m_kanban))
        return;
    const std::optional<QJsonArray> nodes = ClipboardNodes::read(
        data->data(QString(columnDataPasteboardType)), stageEntityName, QStringLiteral("column data"));
    if (!nodes || nodes->isEmpty())
        return;
    JSONReader& read = reader();
    read.importedObjects().clear();
    const QList<ManagedObject*> made = read.makeObjectsFromArrayOf(*nodes);
    read.importedObjects().clear();
    QList<KanbanColumn*> pasted;
    for (ManagedObject* object : made)
        if (auto* stage = dynamic_cast<KanbanColumn*>(object))
            pasted.append(stage);
    // Pasting is all or nothing: if any object made is not a stage, every object made is deleted.
    if (pasted.isEmpty() || pasted.size() != made.size()) {
        for (ManagedObject* object : made)
            m_services.context->deleteObject(object);
        return;
    }
    // Nodes that share an identifier make one stage, which the reader answers for each.
    pasted = OrderedSet::distinct(pasted);

    // Pasted stages go after the last selected column, and every selected column is deselected on
    // the way; with none selected they go at the end. For example, with 0 and 2 of 4 selected,
    // they go in at 3.
    const int stages = stageCount();
    int insertion = stages;
    bool selected = false;
    for (int section = 0; section < stages; ++section) {
        MacKanbanColumnController* controller = columnControllerFor(section);
        if (!controller || !controller->isSelected())
            continue;
        deselectColumn(controller);
        insertion = section + 1;
        selected = true;
    }
    if (!selected)
        insertion = stages;

    QList<KanbanColumn*> columns = m_kanban->column();
    for (int j = 0; j < pasted.size(); ++j)
        columns.insert(insertion + j, pasted.at(j));
    m_kanban->setColumn(columns);
    // Pasted cards carry copies of their tags: the board's own tags of those names replace them.
    cleanUpTags(m_kanban, cardsOf(pasted));

    // As in insertStage, controllers at and after the insertion are shifted before the new ones
    // are added.
    shiftControllers(insertion, int(pasted.size()));
    QList<MacKanbanColumnController*> added;
    for (int j = 0; j < pasted.size(); ++j) {
        MacKanbanColumnController* controller = addStageController(insertion + j);
        if (m_viewAsMultiColumn)
            selectStageColumn(controller);
        added.append(controller);
    }
    stagesChanged();
    if (m_viewAsMultiColumn)
        for (MacKanbanColumnController* controller : std::as_const(added))
            scrollToController(controller);
}

// Controllers of stages that come and go

MacKanbanColumnController* MacKanbanColumnsViewController::addStageController(int section)
{
    // The new controller joins m_columnControllers and gets its container view at `section`; in
    // the single-list view it is hidden.
    auto* controller = new MacKanbanColumnController(section, this, this);
    m_columnControllers.append(controller);
    controller->setMargins(addColumnView(controller->containerView(), section, false));
    if (!m_viewAsMultiColumn)
        controller->containerView()->hide();
    controller->updateColumnHeight(0, true);
    return controller;
}

// Forgets the controller as the selection anchor and detaches its view; deleteLater keeps the
// controller alive until the current event, possibly its own handler, returns.
void MacKanbanColumnsViewController::freeController(MacKanbanColumnController* controller)
{
    m_columnControllers.removeOne(controller);
    if (m_lastSelectedController == controller)
        m_lastSelectedController = nullptr;
    controller->containerView()->hide();
    controller->containerView()->setParent(nullptr);
    // Its header's menu or mouse handler may be what deleted its stage.
    controller->deleteLater();
}

// For example, from 2 by 1 leaves controllers 0 and 1 alone and moves 2 and 3 to 3 and 4.
void MacKanbanColumnsViewController::shiftControllers(int from, int by)
{
    const QList<MacKanbanColumnController*> controllers = m_columnControllers;
    for (MacKanbanColumnController* controller : controllers) {
        if (controller->specifiedSection() < from)
            continue;
        controller->setSpecifiedSection(controller->specifiedSection() + by);
        controller->updateColumnHeight(0, true);
    }
}

// In the single-list view one controller shows all sections: the all-sections one if there is one,
// else the bookmarked column's, else the first. Only that one stays visible. The layout pass runs
// in the animation and `completion` after it.
void MacKanbanColumnsViewController::stagesChanged(const std::function<void()>& completion)
{
    if (!m_viewAsMultiColumn) {
        // The single list stays on screen, whichever stage went, and shows the stages as they are.
        MacKanbanColumnController* list = allSectionsController();
        if (!list) {
            list = columnControllerFor(bookmarkedColumnIndex());
            if (!list && !m_columnControllers.isEmpty())
                list = m_columnControllers.constFirst();
            if (list)
                list->setShowAllSections(true);
        }
        for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
            controller->containerView()->setVisible(controller == list);
        if (list)
            list->reloadData();
        for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
            controller->updateColumnHeight(0, true);
    }
    if (m_addColumnButton)
        m_addColumnButton->updatePosition();
    updateDocumentWidth();
    m_animator.run(
        sectionChangeSeconds,
        [this] {
            m_needsDocumentLayout = true;
            layoutDocumentIfNeeded();
        },
        completion);
}

// Sets the selection only when it changes.
void MacKanbanColumnsViewController::deselectColumn(MacKanbanColumnController* controller)
{
    if (controller->isSelected())
        controller->setSelected(false);
}

void MacKanbanColumnsViewController::selectStageColumn(MacKanbanColumnController* controller)
{
    controller->setSelected(true);
}

// An injected reader is preferred; otherwise one is made on the context when first needed and
// kept.
JSONReader& MacKanbanColumnsViewController::reader()
{
    if (m_services.reader)
        return *m_services.reader;
    if (!m_ownReader)
        m_ownReader = std::make_unique<JSONReader>(m_services.context);
    return *m_ownReader;
}
