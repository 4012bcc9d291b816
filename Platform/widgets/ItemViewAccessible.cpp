/*
 * Presents a Qt item view to assistive technology as a grid of children: header cells first, then
 * a cell for each shown row and column, numbered row by row. rows() lists the shown rows on demand
 * and keeps them, with a map from index to row number, until a model or folding signal makes
 * forget() drop them. Cell and header interfaces are made only when asked for, registered with
 * QAccessible and kept by id. rows() compares the view's model with the one watched on each call,
 * and watch() then drops every cell, header and connection of the old model.
 */
#include "Platform/widgets/ItemViewAccessible.h"

#include "Platform/widgets/ItemViewCellAccessible.h"
#include "Platform/widgets/WidgetAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListView>
#include <QTableView>
#include <QTreeView>

namespace {

// The combo box whose pop-up list `view` is.
QComboBox* comboBoxListing(const QAbstractItemView* view)
{
    // The nearest combo box above the view decides: the view is its list only if the box's view is
    // this view, and no box further up is tried.
    for (QWidget* up = view->parentWidget(); up; up = up->parentWidget()) {
        if (auto* box = qobject_cast<QComboBox*>(up))
            return box->view() == view ? box : nullptr;
    }
    return nullptr;
}

} // namespace

ItemViewAccessible::ItemViewAccessible(QAbstractItemView* view)
    : QAccessibleWidget(view)
{
}

// The connections use the view as context and capture this object, which the view may outlive, so
// they are cut first; each interface registered here is then deleted.
ItemViewAccessible::~ItemViewAccessible()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    for (QAccessible::Id id : std::as_const(m_headers))
        QAccessible::deleteAccessibleInterface(id);
}

QAbstractItemView* ItemViewAccessible::view() const
{
    return static_cast<QAbstractItemView*>(widget());
}

ItemViewAccessible::Shape ItemViewAccessible::shape() const
{
    if (qobject_cast<const QTreeView*>(view()))
        return Shape::Tree;
    if (qobject_cast<const QTableView*>(view()))
        return Shape::Table;
    return Shape::List;
}

QAccessible::Role ItemViewAccessible::role() const
{
    switch (shape()) {
    case Shape::Tree:
        return QAccessible::Tree;
    case Shape::Table:
        return QAccessible::Table;
    case Shape::List:
        break;
    }
    return QAccessible::List;
}

QString ItemViewAccessible::text(QAccessible::Text t) const
{
    QString own = QAccessibleWidget::text(t);
    // Only an empty Name falls back; every other text, and a name set on the view, is returned as
    // Qt gives it.
    if (t != QAccessible::Name || !own.isEmpty())
        return own;
    if (QComboBox* box = comboBoxListing(view())) {
        QAccessibleInterface* boxInterface = QAccessible::queryAccessibleInterface(box);
        // The first label of the box that has a name names the list, else the box's own accessible
        // name.
        for (const auto& [label, relation] : boxInterface->relations(QAccessible::Label)) {
            if (const QString name = label->text(QAccessible::Name); !name.isEmpty())
                return name;
        }
        return box->accessibleName();
    }
    // A view that is part of a control, as a calendar's days are.
    QWidget* control = view()->parentWidget();
    return control && !view()->isWindow() ? control->accessibleName() : QString();
}

QAccessible::State ItemViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The current row has the keyboard, not the view around it.
    state.focused = view()->hasFocus() && rowOf(view()->currentIndex()) < 0;
    state.offscreen = !state.invisible && !WidgetAccessible::isOnScreen(view());
    state.multiSelectable = view()->selectionMode() == QAbstractItemView::MultiSelection
        || view()->selectionMode() == QAbstractItemView::ExtendedSelection;
    return state;
}

