#include "Platform/core/objectgraph/LogFolder.h"

#include "Platform/core/ConsoleLog.h"

#include <QFile>
#include <sqlite3.h>

LogFolder::LogFolder(QString path)
    : m_path(std::move(path))
{
}

LogFolder::~LogFolder()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_asked.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void LogFolder::fold()
{
    {
        const std::lock_guard lock(m_mutex);
        m_foldAsked = true;
    }
    // Started with the first fold, so that a store that never grows a long log has no thread.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_asked.notify_one();
}

void LogFolder::run()
{
    sqlite3* db = nullptr;
    // The connection is this thread's alone.
    if (sqlite3_open_v2(
            QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK
        // The file is synced once the pages are in it, before the log may be written over.
        || sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Unfolded, the log only grows until the store is closed, which folds it.
        ConsoleLog::write(QStringLiteral("cannot fold the log of %1: %2")
                              .arg(m_path, QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory")));
        sqlite3_close(db);
        return;
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_asked.wait(lock, [this] { return m_foldAsked || m_stopping; });
        if (m_stopping)
            break;
        m_foldAsked = false;
        lock.unlock();
        // Busy when another connection folds the log meanwhile: nothing is lost, the next save
        // that finds the log long asks again.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
    lock.unlock();
    sqlite3_close(db);
}
