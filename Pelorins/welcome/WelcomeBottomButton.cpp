#include "Pelorins/welcome/WelcomeBottomButton.h"

#include "Platform/widgets/FocusFrame.h"
#include "Platform/widgets/layers/Layer.h"

#include <QKeyEvent>
#include <QPainter>

WelcomeBottomButton::WelcomeBottomButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);
}

void WelcomeBottomButton::setDrawnButton(std::weak_ptr<const Layer> layer)
{
    m_drawnButton = std::move(layer);
    update();
}

void WelcomeBottomButton::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    // The page repaints as its layers move, this button with it.
    const std::shared_ptr<const Layer> drawn = m_drawnButton.lock();
    const double shown = drawn ? drawn->presentedOpacity() : 1;
    if (shown <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(shown);
    FocusFrame::paint(painter, rect(), FocusFrame::buttonRadius);
}

void WelcomeBottomButton::keyPressEvent(QKeyEvent* event)
{
    // Space clicks on release, as every button does; Return and Enter click at once.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
