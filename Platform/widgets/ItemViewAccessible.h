#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPersistentModelIndex>

class ItemViewCellAccessible;
class QAbstractItemView;

// A list, table or tree view of Qt's as assistive technology reads it. Qt's own reads a view as
// focused together with its current row, reads the current row as focused whether or not the
// view has the keyboard, and reads every row as showing while the view is hidden (a combo box's
// closed list, a calendar put away); it counts a list by all of its model's columns, of which a
// list shows one. Here exactly one object has the keyboard: the current row while the view holds
// it, the view itself when it has no current row; rows of a view that is not on screen read as
// hidden or off screen; and a list is its shown rows. The children are numbered as Qt's views
// number them in the events they send: a table's headers first in each row and column, a tree's
// header row first, so that a row an event names is the row read.
class ItemViewAccessible : public QAccessibleWidget
{
public:
    explicit ItemViewAccessible(QAbstractItemView* view);
    ~ItemViewAccessible() override;

    QAbstractItemView* view() const;

    QAccessible::Role role() const override;
    // Named by its own name, else by the combo box or the control it is part of.
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The row the view shows `index` on, from 0; -1 when it shows it on none.
    int rowOf(const QModelIndex& index) const;
    // Whether `index` is the row that has the keyboard.
    bool hasKeyboardOn(const QModelIndex& index) const;

private:
    enum class Shape { List, Table, Tree };

    Shape shape() const;
    int columnCount() const;
    // A header row before the rows (tables and trees), a header column before the columns
    // (tables): numbered as children even while hidden, as Qt's views count them.
    int headerRows() const;
    int headerColumns() const;
    // The model index of each row shown, in order (column 0, or the list's column).
    const QList<QPersistentModelIndex>& rows() const;
    void forget() const;
    void tellChecksChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) const;
    void watch(QAbstractItemModel* model) const;
    QAccessibleInterface* cell(const QModelIndex& index) const;
    QAccessibleInterface* header(Qt::Orientation orientation, int section) const;
    QAccessibleInterface* remembered(ItemViewCellAccessible* made, QAccessible::Id& id) const;

    mutable QAbstractItemModel* m_model = nullptr;
    mutable QList<QMetaObject::Connection> m_connections;
    mutable QList<QPersistentModelIndex> m_rows;
    mutable QHash<QModelIndex, int> m_rowOf;
    mutable bool m_rowsKnown = false;
    // The cells made for assistive technology, by the index they show as the model stands; each
    // follows its row when the model moves, and goes with it.
    mutable QHash<QModelIndex, QAccessible::Id> m_cells;
    mutable QHash<std::pair<int, int>, QAccessible::Id> m_headers;
};
