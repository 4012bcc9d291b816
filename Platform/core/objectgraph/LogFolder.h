#pragma once

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

// Folds a store's write-ahead log into the store's file on a thread of its own, with a
// connection of its own, when asked. Left to SQLite, the save that makes the log long folds it
// itself before it returns: it reads back every page it has just logged, writes each into the
// file and waits for the disk a second time, which doubles what a large import waits for.
// Folding is passive: it never waits for, nor holds up, a save or a read of the store.
class LogFolder
{
public:
    explicit LogFolder(QString path);
    // Waits for a fold in progress, then closes the connection.
    ~LogFolder();
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    // Asks for the log to be folded; returns at once. Asks made during a fold make one more.
    void fold();

private:
    void run();

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_asked;
    bool m_foldAsked = false;
    bool m_stopping = false;
    std::thread m_thread;
};