QAccessibleInterface* ItemViewAccessible::parent() const
{
    // A combo box's list is its child, not one of the pop-up window it drops in; a pop-up list is
    // a window of its own.
    if (QComboBox* box = comboBoxListing(view()))
        return QAccessible::queryAccessibleInterface(box);
    return view()->isWindow() ? QAccessible::queryAccessibleInterface(qApp) : QAccessibleWidget::parent();
}

void ItemViewAccessible::tellChecksChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) const
{
    // A box checked or unchecked is heard, as a check box's is; only rows read so far are told of.
    QList<QAccessible::Id> changedRows;
    // A cell matches when it shares the change's parent, lies within its rows and columns, and is
    // checkable: a change from (2, 0) to (4, 1) tells the checkable cells of rows 2 to 4 in
    // columns 0 and 1.
    for (auto made = m_cells.cbegin(); made != m_cells.cend(); ++made) {
        const QModelIndex& index = made.key();
        if (index.parent() == topLeft.parent() && index.row() >= topLeft.row() && index.row() <= bottomRight.row()
            && index.column() >= topLeft.column() && index.column() <= bottomRight.column()
            && index.flags().testFlag(Qt::ItemIsUserCheckable))
            changedRows << made.value();
    }
    // Told once they are listed: telling makes the reader ask, which may make more rows.
    for (QAccessible::Id id : std::as_const(changedRows)) {
        QAccessibleInterface* row = QAccessible::accessibleInterface(id);
        if (!row)
            continue;
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(row, changed);
        QAccessible::updateAccessibility(&event);
    }
}

int ItemViewAccessible::columnCount() const
{
    QAbstractItemModel* model = view()->model();
    // A list shows one column whatever its model holds.
    if (!model || shape() == Shape::List)
        return model ? 1 : 0;
    return model->columnCount(view()->rootIndex());
}

int ItemViewAccessible::headerRows() const
{
    return shape() == Shape::List ? 0 : 1;
}

int ItemViewAccessible::headerColumns() const
{
    return shape() == Shape::Table ? 1 : 0;
}

void ItemViewAccessible::forget() const
{
    m_rowsKnown = false;
    m_rows.clear();
    m_rowOf.clear();
    // Each cell made follows its row, or goes with it.
    QHash<QModelIndex, QAccessible::Id> moved;
    // A cell's key is the index it was made for, which goes out of date as rows move, so each cell
    // still valid is keyed anew by the index it reports now; any other is unregistered.
    for (QAccessible::Id id : std::as_const(m_cells)) {
        auto* made = static_cast<ItemViewCellAccessible*>(QAccessible::accessibleInterface(id));
        if (made && made->isValid())
            moved.insert(made->index(), id);
        else
            QAccessible::deleteAccessibleInterface(id);
    }
    m_cells = moved;
}

void ItemViewAccessible::watch(QAbstractItemModel* model) const
{
    // Reached from rows() when the view's model is not the one watched; the connections, cells and
    // headers all belong to the old model.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
    for (QAccessible::Id id : std::as_const(m_headers))
        QAccessible::deleteAccessibleInterface(id);
    m_headers.clear();
    m_model = model;
    m_rowsKnown = false;
    if (!model)
        return;
    // Row changes keep the cells that still stand; a reset or a change of columns also drops the
    // headers, whose sections may no longer exist.
    const auto forgetRows = [this] { forget(); };
    const auto forgetHeaders = [this] {
        for (QAccessible::Id id : std::as_const(m_headers))
            QAccessible::deleteAccessibleInterface(id);
        m_headers.clear();
        forget();
    };
    QAbstractItemView* shown = view();
    m_connections << QObject::connect(model, &QAbstractItemModel::rowsInserted, shown, forgetRows)
                  << QObject::connect(model, &QAbstractItemModel::rowsRemoved, shown, forgetRows)
                  << QObject::connect(model, &QAbstractItemModel::rowsMoved, shown, forgetRows)
                  << QObject::connect(model, &QAbstractItemModel::layoutChanged, shown, forgetRows)
                  << QObject::connect(model, &QAbstractItemModel::modelReset, shown, forgetHeaders)
                  << QObject::connect(model, &QAbstractItemModel::columnsInserted, shown, forgetHeaders)
                  << QObject::connect(model, &QAbstractItemModel::columnsRemoved, shown, forgetHeaders)
                  << QObject::connect(model, &QAbstractItemModel::columnsMoved, shown, forgetHeaders);
    // Folding a tree changes which rows show without any model signal.
    if (auto* tree = qobject_cast<QTreeView*>(shown)) {
        m_connections << QObject::connect(tree, &QTreeView::expanded, shown, forgetRows)
                      << QObject::connect(tree, &QTreeView::collapsed, shown, forgetRows);
    }
    m_connections << QObject::connect(model, &QAbstractItemModel::dataChanged, shown,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
            // An empty role list means any role may have changed, the check state among them.
            if (roles.isEmpty() || roles.contains(Qt::CheckStateRole))
                tellChecksChanged(topLeft, bottomRight);
        });
}

