/*
 * Runs the sidebar: an outline of the store's folders and boards, fed from the first Root fetched
 * through a SourceTreeModel, with a review prompt beneath it. Selecting a row shows its board,
 * remembers it in the user defaults and saves. The first showing reopens saved open folders and
 * selects the last board shown. Adding, duplicating, dragging and deleting change the object graph
 * directly, then save. Deletions file undo steps that remake the items from snapshots, and those
 * remakes file deletions in turn. While the tree changes, m_changingTree and a queued selection
 * repair hold back showing and saving.
 */
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"

#include "Pelorins/common/AppConstants.h"
#include "Pelorins/common/PelorinsMainWindow.h"
#include "Pelorins/sidebar/SourceOutlineView.h"
#include "Pelorins/sidebar/SourceOutlineViewCell.h"
#include "Pelorins/sidebar/SourceTreeModel.h"
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/board/CardPlacement.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/FeedbackState.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/UniqueIdentifier.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/widgets/AlertPresenter.h"
#include "Platform/widgets/Animator.h"
#include "Platform/widgets/CurrentItemKeeper.h"
#include "Platform/widgets/RowText.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// Key under which a card URL notification carries its card in userInfo.
constexpr QLatin1String listItemKey("listItem");
// Entity names given to the fetch requests and to insertNewObject below.
constexpr QLatin1String rootEntityName("Root");
constexpr QLatin1String folderEntityName("Folder");
constexpr QLatin1String kanbanEntityName("Kanban");
constexpr QLatin1String kanbanColumnEntityName("KanbanColumn");
constexpr QLatin1String displayItemEntityName("DisplayItem");

// The board with `identifier` in the tree from `item` down; null when there is none.
Kanban* boardWithIdentifier(DisplayItem* item, const QString& identifier)
{
    // A board ends the search at its own level, whether it matches or not; only folders are
    // searched further down.
    if (auto* kanban = dynamic_cast<Kanban*>(item))
        return kanban->uniqueIdentifier() == identifier ? kanban : nullptr;
    if (!dynamic_cast<Folder*>(item))
        return nullptr;
    for (DisplayItem* child : item->children()) {
        if (Kanban* found = boardWithIdentifier(child, identifier))
            return found;
    }
    return nullptr;
}

// The folders above an item, outermost first, the root left out.
QList<DisplayItem*> enclosingFolders(const DisplayItem* item)
{
    QList<DisplayItem*> folders;
    // The walk stops at the root or at a missing parent. Prepending puts the outermost folder
    // first, so for root > A > B > board it gives [A, B]. Expanding them in that order opens each
    // parent before its child.
    for (DisplayItem* up = item->parent(); up && !dynamic_cast<Root*>(up); up = up->parent())
        folders.prepend(up);
    return folders;
}

// Whether `item` is `ancestor` or lies somewhere below it.
bool isInside(const DisplayItem* item, const DisplayItem* ancestor)
{
    // The walk starts at the item itself, so an item counts as inside itself. Drag checks rely on
    // this to keep a folder from being dropped into itself.
    for (const DisplayItem* up = item; up; up = up->parent())
        if (up == ancestor)
            return true;
    return false;
}

// The cards in the day groups of the boards under `item`. A done card sits in its day group
// only, which does not take its cards along when it goes.
QList<ListItem*> doneCardsUnder(DisplayItem* item)
{
    QList<ListItem*> cards;
    if (auto* kanban = dynamic_cast<Kanban*>(item)) {
        // Each day group's items are added; the recursion through folders gathers the groups of
        // nested boards as well.
        for (const DoneDate* group : kanban->doneDates())
            cards.append(group->items());
    } else if (dynamic_cast<Folder*>(item)) {
        for (DisplayItem* child : item->children())
            cards.append(doneCardsUnder(child));
    }
    return cards;
}

QString titleOf(const DisplayItem* item)
{
    if (const auto* folder = dynamic_cast<const Folder*>(item))
        return folder->title();
    if (const auto* kanban = dynamic_cast<const Kanban*>(item))
        return kanban->title();
    // Anything neither folder nor board, the root for instance, gets an empty title.
    return {};
}

AlertPresenter::Alert deleteAlert(const QList<DisplayItem*>& items)
{
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::Critical;
    // With a single item, its kind and elided title are named: a board titled Plan gives 'delete
    // the Project "Plan"'. An item of neither kind leaves the kind empty.
    if (items.size() == 1) {
        const DisplayItem* item = items.first();
        QString kind;
        if (dynamic_cast<const Folder*>(item))
            kind = QStringLiteral("Folder");
        else if (dynamic_cast<const Kanban*>(item))
            kind = QStringLiteral("Project");
        // An alert wraps the whole of its text: a long title would take it past the screen's
        // foot, buttons and all, after laying it out for many seconds.
        alert.messageText = QStringLiteral("Are you sure you want to delete the %1 \"%2\"?")
                                .arg(kind, RowText::elided(titleOf(item)));
        alert.informativeText = QStringLiteral("This %1 will be deleted immediately.").arg(kind);
    } else {
        // With several items only the count is named: three rows give 'delete the 3 selected
        // items'.
        alert.messageText = QStringLiteral("Are you sure you want to delete the %1 selected items?").arg(items.size());
        alert.informativeText = QStringLiteral("These items will be deleted immediately.");
    }
    // Return keeps everything; deleting takes a deliberate click.
    alert.buttonTitles = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    alert.defaultButton = 1;
    // Delete, at index 0, is marked destructive, and index 0 is the answer confirmDelete tests
    // for.
    alert.destructiveButton = 0;
    return alert;
}

} // namespace

