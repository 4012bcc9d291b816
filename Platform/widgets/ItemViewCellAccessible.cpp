/*
 * Stands for one child of an ItemViewAccessible: a cell of a shown row, a column or row header
 * section, or the corner where the headers meet. Each query first checks the cell against the
 * view's current model, so one left over from a removed row or a replaced model reads as
 * invisible, empty and without actions. Text comes from the model's accessible roles with the
 * display text as fallback, the rectangle from the view or its header in screen coordinates, and
 * focus and row listing from the view's interface. The one action toggles a checkable cell, or
 * else makes the cell current.
 */
#include "Platform/widgets/ItemViewCellAccessible.h"

#include "Platform/widgets/ItemViewAccessible.h"
#include "Platform/widgets/WidgetAccessible.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

namespace {

// A tree has a column header only, a table both; other views and the corner have none.
QHeaderView* headerOf(QAbstractItemView* view, ItemViewCellAccessible::Kind kind)
{
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return kind == ItemViewCellAccessible::Kind::ColumnHeader ? tree->header() : nullptr;
    if (auto* table = qobject_cast<QTableView*>(view)) {
        if (kind == ItemViewCellAccessible::Kind::ColumnHeader)
            return table->horizontalHeader();
        if (kind == ItemViewCellAccessible::Kind::RowHeader)
            return table->verticalHeader();
    }
    return nullptr;
}

} // namespace

ItemViewCellAccessible::ItemViewCellAccessible(QAbstractItemView* view, const QModelIndex& index)
    : m_view(view)
    , m_kind(Kind::Cell)
    , m_index(index)
{
}

ItemViewCellAccessible::ItemViewCellAccessible(QAbstractItemView* view, Kind kind, int section)
    : m_view(view)
    , m_kind(kind)
    , m_section(section)
{
}

ItemViewAccessible* ItemViewCellAccessible::viewInterface() const
{
    // The dynamic_cast gives null when the view is read by an interface of another class.
    return m_view ? dynamic_cast<ItemViewAccessible*>(QAccessible::queryAccessibleInterface(m_view)) : nullptr;
}

bool ItemViewCellAccessible::isValid() const
{
    if (!m_view || !m_view->model())
        return false;
    switch (m_kind) {
    case Kind::Cell:
        // A cell of a model since replaced on the view reads as invalid.
        return m_index.isValid() && m_index.model() == m_view->model();
    case Kind::ColumnHeader:
        // Sections are checked against the counts under the view's root.
        return m_section < m_view->model()->columnCount(m_view->rootIndex());
    case Kind::RowHeader:
        return m_section < m_view->model()->rowCount(m_view->rootIndex());
    case Kind::Corner:
        return true;
    }
    return false;
}

QWindow* ItemViewCellAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ItemViewCellAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
}

QString ItemViewCellAccessible::text(QAccessible::Text t) const
{
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description))
        return {};
    const int role = t == QAccessible::Name ? Qt::AccessibleTextRole : Qt::AccessibleDescriptionRole;
    if (m_kind == Kind::Cell) {
        const QString given = m_index.data(role).toString();
        // Only a name falls back to the display text; a description stays empty.
        return !given.isEmpty() || t != QAccessible::Name ? given : m_index.data(Qt::DisplayRole).toString();
    }
    if (m_kind == Kind::Corner)
        return {};
    const Qt::Orientation orientation = m_kind == Kind::ColumnHeader ? Qt::Horizontal : Qt::Vertical;
    const QString given = m_view->model()->headerData(m_section, orientation, role).toString();
    return !given.isEmpty() || t != QAccessible::Name
        ? given
        : m_view->model()->headerData(m_section, orientation, Qt::DisplayRole).toString();
}

