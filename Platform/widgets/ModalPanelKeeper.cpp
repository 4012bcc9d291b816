#include "Platform/widgets/ModalPanelKeeper.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdint>

namespace {

// The head of an X11 client message as the X protocol lays it out: a window manager's request
// to close a window comes as one.
struct ClientMessageHead
{
    std::uint8_t responseType;
    std::uint8_t format;
    std::uint16_t sequence;
    std::uint32_t window;
};
constexpr std::uint8_t clientMessage = 33;
// The bit set on events another client sent.
constexpr std::uint8_t sentEvent = 0x80;

} // namespace

ModalPanelKeeper::ModalPanelKeeper(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ModalPanelKeeper::~ModalPanelKeeper()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

void ModalPanelKeeper::bringPanelForward()
{
    QWidget* panel = QApplication::activeModalWidget();
    if (!panel)
        return;
    panel->raise();
    panel->activateWindow();
}

bool ModalPanelKeeper::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::WindowBlocked:
        if (!isHeldStill(window))
            m_heldStill.append(window);
        break;
    case QEvent::WindowUnblocked:
        m_heldStill.removeAll(window);
        break;
    case QEvent::FocusIn:
        // Made active by a click on it (the second of a double click that opened the panel):
        // the keys go back to the panel, where Escape and the shortcuts work.
        if (isHeldStill(window))
            bringPanelForwardSoon();
        break;
    case QEvent::Expose:
        // Shown afresh over what covered it: over the panel too, perhaps.
        if (window->isExposed() && isHeldStill(window))
            bringPanelForwardSoon();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool ModalPanelKeeper::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_heldStill.isEmpty())
        return false;
    const auto* head = static_cast<const ClientMessageHead*>(message);
    if ((head->responseType & ~sentEvent) != clientMessage)
        return false;
    for (const QPointer<QWindow>& window : std::as_const(m_heldStill)) {
        if (window && window->winId() == head->window) {
            bringPanelForwardSoon();
            break;
        }
    }
    return false;
}

bool ModalPanelKeeper::isHeldStill(const QWindow* window) const
{
    for (const QPointer<QWindow>& held : m_heldStill) {
        if (held == window)
            return true;
    }
    return false;
}

void ModalPanelKeeper::bringPanelForwardSoon()
{
    // Once the event that asked for it is handled, and once for all of a burst.
    if (m_bringing)
        return;
    m_bringing = true;
    QTimer::singleShot(0, this, [this] {
        m_bringing = false;
        bringPanelForward();
    });
}
