#pragma once

#include <QAccessibleWidget>

class QMenu;

// A menu as assistive technology reads it: its items, and the keyboard on the item chosen in it,
// or on the menu itself while it is open with none chosen. Qt's reads the menu as focused
// together with its chosen item, and every menu of an open chain with its chosen item.
class MenuAccessible : public QAccessibleWidget
{
public:
    explicit MenuAccessible(QMenu* menu);

    QMenu* menu() const;

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The menu that has the keyboard: the innermost open one.
    static QMenu* menuWithKeyboard();
};