QRect ItemViewCellAccessible::shownRect() const
{
    if (!isValid())
        return {};
    if (m_kind == Kind::Cell) {
        // visualRect is in viewport coordinates, so the rectangle is moved by the viewport's
        // screen origin; an empty one gives no rectangle.
        const QRect shown = m_view->visualRect(m_index);
        return shown.isEmpty() ? QRect() : shown.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QHeaderView* header = headerOf(m_view, m_kind);
    // A hidden header, or the corner with its negative section, has no rectangle.
    if (!header || header->isHidden() || m_section < 0)
        return {};
    // sectionViewportPosition already allows for the header's scrolling.
    const int at = header->sectionViewportPosition(m_section);
    const int size = header->sectionSize(m_section);
    const QRect inHeader = header->orientation() == Qt::Horizontal ? QRect(at, 0, size, header->height())
                                                                   : QRect(0, at, header->width(), size);
    return inHeader.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
}

QRect ItemViewCellAccessible::rect() const
{
    return shownRect();
}

QAccessible::Role ItemViewCellAccessible::role() const
{
    switch (m_kind) {
    case Kind::ColumnHeader:
        return QAccessible::ColumnHeader;
    case Kind::RowHeader:
        return QAccessible::RowHeader;
    case Kind::Corner:
        return QAccessible::Pane;
    case Kind::Cell:
        break;
    }
    if (qobject_cast<QTreeView*>(m_view))
        return QAccessible::TreeItem;
    if (qobject_cast<QTableView*>(m_view))
        return QAccessible::Cell;
    return QAccessible::ListItem;
}

QAccessible::State ItemViewCellAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invisible = true;
        return state;
    }
    const QRect shown = shownRect();
    const ItemViewAccessible* list = viewInterface();
    // A cell whose row the view does not list, such as a collapsed tree's child, reads as
    // invisible.
    const bool listed = m_kind != Kind::Cell || (list && list->rowOf(m_index) >= 0);
    if (!m_view->isVisible() || !listed || shown.isEmpty()) {
        state.invisible = true;
        return state;
    }
    // A cell scrolled out of its viewport, or a header section out of its header, reads as off
    // screen.
    QWidget* clip = m_kind == Kind::Cell ? m_view->viewport() : headerOf(m_view, m_kind);
    const QRect clipOnScreen = clip ? QRect(clip->mapToGlobal(QPoint(0, 0)), clip->size()) : QRect();
    if (!clip || !WidgetAccessible::isOnScreen(clip) || !clipOnScreen.intersects(shown))
        state.offscreen = true;
    if (!m_view->isEnabled())
        state.disabled = true;
    if (m_kind != Kind::Cell)
        return state;
    const Qt::ItemFlags flags = m_index.flags();
    if (!flags.testFlag(Qt::ItemIsEnabled))
        state.disabled = true;
    // Selectable needs both a view that selects and an item flagged so.
    if (m_view->selectionMode() != QAbstractItemView::NoSelection && flags.testFlag(Qt::ItemIsSelectable)) {
        state.selectable = true;
        state.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
    }
    state.focusable = m_view->focusPolicy() != Qt::NoFocus;
    // The view's interface decides which one cell has the keyboard.
    state.focused = list && list->hasKeyboardOn(m_index);
    if (flags.testFlag(Qt::ItemIsUserCheckable)) {
        state.checkable = true;
        const auto check = Qt::CheckState(m_index.data(Qt::CheckStateRole).toInt());
        state.checked = check == Qt::Checked;
        state.checkStateMixed = check == Qt::PartiallyChecked;
    }
    // Only a tree's item with children folds.
    if (auto* tree = qobject_cast<QTreeView*>(m_view); tree && m_index.model()->hasChildren(m_index)) {
        state.expandable = true;
        state.expanded = tree->isExpanded(m_index);
        state.collapsed = !state.expanded;
    }
    return state;
}

void* ItemViewCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Only the action interface is offered.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList ItemViewCellAccessible::actionNames() const
{
    if (m_kind != Kind::Cell || !isValid())
        return {};
    return {toggleAction()};
}

void ItemViewCellAccessible::doAction(const QString& actionName)
{
    if (m_kind != Kind::Cell || !isValid() || actionName != toggleAction())
        return;
    if (m_index.flags().testFlag(Qt::ItemIsUserCheckable)) {
        // A partly checked box becomes checked, a checked one unchecked.
        const bool checked = Qt::CheckState(m_index.data(Qt::CheckStateRole).toInt()) == Qt::Checked;
        m_view->model()->setData(m_index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return;
    }
    // A cell that cannot be checked is made current and scrolled into view.
    m_view->setCurrentIndex(m_index);
    m_view->scrollTo(m_index);
}
