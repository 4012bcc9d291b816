/*
 * Overrides QAccessibleWidget to report focus only on the focus widget itself and off screen by
 * clipping. Windows are reported as children of the application, and list rows under the list
 * SectionedListAccessible names. Children come from childWidgets, filtered afresh on every call by
 * readChildren, so childCount, child and indexOfChild use the same list as long as the widgets do
 * not change between calls.
 */
#include "Platform/widgets/WidgetAccessible.h"

#include "Platform/widgets/SectionedListAccessible.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>

WidgetAccessible::WidgetAccessible(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
}

bool WidgetAccessible::isOnScreen(const QWidget* widget)
{
    if (!widget->isVisible())
        return false;
    QRect shown = widget->rect();
    // Clips the widget's rect by each ancestor's mask and rect, moving into parent coordinates at
    // each step. A 40-pixel row at y 500 in a list 300 high gives (0,500,w,40) & (0,0,w,300),
    // which is empty, so it is off screen.
    for (const QWidget* at = widget; !at->isWindow(); at = at->parentWidget()) {
        if (!at->mask().isEmpty())
            shown &= at->mask().boundingRect();
        shown = shown.translated(at->pos()) & at->parentWidget()->rect();
        if (shown.isEmpty())
            return false;
    }
    return true;
}

QAccessible::State WidgetAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.focused = widget() == QApplication::focusWidget();
    // Widgets already invisible are not also marked off screen.
    state.offscreen = !state.invisible && !isOnScreen(widget());
    return state;
}

QAccessibleInterface* WidgetAccessible::parent() const
{
    if (widget()->isWindow())
        return QAccessible::queryAccessibleInterface(qApp);
    if (QWidget* list = SectionedListAccessible::listReadingAs(widget()))
        return QAccessible::queryAccessibleInterface(list);
    return QAccessibleWidget::parent();
}

QList<QWidget*> WidgetAccessible::childWidgets() const
{
    QList<QWidget*> found;
    for (QObject* object : widget()->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !qobject_cast<QMenu*>(child))
            found << child;
    }
    return found;
}

QList<QWidget*> WidgetAccessible::readChildren() const
{
    QList<QWidget*> read = childWidgets();
    read.removeIf([](QWidget* child) {
        // Hidden or on-screen children stay. Off-screen ones stay only if their interface is a
        // WidgetAccessible, which reports its own off-screen state.
        if (child->isHidden() || isOnScreen(child))
            return false;
        const QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(child);
        return !interface || !dynamic_cast<const WidgetAccessible*>(interface);
    });
    return read;
}

int WidgetAccessible::childCount() const
{
    return int(readChildren().size());
}

QAccessibleInterface* WidgetAccessible::child(int index) const
{
    const QList<QWidget*> read = readChildren();
    // Out-of-range indexes give nullptr.
    return index >= 0 && index < read.size() ? QAccessible::queryAccessibleInterface(read.at(index)) : nullptr;
}

int WidgetAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || !child->object() || !child->object()->isWidgetType())
        return -1;
    // Gives -1 for an interface that is not on a widget or not among the children read.
    return int(readChildren().indexOf(static_cast<QWidget*>(child->object())));
}
