#include "Platform/widgets/FocusFrame.h"

#include <QPainter>
#include <algorithm>

void FocusFrame::paint(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path: the blue ring covers the outer two pixels, the lining the
    // next two.
    const QRectF ring = rect.adjusted(1, 1, -1, -1);
    painter.setPen(QPen(ringColour(), 2));
    painter.drawRoundedRect(ring, std::max<qreal>(radius - 1, 0), std::max<qreal>(radius - 1, 0));
    const QRectF lining = rect.adjusted(3, 3, -3, -3);
    painter.setPen(QPen(liningColour(), 2));
    painter.drawRoundedRect(lining, std::max<qreal>(radius - 3, 0), std::max<qreal>(radius - 3, 0));
    painter.restore();
}

void FocusFrame::paintSides(QPainter& painter, const QRectF& rect)
{
    // What the pens above cover along a straight side: the ring the outer two pixels, the lining
    // the next two.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 2;
    painter.fillRect(QRectF(rect.left(), rect.top(), pen, rect.height()), ringColour());
    painter.fillRect(QRectF(rect.right() - pen, rect.top(), pen, rect.height()), ringColour());
    painter.fillRect(QRectF(rect.left() + pen, rect.top(), pen, rect.height()), liningColour());
    painter.fillRect(QRectF(rect.right() - 2 * pen, rect.top(), pen, rect.height()), liningColour());
    painter.restore();
}

bool FocusFrame::reaches(const QRectF& rect, qreal radius, const QRect& area)
{
    // The frame keeps to the edges, and at the corners as far in as they are round; a pixel more
    // for the smoothing of its edge.
    const qreal band = width + 1;
    const qreal corner = std::max(radius, band);
    const QRectF inside(area);
    return !rect.adjusted(band, corner, -band, -corner).contains(inside)
        && !rect.adjusted(corner, band, -corner, -band).contains(inside);
}
