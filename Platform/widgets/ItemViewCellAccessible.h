#pragma once

#include <QAccessibleInterface>
#include <QPersistentModelIndex>
#include <QPointer>

class ItemViewAccessible;
class QAbstractItemView;

// One row or cell of a list, table or tree view, or one of a table's or tree's headers, as
// assistive technology reads it (see ItemViewAccessible). It follows its row while the model
// moves it and is no longer valid once the row is gone.
class ItemViewCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    enum class Kind { Cell, ColumnHeader, RowHeader, Corner };

    // A row or cell.
    ItemViewCellAccessible(QAbstractItemView* view, const QModelIndex& index);
    // A header, or the corner between a table's headers (section -1).
    ItemViewCellAccessible(QAbstractItemView* view, Kind kind, int section);

    Kind kind() const { return m_kind; }
    QModelIndex index() const { return m_index; }
    int section() const { return m_section; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Toggle checks or unchecks a row with a box; on any other row it makes the row current, as a
    // click does.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    ItemViewAccessible* viewInterface() const;
    QRect shownRect() const;

    QPointer<QAbstractItemView> m_view;
    Kind m_kind;
    QPersistentModelIndex m_index;
    int m_section = -1;
};
