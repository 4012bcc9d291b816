/*
 * Hosts a column's content view filling its whole rect and an optional header pinned at a set
 * offset, laying both out again on each resize and whenever either is set. When a parent arrives,
 * the medium responder is attached through the router once, and a flag records this so later
 * parent changes only log. Selection changes are announced to assistive technology, and the
 * translucent window-coloured fill is painted only while enabled.
 */
#include "Pelorins/column/KanbanColumnContainerView.h"

#include "Platform/core/ConsoleLog.h"
#include "Platform/core/PaintBands.h"
#include "Platform/widgets/ActionRouter.h"

#include <QAccessible>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

KanbanColumnContainerView::KanbanColumnContainerView(QWidget* parent)
    : QWidget(parent)
{
}

void KanbanColumnContainerView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // A screen reader hears that the stage is chosen, or no longer.
    if (QAccessible::isActive()) {
        // Only the selected bit is set in the change mask, which tells listeners which state
        // flipped, not its new value.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void KanbanColumnContainerView::setActionRouter(ActionRouter* router)
{
    m_router = router;
}

void KanbanColumnContainerView::addIntermediateResponder()
{
    // Without a parent or a responder nothing is attached and the flag stays clear, so the next
    // ParentChange tries again.
    if (!parentWidget())
        return;
    if (!m_mediumResponder)
        return;
    ConsoleLog::write(QStringLiteral("addIntermediateResponder "));
    if (m_router)
        m_router->attach(this, m_mediumResponder);
    // The flag is set even when no router is held, so later parent changes only log.
    m_intermediateResponderAdded = true;
    ConsoleLog::write(QStringLiteral("next responder sets again"));
}

void KanbanColumnContainerView::setShowsTranslucentFill(bool shows)
{
    if (shows == m_showsTranslucentFill)
        return;
    m_showsTranslucentFill = shows;
    update();
}

QColor KanbanColumnContainerView::translucentFill() const
{
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.7);
    return fill;
}

void KanbanColumnContainerView::setContentView(QWidget* content)
{
    m_content = content;
    if (content)
        content->setParent(this);
    layOutChildren();
}

void KanbanColumnContainerView::setTopHeaderView(QWidget* header, int top, int height)
{
    m_topHeader = header;
    m_topHeaderTop = top;
    m_topHeaderHeight = height;
    if (header) {
        header->setParent(this);
        header->show();
        header->raise();
    }
    layOutChildren();
}

bool KanbanColumnContainerView::event(QEvent* event)
{
    // The base handles the event first, so the new parent is already in place when the responder
    // is attached.
    const bool handled = QWidget::event(event);
    // A new parent is a new place in the routing; the controller stays linked behind the
    // container wherever it goes, so it is put in once.
    if (event->type() == QEvent::ParentChange) {
        if (m_intermediateResponderAdded)
            ConsoleLog::write(QStringLiteral("next responder sets again"));
        else
            addIntermediateResponder();
    }
    return handled;
}

void KanbanColumnContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutChildren();
}

void KanbanColumnContainerView::paintEvent(QPaintEvent* event)
{
    if (!m_showsTranslucentFill)
        return;
    QPainter painter(this);
    PaintBands::fillRect(painter, event->rect(), translucentFill());
}

void KanbanColumnContainerView::layOutChildren()
{
    if (m_content)
        m_content->setGeometry(rect());
    if (m_topHeader)
        m_topHeader->setGeometry(0, m_topHeaderTop, width(), m_topHeaderHeight);
}
