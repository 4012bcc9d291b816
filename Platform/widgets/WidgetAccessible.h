#pragma once

#include <QAccessibleWidget>

// What assistive technology sees of a widget that Qt has no interface of its own for, and the
// base of the program's own interfaces. Qt's reads a widget as focused while the focus lies with
// the widget it hands its focus to (a scroll area's viewport, a button passing it to the text it
// edits), and as showing wherever it is scrolled to. Here only the focus widget itself is
// focused, a widget is off screen while nothing of it lies inside the enclosing widgets that
// clip it (the board clips the columns scrolled past, a list the rows), and a window is a child
// of the application. Of its children, those that tell no truer state of their own (Qt's
// controls) are left out while off screen, so that everything that reads as showing is there to
// be seen and clicked.
class WidgetAccessible : public QAccessibleWidget
{
public:
    explicit WidgetAccessible(QWidget* widget, QAccessible::Role role = QAccessible::Client);

    QAccessible::State state() const override;
    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // Whether some of `widget` lies inside every widget enclosing it up to its window.
    static bool isOnScreen(const QWidget* widget);

protected:
    // The child widgets read as children, in reading order. By default those that are not
    // windows or menus (read where they open), in the order they were made.
    virtual QList<QWidget*> childWidgets() const;

private:
    QList<QWidget*> readChildren() const;
};
