/*
 * Mirrors the object graph under a `Root` as a single-column Qt tree model for the sidebar. Each
 * shown item gets a `Node` that records its row and parent and is owned by its parent's
 * `children`, while `m_nodes` maps items to nodes so change notices can find their rows. Changes
 * from the managed object context arrive in `objectDidChange`: a children change reconciles that
 * node's rows through moves, inserts and removals, a title change repaints one row, and a
 * count-related change clears the badge cache and queues one refresh. Badges are worked out on
 * demand in `data` and cached per board until the next refresh clears them.
 */
#include "Pelorins/sidebar/SourceTreeModel.h"

#include "Pelorins/common/AppConstants.h"
#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/Root.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/widgets/RowText.h"

#include <QSet>
#include <algorithm>
#include <optional>

namespace {

constexpr QLatin1String titleKey("title");

// Changes that can alter a board's counts: cards done or undone, due dates, cards moving
// between columns and columns between boards.
bool changesCounts(const QString& key)
{
    // Built once, on the first call.
    static const QSet<QString> keys {QStringLiteral("done"), QStringLiteral("dueDate"), QStringLiteral("column"),
        QStringLiteral("item"), QStringLiteral("kanban"), QStringLiteral("mainKanban"), QStringLiteral("mainColumn")};
    return keys.contains(key);
}

// A folder's or board's title; nothing for anything else.
std::optional<QString> titleOf(DisplayItem* item)
{
    if (auto* kanban = dynamic_cast<Kanban*>(item))
        return kanban->title();
    if (auto* folder = dynamic_cast<Folder*>(item))
        return folder->title();
    return std::nullopt;
}

// The rows under an item: a board never opens, and deleted items are gone.
QList<DisplayItem*> shownChildren(const DisplayItem* item)
{
    QList<DisplayItem*> shown;
    // A null item and a board both give no rows; deleted children are dropped, and the rest keep
    // their order.
    if (!item || dynamic_cast<const Kanban*>(item))
        return shown;
    for (DisplayItem* child : item->children())
        if (!child->isDeleted())
            shown.append(child);
    return shown;
}

} // namespace

// One row of the tree. `children` owns the nodes below it; `item` and `parent` do not own. `row`
// must equal the node's index in its parent's `children`, which `renumber` restores after every
// insert, erase and move, because `indexForNode` builds indexes from it. Model indexes carry a
// `Node*` as their internal pointer.
struct SourceTreeModel::Node
{
    DisplayItem* item = nullptr;
    Node* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;

    void renumber()
    {
        for (size_t i = 0; i < children.size(); ++i)
            children[i]->row = int(i);
    }
    // True when `ancestor` is this node or any node above it; used to keep a node from being moved
    // under itself.
    bool isInside(const Node* ancestor) const
    {
        for (const Node* node = this; node; node = node->parent)
            if (node == ancestor)
                return true;
        return false;
    }
    // Searches only from `from` onward, so rows already put in order before it are not matched
    // again; gives −1 when the item is absent.
    int rowOf(const DisplayItem* child, int from) const
    {
        for (size_t i = size_t(from); i < children.size(); ++i)
            if (children[i]->item == child)
                return int(i);
        return -1;
    }
};

SourceTreeModel::SourceTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

SourceTreeModel::~SourceTreeModel() = default;

void SourceTreeModel::setRootObject(Root* root)
{
    // The reset brackets the whole swap, so views drop every old index before the old nodes are
    // freed.
    beginResetModel();
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    clear();
    if (root) {
        m_context = root->managedObjectContext();
        // `makeNode` builds the whole tree under the root at once, recursively.
        m_root = makeNode(root, nullptr);
        connect(m_context, &ManagedObjectContext::objectDidChange, this, &SourceTreeModel::objectDidChange);
        // The rows point into the context's objects, which die with it.
        connect(m_context, &QObject::destroyed, this, [this] {
            beginResetModel();
            clear();
            endResetModel();
        });
    }
    endResetModel();
}

Root* SourceTreeModel::rootObject() const
{
    // The root node's item is the `Root` passed to `setRootObject`, so the cast holds.
    return m_root ? static_cast<Root*>(m_root->item) : nullptr;
}

DisplayItem* SourceTreeModel::itemForIndex(const QModelIndex& index) const
{
    // Indexes from another model are refused, since their internal pointer would not be a `Node`.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer())->item;
}

