/*
 * Times one user action at a time against a watched window. While it exists, the timer is an
 * application-wide event filter that notes any paint of that window. run clears pending work, the
 * longest-turn record and the paint flag. It then acts and waits for the end condition, with
 * callgrind collecting only meanwhile. Last it lets the program settle and takes the longest turn
 * seen.
 */
#include "longnotes/PathTimer.h"

#include "BenchTiming.h"
#include "longnotes/TurnTimingApplication.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <valgrind/callgrind.h>

PathTimer::PathTimer(QWidget* window, int settle)
    : m_window(window)
    , m_settleMilliseconds(settle)
{
    qApp->installEventFilter(this);
}

PathTimer::~PathTimer()
{
    qApp->removeEventFilter(this);
}

bool PathTimer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_painted) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A paint of any widget inside the same top-level window counts. The flag stays set until
        // the next run clears it.
        m_painted = widget && widget->window() == m_window->window();
    }
    // Returning false leaves every event to reach its receiver.
    return false;
}

bool PathTimer::waitFor(const std::function<bool()>& done, int milliseconds)
{
    BenchClock clock;
    // Woken now and then: `done` may turn true without an event.
    QTimer wake;
    // The 5 ms timer keeps WaitForMoreEvents from sleeping, so `done` is polled even when nothing
    // else happens.
    wake.start(5);
    while (!done()) {
        if (clock.wall() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void PathTimer::wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

PathFigure PathTimer::run(const QString& path, const std::function<void()>& act, const std::function<bool()>& done,
    Until until, int timeoutMilliseconds)
{
    TurnTimingApplication* application = TurnTimingApplication::instance();
    const bool counting = RUNNING_ON_VALGRIND;
    // Whatever the program was doing before is done with first.
    QApplication::processEvents();
    // Discards the turns from before the action, so that only this path's turns are measured.
    application->takeLongest();
    m_painted = false;
    // Collection is off at start, so this toggle turns it on, and the toggle after the wait turns
    // it off again.
    if (counting)
        CALLGRIND_TOGGLE_COLLECT;
    PathFigure figure;
    BenchClock clock;
    act();
    application->noteTurn(clock.wall(), path);
    figure.done
        = waitFor([&] { return (m_painted || until == Until::done) && (!done || done()); }, timeoutMilliseconds);
    figure.wall = clock.wall();
    if (counting) {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(qPrintable(path));
    }
    figure.load = loadAverage().section(QLatin1Char(' '), 0, 0);
    // Turns during the settle wait still count toward the longest, which is why takeLongest comes
    // after it.
    wait(m_settleMilliseconds);
    const TurnTimingApplication::Turn longest = application->takeLongest();
    figure.longestTurn = longest.milliseconds;
    figure.longestTurnWhat = longest.what();
    return figure;
}
