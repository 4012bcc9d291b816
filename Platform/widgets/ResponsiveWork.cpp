#include "Platform/widgets/ResponsiveWork.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

ResponsiveWork::ResponsiveWork(QWidget& window)
    : m_window(&window)
{
    qApp->installEventFilter(this);
}

ResponsiveWork::~ResponsiveWork()
{
    qApp->removeEventFilter(this);
}

bool ResponsiveWork::turn()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    return !m_cancelled;
}

bool ResponsiveWork::eventFilter(QObject* watched, QEvent* event)
{
    // Input for anything but the window waits for no one: it is dropped, as a modal window drops it.
    if (isInput(event->type()) && !isInWindow(watched))
        return true;
    return QObject::eventFilter(watched, event);
}

bool ResponsiveWork::isInWindow(const QObject* object) const
{
    if (!m_window)
        return false;
    // The window system's input reaches the window's native window first.
    if (const auto* native = qobject_cast<const QWindow*>(object))
        return native == m_window->windowHandle();
    for (const QObject* at = object; at; at = at->parent()) {
        if (at == m_window)
            return true;
        // A window of its own (a menu, another top level) is not the window's, whatever its parent.
        if (at->isWidgetType() && static_cast<const QWidget*>(at)->isWindow())
            return false;
    }
    return false;
}
