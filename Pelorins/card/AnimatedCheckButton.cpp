/*
 * Draws a check box in code and keeps its look in a few fields (fill, border, tick stroke, scale,
 * opacity). updateColours sets these fields at once for a state, and animations move them over
 * time. Every click, whether from the pointer, the keyboard or an assistive toggle, goes through
 * clickedByUser. That either tells the subclass at once or runs fill, stroke and optional spring
 * animations, after which strokeStopped tells the subclass through tellTarget, sometimes after a
 * delay. The owner then calls setState, which stops every animation and snaps the box to the new
 * state; the subclass's Design picks among these behaviours.
 */
#include "Pelorins/card/AnimatedCheckButton.h"

#include "Pelorins/common/ColourHelpers.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// Shared by every check button. scaled() multiplies durations by it and clamps the result to at
// least 1 ms, so a factor of 0 still runs each animation for 1 ms.
double g_timeScale = 1.0;

// The tick as a short stroke down to the right and a long one up to the right, in the tick's
// own 11 x 8 box.
const QPointF tickPoints[] = {{0, 5}, {3, 8}, {11, 0}};
constexpr int springMilliseconds = 500;

// Changes only the local copy's alpha, leaving the caller's colour as it was.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// The part of the tick that `strokeEnd` (0 to 1) of its length covers.
QPainterPath partialTick(qreal strokeEnd)
{
    // Example: the first stroke is 3√2 ≈ 4.24 long and the second √128 ≈ 11.31. At strokeEnd 0.5
    // the remaining length is ≈ 7.78, which draws the whole first stroke and then 3.54 / 11.31 ≈
    // 0.31 of the second.
    QPainterPath path;
    path.moveTo(tickPoints[0]);
    const qreal first = QLineF(tickPoints[0], tickPoints[1]).length();
    const qreal second = QLineF(tickPoints[1], tickPoints[2]).length();
    qreal remaining = strokeEnd * (first + second);
    const QLineF segments[] = {{tickPoints[0], tickPoints[1]}, {tickPoints[1], tickPoints[2]}};
    for (const QLineF& segment : segments) {
        // Stops once the covered length is used up, so strokeEnd 0 gives a path holding only its
        // starting point.
        if (remaining <= 0)
            break;
        const qreal length = segment.length();
        // The min caps a segment at its end point when more length remains than the segment has.
        path.lineTo(segment.pointAt(std::min(1.0, remaining / length)));
        remaining -= length;
    }
    return path;
}

} // namespace

double AnimatedCheckButton::timeScale()
{
    return g_timeScale;
}

void AnimatedCheckButton::setTimeScale(double scale)
{
    g_timeScale = scale;
}

AnimatedCheckButton::AnimatedCheckButton(const Design& design, int width, QWidget* parent)
    : QAbstractButton(parent)
    , m_design(design)
    , m_width(width)
{
    setText(QString());
    // Its owner may draw it smaller (a zoomed card): it keeps its look at any size it is given.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Starts at its design width; paintEvent scales the drawing to whatever width it is later
    // given.
    resize(width, width);
    // No Tab stop: its card hands it the keyboard (a Space typed then ticks it).
    setFocusPolicy(Qt::NoFocus);
    // With tracking off, move events come only while a mouse button is held, which is all
    // mouseMoveEvent handles.
    setMouseTracking(false);
    // The pointer is tracked by hand and never clicks: whatever clicks is a key or a reader.
    connect(this, &QAbstractButton::clicked, this, &AnimatedCheckButton::clickedByUser);
    // A screen reader toggles a check box, which flips it at once: the box shows its state again
    // and asks its owner, as a click does.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        // A toggle that already matches m_state is ignored, such as the one setState causes
        // through setChecked.
        if (checked == (m_state == 1))
            return;
        // Blocks signals, so putting the checked state back does not run this handler again.
        const QSignalBlocker quiet(this);
        setChecked(m_state == 1);
        clickedByUser();
    });
    updateColours();
}

bool AnimatedCheckButton::isAnimating() const
{
    for (const QPointer<QVariantAnimation>& animation : {m_fillAnimation, m_strokeAnimation, m_springAnimation})
        if (animation && animation->state() == QAbstractAnimation::Running)
            return true;
    return false;
}

void AnimatedCheckButton::setState(int state)
{
    m_state = state;
    // A box that reads as a check box reads ticked as it shows.
    setChecked(state == 1);
    // A state the owner sets clears the click flag, so buttonClicked() reads false until the next
    // completed click.
    m_buttonClicked = false;
    // stopAnimations also resets scale and stroke end to 1, so updateColours starts from a
    // full-size circle and a whole tick.
    stopAnimations();
    updateColours();
    update();
}

