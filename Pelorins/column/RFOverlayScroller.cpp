#include "Pelorins/column/RFOverlayScroller.h"

#include "Pelorins/column/VerticalScrollerDelegate.h"
#include "Platform/core/PaintBands.h"
#include "Platform/widgets/SectionedListView.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

constexpr qreal knobWidth = 7;
constexpr qreal knobInsetY = 2;

} // namespace

RFOverlayScroller::RFOverlayScroller(QScrollBar* follows, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
    , m_follows(follows)
    , m_fade(new QVariantAnimation(this))
    , m_fadeOutCheck(new QTimer(this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& alpha) { setAlphaValue(alpha.toReal()); });
    m_fadeOutCheck->setSingleShot(true);
    m_fadeOutCheck->setInterval(fadeOutCheckDelay);
    connect(m_fadeOutCheck, &QTimer::timeout, this, &RFOverlayScroller::fadeOutIfMouseNoLongerInBounds);

    setRange(m_follows->minimum(), m_follows->maximum());
    setPageStep(m_follows->pageStep());
    setSingleStep(m_follows->singleStep());
    setValue(m_follows->value());
    connect(m_follows, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        setPageStep(m_follows->pageStep());
        setRange(minimum, maximum);
    });
    connect(m_follows, &QScrollBar::valueChanged, this, [this](int value) {
        setValue(value);
        scrolled();
    });
    connect(this, &QScrollBar::valueChanged, m_follows, &QScrollBar::setValue);
}

void RFOverlayScroller::wheelEvent(QWheelEvent* event)
{
    // The scroller floats over its list: the wheel over it is the list's, which tells sideways
    // gestures (the board's) from vertical ones. A scroll bar alone would take both as its own.
    auto* list = qobject_cast<QAbstractScrollArea*>(parentWidget());
    if (!list) {
        QScrollBar::wheelEvent(event);
        return;
    }
    QWidget* viewport = list->viewport();
    QWheelEvent forwarded(viewport->mapFromGlobal(event->globalPosition()), event->globalPosition(),
        event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
        event->inverted(), event->source());
    QCoreApplication::sendEvent(viewport, &forwarded);
    event->setAccepted(forwarded.isAccepted());
}

void RFOverlayScroller::setAlphaValue(qreal alpha)
{
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    // The knob alone changes. The scroller lies over the cards, which paint what it covers again:
    // the whole length of the scroller repainted a strip of every card under it, and laid out
    // all their lines to do so, at each step of a fade in every column shown.
    if (hasSomethingToScroll())
        update(knobShape().toAlignedRect().adjusted(-1, -1, 1, 1));
}

void RFOverlayScroller::sliderChange(SliderChange)
{
    // As with a fade, only the knob's old and new places change: the scroll bar's own update of
    // its whole length repainted every card under it, and a board measuring its cards while idle
    // changes the range of every column many times. A scroller faded out repaints nothing.
    const QRect area = m_drawnKnob.united(knobArea());
    if (!area.isEmpty())
        update(area);
}

void RFOverlayScroller::animateAlphaValue(qreal alpha, int milliseconds)
{
    // A list whose rows all show has no scroller: a knob the length of the track would tell of
    // more to see.
    if (alpha > 0 && !hasSomethingToScroll())
        alpha = 0;
    m_fade->stop();
    if (milliseconds <= 0 || m_alpha == alpha) {
        setAlphaValue(alpha);
        return;
    }
    m_fade->setDuration(milliseconds);
    m_fade->setStartValue(m_alpha);
    m_fade->setEndValue(alpha);
    m_fade->start();
}

bool RFOverlayScroller::isFadeOutCheckPending() const
{
    return m_fadeOutCheck->isActive();
}

void RFOverlayScroller::fadeOut()
{
    animateAlphaValue(0.0, fadeOutDuration);
}

void RFOverlayScroller::fadeOutIfMouseNoLongerInBounds()
{
    if (!m_delegate)
        return;
    if (!m_delegate->mouseIsWithinBounds())
        fadeOut();
    else
        // Looked at again later: Qt sends no leave for a pointer that already rested there when
        // the column appeared, so waiting for one could keep the scroller shown for good.
        m_fadeOutCheck->start();
}

void RFOverlayScroller::scrolled()
{
    animateAlphaValue(1.0, defaultDuration);
    m_fadeOutCheck->start();
}

bool RFOverlayScroller::hasSomethingToScroll() const
{
    const auto* list = qobject_cast<const SectionedListView*>(parentWidget());
    return maximum() > minimum() && (!list || list->rowsReachPastView());
}

QRect RFOverlayScroller::knobArea() const
{
    if (m_alpha <= 0 || !hasSomethingToScroll())
        return {};
    return knobShape().toAlignedRect().adjusted(-1, -1, 1, 1);
}

void RFOverlayScroller::paintEvent(QPaintEvent* event)
{
    if (m_alpha <= 0 || !hasSomethingToScroll()) {
        if (event->region().contains(m_drawnKnob))
            m_drawnKnob = QRect();
        return;
    }
    m_drawnKnob = knobArea();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Faded as it is drawn: an opacity effect drew the scroller through a picture of its own at
    // every paint while it faded.
    painter.setOpacity(m_alpha);
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QRectF knob = knobShape();
    PaintBands::paintStretched(painter, knob, knob, knobWidth / 2, PaintBands::edgedFillLines,
        [&](const QRectF& cut) { painter.drawRoundedRect(cut, knobWidth / 2, knobWidth / 2); });
}

QRectF RFOverlayScroller::knobShape() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    return {(width() - knobWidth) / 2, slider.top() + knobInsetY, knobWidth,
        std::max<qreal>(knobWidth, slider.height() - 2 * knobInsetY)};
}

void RFOverlayScroller::enterEvent(QEnterEvent* event)
{
    QScrollBar::enterEvent(event);
    animateAlphaValue(1.0, fadeInDuration);
    m_fadeOutCheck->stop();
}

void RFOverlayScroller::mouseMoveEvent(QMouseEvent* event)
{
    QScrollBar::mouseMoveEvent(event);
    animateAlphaValue(1.0, 0);
}

void RFOverlayScroller::leaveEvent(QEvent* event)
{
    QScrollBar::leaveEvent(event);
    fadeOut();
}
