#include "Platform/core/PaintBands.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <algorithm>

void PaintBands::paint(QPainter& painter, const QRectF& area, int lines, const std::function<void()>& paint)
{
    const QTransform transform = painter.transform();
    const QRect reach = transform.mapRect(area).toAlignedRect();
    // The painter's pixels may be several device pixels each.
    const qreal ratio = painter.device() ? std::max<qreal>(painter.device()->devicePixelRatioF(), 1) : 1;
    if (reach.height() * ratio <= lines || reach.isEmpty()) {
        paint();
        return;
    }
    const int step = std::max(1, int(lines / ratio));
    for (int top = reach.top(); top <= reach.bottom(); top += step) {
        painter.save();
        painter.resetTransform();
        painter.setClipRect(QRect(reach.left(), top, reach.width(), std::min(step, reach.bottom() + 1 - top)),
            Qt::IntersectClip);
        painter.setTransform(transform);
        paint();
        painter.restore();
    }
}

void PaintBands::fillRect(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    // An opaque fill is copied in, not blended.
    if (colour.alpha() == 255 && painter.opacity() >= 1.0 && painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        painter.fillRect(rect, colour);
        return;
    }
    paint(painter, rect, fillLines, [&] { painter.fillRect(rect, colour); });
}