void AnimatedCheckButton::setTickShown(bool shown)
{
    if (m_tickShown == shown)
        return;
    m_tickShown = shown;
    update();
}

int AnimatedCheckButton::scaled(int milliseconds) const
{
    // Example: with a factor of 0.01, the 500 ms spring lasts 5 ms.
    return std::max(1, qRound(milliseconds * g_timeScale));
}

AnimatedCheckButton::Colours AnimatedCheckButton::resolveColours() const
{
    const QPalette& colours = palette();
    const QColor label = colours.color(QPalette::Text);
    // A window lightness below 128 out of 255 counts as dark, which gives the off circle a
    // stronger border.
    const bool dark = colours.color(QPalette::Window).lightness() < 128;
    const QColor accent = colours.color(QPalette::Highlight);
    Colours resolved;
    resolved.on = accent;
    resolved.onHighlighted = darker(accent);
    resolved.off = Qt::transparent;
    resolved.offHighlighted = withAlpha(label, 0.10);
    resolved.tertiary = withAlpha(label, 0.26);
    resolved.circleBorder = dark ? withAlpha(label, 0.50) : resolved.tertiary;
    resolved.tickOn = Qt::white;
    resolved.tickOff = label;
    return resolved;
}

void AnimatedCheckButton::updateColours()
{
    const Colours colours = resolveColours();
    // On means an accent fill (darker while pressed), a whole white tick and no border. Off means
    // a 1-unit border and, while pressed, a faint fill; if the design asks for it, a tick preview
    // on a circle shrunk to 0.9 is also shown.
    if (m_state == 1) {
        m_fill = m_highlighted ? colours.onHighlighted : colours.on;
        m_tickColour = colours.tickOn;
        m_tickShown = true;
        m_strokeEnd = 1.0;
        m_borderWidth = 0.0;
        m_border = colours.tertiary;
    } else {
        m_borderWidth = 1.0;
        m_border = colours.circleBorder;
        if (m_highlighted) {
            m_fill = colours.offHighlighted;
            if (m_design.pressPreviewsTick) {
                m_tickShown = true;
                m_strokeEnd = 1.0;
                m_scale = 0.9;
            }
        } else {
            m_tickShown = false;
            m_fill = colours.off;
            // Only designs that preview the tick reset the scale here, since only they shrink it.
            if (m_design.pressPreviewsTick)
                m_scale = 1.0;
        }
        m_tickColour = colours.tickOff;
    }
    update();
}

void AnimatedCheckButton::stopAnimations()
{
    // Takes the address of each QPointer member, so every one can be tested, stopped and deleted;
    // deleting the animation clears its QPointer.
    for (QPointer<QVariantAnimation>* animation : {&m_fillAnimation, &m_strokeAnimation, &m_springAnimation}) {
        if (*animation) {
            (*animation)->disconnect(this);
            (*animation)->stop();
            delete animation->data();
        }
    }
    // Leaves a full-size circle and a whole tick as the look that setState and a new toggle start
    // from.
    m_scale = 1.0;
    m_strokeEnd = 1.0;
}

void AnimatedCheckButton::animateToggle()
{
    stopAnimations();
    const Colours colours = resolveColours();
    const int duration = scaled(m_design.animationMilliseconds);
    // State 1 animates towards off, and any other state animates towards on.
    const bool towardsOff = m_state != 0;
    // The border snaps to its end look at once; only the fill, the stroke and the spring move.
    m_borderWidth = towardsOff ? 1.0 : 0.0;
    m_border = towardsOff ? colours.circleBorder : colours.tertiary;
    if (!towardsOff) {
        m_tickColour = colours.tickOn;
        m_tickShown = true;
    }

    // Parented to the button, though stopAnimations deletes each one before any replacement is
    // made.
    m_fillAnimation = new QVariantAnimation(this);
    m_fillAnimation->setDuration(duration);
    m_fillAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    m_fillAnimation->setStartValue(m_fill);
    m_fillAnimation->setEndValue(towardsOff ? colours.off : colours.on);
    connect(m_fillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.value<QColor>();
        update();
    });
    m_fillAnimation->start();

    // The spring runs only towards on and only when the design asks for it.
    if (!towardsOff && m_design.springsOn) {
        m_springAnimation = new QVariantAnimation(this);
        m_springAnimation->setDuration(scaled(springMilliseconds));
        m_springAnimation->setEasingCurve(QEasingCurve::OutElastic);
        m_springAnimation->setStartValue(0.9);
        m_springAnimation->setEndValue(1.0);
        connect(m_springAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_scale = value.toReal();
            update();
        });
        m_springAnimation->start();
    }

    m_strokeAnimation = new QVariantAnimation(this);
    m_strokeAnimation->setDuration(duration);
    // Going off erases the tick from whole to nothing; going on draws it from nothing.
    m_strokeAnimation->setStartValue(towardsOff ? 1.0 : 0.0);
    m_strokeAnimation->setEndValue(towardsOff ? 0.0 : 1.0);
    connect(m_strokeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_strokeEnd = value.toReal();
        update();
    });
    // The stroke's end, not the fill's or the spring's, decides when the owner is told; a longer
    // spring may still be running at that point.
    connect(m_strokeAnimation, &QVariantAnimation::finished, this, &AnimatedCheckButton::strokeStopped);
    m_strokeAnimation->start();
}

