/*
 * Helpers over Qt's focus chain: one detects focus on a hidden or disabled widget, one walks the
 * chain to the first Tab stop outside a container, and one focuses a stop with a Tab reason.
 */
#include "Platform/widgets/KeyboardFocus.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

namespace KeyboardFocus {

bool isLeavingUnchosen()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (!focus->isVisible() || !focus->isEnabled());
}

QWidget* nextStopOutside(QWidget* container, bool forward)
{
    QWidget* window = container->window();
    for (QWidget* candidate = forward ? container->nextInFocusChain() : container->previousInFocusChain();
         candidate && candidate != container;
         candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain()) {
        // Widgets inside the container, in another window, or passing focus to a proxy are
        // skipped; coming back round to the container ends the walk with null.
        if (container->isAncestorOf(candidate) || candidate->window() != window || candidate->focusProxy())
            continue;
        if ((candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && candidate->isVisibleTo(window)
            && candidate->isEnabled())
            return candidate;
    }
    return nullptr;
}

void tabTo(QWidget* stop, bool forward)
{
    stop->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Every enclosing scroll area, not just the nearest, scrolls so that nested areas all show the
    // stop.
    for (QWidget* widget = stop->parentWidget(); widget; widget = widget->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(widget))
            area->ensureWidgetVisible(stop);
}

} // namespace KeyboardFocus
