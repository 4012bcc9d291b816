#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class QAction;
class QWidget;

// An item of a menu or a menu bar as assistive technology reads it. It is named by its text, or
// by its tooltip where it shows only a picture (a colour's swatch); its submenu is its child.
// Only the item chosen in the menu that has the keyboard reads as focused: an item of the menu
// bar, or of a menu a submenu opened from, has handed the keyboard on.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit MenuItemAccessible(QAction* action);

    QAction* action() const { return m_action; }
    // The menu or menu bar it shows in: the open one, where it is in several.
    QWidget* owner() const;

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Press chooses the item as Return does; Show Menu opens its submenu.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QPointer<QAction> m_action;
};