void AnimatedCheckButton::strokeStopped()
{
    // There are three endings: re-apply the state's look after telling, hide the tick and tell at
    // once when going off, or tell after a delay when going on.
    if (m_design.reappliesColoursAfterStroke) {
        tellTarget();
        updateColours();
        return;
    }
    // Going off hides the tick first, so no preview is left on the off look.
    if (m_state == 1) {
        setTickShown(false);
        tellTarget();
        return;
    }
    // The card may be reused for another one, or go, while the delay runs.
    QPointer<AnimatedCheckButton> self(this);
    // The delay is scaled like the animations.
    QTimer::singleShot(scaled(m_design.delayAfterStrokeMilliseconds), this, [self] {
        if (self)
            self->tellTarget();
    });
}

void AnimatedCheckButton::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are ignored, so the event reaches the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The pressed look: a highlighted fill, and for some designs a tick preview.
    m_highlighted = true;
    updateColours();
}

void AnimatedCheckButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Dragging out while pressed drops the pressed look and coming back restores it; colours
    // update only when this changes.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != m_highlighted) {
        m_highlighted = inside;
        updateColours();
    }
}

void AnimatedCheckButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    m_highlighted = false;
    // A release outside cancels the press without a click.
    if (!inside) {
        updateColours();
        return;
    }
    // These overrides never call the base handlers, so QAbstractButton emits no clicked for the
    // pointer; the click is made here instead.
    clickedByUser();
}

void AnimatedCheckButton::clickedByUser()
{
    // Set before any telling, so buttonClicked() already reads true inside tellTarget.
    m_buttonClicked = true;
    if (m_design.tellsAtOnceWhenOn && m_state == 1) {
        updateColours();
        tellTarget();
        return;
    }
    animateToggle();
}

void AnimatedCheckButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // A palette change during an animation is not applied, since updateColours would overwrite the
    // fields the animation is moving.
    if (event->type() == QEvent::PaletteChange && !isAnimating())
        updateColours();
}

void AnimatedCheckButton::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void AnimatedCheckButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // Drawn in the button's own units, whatever size the column's zoom gives it.
    const qreal unit = width() / qreal(m_width);
    painter.scale(unit, unit);
    const qreal w = m_width;
    // Scales about the centre, so the spring and the press preview shrink the circle in place.
    painter.translate(w / 2, w / 2);
    painter.scale(m_scale, m_scale);
    painter.translate(-w / 2, -w / 2);

    // Inset by half the border width, so the stroke, which is centred on the edge, stays inside
    // the w × w box.
    const QRectF box
        = QRectF(0, 0, w, w).adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2, -m_borderWidth / 2);
    // A negative design radius gives half the width, so the box is a circle.
    const qreal radius = m_design.cornerRadius < 0 ? box.width() / 2 : m_design.cornerRadius;
    painter.setBrush(m_fill);
    painter.setPen(m_borderWidth > 0 ? QPen(m_border, m_borderWidth) : Qt::NoPen);
    painter.drawRoundedRect(box, radius, radius);

    // Nothing more is drawn while the tick is hidden or its stroke has not started.
    if (!m_tickShown || m_strokeEnd <= 0)
        return;
    // Moves to where the tick's own 11 × 8 box sits in the button.
    painter.translate(m_design.tickPosition);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_tickColour, m_design.tickLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(partialTick(m_strokeEnd));
}
