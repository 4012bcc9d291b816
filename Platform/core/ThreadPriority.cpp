#include "Platform/core/ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

void ThreadPriority::giveWay(int niceness)
{
    // Linux gives each thread a niceness of its own. A thread already nicer stays so: it never
    // takes more than it had.
    const auto thread = id_t(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current < niceness)
        setpriority(PRIO_PROCESS, thread, niceness);
}
