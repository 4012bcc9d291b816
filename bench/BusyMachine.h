#pragma once

#include <QList>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Keeps the machine busy while it lives: `count` processes that only spin, at normal priority, as
// other programs a user runs would. Made before the application starts threads, since it forks.
class BusyMachine
{
public:
    explicit BusyMachine(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                // Gone with the bench, however it ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;)
                    asm volatile("");
            }
            if (child > 0)
                m_children.append(child);
        }
    }
    ~BusyMachine()
    {
        for (const pid_t child : m_children)
            kill(child, SIGKILL);
        for (const pid_t child : m_children)
            waitpid(child, nullptr, 0);
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

    int count() const { return int(m_children.size()); }

private:
    QList<pid_t> m_children;
};
