/*
 * Serves one QAction to assistive technology for the menu or menu bar that shows it, through a
 * QPointer, so queries give empty, null or invisible once the action is deleted. The owner picks
 * where it is shown, and parent, window, rect and state all follow that choice; the action's
 * submenu is its one child. A press goes through the owner: a bar opens the submenu or triggers,
 * an open menu gets Return, anything else triggers directly.
 */
#include "Platform/widgets/MenuItemAccessible.h"

#include "Platform/widgets/MenuAccessible.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

MenuItemAccessible::MenuItemAccessible(QAction* action)
    : m_action(action)
{
}

QWidget* MenuItemAccessible::owner() const
{
    if (!m_action)
        return nullptr;
    // Among the menus and menu bars associated with the action, the first visible one wins;
    // failing that the first hidden one, so a closed menu still gives a parent. Other widgets are
    // skipped.
    QWidget* found = nullptr;
    for (QObject* shown : m_action->associatedObjects()) {
        auto* widget = qobject_cast<QWidget*>(shown);
        if (!widget || (!qobject_cast<QMenu*>(widget) && !qobject_cast<QMenuBar*>(widget)))
            continue;
        if (widget->isVisible())
            return widget;
        if (!found)
            found = widget;
    }
    return found;
}

bool MenuItemAccessible::isValid() const
{
    // A deleted action, or one shown in no menu or menu bar, is not valid.
    return owner() != nullptr;
}

QObject* MenuItemAccessible::object() const
{
    return m_action;
}

QWindow* MenuItemAccessible::window() const
{
    QWidget* shownIn = owner();
    return shownIn ? shownIn->window()->windowHandle() : nullptr;
}

QAccessibleInterface* MenuItemAccessible::parent() const
{
    QWidget* shownIn = owner();
    return shownIn ? QAccessible::queryAccessibleInterface(shownIn) : nullptr;
}

QAccessibleInterface* MenuItemAccessible::child(int index) const
{
    return index == 0 && m_action && m_action->menu() ? QAccessible::queryAccessibleInterface(m_action->menu())
                                                      : nullptr;
}

int MenuItemAccessible::childCount() const
{
    return m_action && m_action->menu() ? 1 : 0;
}

int MenuItemAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return child && m_action && m_action->menu() && child->object() == m_action->menu() ? 0 : -1;
}

QAccessibleInterface* MenuItemAccessible::childAt(int, int) const
{
    return nullptr;
}

QString MenuItemAccessible::text(QAccessible::Text t) const
{
    if (!m_action)
        return {};
    switch (t) {
    case QAccessible::Name: {
        QString name = m_action->text();
        // A literal "&&" is parked in a placeholder character while the lone mnemonic "&"s are
        // dropped, then restored as one "&": "Save && &Close" reads "Save & Close".
        name.replace(QLatin1String("&&"), QLatin1String("\x1f")).remove(QLatin1Char('&'));
        name.replace(QLatin1Char('\x1f'), QLatin1Char('&'));
        // An item that shows only a picture is named by its tooltip.
        return name.isEmpty() ? m_action->toolTip() : name;
    }
    case QAccessible::Accelerator:
        return m_action->shortcut().toString(QKeySequence::NativeText);
    case QAccessible::Description:
        return m_action->statusTip();
    default:
        return {};
    }
}

QRect MenuItemAccessible::rect() const
{
    QWidget* shownIn = owner();
    QRect geometry;
    if (auto* menu = qobject_cast<QMenu*>(shownIn))
        geometry = menu->actionGeometry(m_action);
    else if (auto* bar = qobject_cast<QMenuBar*>(shownIn))
        geometry = bar->actionGeometry(m_action);
    // actionGeometry is in the owner's coordinates; shifting by the owner's global origin gives
    // screen coordinates. No owner or no geometry gives an empty rect.
    return shownIn && !geometry.isEmpty() ? geometry.translated(shownIn->mapToGlobal(QPoint(0, 0))) : QRect();
}

QAccessible::Role MenuItemAccessible::role() const
{
    return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
}

QAccessible::State MenuItemAccessible::state() const
{
    QAccessible::State state;
    QWidget* shownIn = owner();
    // Hidden items, and the items of a closed menu, report only invisible.
    if (!m_action || !shownIn || !shownIn->isVisible() || !m_action->isVisible()) {
        state.invisible = true;
        return state;
    }
    if (m_action->isSeparator() || !m_action->isEnabled())
        state.disabled = true;
    state.checkable = m_action->isCheckable();
    state.checked = m_action->isChecked();
    state.hasPopup = m_action->menu() != nullptr;
    if (auto* menu = qobject_cast<QMenu*>(shownIn)) {
        // Only items of a menu take focus, and separators never do; an item of the bar is at most
        // selected.
        state.focusable = !m_action->isSeparator();
        state.focused = menu == MenuAccessible::menuWithKeyboard() && menu->activeAction() == m_action;
        state.selected = menu->activeAction() == m_action;
    } else if (auto* bar = qobject_cast<QMenuBar*>(shownIn)) {
        state.selected = bar->activeAction() == m_action;
    }
    return state;
}

void* MenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList MenuItemAccessible::actionNames() const
{
    if (!m_action || m_action->isSeparator() || !m_action->isEnabled())
        return {};
    // An item with a submenu offers only Show Menu, any other only Press; separators and disabled
    // items offer none, which doAction relies on.
    return m_action->menu() ? QStringList {showMenuAction()} : QStringList {pressAction()};
}

void MenuItemAccessible::doAction(const QString& actionName)
{
    // Names not offered now are ignored, which also covers a deleted action.
    if (!actionNames().contains(actionName))
        return;
    QWidget* shownIn = owner();
    if (auto* bar = qobject_cast<QMenuBar*>(shownIn)) {
        if (m_action->menu())
            bar->setActiveAction(m_action);
        else
            m_action->trigger();
    } else if (auto* menu = qobject_cast<QMenu*>(shownIn); menu && menu->isVisible()) {
        // As Return on the item does: the menu closes as it does then.
        menu->setActiveAction(m_action);
        // Sent synchronously, so the menu handles Return on the item just made active before this
        // returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &press);
    } else {
        m_action->trigger();
    }
}

QStringList MenuItemAccessible::keyBindingsForAction(const QString& actionName) const
{
    // Only Press has a key binding: the action's shortcut in native text.
    if (!m_action || actionName != pressAction() || m_action->shortcut().isEmpty())
        return {};
    return {m_action->shortcut().toString(QKeySequence::NativeText)};
}