// A missing save action is replaced by one that does nothing, so m_saveAction can be called
// everywhere without a check.
KDLeftSidebarViewController::KDLeftSidebarViewController(Services services, QWidget* parent)
    : QWidget(parent)
    , m_managedObjectContext(services.context)
    , m_defaults(services.defaults)
    , m_saveAction(services.saveAction ? std::move(services.saveAction) : [] {})
    , m_undoManager(services.undoManager)
    , m_alertPresenter(services.alertPresenter)
    , m_urlOpener(std::move(services.urlOpener))
    , m_openSupportPage(std::move(services.openSupportPage))
    , m_loading(services.loading)
    , m_outlineView(new SourceOutlineView(this))
    , m_model(new SourceTreeModel(this))
    , m_animator(new Animator(this))
{
    setObjectName(QStringLiteral("sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_outlineView);
    // The review box is built here so that it can be laid out under the outline.
    buildReviewBox();
    layout->addWidget(m_reviewBox);
    // The cell delegate is handed a callback that runs the sidebar's save action.
    m_outlineView->setItemDelegate(new SourceOutlineViewCell([this] { m_saveAction(); }, m_outlineView));
    m_outlineView->setViewController(this);

    // With staged loading, the model asks the loader for each board's open-card count and earliest
    // due date. The lambda captures the loader pointer, not this.
    if (m_loading) {
        m_model->setOpenCardsSource(
            [loading = m_loading](const Kanban* kanban) -> std::optional<SourceTreeModel::OpenCards> {
                const std::optional<StoreLoading::OpenCards> open = loading ? loading->openCards(kanban) : std::nullopt;
                if (!open)
                    return std::nullopt;
                // Only the count and the earliest due date pass into the model's own type; a board
                // the loader has no answer for gets none.
                return SourceTreeModel::OpenCards {open->count, open->earliestDueDate};
            });
        // When the loader reports counts, the badges are redrawn.
        connect(m_loading, &StoreLoading::openCardsCounted, m_model, &SourceTreeModel::refreshBadges);
    }
    // Without a context no root is set, and the outline stays empty.
    fetchRootObject();
    // Ahead of the selection model, which drops the selection of rows about to go.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &KDLeftSidebarViewController::rowsWillBeRemoved);
    m_outlineView->setModel(m_model);
    CurrentItemKeeper::attach(m_outlineView);

    // Selection changes drive showing and saving; see selectionDidChange.
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &KDLeftSidebarViewController::selectionDidChange);
    // Opening and closing folders are recorded on the Folder objects so that a restart can reopen
    // them.
    connect(m_outlineView, &QTreeView::expanded, this, &KDLeftSidebarViewController::itemDidExpand);
    connect(m_outlineView, &QTreeView::collapsed, this, &KDLeftSidebarViewController::itemDidCollapse);

    NotificationCenter& center = NotificationCenter::shared();
    // Done marks, due dates and the due-soon rule all change badge counts, so each one refreshes
    // the list and keeps the selection.
    const auto refresh = [this](const NotificationCenter::Notification&) { refreshListWhileKeepingSelection(); };
    center.addObserver(this, NotificationName::itemMarkedDone, refresh);
    center.addObserver(this, NotificationName::dueDateChanged, refresh);
    center.addObserver(this, NotificationName::dueSoonDefinitionChanged, refresh);
    // A card link received from outside selects the board that holds the card.
    center.addObserver(
        this, NotificationName::cardURLReceived, [this](const NotificationCenter::Notification& notification) {
            selectKanbanFromIncomingURL(notification.userInfo);
        });

    // Whether the box shows is decided once, at construction, from the launch count and the
    // feedback state.
    showReviewBoxIfDue();
}

// Builds Services from the context, defaults and save action alone; the other services stay as
// Services' constructor leaves them.
KDLeftSidebarViewController::KDLeftSidebarViewController(
    ManagedObjectContext* context, UserDefaults& defaults, std::function<void()> saveAction, QWidget* parent)
    : KDLeftSidebarViewController(Services(context, defaults, std::move(saveAction)), parent)
{
}

KDLeftSidebarViewController::~KDLeftSidebarViewController()
{
    // Steps that remake or delete items call back into this sidebar.
    if (m_undoManager)
        m_undoManager->removeAllActions(this);
}

Root* KDLeftSidebarViewController::rootObject() const
{
    return m_model->rootObject();
}

// Every showing calls viewDidAppear, which acts only on the first.
void KDLeftSidebarViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewDidAppear();
}

void KDLeftSidebarViewController::viewDidAppear()
{
    if (m_windowRestoredOnce)
        return;
    m_windowRestoredOnce = true;
    // Saved open folders are opened before the row is looked up, because a board inside a closed
    // folder has no row.
    if (Root* root = rootObject())
        expandSavedFolders(root);
    const int row = rowOfLastShownBoard();
    // Cleared so that the check below can tell whether the selection change from selectRow has
    // already shown the item.
    m_shownBySelection = nullptr;
    m_outlineView->selectRow(row, false);
    // A row that was selected already brings no selection change to show it.
    DisplayItem* item = itemAtRow(row);
    if (item && m_shownBySelection != item)
        showItem(item);
}

// Only the first Root fetched is used; when there is none, the model gets null.
void KDLeftSidebarViewController::fetchRootObject()
{
    if (!m_managedObjectContext)
        return;
    const QList<Root*> roots = m_managedObjectContext->fetchAs<Root>(FetchRequest(rootEntityName));
    m_model->setRootObject(roots.value(0));
}

