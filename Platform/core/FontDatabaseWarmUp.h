#pragma once

#include <thread>

// Reads the system's fonts into Qt's font database on a thread of its own while the program's
// thread goes on with its start (opening the store): the first text laid out waits for that list,
// which reading every font's description makes some tens of millions of instructions long. Qt's
// font database is safe to fill from any thread, and whoever needs it meanwhile waits for it as
// it would have waited for its own reading. The application object must outlive this.
class FontDatabaseWarmUp
{
public:
    FontDatabaseWarmUp();
    // Waits for the reading, should it not be done yet.
    ~FontDatabaseWarmUp();

    FontDatabaseWarmUp(const FontDatabaseWarmUp&) = delete;
    FontDatabaseWarmUp& operator=(const FontDatabaseWarmUp&) = delete;

private:
    std::thread m_thread;
};