QModelIndex SourceTreeModel::indexForItem(const DisplayItem* item) const
{
    const Node* node = nodeFor(item);
    return node ? indexForNode(node) : QModelIndex();
}

void SourceTreeModel::refreshBadges()
{
    // Clearing the flag first makes an already queued refresh do nothing when it arrives.
    m_badgeRefreshPending = false;
    m_badges.clear();
    // Announces new badge data for every row; each board's counts are then read again when its row
    // is drawn.
    if (m_root)
        emitBadgesChanged(m_root.get());
}

QColor SourceTreeModel::badgeColour(const Kanban& kanban)
{
    // Overdue wins over due soon: a board with one overdue card and three due-soon cards is red.
    if (kanban.numberOfOverdueCards(false) >= 1)
        return badgeRedColour();
    if (kanban.numberOfDueSoonCards(false) >= 1)
        return badgeOrangeColour();
    return badgeGreyColour();
}

QModelIndex SourceTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // An invalid parent stands for the root; any column but 0 and any row out of range give an
    // invalid index.
    const Node* node = parent.isValid() ? static_cast<Node*>(parent.internalPointer()) : m_root.get();
    if (!node || column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex SourceTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // A top-level row's parent is the root node, for which `indexForNode` gives the invalid index
    // Qt expects.
    return indexForNode(static_cast<Node*>(child.internalPointer())->parent);
}

int SourceTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as Qt's model rules require.
    if (parent.column() > 0)
        return 0;
    const Node* node = parent.isValid() ? static_cast<Node*>(parent.internalPointer()) : m_root.get();
    return node ? int(node->children.size()) : 0;
}

int SourceTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool SourceTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant SourceTreeModel::data(const QModelIndex& index, int role) const
{
    DisplayItem* item = itemForIndex(index);
    if (!item)
        return {};
    auto* kanban = dynamic_cast<Kanban*>(item);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Display and tool tip show the shortened title from `RowText::elided`; the edit role
        // below gives the full title, so the editor starts with all of it.
        if (const std::optional<QString> title = titleOf(item))
            return RowText::elided(*title);
        return {};
    case Qt::EditRole:
        if (const std::optional<QString> title = titleOf(item))
            return *title;
        return {};
    case ItemRole:
        return QVariant::fromValue(item);
    case BadgeCountRole:
        // `badgeFor` works the badge out on first use and caches it, so count and colour for one
        // board come from one lookup.
        return kanban ? QVariant(badgeFor(kanban).count) : QVariant();
    case BadgeColourRole:
        return kanban ? QVariant(badgeFor(kanban).colour) : QVariant();
    default:
        return {};
    }
}

QVariant SourceTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The header is hidden, but screen readers still read the column's name.
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return local(QStringLiteral("Folders and Boards"));
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags SourceTreeModel::flags(const QModelIndex& index) const
{
    DisplayItem* item = itemForIndex(index);
    if (!item)
        return Qt::NoItemFlags;
    // Every row can be selected, dragged and dropped on; boards are marked as never having
    // children, and only folders and boards can be renamed.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (dynamic_cast<Kanban*>(item))
        flags |= Qt::ItemNeverHasChildren;
    if (dynamic_cast<Kanban*>(item) || dynamic_cast<Folder*>(item))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool SourceTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    DisplayItem* item = itemForIndex(index);
    if (role != Qt::EditRole || !item)
        return false;
    // A title of nothing would leave a blank row; the old title stays. The row follows the
    // change notice of "title".
    const QString title = value.toString();
    // A title of spaces only, such as "   ", trims to empty and is refused.
    if (title.trimmed().isEmpty())
        return false;
    if (auto* kanban = dynamic_cast<Kanban*>(item))
        kanban->setTitle(title);
    else if (auto* folder = dynamic_cast<Folder*>(item))
        folder->setTitle(title);
    else
        return false;
    return true;
}

void SourceTreeModel::objectDidChange(ManagedObject* object, const KeyChange& change)
{
    // A children change rebuilds only the rows under the changed item, when that item has a node.
    if (change.key == DisplayItem::childrenKey) {
        if (Node* node = nodeFor(dynamic_cast<DisplayItem*>(object)))
            syncChildren(node);
    } else if (change.key == titleKey) {
        // The root has no row of its own (its index is invalid), so its title change is not
        // announced.
        if (Node* node = nodeFor(dynamic_cast<DisplayItem*>(object)); node && node != m_root.get()) {
            const QModelIndex index = indexForNode(node);
            emit dataChanged(index, index, {Qt::DisplayRole, Qt::ToolTipRole});
        }
    } else if (changesCounts(change.key)) {
        // Cached badges are dropped at once, so a row drawn before the queued refresh already
        // reads fresh counts.
        m_badges.clear();
        scheduleBadgeRefresh();
    }
}