void KDLeftSidebarViewController::refreshListWhileKeepingSelection()
{
    // A store that started empty gains its root with the first import, the example boards say.
    if (!rootObject())
        fetchRootObject();
    // The row is read before refreshBadges, which may drop the selection along with its row.
    // restoreSelection then mends it only if it was lost.
    const int row = m_outlineView->selectedRow();
    m_model->refreshBadges();
    restoreSelection(row);
}

// Every item shown gets its export mark. Only boards are remembered in the defaults, by both row
// and identifier, and announced to the window.
void KDLeftSidebarViewController::showItem(DisplayItem* item)
{
    if (!item)
        return;
    item->setExport(true);
    if (auto* kanban = dynamic_cast<Kanban*>(item)) {
        // The row is kept as a fallback for rowOfLastShownBoard when the identifier no longer
        // finds a board.
        m_defaults.setValue(lastSelectedSourceItemKey, m_outlineView->selectedRow());
        m_defaults.setValue(lastSelectedBoardIdentifierKey, kanban->uniqueIdentifier());
        emit boardShown(kanban);
        // Only a PelorinsMainWindow is told of the board; any other window is passed over.
        if (auto* mainWindow = dynamic_cast<PelorinsMainWindow*>(window()))
            mainWindow->setCurrentDisplayItem(kanban);
    }
    m_defaults.synchronize();
}

// A board the model does not hold is ignored.
void KDLeftSidebarViewController::selectKanban(Kanban* kanban)
{
    if (!m_model->indexForItem(kanban).isValid())
        return;
    // Each enclosing folder is opened, outermost first, so the next folder and finally the board
    // have rows to select. The board is selected last and scrolled into view.
    for (DisplayItem* folder : enclosingFolders(kanban)) {
        const QModelIndex index = m_model->indexForItem(folder);
        m_outlineView->expand(index);
        m_outlineView->selectRow(m_outlineView->rowForIndex(index), false);
    }
    const QModelIndex index = m_model->indexForItem(kanban);
    m_outlineView->selectRow(m_outlineView->rowForIndex(index), false);
    m_outlineView->scrollTo(index);
}

// A context and a root are both needed, since a new item goes at least under the root.
void KDLeftSidebarViewController::addFolder()
{
    if (!m_managedObjectContext || !rootObject())
        return;
    auto* folder = m_managedObjectContext->insertNewObject<Folder>(folderEntityName);
    if (!folder)
        return;
    // The untitled title is what the user sees when placeNewItem opens the title for editing.
    folder->setTitle(Folder::untitledTitle);
    placeNewItem(folder);
}

// A new board comes with one column, titled "To do".
void KDLeftSidebarViewController::addKanban()
{
    if (!m_managedObjectContext || !rootObject())
        return;
    auto* kanban = m_managedObjectContext->insertNewObject<Kanban>(kanbanEntityName);
    auto* column = m_managedObjectContext->insertNewObject<KanbanColumn>(kanbanColumnEntityName);
    if (!kanban || !column)
        return;
    kanban->setTitle(Kanban::untitledTitle);
    column->setTitle(QStringLiteral("To do"));
    column->setKanban(kanban);
    placeNewItem(kanban);
}

void KDLeftSidebarViewController::duplicateItem()
{
    m_outlineView->duplicateItem();
}

// With no selection, itemAtRow finds nothing and both casts fail, so the root row and empty space
// cannot be duplicated.
bool KDLeftSidebarViewController::canDuplicateItem() const
{
    const DisplayItem* item = itemAtRow(m_outlineView->selectedRow());
    return dynamic_cast<const Folder*>(item) || dynamic_cast<const Kanban*>(item);
}

// The clicked row, when there is one, takes precedence over the selected row.
void KDLeftSidebarViewController::insertItemNextToSelection(DisplayItem* item)
{
    if (!item)
        return;
    int row = m_outlineView->clickedRow();
    if (row < 0)
        row = m_outlineView->selectedRow();
    DisplayItem* target = nullptr;
    // The walk goes up from that row to the nearest folder or board, passing over rows of any
    // other kind.
    for (; row >= 0 && !target; --row) {
        DisplayItem* candidate = itemAtRow(row);
        if (dynamic_cast<Folder*>(candidate) || dynamic_cast<Kanban*>(candidate))
            target = candidate;
    }

    // Dropped onto a folder, the new item is given that folder as its parent.
    if (auto* folder = dynamic_cast<Folder*>(target)) {
        item->setParent(folder);
        return;
    }
    // After the board among its siblings; a board out of the tree takes no neighbour.
    if (auto* kanban = dynamic_cast<Kanban*>(target); kanban && kanban->parent()) {
        DisplayItem* parent = kanban->parent();
        QList<DisplayItem*> children = parent->children();
        const qsizetype index = children.indexOf(kanban);
        // For a board at index 1 of three children, the item is inserted at index 2. For a board
        // at the end, the item is instead given the parent through setParent.
        if (index + 1 < children.size()) {
            children.insert(index + 1, item);
            parent->setChildren(children);
        } else {
            item->setParent(parent);
        }
        return;
    }
    // When no folder or board row is found, the item goes under the root.
    item->setParent(rootObject());
}

// The save runs between placing and selecting, so the new item is stored before its title is
// opened for editing.
void KDLeftSidebarViewController::placeNewItem(DisplayItem* item)
{
    insertItemNextToSelection(item);
    m_saveAction();
    selectItem(item, true);
}

