#include "longnotes/TurnTimingApplication.h"

#include "BenchTiming.h"

#include <QMetaEnum>
#include <QThread>

QString TurnTimingApplication::Turn::what() const
{
    if (type == QEvent::None)
        return receiver;
    return QStringLiteral("%1 to a %2")
        .arg(QLatin1String(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)), receiver);
}

void TurnTimingApplication::noteTurn(double milliseconds, const QString& what)
{
    if (milliseconds > m_longest.milliseconds)
        m_longest = Turn {milliseconds, QEvent::None, what};
}

bool TurnTimingApplication::notify(QObject* receiver, QEvent* event)
{
    // Only the events the loop hands out: those sent while one is handled are part of it.
    if (m_depth > 0 || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    ++m_depth;
    // Read before the event, which may delete its receiver.
    Turn turn {0, event->type(), QLatin1String(receiver->metaObject()->className())};
    BenchClock clock;
    const bool handled = QApplication::notify(receiver, event);
    turn.milliseconds = clock.wall();
    if (turn.milliseconds > m_longest.milliseconds)
        m_longest = turn;
    --m_depth;
    return handled;
}
