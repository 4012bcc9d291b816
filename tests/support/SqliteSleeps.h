#pragma once

#include <atomic>
#include <sqlite3.h>

// While it lives, the connections opened by default go through a file system that counts how long
// SQLite asked to sleep, as its busy handler does while it waits for a lock held elsewhere: how
// long a connection waited, which the machine's load does not move.
class SqliteSleeps
{
public:
    SqliteSleeps()
    {
        m_underlying = sqlite3_vfs_find(nullptr);
        if (!m_underlying)
            return;
        m_counting = *m_underlying;
        m_counting.zName = "sleep-counting";
        m_counting.pNext = nullptr;
        m_counting.xSleep = &sleep;
        s_underlying = m_underlying;
        m_holds = sqlite3_vfs_register(&m_counting, 1) == SQLITE_OK;
    }
    ~SqliteSleeps()
    {
        if (m_holds)
            sqlite3_vfs_unregister(&m_counting);
        if (m_underlying)
            sqlite3_vfs_register(m_underlying, 1);
    }
    SqliteSleeps(const SqliteSleeps&) = delete;
    SqliteSleeps& operator=(const SqliteSleeps&) = delete;

    bool holds() const { return m_holds; }
    // The microseconds of sleep asked for so far.
    static long long microseconds() { return s_microseconds.load(); }

private:
    static int sleep(sqlite3_vfs*, int microseconds)
    {
        s_microseconds += microseconds;
        return s_underlying->xSleep(s_underlying, microseconds);
    }

    static inline std::atomic<long long> s_microseconds {0};
    static inline sqlite3_vfs* s_underlying = nullptr;
    sqlite3_vfs* m_underlying = nullptr;
    sqlite3_vfs m_counting {};
    bool m_holds = false;
};