void KDLeftSidebarViewController::selectItem(DisplayItem* item, bool editTitle)
{
    if (!item)
        return;
    // Every folder on the way opens, so that the row is shown.
    expandFoldersAbove(item);
    const QModelIndex index = m_model->indexForItem(item);
    // An item the model cannot find, for instance one not in the tree, is left unselected.
    if (!index.isValid())
        return;
    m_outlineView->selectRow(m_outlineView->rowForIndex(index), false);
    m_outlineView->scrollTo(index);
    if (editTitle) {
        // The index is made current before its editor is opened on it.
        m_outlineView->setCurrentIndex(index);
        m_outlineView->edit(index);
    }
}

// Copies a folder or board by writing it to JSON and reading it back as new objects. Returns the
// last display item made, or null when the item cannot be copied or the store cannot be fully
// loaded.
DisplayItem* KDLeftSidebarViewController::duplicate(DisplayItem* item)
{
    // The copy's identifiers must be new to the whole store.
    if (!item || item->isDeleted() || dynamic_cast<Root*>(item) || !m_managedObjectContext || !waitForWholeStore())
        return nullptr;
    JSONReader& reader = this->reader();
    // The reader's imported objects are cleared before and after, so no entry from another import
    // is present during this one or left over after it.
    reader.setImportedObjects({});
    // A single-element array with the item's snapshot goes in; every object the reader makes comes
    // out.
    const QList<ManagedObject*> made = reader.makeObjectsFromArrayOf(QJsonArray {JSONWriter::snapshotNode(item)});
    reader.setImportedObjects({});
    DisplayItem* copy = nullptr;
    for (ManagedObject* object : made) {
        auto* madeItem = dynamic_cast<DisplayItem*>(object);
        if (!madeItem)
            continue;
        // Only boards with a title get a copy title; folders keep theirs.
        if (auto* kanban = dynamic_cast<Kanban*>(madeItem); kanban && !kanban->title().isNull())
            kanban->setTitle(m_outlineView->uniqueCopyTitle(kanban->title()));
        // Each display item made is placed next to the selection, saved and selected with its
        // title in edit.
        placeNewItem(madeItem);
        copy = madeItem;
    }
    return copy;
}

// Rows without an item are dropped, and nothing is asked when none remain.
void KDLeftSidebarViewController::deleteSelectedItems()
{
    QList<DisplayItem*> items;
    for (int row : m_outlineView->selectedRows())
        if (DisplayItem* item = itemAtRow(row))
            items.append(item);
    if (!items.isEmpty())
        confirmDelete(items);
}

// Without an alert presenter nothing is deleted. Only the answer 0, the Delete button, deletes.
void KDLeftSidebarViewController::confirmDelete(const QList<DisplayItem*>& items)
{
    if (items.isEmpty() || !m_alertPresenter)
        return;
    if (m_alertPresenter->runModal(deleteAlert(items), window()) == 0)
        deleteItems(items);
}

void KDLeftSidebarViewController::deleteItems(const QList<DisplayItem*>& items)
{
    if (!m_managedObjectContext)
        return;
    // An item inside another one of the list goes with it: its own snapshot would remake it twice.
    QList<DisplayItem*> deleting;
    for (DisplayItem* item : items) {
        // Items already deleted, the root and repeats in the list are skipped.
        if (!item || item->isDeleted() || dynamic_cast<Root*>(item) || deleting.contains(item))
            continue;
        // Selecting folder A together with board B inside A keeps only A; B goes along with it.
        const bool inAnother = std::any_of(items.cbegin(), items.cend(),
            [item](const DisplayItem* other) { return other != item && isInside(item, other); });
        if (!inAnother)
            deleting.append(item);
    }
    if (deleting.isEmpty())
        return;

    Root* root = rootObject();
    DisplayItem* last = deleting.last();
    const int selected = m_outlineView->selectedRow();
    // When the last item deleted is the root's last child, the selection first steps one row up,
    // so it lands on the row above instead of past the end.
    if (root && last->parent() == root && root->children().last() == last && selected > 0)
        m_outlineView->selectRow(selected - 1, false);

    // Every place is read before anything goes, so that positions are those of the old order.
    QList<SidebarSnapshot> snapshots;
    for (DisplayItem* item : std::as_const(deleting))
        snapshots.append(SidebarSnapshot::take(item));
    {
        // While this is set, selection changes caused by rows leaving are ignored. The rollback
        // restores the previous value when the block ends.
        const QScopedValueRollback changing(m_changingTree, true);
        for (DisplayItem* item : std::as_const(deleting)) {
            // The done cards are gathered before the item goes, while its boards still lead to
            // their day groups, and are deleted after it.
            const QList<ListItem*> doneCards = doneCardsUnder(item);
            m_managedObjectContext->deleteObject(item);
            for (ListItem* card : doneCards)
                m_managedObjectContext->deleteObject(card);
        }
    }
    // itemsChanged mends the selection, shows what it lands on, and saves once.
    itemsChanged();
    // Undo remakes the items from the snapshots, which the lambda holds by copy.
    fileDeletionStep([this, snapshots] { deleteItems(snapshots); });
}

