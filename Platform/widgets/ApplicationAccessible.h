#pragma once

#include <QAccessibleObject>

// The program as assistive technology sees it: Qt's lists the program's windows but leaves out
// every popup, so a popover, a context menu or a completion list that opens is in nobody's tree.
// Here an open popup is one of the application's windows too, unless the control it drops from
// already lists it or what it holds (a menu bar's menu, a combo box's list).
class ApplicationAccessible : public QAccessibleApplication
{
public:
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QList<QAccessibleInterface*> windows() const;
    // The interface of the widget a pop-up drops from.
    static QAccessibleInterface* opener(QAccessibleInterface* popup);
    // Whether `owner` reads `popup`, or what it holds, as its own child.
    bool listedBy(const QAccessibleInterface* owner, QAccessibleInterface* popup) const;
};
