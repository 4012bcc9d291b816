#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <ctime>
#include <limits>
#include <sys/resource.h>

// The benchmarks' shared timing helpers.

inline double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The upper middle of an even count, so that a single slow run never becomes the figure.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Processor time of the whole process, every thread counted: unlike the wall clock, it does not
// grow when other programs keep the machine busy.
inline double processMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Processor time of the calling thread alone: what a pipeline's serial part costs, whatever the
// other threads and programs do.
inline double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Milliseconds the calling thread has waited, ready to run, for a processor that other threads or
// programs held: on a busy machine the wall time is the thread's work plus this. Zero where the
// system does not tell it.
inline double threadWaitingMilliseconds()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() / 1e6 : 0;
}

// How many units of `work` (called with a count of units) take about `milliseconds` of this
// thread's processor time here, from the fastest of a few tries of `trial` units: a try the
// machine stalled counts for nothing.
template<typename Work>
qsizetype unitsTakingAbout(double milliseconds, qsizetype trial, Work&& work)
{
    double fastest = std::numeric_limits<double>::max();
    for (int i = 0; i < 5; ++i) {
        const double start = threadMilliseconds();
        work(trial);
        fastest = std::min(fastest, threadMilliseconds() - start);
    }
    return std::max<qsizetype>(1, qsizetype(double(trial) * milliseconds / std::max(fastest, 1e-3)));
}

// Pages the process has faulted in so far: memory taken fresh from the system, a cost the
// machine's load does not move.
inline long pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Pages the calling thread has faulted in so far: which work of one thread takes fresh memory.
inline long threadPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The machine's load averages as the system gives them, to stand beside a wall-clock figure.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).trimmed() : QStringLiteral("unknown");
}

// Wall time and processor time since it started.
class BenchClock
{
public:
    BenchClock() { restart(); }
    void restart()
    {
        m_processorStart = processMilliseconds();
        m_wall.start();
    }
    double wall() const { return milliseconds(m_wall); }
    double processor() const { return processMilliseconds() - m_processorStart; }

private:
    QElapsedTimer m_wall;
    double m_processorStart = 0;
};