QList<DisplayItem*> KDLeftSidebarViewController::deleteItems(const QList<SidebarSnapshot>& snapshots)
{
    // What is remade keeps its identifiers and finds its picture records across the store.
    if (!m_managedObjectContext || snapshots.isEmpty() || !waitForWholeStore())
        return {};
    // In the recorded order at the recorded positions: the items of one parent come in ascending
    // position order, so the old order comes back.
    QList<DisplayItem*> restored;
    {
        const QScopedValueRollback changing(m_changingTree, true);
        for (const SidebarSnapshot& snapshot : snapshots) {
            // The parent as it is now: remade meanwhile, or gone for good (then the top level).
            DisplayItem* parent = findItem(snapshot.parentIdentifier());
            if (!dynamic_cast<Folder*>(parent))
                parent = rootObject();
            // Without a parent, which means without a root, nothing is remade.
            DisplayItem* item = parent ? snapshot.remake(*m_managedObjectContext) : nullptr;
            if (!item)
                continue;
            QList<DisplayItem*> children = parent->children();
            const int position = snapshot.position();
            // A negative position appends. Other positions are clamped, so position 5 among three
            // children inserts at index 3.
            children.insert(position < 0 ? children.size() : std::clamp<qsizetype>(position, 0, children.size()), item);
            parent->setChildren(children);
            restored.append(item);
        }
    }
    // New rows come closed: the folders open as they were stored, as after a restart.
    for (DisplayItem* item : std::as_const(restored))
        expandSavedFolders(item);
    itemsChanged();
    // The step filed deletes what was remade, and that delete files a remake in turn, so undo and
    // redo alternate between the two overloads.
    if (!restored.isEmpty())
        fileDeletionStep([this, restored] { deleteItems(restored); });
    return restored;
}

// Without an undo manager, deletions are not undoable. Steps are registered against this object,
// which the destructor uses to remove them.
void KDLeftSidebarViewController::fileDeletionStep(std::function<void()> step)
{
    if (!m_undoManager)
        return;
    m_undoManager->registerUndo(this, std::move(step));
    // The name is set right after registering, so the Edit menu shows it for this step.
    m_undoManager->setActionName(deleteItemActionName);
}

// Every row drag carries the same marker whatever the items are. The dropped rows are taken from
// m_draggedItems, filled when the drag began.
QMimeData* KDLeftSidebarViewController::pasteboardWriterForItems(const QList<DisplayItem*>&) const
{
    auto* data = new QMimeData;
    data->setData(sourceItemPasteboardType, QByteArray(sourceItemMarker.data(), sourceItemMarker.size()));
    return data;
}

// Null entries are dropped; this list is what validateDrop and moveDraggedItems act on.
void KDLeftSidebarViewController::draggingSessionWillBegin(const QList<DisplayItem*>& items)
{
    m_dragging = true;
    m_draggedItems.clear();
    for (DisplayItem* item : items)
        if (item)
            m_draggedItems.append(item);
}

void KDLeftSidebarViewController::draggingSessionEnded()
{
    // Rows of a finished drag never count for a later one, from here or elsewhere.
    m_dragging = false;
    m_draggedItems.clear();
}

Qt::DropAction KDLeftSidebarViewController::validateDrop(
    const QMimeData* data, const QObject* source, DisplayItem*& proposedItem, int& proposedChildIndex) const
{
    if (!data)
        return Qt::IgnoreAction;
    // Rows win when both formats are present; cards count only without rows.
    const bool rows = data->hasFormat(sourceItemPasteboardType);
    const bool cards = !rows && data->hasFormat(listItemPasteboardType);
    // Rows travel only within this outline, during its own drag.
    if ((!rows && !cards) || (rows && (source != m_outlineView || !m_dragging)))
        return Qt::IgnoreAction;
    // A drop onto one of the dragged rows is refused, whatever the payload.
    if (proposedItem && m_draggedItems.contains(proposedItem)) {
        ConsoleLog::write(QStringLiteral("return NSDragOperation.None"));
        return Qt::IgnoreAction;
    }
    // A drop on empty space moves rows to the top level; cards need a board.
    if (!proposedItem)
        return rows ? Qt::MoveAction : Qt::IgnoreAction;
    // Cards are accepted only on a board.
    if (cards)
        return dynamic_cast<Kanban*>(proposedItem) ? Qt::CopyAction : Qt::IgnoreAction;

    if (auto* kanban = dynamic_cast<Kanban*>(proposedItem)) {
        // Rows dropped on a board go just before it.
        DisplayItem* parent = kanban->parent();
        if (!parent)
            return Qt::IgnoreAction;
        // Both out-parameters are rewritten for the caller. A board at index 2 of a folder turns
        // the drop into that folder at index 2; under the root, the item becomes null.
        proposedChildIndex = int(parent->children().indexOf(kanban));
        proposedItem = dynamic_cast<Root*>(parent) ? nullptr : parent;
    } else if (!dynamic_cast<Folder*>(proposedItem) || m_draggedItems.isEmpty()) {
        return Qt::IgnoreAction;
    }
    // A folder never goes into itself or one of its own folders.
    const bool intoItself = std::any_of(m_draggedItems.cbegin(), m_draggedItems.cend(),
        [proposedItem](const DisplayItem* dragged) { return isInside(proposedItem, dragged); });
    return intoItself ? Qt::IgnoreAction : Qt::MoveAction;
}

// Data without rows goes to acceptCards; rows need the same own-drag check as in validateDrop.
bool KDLeftSidebarViewController::acceptDrop(
    const QMimeData* data, const QObject* source, DisplayItem* item, int childIndex)
{
    if (!data)
        return false;
    if (!data->hasFormat(sourceItemPasteboardType)) {
        if (!data->hasFormat(listItemPasteboardType))
            return false;
        return acceptCards(data, item);
    }
    if (source != m_outlineView || !m_dragging)
        return false;
    // A null item means the top level, the root.
    DisplayItem* target = item ? item : rootObject();
    if (!target)
        return false;
    moveDraggedItems(target, childIndex);
    // The list is cleared once the items are moved, so a second drop in the same drag moves
    // nothing.
    m_draggedItems.clear();
    m_saveAction();
    // The target folder is opened to show what landed in it.
    if (item)
        m_outlineView->expand(m_model->indexForItem(item));
    return true;
}

