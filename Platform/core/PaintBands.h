#pragma once

#include <QRectF>
#include <functional>

class QColor;
class QPainter;

// Qt's raster engine hands a blend of 96 spans or more to the program-wide thread pool in pieces
// and waits until the pool's threads ran them all; when the system does not run them at once, a
// frame waits with nothing to do. It counts spans, the runs of pixels of one coverage, which a
// fill has one of a line and a smoothed curve one of each pixel along it. Painting a large
// translucent or smoothed shape in bands, the painter clipped to each, keeps every blend on the
// painting thread and draws the same pixels (a straight edge at a fractional place may round a
// step otherwise).
class PaintBands
{
public:
    // Lines of a band of a plain fill.
    static constexpr int fillLines = 64;
    // Lines of a band of a fill between straight smoothed edges, up to three spans a line.
    static constexpr int edgedFillLines = 24;
    // Lines of a band of a smoothed shape: a curved edge is a span a pixel, and a corner of up to
    // some 40 pixels' radius stays under 96 spans a band.
    static constexpr int shapeLines = 8;

    // Calls `paint` once for each band, `lines` device pixels high, of `area` (in the painter's
    // coordinates), the painter clipped to the band; at once for an area no higher than a band.
    static void paint(QPainter& painter, const QRectF& area, int lines, const std::function<void()>& paint);
    // As paint(), for a shape such as a rounded panel or its frame whose curves all lie within
    // `corner` of its top and bottom and whose rows between are alike: `paint` draws it in the
    // rectangle given, and each band draws it cut to the band and a margin around, so that the
    // cut shape is small and its false corners fall outside the band. Bands among the alike rows
    // are `lines` high, those along the curves shapeLines; `paintAlike`, when given, draws the
    // alike rows in the rectangle given without the shape's curves, as a plain rectangle.
    static void paintStretched(QPainter& painter, const QRectF& shape, const QRectF& area, qreal corner, int lines,
        const std::function<void(const QRectF&)>& paint, const std::function<void(const QRectF&)>& paintAlike = {});
    static void fillRect(QPainter& painter, const QRectF& rect, const QColor& colour);
};
