#include "Platform/widgets/PopupKeyboard.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QMenu>

void PopupKeyboard::install()
{
    static PopupKeyboard* installed = [] {
        auto* filter = new PopupKeyboard(qApp);
        qApp->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(installed)
}

bool PopupKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isWindow()) {
            menu->setFocus(Qt::PopupFocusReason);
            // Qt tells of no focus on a menu, which tells of its items itself: a screen reader is
            // told once the menu shows.
            QMetaObject::invokeMethod(
                menu,
                [menu] {
                    if (!menu->isVisible() || !menu->hasFocus())
                        return;
                    QAccessibleEvent told(menu, QAccessible::Focus);
                    QAccessible::updateAccessibility(&told);
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}