void SourceTreeModel::scheduleBadgeRefresh()
{
    // A card marked done changes several keys at once; the badges are asked once for all of them.
    if (m_badgeRefreshPending)
        return;
    m_badgeRefreshPending = true;
    // Queued with this model as context, so the refresh runs after the current change notices are
    // handled. The flag is checked again because a direct `refreshBadges` call in between has done
    // the work already.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_badgeRefreshPending)
                refreshBadges();
        },
        Qt::QueuedConnection);
}

void SourceTreeModel::syncChildren(Node* node)
{
    // Two passes: first rows whose items left this parent are moved or removed, then the remaining
    // rows are put in the items' order and new items get rows.
    const QList<DisplayItem*> actual = shownChildren(node->item);
    const QSet<DisplayItem*> present(actual.cbegin(), actual.cend());

    // Rows whose items left: moved to another shown parent, or gone.
    for (int row = int(node->children.size()) - 1; row >= 0; --row) {
        Node* child = node->children[size_t(row)].get();
        if (present.contains(child->item))
            continue;
        if (Node* destination = adoptiveParent(child)) {
            // The destination's rows may lag behind its items until its own children notice, so
            // the position is clamped into its current rows: beyond the end becomes the end.
            const int at = int(shownChildren(destination->item).indexOf(child->item));
            moveNode(child, destination, std::clamp(at, 0, int(destination->children.size())));
        } else {
            removeNode(child);
        }
    }

    // Then the order of the items, with those that arrived.
    for (int row = 0; row < actual.size(); ++row) {
        DisplayItem* item = actual.at(row);
        if (row < int(node->children.size()) && node->children[size_t(row)]->item == item)
            continue;
        // Rows before `row` are already in order, so the search starts after it.
        if (const int from = node->rowOf(item, row + 1); from >= 0) {
            moveNode(node->children[size_t(from)].get(), node, row);
            continue;
        }
        Node* elsewhere = nodeFor(item);
        // An existing row is moved here only when it is not the root, not already a child here,
        // not an ancestor of this node, and its old parent no longer shows the item; otherwise a
        // new row is built, so an item still shown under its old parent gets a second row.
        if (elsewhere && elsewhere != m_root.get() && elsewhere->parent != node && !node->isInside(elsewhere)
            && !shownChildren(elsewhere->parent->item).contains(item))
            moveNode(elsewhere, node, row);
        else
            insertNode(node, row, item);
    }
}

void SourceTreeModel::insertNode(Node* parent, int row, DisplayItem* item)
{
    // Every structural change is bracketed by Qt's begin and end calls, and `renumber` runs before
    // the end call so the views see consistent rows.
    beginInsertRows(indexForNode(parent), row, row);
    parent->children.insert(parent->children.begin() + row, makeNode(item, parent));
    parent->renumber();
    endInsertRows();
}

void SourceTreeModel::removeNode(Node* node)
{
    Node* parent = node->parent;
    const int row = node->row;
    beginRemoveRows(indexForNode(parent), row, row);
    // Map entries go before the erase destroys the subtree.
    forget(node);
    parent->children.erase(parent->children.begin() + row);
    parent->renumber();
    endRemoveRows();
}

void SourceTreeModel::moveNode(Node* node, Node* destination, int row)
{
    Node* source = node->parent;
    const int from = node->row;
    // Moving a row onto itself or just after itself in the same parent changes nothing, e.g. row 2
    // to row 2 or 3, and `beginMoveRows` would refuse it.
    if (source == destination && (row == from || row == from + 1))
        return;
    // `beginMoveRows` gives false for moves Qt does not allow, such as into the moved row's own
    // subtree; the tree is then left unchanged.
    if (!beginMoveRows(indexForNode(source), from, from, indexForNode(destination), row))
        return;
    // Example: moving row 1 to destination row 4 in the same parent inserts it at 3 once row 1 is
    // erased.
    std::unique_ptr<Node> taken = std::move(source->children[size_t(from)]);
    source->children.erase(source->children.begin() + from);
    // The destination row counts the moved row while it is still in place.
    const int at = (source == destination && row > from) ? row - 1 : row;
    taken->parent = destination;
    destination->children.insert(destination->children.begin() + at, std::move(taken));
    source->renumber();
    destination->renumber();
    endMoveRows();
}

