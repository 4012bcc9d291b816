#include "Platform/core/PaintBands.h"
#include "support/GlobalPoolWatch.h"

#include <QImage>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Shape
{
    const char* name;
    qreal scale;
    qreal pixelRatio;
    int lines;
    // Whether drawn as one it reaches the pool, which the smoothed ring does not.
    bool pooledWhole;
    // Sets the painter up and returns what it draws and where.
    std::function<void(QPainter&)> setUp;
    QRectF area;
    std::function<void(QPainter&)> draw;
};

QImage painted(const Shape& shape, bool inBands, int* handOvers = nullptr)
{
    QImage image(QSize(320, 640) * shape.pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(shape.pixelRatio);
    image.fill(QColor(40, 90, 160));
    const GlobalPoolWatch watch;
    {
        QPainter painter(&image);
        painter.scale(shape.scale, shape.scale);
        shape.setUp(painter);
        if (inBands)
            PaintBands::paint(painter, shape.area, shape.lines, [&] { shape.draw(painter); });
        else
            shape.draw(painter);
    }
    if (handOvers)
        *handOvers = watch.handOvers();
    return image;
}

// Translucent and smoothed shapes far taller than a band, at whole and fractional scales and on
// a screen of two device pixels a pixel: in bands, the same pixels, none of them blended on
// another thread.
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
    const QRectF card(4, 3, 292, 500);
    const auto roundedCard = [card](QPainter& painter) { painter.drawRoundedRect(card, 12, 12); };
    const Shape shapes[] = {
        {"fill", 1, 1, PaintBands::fillLines, true, [](QPainter&) {}, QRectF(0, 0, 320, 640),
            [translucent](QPainter& painter) { painter.fillRect(QRectF(0, 0, 320, 640), translucent); }},
        {"rounded card", 1, 1, PaintBands::shapeLines, true, smooth, card, roundedCard},
        {"rounded card zoomed", 1.23, 1, PaintBands::shapeLines, true, smooth, card, roundedCard},
        {"rounded card on a dense screen", 1, 2, PaintBands::shapeLines, true, smooth, card, roundedCard},
        {"ring", 1, 1, PaintBands::shapeLines, false, ring, card.adjusted(-2, -2, 2, 2), roundedCard},
        {"pill", 1, 1, PaintBands::shapeLines, true, smooth, QRectF(8, 12, 280, 130),
            [](QPainter& painter) { painter.drawRoundedRect(QRectF(8, 12, 280, 130), 40, 40); }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        int whole = 0;
        const QImage expected = painted(shape, false, &whole);
        EXPECT_EQ(whole > 0, shape.pooledWhole);
        int inBands = 0;
        EXPECT_EQ(painted(shape, true, &inBands), expected);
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