const QList<QPersistentModelIndex>& ItemViewAccessible::rows() const
{
    QAbstractItemModel* model = view()->model();
    if (model != m_model)
        watch(model);
    // Read anew as the model and the tree's folding change; the program hides no rows otherwise.
    if (m_rowsKnown)
        return m_rows;
    m_rows.clear();
    m_rowOf.clear();
    m_rowsKnown = true;
    if (!model)
        return m_rows;
    const QModelIndex root = view()->rootIndex();
    const int count = model->rowCount(root);
    switch (shape()) {
    case Shape::List: {
        auto* list = qobject_cast<QListView*>(view());
        // Each row is listed at the list's model column; a list view's hidden rows are left out,
        // and a view that is no QListView lists every row at column 0.
        const int column = list ? list->modelColumn() : 0;
        for (int row = 0; row < count; ++row) {
            if (!list || !list->isRowHidden(row))
                m_rows << model->index(row, column, root);
        }
        break;
    }
    case Shape::Table:
        for (int row = 0; row < count; ++row)
            m_rows << model->index(row, 0, root);
        break;
    case Shape::Tree: {
        auto* tree = static_cast<QTreeView*>(view());
        int first = 0;
        // Starting at the first top-level row not hidden, indexBelow gives each row below in the
        // order shown, entering expanded rows only, and ends with an invalid index: A expanded
        // with children A1 and A2, then B, list as A, A1, A2, B.
        while (first < count && tree->isRowHidden(first, root))
            ++first;
        for (QModelIndex at = first < count ? model->index(first, 0, root) : QModelIndex(); at.isValid();
             at = tree->indexBelow(at))
            m_rows << at;
        break;
    }
    }
    for (int row = 0; row < m_rows.size(); ++row)
        m_rowOf.insert(m_rows.at(row), row);
    return m_rows;
}

int ItemViewAccessible::rowOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    rows();
    // Tables and trees key a row by column 0, so any column of it finds the row; a list keys by
    // its own column.
    const QModelIndex first = shape() == Shape::List ? index : index.siblingAtColumn(0);
    // An index on no shown row, such as a child of a collapsed row, gives -1.
    return m_rowOf.value(first, -1);
}

bool ItemViewAccessible::hasKeyboardOn(const QModelIndex& index) const
{
    const QModelIndex current = view()->currentIndex();
    // No index has the keyboard while the view lacks it or its current index is on no shown row.
    if (!view()->hasFocus() || !current.isValid() || rowOf(current) < 0)
        return false;
    // A row is read whole in a list or a tree; a table is read cell by cell.
    return shape() == Shape::Table || view()->selectionBehavior() != QAbstractItemView::SelectRows
        ? current == index
        : rowOf(current) == rowOf(index) && index.column() == (shape() == Shape::List ? index.column() : 0);
}

