#pragma once

#include <QScrollBar>

class QTimer;
class QVariantAnimation;
class VerticalScrollerDelegate;

// A vertical scroller that floats over the content and draws only its knob. It follows another
// scroll bar (the list's own, which takes no room) both ways. It shows at once while the list
// scrolls and fades 1.5 s after the last step unless the pointer is over the list; it fades in
// when the pointer enters it and out when the pointer leaves it. Over a list whose rows all show
// it never shows.
class RFOverlayScroller : public QScrollBar
{
    Q_OBJECT

public:
    static constexpr int scrollerWidth = 11;
    static constexpr int fadeOutCheckDelay = 1500;
    static constexpr int fadeInDuration = 100;
    static constexpr int fadeOutDuration = 300;
    // The length of an animation that names none.
    static constexpr int defaultDuration = 250;

    RFOverlayScroller(QScrollBar* follows, QWidget* parent = nullptr);

    VerticalScrollerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VerticalScrollerDelegate* delegate) { m_delegate = delegate; }

    // How visible the scroller is, from 0 to 1.
    qreal alphaValue() const { return m_alpha; }
    // Animates the visibility to `alpha`.
    void animateAlphaValue(qreal alpha, int milliseconds);
    bool isFadeOutCheckPending() const;

    void fadeOut();
    void fadeOutIfMouseNoLongerInBounds();

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool hasSomethingToScroll() const;
    // Where the knob is drawn.
    QRectF knobShape() const;
    // What a paint of the knob where it is now covers; empty while it is not drawn.
    QRect knobArea() const;
    void setAlphaValue(qreal alpha);
    // The list scrolled one step.
    void scrolled();

    QScrollBar* m_follows = nullptr;
    VerticalScrollerDelegate* m_delegate = nullptr;
    qreal m_alpha = 0.0;
    // Where the knob was last drawn, until a paint without it covers that place.
    QRect m_drawnKnob;
    QVariantAnimation* m_fade = nullptr;
    QTimer* m_fadeOutCheck = nullptr;
};