std::unique_ptr<SourceTreeModel::Node> SourceTreeModel::makeNode(DisplayItem* item, Node* parent)
{
    auto node = std::make_unique<Node>();
    node->item = item;
    node->parent = parent;
    // `QHash::insert` replaces an older entry for the item, so the newest node for an item is the
    // one `nodeFor` finds.
    m_nodes.insert(item, node.get());
    for (DisplayItem* child : shownChildren(item)) {
        // A tree edited into a loop shows each folder once, on its way down.
        bool onPath = false;
        // Walks from this node up to the root, comparing items.
        for (const Node* up = node.get(); up && !onPath; up = up->parent)
            onPath = up->item == child;
        if (onPath)
            continue;
        node->children.push_back(makeNode(child, node.get()));
    }
    // Children were appended in order, so this sets their rows to 0, 1, 2, and so on.
    node->renumber();
    return node;
}

void SourceTreeModel::forget(Node* node)
{
    // The whole subtree is dropped, depth first.
    for (const auto& child : node->children)
        forget(child.get());
    // The item may already have a newer row elsewhere.
    if (m_nodes.value(node->item) == node)
        m_nodes.remove(node->item);
}

SourceTreeModel::Node* SourceTreeModel::nodeFor(const DisplayItem* item) const
{
    return item ? m_nodes.value(item) : nullptr;
}

SourceTreeModel::Node* SourceTreeModel::adoptiveParent(const Node* node) const
{
    // A deleted item has nowhere to go; its row is removed.
    if (node->item->isDeleted())
        return nullptr;
    Node* destination = nodeFor(node->item->parent());
    // Refused when the item's parent has no node, is the row's current parent, or lies inside the
    // row's own subtree.
    if (!destination || destination == node->parent || destination->isInside(node))
        return nullptr;
    // Only a parent that actually shows the item takes the row.
    return shownChildren(destination->item).contains(node->item) ? destination : nullptr;
}

QModelIndex SourceTreeModel::indexForNode(const Node* node) const
{
    // The root and null both map to the invalid index that Qt uses for the top level.
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

void SourceTreeModel::emitBadgesChanged(const Node* node)
{
    // A node without rows has nothing to announce; otherwise one notice spans all of its children
    // before the walk goes down.
    if (node->children.empty())
        return;
    const QModelIndex parent = indexForNode(node);
    emit dataChanged(
        index(0, 0, parent), index(int(node->children.size()) - 1, 0, parent), {BadgeCountRole, BadgeColourRole});
    for (const auto& child : node->children)
        emitBadgesChanged(child.get());
}

void SourceTreeModel::setOpenCardsSource(OpenCardsSource source)
{
    // The cache was filled from the old source, so badges are refreshed at once instead of queued.
    m_openCards = std::move(source);
    refreshBadges();
}

const SourceTreeModel::Badge& SourceTreeModel::badgeFor(const Kanban* kanban) const
{
    auto found = m_badges.find(kanban);
    if (found != m_badges.end())
        return *found;
    // A board not read yet is told by the count, so that drawing its row reads none of its cards.
    if (const std::optional<OpenCards> open = m_openCards ? m_openCards(kanban) : std::nullopt) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QColor colour = badgeGreyColour();
        // Colour from the earliest due date: already past gives red, due soon by the user's
        // setting gives orange, and no due date or a later one gives grey.
        if (open->earliestDueDate && now > *open->earliestDueDate)
            colour = badgeRedColour();
        else if (open->earliestDueDate && DateHelpers::dueSoon(*open->earliestDueDate, now, UserDefaults::standard()))
            colour = badgeOrangeColour();
        return *m_badges.insert(kanban, Badge {open->count, colour});
    }
    // Without an answer from the source, the count is the board's not-done cards and the colour
    // comes from `badgeColour`.
    return *m_badges.insert(kanban, Badge {kanban->numberOfNotDone(false), badgeColour(*kanban)});
}

void SourceTreeModel::clear()
{
    // Leaves the model empty; callers bracket it with a model reset.
    m_badges.clear();
    m_nodes.clear();
    m_root.reset();
    m_badgeRefreshPending = false;
}
