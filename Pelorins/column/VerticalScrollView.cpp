/*
 * A column's list that lets the board show through it, darkens itself while selected, and splits
 * wheel gestures between itself and the board. Each gesture's direction is chosen from its first
 * event that moves and is kept in two fields across the gesture's later events. Horizontal
 * gestures go whole to the nearest enclosing scroll area. Vertical ones reach the list's vertical
 * scroll bar with their sideways part dropped.
 */
#include "Pelorins/column/VerticalScrollView.h"

#include "Platform/core/PaintBands.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

VerticalScrollView::VerticalScrollView(QWidget* parent)
    : RFOverlayScrollView(parent)
{
    // The board shows through the list.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void VerticalScrollView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Only the viewport repaints, since paintEvent draws the selection tint over it.
    viewport()->update();
}

void VerticalScrollView::wheelEvent(QWheelEvent* event)
{
    const Qt::ScrollPhase phase = event->phase();
    // A wheel without phases sends NoScrollPhase on every event, so each of its events chooses its
    // own direction.
    if (phase == Qt::ScrollBegin || phase == Qt::NoScrollPhase)
        m_directionPending = true;
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    // An event without movement leaves the choice pending. For example, a delta of (6, 2) is
    // horizontal and (3, -5) is vertical.
    if (m_directionPending && !delta.isNull()) {
        // Equal deltas count as vertical.
        m_currentScrollIsHorizontal = std::abs(delta.y()) < std::abs(delta.x());
        m_directionPending = false;
    }
    if (m_currentScrollIsHorizontal) {
        passToBoard(*event);
        event->accept();
        return;
    }
    // Only the vertical part scrolls the list, and the list keeps the whole gesture.
    QWheelEvent vertical(event->position(), event->globalPosition(), QPoint(0, event->pixelDelta().y()),
        QPoint(0, event->angleDelta().y()), event->buttons(), event->modifiers(), phase, event->inverted(),
        event->source());
    QCoreApplication::sendEvent(verticalScrollBar(), &vertical);
    event->accept();
}

void VerticalScrollView::passToBoard(const QWheelEvent& event)
{
    // The board is the scroll area around the column; without one the gesture goes nowhere.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // The first enclosing scroll area takes the gesture, with its position mapped into that
        // area's viewport.
        auto* board = qobject_cast<QAbstractScrollArea*>(ancestor);
        if (!board)
            continue;
        QWidget* viewport = board->viewport();
        QWheelEvent forwarded(viewport->mapFromGlobal(event.globalPosition()), event.globalPosition(),
            event.pixelDelta(), event.angleDelta(), event.buttons(), event.modifiers(), event.phase(), event.inverted(),
            event.source());
        QCoreApplication::sendEvent(viewport, &forwarded);
        return;
    }
}

void VerticalScrollView::paintEvent(QPaintEvent* event)
{
    RFOverlayScrollView::paintEvent(event);
    if (!m_selected)
        return;
    QPainter painter(viewport());
    // The tint is drawn after the list's own paint, so it darkens the cards as well.
    PaintBands::fillRect(painter, event->rect() & viewport()->rect(), QColor::fromRgbF(0, 0, 0, 0.4));
}
