/*
 * A checkable round swatch for one palette colour. `setTag` picks the colour by its palette index
 * and works out a darker outline for it. `paintEvent` draws the filled inner circle and, when the
 * button is checked, an outer ring around it, both centred by the widget's width.
 */
#include "Pelorins/board/ColourCircleButton.h"

#include "Pelorins/board/BoardColourPalette.h"
#include "PelorinsKit/model/LocalizedString.h"

#include <QPainter>
#include <algorithm>

ColourCircleButton::ColourCircleButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void ColourCircleButton::setTag(int tag)
{
    m_tag = tag;
    // Read by its place in the palette, counted from 1.
    setAccessibleName(local(QStringLiteral("Colour %1")).arg(tag + 1));
    const QColor colour = boardColour(tag);
    m_colour = colour;
    // The outline takes 0.2 off each channel and stops at 0. For example, red 0.9, green 0.1 and
    // blue 0.5 give 0.7, 0 and 0.3.
    m_strokeColour = QColor::fromRgbF(std::max(0.0f, colour.redF() - 0.2f), std::max(0.0f, colour.greenF() - 0.2f),
        std::max(0.0f, colour.blueF() - 0.2f));
    update();
}

QSize ColourCircleButton::sizeHint() const
{
    // Sized to the outer ring, so the ring drawn when checked fits inside.
    return QSize(int(outerRingSize), int(outerRingSize));
}

void ColourCircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The swatches are square: the width places both circles.
    const qreal width = this->width();
    if (isChecked()) {
        const qreal offset = (width - outerRingSize) / 2;
        painter.setPen(QPen(m_outerStrokeColour, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel offset and the size less one keep the one-pixel pen inside the circle's
        // square.
        painter.drawEllipse(QRectF(offset + 0.5, offset + 0.5, outerRingSize - 1, outerRingSize - 1));
    }
    // Until `setTag` has set the colours, no inner circle is drawn.
    if (m_colour && m_strokeColour) {
        const qreal offset = (width - innerRingSize) / 2;
        painter.setPen(QPen(*m_strokeColour, 1));
        painter.setBrush(*m_colour);
        painter.drawEllipse(QRectF(offset + 0.5, offset + 0.5, innerRingSize - 1, innerRingSize - 1));
    }
}
