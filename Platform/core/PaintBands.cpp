/*
 * Splits painting into horizontal bands of device pixels, clipping the painter to each band and
 * calling back once per band. paint() cuts an area into bands of even height. paintStretched()
 * uses short bands across a shape's curved top and bottom and taller ones across its uniform
 * middle, and hands each callback the shape cut near its band. fillRect() bands only fills that
 * must blend.
 */
#include "Platform/core/PaintBands.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

void PaintBands::paint(QPainter& painter, const QRectF& area, int lines, const std::function<void()>& paint)
{
    const QTransform transform = painter.transform();
    // The area after the painter's transform, rounded out to whole pixels; band clips are set in
    // these coordinates with the transform reset.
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
        painter.setClipRect(
            QRect(reach.left(), top, reach.width(), std::min(step, reach.bottom() + 1 - top)), Qt::IntersectClip);
        // The transform is put back before the callback, so it draws in its own coordinates;
        // restore() then drops the band's clip.
        painter.setTransform(transform);
        paint();
        painter.restore();
    }
}

void PaintBands::paintStretched(QPainter& painter, const QRectF& shape, const QRectF& area, qreal corner, int lines,
    const std::function<void(const QRectF&)>& paint, const std::function<void(const QRectF&)>& paintAlike)
{
    const QTransform transform = painter.transform();
    const QRect reach = transform.mapRect(area & shape).toAlignedRect();
    const qreal ratio = painter.device() ? std::max<qreal>(painter.device()->devicePixelRatioF(), 1) : 1;
    // The threshold is shapeLines, the height of a curved band. A transform that cannot be
    // inverted cannot map rows back, so the shape is painted whole.
    if (reach.height() * ratio <= shapeLines || reach.isEmpty() || !transform.isInvertible()) {
        paint(shape);
        return;
    }
    const QTransform back = transform.inverted();
    const auto above = [&](qreal row) { return back.map(QPointF(0, row)).y(); };
    const QRectF outline = transform.mapRect(shape);
    // Height of a corner after the transform, plus one for rounding; rows this close to the
    // outline's top or bottom get curved bands.
    const qreal curves = transform.mapRect(QRectF(0, 0, corner, corner)).height() + 1;
    // Cut this far beyond a band, the shape's false corners fall outside it; cut no lower than
    // twice its curves, it keeps them whole.
    const qreal margin = curves + 1;
    // Kept in the shape's own coordinates: twice the corner plus one device row mapped back
    // through the vertical scale.
    const qreal lowest = 2 * (corner + 1 / transform.m22());
    const int curvedStep = std::max(1, int(shapeLines / ratio));
    const int alikeStep = std::max(1, int(lines / ratio));
    // At scale 1, with an area covering an outline from 10 to 210 and a corner of 8: curves is 9,
    // alike rows run from 19 to 201, and bands go 10-18, 18-26 at 8 lines, then 26-90 at 64 lines,
    // and so on.
    const int alikeFrom = int(std::ceil(outline.top() + curves));
    const int alikeTo = int(std::floor(outline.bottom() - curves));
    for (int top = reach.top(); top <= reach.bottom();) {
        const bool alike = top >= alikeFrom && top < alikeTo;
        // An alike band stops at alikeTo, so the curved rows below start a band of their own.
        const int end = std::min(alike ? std::min(top + alikeStep, alikeTo) : top + curvedStep, reach.bottom() + 1);
        QRectF cut = shape;
        if (alike && paintAlike) {
            // The plain rectangle is cut one row beyond the band on each side, so its edges fall
            // outside the clip.
            cut.setTop(above(top - 1));
            cut.setBottom(above(end + 1));
        } else {
            cut.setTop(std::max(shape.top(), above(top - margin)));
            cut.setBottom(std::min(shape.bottom(), above(end + margin)));
            // A cut too short to hold its curves is lengthened to `lowest`, downward when it
            // starts at the shape's top and otherwise upward from its bottom, staying inside the
            // shape.
            if (cut.height() < lowest && cut.top() == shape.top())
                cut.setBottom(std::min(shape.bottom(), cut.top() + lowest));
            else if (cut.height() < lowest)
                cut.setTop(std::max(shape.top(), cut.bottom() - lowest));
        }
        painter.save();
        painter.resetTransform();
        painter.setClipRect(QRect(reach.left(), top, reach.width(), end - top), Qt::IntersectClip);
        painter.setTransform(transform);
        if (alike && paintAlike)
            paintAlike(cut);
        else
            paint(cut);
        painter.restore();
        top = end;
    }
}

void PaintBands::fillRect(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    // An opaque fill is copied in, not blended.
    if (colour.alpha() == 255 && painter.opacity() >= 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        painter.fillRect(rect, colour);
        return;
    }
    // A translucent colour, reduced opacity or any other composition mode is painted in bands of
    // fillLines.
    paint(painter, rect, fillLines, [&] { painter.fillRect(rect, colour); });
}
