#pragma once

#include <QThread>
#include <QThreadPool>
#include <QtCore/private/qthreadpool_p.h>
#include <atomic>

// Tells whether anything handed work to the program-wide thread pool while it lived. Qt's raster
// engine splits a large blend into pieces for that pool and waits for them, so a paint that
// reaches it waits on threads the system may not run at once. The watch keeps the pool to one
// thread and holds it: work handed over queues, the watch sees it, counts it and lets it run,
// and the next watcher queues behind it.
class GlobalPoolWatch
{
public:
    GlobalPoolWatch()
        : m_pool(QThreadPool::globalInstance())
        , m_threads(m_pool->maxThreadCount())
    {
        m_pool->waitForDone();
        m_pool->setMaxThreadCount(1);
        watch();
    }

    ~GlobalPoolWatch()
    {
        m_stop = true;
        m_pool->waitForDone();
        m_pool->setMaxThreadCount(m_threads);
    }

    GlobalPoolWatch(const GlobalPoolWatch&) = delete;
    GlobalPoolWatch& operator=(const GlobalPoolWatch&) = delete;

    // Times work was found queued; each time may be several pieces handed over at once.
    int handOvers() const { return m_handOvers; }

private:
    void watch()
    {
        m_pool->start([this] {
            auto* pool = static_cast<QThreadPoolPrivate*>(QObjectPrivate::get(m_pool));
            while (!m_stop) {
                bool queued = false;
                {
                    const QMutexLocker locker(&pool->mutex);
                    queued = !pool->queue.isEmpty();
                }
                if (queued) {
                    ++m_handOvers;
                    // Queued behind what was handed over, which runs first on the thread freed.
                    watch();
                    return;
                }
                QThread::usleep(200);
            }
        });
    }

    QThreadPool* m_pool;
    int m_threads;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_handOvers {0};
};
