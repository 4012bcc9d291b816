/*
 * Reads a combo box as its current choice, with an editable box's text taken from its line edit.
 * Its children come from one list, rebuilt on every call: the line edit when editable, then the
 * popup view only while it shows. childCount, child and indexOfChild all count along that list.
 * Press toggles the popup.
 */
#include "Platform/widgets/ComboBoxAccessible.h"

#include "Platform/widgets/WidgetAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

ComboBoxAccessible::ComboBoxAccessible(QComboBox* box)
    : QAccessibleWidget(box, QAccessible::ComboBox)
{
}

QComboBox* ComboBoxAccessible::comboBox() const
{
    return static_cast<QComboBox*>(widget());
}

QString ComboBoxAccessible::text(QAccessible::Text t) const
{
    // Read as its choice, its label telling what it chooses.
    if (t == QAccessible::Name || t == QAccessible::Value) {
        // An empty choice, such as a box with no items, falls back to the widget's own name or
        // value.
        const QString choice = comboBox()->isEditable() ? comboBox()->lineEdit()->text() : comboBox()->currentText();
        if (!choice.isEmpty())
            return choice;
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // Set only for a box that is not invisible and that isOnScreen reports off the screen.
    state.offscreen = !state.invisible && !WidgetAccessible::isOnScreen(comboBox());
    state.expandable = true;
    state.expanded = comboBox()->view()->isVisible();
    state.editable = comboBox()->isEditable();
    return state;
}

QList<QWidget*> ComboBoxAccessible::children() const
{
    QList<QWidget*> read;
    if (comboBox()->isEditable())
        read << comboBox()->lineEdit();
    // The closed view is left out, so its rows are not read.
    if (comboBox()->view()->isVisible())
        read << comboBox()->view();
    return read;
}

int ComboBoxAccessible::childCount() const
{
    return int(children().size());
}

QAccessibleInterface* ComboBoxAccessible::child(int index) const
{
    const QList<QWidget*> read = children();
    // An index outside the list gives nullptr.
    return index >= 0 && index < read.size() ? QAccessible::queryAccessibleInterface(read.at(index)) : nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Only widgets can be in the list; anything else gives -1.
    if (!child || !child->object() || !child->object()->isWidgetType())
        return -1;
    return int(children().indexOf(static_cast<QWidget*>(child->object())));
}

QStringList ComboBoxAccessible::actionNames() const
{
    // Show Menu comes first in this order.
    return {showMenuAction(), pressAction(), setFocusAction()};
}

void ComboBoxAccessible::doAction(const QString& actionName)
{
    if (actionName == setFocusAction()) {
        QAccessibleWidget::doAction(actionName);
    } else if (actionName == pressAction() && comboBox()->view()->isVisible()) {
        comboBox()->hidePopup();
    } else if (actionName == pressAction() || actionName == showMenuAction()) {
        comboBox()->showPopup();
    }
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString&) const
{
    // No key is listed for any action.
    return {};
}
