#include "Platform/core/ThreadPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int nicenessOfThisThread()
{
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

} // namespace

// Work beside the program's thread gives way to it, and only that work: a niceness set for the
// whole process would slow the thread the user waits on as much.
TEST(ThreadPriority, AThreadThatGivesWayLowersItselfAlone)
{
    const int before = nicenessOfThisThread();
    int worker = before;
    int stayed = before;
    std::thread([&] {
        ThreadPriority::giveWay(10);
        worker = nicenessOfThisThread();
        // Giving way less than it does already takes nothing back.
        ThreadPriority::giveWay(5);
        stayed = nicenessOfThisThread();
    }).join();
    EXPECT_EQ(worker, std::max(before, 10));
    EXPECT_EQ(stayed, worker);
    EXPECT_EQ(nicenessOfThisThread(), before);
}