void KDLeftSidebarViewController::moveDraggedItems(DisplayItem* toParent, int at)
{
    if (!toParent || toParent->isDeleted() || m_draggedItems.isEmpty())
        return;
    // The method works on a copy of the children and sets them once at the end.
    QList<DisplayItem*> children = toParent->children();
    for (DisplayItem* item : std::as_const(m_draggedItems)) {
        // Deleted items, the root, and any item the target lies inside are skipped.
        if (item->isDeleted() || dynamic_cast<Root*>(item) || isInside(toParent, item))
            continue;
        // Within the same parent, the removal shifts later indices. Moving b to drop index 3 of
        // [a, b, c, d] removes it, giving [a, c, d], and inserts at 2, giving [a, c, b, d].
        if (item->parent() == toParent) {
            const qsizetype old = children.indexOf(item);
            children.removeAt(old);
            const int index = old < at ? at - 1 : at;
            // An index of -1 means no particular place, so the item is appended.
            if (index == -1)
                children.append(item);
            else
                children.insert(std::clamp<qsizetype>(index, 0, children.size()), item);
        } else if (at == -1 || children.isEmpty()) {
            // An item from elsewhere is appended when no index is given or the target is empty.
            children.append(item);
        } else {
            children.insert(std::clamp<qsizetype>(at, 0, children.size()), item);
        }
    }
    toParent->setChildren(children);
}

// Only the two answered states change the texts; notAnswered keeps those set by buildReviewBox.
void KDLeftSidebarViewController::updateReviewPrompt()
{
    switch (feedbackState()) {
    case int(FeedbackState::notEnjoy):
        m_promptTextLabel->setText(QStringLiteral("😭 Oh no, can you tell us why?"));
        m_promptLeftButton->setText(QStringLiteral("Not now"));
        m_promptRightButton->setText(QStringLiteral("Yeah, ok"));
        break;
    case int(FeedbackState::enjoyTheApp):
        m_promptTextLabel->setText(QStringLiteral("Yay, can you leave a review? 😄"));
        m_promptLeftButton->setText(QStringLiteral("Not now"));
        m_promptRightButton->setText(QStringLiteral("Sure can!"));
        break;
    default:
        break;
    }
}

// The box's opacity effect is reused if it already has one.
void KDLeftSidebarViewController::hideReviewBox()
{
    QWidget* box = m_reviewBox;
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(box->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(box);
        box->setGraphicsEffect(fade);
    }
    // The starting height is read once, before the slide shrinks it.
    const int height = box->height();
    // The duration is given in seconds, the millisecond constant divided by 1000.
    m_animator->run(
        reviewBoxHideMilliseconds / 1000.0,
        [this, box, fade, height] {
            m_animator->setValue(
                box, "opacity", fade->opacity(), 0.0, [fade](double value) { fade->setOpacity(value); });
            // The box slides below the sidebar's bottom edge.
            m_animator->setValue(box, "height", height, 0.0, [box](double value) { box->setFixedHeight(int(value)); });
        },
        [box] {
            // Once the box is hidden, the fixed height set during the slide is undone, so the box
            // could show at full size again.
            box->hide();
            box->setMinimumHeight(0);
            box->setMaximumHeight(QWIDGETSIZE_MAX);
        });
}

// From notAnswered, this button moves to notEnjoy and asks why. From either answer, "Not now" only
// hides the box and leaves the state as it is, so showReviewBoxIfDue shows it again at the next
// construction.
void KDLeftSidebarViewController::promptLeftButtonClicked()
{
    switch (feedbackState()) {
    case int(FeedbackState::enjoyTheApp):
    case int(FeedbackState::notEnjoy):
        hideReviewBox();
        break;
    case int(FeedbackState::notAnswered):
        setFeedbackState(int(FeedbackState::notEnjoy));
        updateReviewPrompt();
        break;
    default:
        break;
    }
}

// Yes moves to enjoyTheApp and asks for a review. Agreeing then opens the review page, or after
// notEnjoy the support page. Both final states fall outside those showReviewBoxIfDue shows.
void KDLeftSidebarViewController::promptRightButtonClicked()
{
    switch (feedbackState()) {
    case int(FeedbackState::notAnswered):
        setFeedbackState(int(FeedbackState::enjoyTheApp));
        updateReviewPrompt();
        break;
    case int(FeedbackState::enjoyTheApp):
        setFeedbackState(int(FeedbackState::ratedOnAppStore));
        if (m_urlOpener && m_urlOpener(QUrl(reviewPageAddress)))
            ConsoleLog::write(QStringLiteral("opened review page on iTunes"));
        hideReviewBox();
        break;
    case int(FeedbackState::notEnjoy):
        setFeedbackState(int(FeedbackState::feedbackSent));
        if (m_openSupportPage)
            m_openSupportPage();
        hideReviewBox();
        break;
    default:
        break;
    }
}

