#include "Pelorins/column/HeaderTextFieldCell.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

// A header's shadow is blurred only as far as its text reaches, the count included: it fades out
// to nothing at its edges, and looks the same over a column of any width.

namespace {

// The header drawn over a clear image, its text clear too when `shadowOnly`.
QImage drawn(const QString& text, qreal frameWidth, bool shadowOnly = false)
{
    HeaderTextFieldCell cell;
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    cell.setFont(font);
    cell.setText(text);
    cell.setTextColour(shadowOnly ? QColor(Qt::transparent) : QColor(Qt::white));
    cell.setShadowColour(QColor(0, 0, 0, 255));
    QImage image(900, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.drawInterior(painter, QRectF(10, 5, frameWidth, 30));
    return image;
}

} // namespace

TEST(HeaderTextFieldCell, TheShadowFadesOutAndIsTheSameOverAnyWidthTheTextFitsIn)
{
    for (const QString& text : {QStringLiteral("Stage 1   12/250"), QStringLiteral("W"), QStringLiteral("Done  7/8000")}) {
        const QImage narrow = drawn(text, 200);
        EXPECT_EQ(narrow, drawn(text, 420)) << text.toStdString();
        EXPECT_EQ(narrow, drawn(text, 860)) << text.toStdString();

        const QImage shadow = drawn(text, 860, true);
        int darkest = 0;
        int edge = 0;
        for (int y = 0; y < shadow.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(shadow.constScanLine(y));
            int last = -1;
            for (int x = 0; x < shadow.width(); ++x) {
                darkest = std::max(darkest, qAlpha(row[x]));
                if (qAlpha(row[x]) > 0)
                    last = x;
            }
            if (last >= 0)
                edge = std::max(edge, qAlpha(row[last]));
        }
        EXPECT_GT(darkest, 0) << text.toStdString() << ": the shadow is drawn";
        EXPECT_LE(edge * 10, darkest) << text.toStdString() << ": the shadow is cut off, not faded out";
    }
}

// The count beside a title changes the title's room at a search keystroke: a title that fits either
// way keeps its shadow, not blurred again; one cut shorter gets a shadow of its own.
TEST(HeaderTextFieldCell, TheShadowIsMadeAgainOnlyWhenTheTitleShowsOtherwise)
{
    HeaderTextFieldCell cell;
    cell.setText(QStringLiteral("Stage 1"));
    cell.setShadowColour(QColor(0, 0, 0, 255));
    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    cell.drawInterior(painter, QRectF(10, 5, 300, 30));
    const qint64 made = cell.shadow().cacheKey();
    cell.drawInterior(painter, QRectF(10, 5, 260, 30));
    EXPECT_EQ(cell.shadow().cacheKey(), made) << "room to spare either way";
    cell.drawInterior(painter, QRectF(10, 5, 20, 30));
    EXPECT_NE(cell.shadow().cacheKey(), made) << "the title cut short";
}
