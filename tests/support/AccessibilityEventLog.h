#pragma once

#include <QAccessible>
#include <QObject>
#include <QSet>
#include <utility>

// What assistive technology is told while it lives: which event, of which object. It takes the
// place of the platform's bridge meanwhile.
struct AccessibilityEventLog
{
    static inline AccessibilityEventLog* current = nullptr;

    AccessibilityEventLog()
    {
        current = this;
        previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (current)
                current->told.insert({event->type(), event->object()});
        });
    }
    ~AccessibilityEventLog()
    {
        QAccessible::installUpdateHandler(previous);
        current = nullptr;
    }
    AccessibilityEventLog(const AccessibilityEventLog&) = delete;
    AccessibilityEventLog& operator=(const AccessibilityEventLog&) = delete;

    bool wasTold(QAccessible::Event event, const QObject* object) const
    {
        return told.contains({event, const_cast<QObject*>(object)});
    }

    QSet<std::pair<QAccessible::Event, QObject*>> told;
    QAccessible::UpdateHandler previous = nullptr;
};