int ItemViewAccessible::childCount() const
{
    // Headers count as rows and columns: a table of 3 rows and 2 columns has (3 + 1) * (2 + 1) =
    // 12 children, a tree of 3 rows and 2 columns (3 + 1) * 2 = 8.
    return int(rows().size() + headerRows()) * (columnCount() + headerColumns());
}

QAccessibleInterface* ItemViewAccessible::remembered(ItemViewCellAccessible* made, QAccessible::Id& id) const
{
    // The id is written to the caller's map; the interface is deleted through it.
    id = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface* ItemViewAccessible::cell(const QModelIndex& index) const
{
    // QHash::value gives 0 for an index with no cell made yet, so a cell is made on first request
    // and kept.
    if (const QAccessible::Id id = m_cells.value(index))
        return QAccessible::accessibleInterface(id);
    QAccessible::Id id = 0;
    QAccessibleInterface* made = remembered(new ItemViewCellAccessible(view(), index), id);
    m_cells.insert(index, id);
    return made;
}

QAccessibleInterface* ItemViewAccessible::header(Qt::Orientation orientation, int section) const
{
    // A negative section is the corner; the kind is part of the key, so column header 2 and row
    // header 2 are kept apart.
    const ItemViewCellAccessible::Kind kind = section < 0 ? ItemViewCellAccessible::Kind::Corner
        : orientation == Qt::Horizontal                   ? ItemViewCellAccessible::Kind::ColumnHeader
                                                          : ItemViewCellAccessible::Kind::RowHeader;
    const std::pair<int, int> key {int(kind), section};
    if (const QAccessible::Id id = m_headers.value(key))
        return QAccessible::accessibleInterface(id);
    QAccessible::Id id = 0;
    QAccessibleInterface* made = remembered(new ItemViewCellAccessible(view(), kind, section), id);
    m_headers.insert(key, id);
    return made;
}

QAccessibleInterface* ItemViewAccessible::child(int index) const
{
    const int width = columnCount() + headerColumns();
    if (index < 0 || width == 0 || index >= childCount())
        return nullptr;
    // For the table of 3 rows and 2 columns, width 3: child 0 gives row -1 and column -1, the
    // corner; child 1 column header 0; child 3 row header 0; child 4 the cell at row 0, column 0.
    const int row = index / width - headerRows();
    const int column = index % width - headerColumns();
    if (row < 0)
        return header(Qt::Horizontal, column);
    if (column < 0)
        return header(Qt::Vertical, row);
    const QModelIndex first = rows().at(row);
    return cell(shape() == Shape::List ? QModelIndex(first) : first.siblingAtColumn(column));
}

int ItemViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* made = dynamic_cast<const ItemViewCellAccessible*>(child);
    if (!made || made->parent() != this || !made->isValid())
        return -1;
    const int width = columnCount() + headerColumns();
    switch (made->kind()) {
    case ItemViewCellAccessible::Kind::Corner:
        return 0;
    case ItemViewCellAccessible::Kind::ColumnHeader:
        return made->section() + headerColumns();
    case ItemViewCellAccessible::Kind::RowHeader:
        return (made->section() + headerRows()) * width;
    case ItemViewCellAccessible::Kind::Cell:
        break;
    }
    const int row = rowOf(made->index());
    if (row < 0)
        return -1;
    const int column = shape() == Shape::List ? 0 : made->index().column();
    return (row + headerRows()) * width + column + headerColumns();
}

QAccessibleInterface* ItemViewAccessible::childAt(int x, int y) const
{
    // The point comes in screen coordinates and is mapped into the viewport, where indexAt works.
    const QPoint inViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(inViewport);
    return index.isValid() && rowOf(index) >= 0 ? cell(index) : nullptr;
}

QAccessibleInterface* ItemViewAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    if (!view()->hasFocus() || rowOf(current) < 0)
        return nullptr;
    // A tree gives the cell at column 0 of the current row; a list or a table, the current index
    // itself.
    return cell(shape() == Shape::List || shape() == Shape::Table ? current : current.siblingAtColumn(0));
}
