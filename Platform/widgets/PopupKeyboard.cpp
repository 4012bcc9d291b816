#include "Platform/widgets/PopupKeyboard.h"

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
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isWindow())
            menu->setFocus(Qt::PopupFocusReason);
    }
    return QObject::eventFilter(watched, event);
}