// The starting texts are those of the notAnswered state; updateReviewPrompt replaces them for the
// two answered states.
void KDLeftSidebarViewController::buildReviewBox()
{
    m_reviewBox = new QFrame(this);
    m_reviewBox->setObjectName(QStringLiteral("reviewBox"));
    m_promptTextLabel = new QLabel(QStringLiteral("Do you enjoy using Pelorins?"), m_reviewBox);
    m_promptTextLabel->setObjectName(QStringLiteral("promptTextLabel"));
    m_promptTextLabel->setAlignment(Qt::AlignCenter);
    m_promptTextLabel->setWordWrap(true);
    m_promptLeftButton = new QPushButton(QStringLiteral("Not really"), m_reviewBox);
    m_promptLeftButton->setObjectName(QStringLiteral("promptLeftButton"));
    m_promptRightButton = new QPushButton(QStringLiteral("Yes!"), m_reviewBox);
    m_promptRightButton->setObjectName(QStringLiteral("promptRightButton"));
    connect(m_promptLeftButton, &QPushButton::clicked, this, &KDLeftSidebarViewController::promptLeftButtonClicked);
    connect(m_promptRightButton, &QPushButton::clicked, this, &KDLeftSidebarViewController::promptRightButtonClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_promptLeftButton);
    buttons->addWidget(m_promptRightButton);
    auto* layout = new QVBoxLayout(m_reviewBox);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_promptTextLabel);
    layout->addLayout(buttons);
}

// A notAnswered state with the launch count at or above launchesBeforeReviewPrompt shows the box;
// ratedOnAppStore and feedbackSent never do.
void KDLeftSidebarViewController::showReviewBoxIfDue()
{
    const int state = feedbackState();
    const bool unanswered = state == int(FeedbackState::notAnswered) || state == int(FeedbackState::enjoyTheApp)
        || state == int(FeedbackState::notEnjoy);
    const bool due = unanswered && m_defaults.integerForKey(numberOfLaunchesKey) >= launchesBeforeReviewPrompt;
    m_reviewBox->setVisible(due);
    if (due)
        updateReviewPrompt();
}

void KDLeftSidebarViewController::selectionDidChange()
{
    DisplayItem* item = itemAtRow(m_outlineView->selectedRow());
    // Rows moving around the selected one change the selection's row numbers, not its item.
    const bool sameItem = item == m_selectedItem;
    m_selectedItem = item;
    // This one-shot flag is set by restoreSelection. The change it causes updates m_selectedItem
    // but shows and saves nothing.
    if (m_refreshOnlyAndDontDisplay) {
        m_refreshOnlyAndDontDisplay = false;
        return;
    }
    // Rows leaving in the middle of a deletion move the selection while the graph is half
    // changed: what it lands on is shown, and everything saved, once the whole change is made.
    if (m_changingTree)
        return;
    if (!item || sameItem)
        return;
    // Recorded so that viewDidAppear can tell that this change has already shown the item.
    m_shownBySelection = item;
    showItem(item);
    // Showing changes the defaults and the export mark, so the store is saved afterwards.
    m_saveAction();
}

void KDLeftSidebarViewController::itemDidExpand(const QModelIndex& index)
{
    auto* folder = dynamic_cast<Folder*>(m_model->itemForIndex(index));
    if (!folder)
        return;
    // A folder opened inside a closed one is shown closed, and so it is kept.
    bool insideClosedFolder = false;
    // Every folder up to the root is checked, not just the parent.
    for (DisplayItem* up = folder->parent(); up && !dynamic_cast<Root*>(up); up = up->parent())
        if (auto* enclosing = dynamic_cast<Folder*>(up); enclosing && !enclosing->expanded())
            insideClosedFolder = true;
    setFolderExpanded(folder, !insideClosedFolder);
}

void KDLeftSidebarViewController::itemDidCollapse(const QModelIndex& index)
{
    if (auto* folder = dynamic_cast<Folder*>(m_model->itemForIndex(index)))
        setFolderExpanded(folder, false);
}

void KDLeftSidebarViewController::setFolderExpanded(Folder* folder, bool expanded)
{
    // Without a change there is no save, so repeated expand signals cost nothing.
    if (folder->expanded() == expanded)
        return;
    folder->setExpanded(expanded);
    // A restart opens the folders the user left open, even after a crash.
    m_saveAction();
}

void KDLeftSidebarViewController::expandFoldersAbove(const DisplayItem* item)
{
    for (DisplayItem* folder : enclosingFolders(item))
        m_outlineView->expand(m_model->indexForItem(folder));
}

// All folders are visited, open or not, so a folder stored open inside a closed one is expanded in
// the view too.
void KDLeftSidebarViewController::expandSavedFolders(DisplayItem* item)
{
    auto* folder = dynamic_cast<Folder*>(item);
    if (!folder)
        return;
    if (folder->expanded()) {
        const QModelIndex index = m_model->indexForItem(folder);
        if (index.isValid())
            m_outlineView->expand(index);
    }
    for (DisplayItem* child : folder->children())
        expandSavedFolders(child);
}

void KDLeftSidebarViewController::selectKanbanFromIncomingURL(const QVariantMap& userInfo)
{
    auto* card = userInfo.value(listItemKey).value<ListItem*>();
    if (!card)
        return;
    KanbanColumn* column = card->column();
    if (!column)
        return;
    // The board comes from the column, or from mainKanban when the column has no board; a board
    // outside the model is ignored.
    Kanban* kanban = column->kanban() ? column->kanban() : column->mainKanban();
    if (!kanban || !m_model->indexForItem(kanban).isValid())
        return;
    selectKanban(kanban);
    // Emitted after the board is selected.
    emit cardRevealRequested(card);
}

void KDLeftSidebarViewController::rowsWillBeRemoved()
{
    // Removals arrive in the middle of the graph's change notices; the selection is mended once
    // they are over, so that showing an item and saving never run inside them.
    if (m_rowBeforeRemoval >= 0 || !m_outlineView->selectionModel()->hasSelection())
        return;
    // Only the first removal of a burst gets here; later ones find the row already recorded.
    m_rowBeforeRemoval = m_outlineView->selectedRow();
    // A selection hidden inside a closed folder has no row to mend from.
    if (m_rowBeforeRemoval < 0)
        return;
    // Queued, so it runs after the removals. If itemsChanged has taken the row first, this finds
    // -1 and does nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const int row = std::exchange(m_rowBeforeRemoval, -1);
            restoreSelection(row);
        },
        Qt::QueuedConnection);
}

