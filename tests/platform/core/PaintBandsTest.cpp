#include "Platform/core/PaintBands.h"
#include "Platform/widgets/FocusFrame.h"
#include "support/GlobalPoolWatch.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Shape
{
    const char* name;
    qreal scale;
    qreal pixelRatio;
    // Whether drawn as one it reaches the pool, which the smoothed ring does not.
    bool pooledWhole;
    // Sets the painter up.
    std::function<void(QPainter&)> setUp;
    QRectF bounds;
    // The curves' reach from the top and bottom, for a shape drawn stretched; 0 for bands alone.
    qreal corner;
    int lines;
    std::function<void(QPainter&, const QRectF&)> draw;
    // Draws its rows between the curves otherwise, as a filled panel's plain rectangle; none
    // draws them as the shape cut.
    std::function<void(QPainter&, const QRectF&)> alike = {};
    // How far a colour may differ: a rectangle's smoothed edge at a fractional place is drawn by
    // another rasteriser than a rounded one's, which rounds otherwise.
    int tolerance = 0;
};

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

QImage painted(const Shape& shape, bool inBands, int* handOvers)
{
    QImage image(QSize(320, 760) * shape.pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(shape.pixelRatio);
    image.fill(QColor(40, 90, 160));
    const GlobalPoolWatch watch;
    {
        QPainter painter(&image);
        painter.scale(shape.scale, shape.scale);
        shape.setUp(painter);
        const auto draw = [&](const QRectF& in) { shape.draw(painter, in); };
        if (!inBands)
            draw(shape.bounds);
        else if (shape.corner > 0)
            PaintBands::paintStretched(painter, shape.bounds, shape.bounds, shape.corner, shape.lines, draw,
                shape.alike ? [&](const QRectF& in) { shape.alike(painter, in); } : std::function<void(const QRectF&)>());
        else
            PaintBands::paint(painter, shape.bounds, shape.lines, [&] { draw(shape.bounds); });
    }
    *handOvers = watch.handOvers();
    return image;
}

// Translucent and smoothed shapes far taller than a band, at whole and fractional scales and on
// a screen of two device pixels a pixel: in bands, the same pixels (but for rounding), none of
// them blended on another thread.
TEST(PaintBands, DrawTheSamePixelsAsOneShapeWithoutThePoolsThreads)
{
    const QColor translucent(255, 255, 255, 150);
    const auto smooth = [translucent](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(translucent);
    };
    const auto ring = [](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(30, 120, 230), 2));
        painter.setBrush(Qt::NoBrush);
    };
    const auto rounded = [](qreal radius) {
        return [radius](QPainter& painter, const QRectF& in) { painter.drawRoundedRect(in, radius, radius); };
    };
    // Its pen is centred on its path, a pixel inside the bounds.
    const auto stroked
        = [](QPainter& painter, const QRectF& in) { painter.drawRoundedRect(in.adjusted(1, 1, -1, -1), 13, 13); };
    const QRectF card(4, 3, 292, 560);
    const QRectF frame = card.adjusted(-2, -2, 2, 2);
    const int edged = PaintBands::edgedFillLines;
    const auto plain = [](QPainter& painter, const QRectF& in) { painter.drawRect(in); };
    const auto focusFrame = [](QPainter& painter, const QRectF& in) { FocusFrame::paint(painter, in, 14); };
    const auto focusSides = [](QPainter& painter, const QRectF& in) { FocusFrame::paintSides(painter, in); };
    const Shape shapes[] = {
        {"fill", 1, 1, true, [](QPainter&) {}, QRectF(0, 0, 320, 640), 0, PaintBands::fillLines,
            [translucent](QPainter& painter, const QRectF& in) { painter.fillRect(in, translucent); }},
        {"rounded card", 1, 1, true, smooth, card, 12, edged, rounded(12), plain},
        {"rounded card zoomed", 1.23, 1, true, smooth, card, 12, edged, rounded(12), plain, 1},
        {"rounded card on a dense screen", 1, 2, true, smooth, card, 12, edged, rounded(12), plain},
        {"rounded card cut", 1.23, 1, true, smooth, card, 12, edged, rounded(12)},
        {"rounded card cut in bands alone", 1, 1, true, smooth, card, 0, PaintBands::shapeLines, rounded(12)},
        {"ring", 1, 1, false, ring, frame, 14, 6, stroked},
        {"ring zoomed", 1.23, 1, false, ring, frame, 14, 6, stroked},
        {"focus frame, its sides filled", 1, 1, false, [](QPainter&) {}, frame, 14, edged, focusFrame, focusSides},
        {"focus frame zoomed", 1.23, 1, false, [](QPainter&) {}, frame, 14, edged, focusFrame, focusSides, 1},
        {"focus frame on a dense screen", 1, 2, false, [](QPainter&) {}, frame, 14, edged, focusFrame, focusSides},
        {"pill", 1, 1, true, smooth, QRectF(8, 12, 280, 130), 0, PaintBands::shapeLines, rounded(40)},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        int whole = 0;
        const QImage expected = painted(shape, false, &whole);
        EXPECT_EQ(whole > 0, shape.pooledWhole);
        int inBands = 0;
        EXPECT_LE(largestDifference(painted(shape, true, &inBands), expected), shape.tolerance);
        EXPECT_EQ(inBands, 0);
    }
}

TEST(PaintBands, AnOpaqueFillIsDrawnAtOnceAndATranslucentOneInBands)
{
    QImage image(200, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const GlobalPoolWatch watch;
    QPainter painter(&image);
    PaintBands::fillRect(painter, QRectF(0, 0, 200, 400), QColor(255, 0, 0, 128));
    PaintBands::fillRect(painter, QRectF(0, 200, 200, 200), Qt::green);
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(128, 0, 0));
    EXPECT_EQ(image.pixelColor(10, 399), QColor(Qt::green));
    EXPECT_EQ(watch.handOvers(), 0);
}

} // namespace