void KDLeftSidebarViewController::restoreSelection(int row)
{
    // Rows keep their selection across changes; only a selection that went with its row is mended.
    if (row < 0 || m_outlineView->selectionModel()->hasSelection())
        return;
    // With row 4 lost, a row 4 that still exists takes the selection without being shown.
    // Otherwise row 3 is selected and shown as usual. Row 0 with no rows left selects nothing.
    if (m_outlineView->indexAtRow(row).isValid()) {
        m_refreshOnlyAndDontDisplay = true;
        m_outlineView->selectRow(row, true);
        m_refreshOnlyAndDontDisplay = false;
    } else if (row >= 1) {
        m_outlineView->selectRow(row - 1, true);
    }
}

void KDLeftSidebarViewController::itemsChanged()
{
    // A selection that went with the rows is mended now, so that what is shown next is the row
    // in its place.
    const int removedRow = std::exchange(m_rowBeforeRemoval, -1);
    // A selection lost in the removal is mended now.
    if (removedRow >= 0)
        restoreSelection(removedRow);
    refreshListWhileKeepingSelection();
    // A board under the selection is shown; anything else clears the search field.
    if (auto* kanban = dynamic_cast<Kanban*>(itemAtRow(m_outlineView->selectedRow())))
        showItem(kanban);
    else
        emit searchFieldClearRequested();
    // Last, so that the mark of the item shown is saved with the change.
    m_saveAction();
    m_defaults.synchronize();
}

bool KDLeftSidebarViewController::acceptCards(const QMimeData* data, DisplayItem* item)
{
    // One card URI per line; blank lines are dropped before the count is logged.
    QList<QByteArray> lines = data->data(listItemPasteboardType).split('\n');
    lines.removeIf([](const QByteArray& line) { return line.trimmed().isEmpty(); });
    ConsoleLog::write(QStringLiteral("info.numberOfValidItemsForDrop ") + QString::number(lines.size()));
    auto* kanban = dynamic_cast<Kanban*>(item);
    // A card named by URI may be on any board.
    if (!kanban || !m_managedObjectContext || !waitForWholeStore())
        return false;
    bool moved = false;
    for (const QByteArray& line : std::as_const(lines)) {
        // StrictMode rejects malformed URIs, and those then count as not found.
        const QUrl uri(QString::fromUtf8(line.trimmed()), QUrl::StrictMode);
        auto* card = uri.isValid() ? dynamic_cast<ListItem*>(m_managedObjectContext->objectForURI(uri)) : nullptr;
        if (!card || card->isDeleted()) {
            ConsoleLog::write(QStringLiteral("could not find item"));
            continue;
        }
        // The call comes first in the OR, so moveToBoard runs for every card even after one has
        // moved.
        moved = CardPlacement::moveToBoard(card, kanban) || moved;
    }
    if (moved) {
        // Saved once for the whole drop.
        m_saveAction();
        emit cardsMovedToBoard();
    }
    return moved;
}

bool KDLeftSidebarViewController::waitForWholeStore()
{
    // Without staged loading the whole store is already present; otherwise the loader's answer
    // decides.
    return !m_loading || m_loading->loadWholeStore();
}

DisplayItem* KDLeftSidebarViewController::itemAtRow(int row) const
{
    return m_model->itemForIndex(m_outlineView->indexAtRow(row));
}

DisplayItem* KDLeftSidebarViewController::findItem(const QString& uniqueIdentifier) const
{
    // An empty identifier or a missing context finds nothing. Otherwise display items are scanned
    // until the first one carrying the identifier.
    if (uniqueIdentifier.isEmpty() || !m_managedObjectContext)
        return nullptr;
    FetchRequest request(displayItemEntityName, [&uniqueIdentifier](const ManagedObject* object) {
        return object->stringValue(UniqueIdentifier::key) == uniqueIdentifier;
    });
    request.fetchLimit = 1;
    return m_managedObjectContext->fetchAs<DisplayItem>(request).value(0);
}

int KDLeftSidebarViewController::rowOfLastShownBoard()
{
    // The identifier is tried first. The stored row is the fallback, for instance when the board
    // has since been deleted.
    const QString identifier = m_defaults.stringForKey(lastSelectedBoardIdentifierKey);
    Kanban* kanban = identifier.isEmpty() ? nullptr : boardWithIdentifier(rootObject(), identifier);
    const QModelIndex index = kanban ? m_model->indexForItem(kanban) : QModelIndex();
    if (!index.isValid())
        return m_defaults.integerForKey(lastSelectedSourceItemKey);
    // A board inside a closed folder gets its row back, as a card link's board does.
    expandFoldersAbove(kanban);
    return m_outlineView->rowForIndex(index);
}

JSONReader& KDLeftSidebarViewController::reader()
{
    // Made on first use and kept; duplicate clears its imported objects around each use.
    if (!m_reader)
        m_reader = std::make_unique<JSONReader>(m_managedObjectContext);
    return *m_reader;
}

int KDLeftSidebarViewController::feedbackState() const
{
    return int(m_defaults.integerForKey(feedbackStateKey));
}

void KDLeftSidebarViewController::setFeedbackState(int state)
{
    // The answer is written and synced at once, so it survives an early quit.
    m_defaults.setValue(feedbackStateKey, state);
    m_defaults.synchronize();
}
