#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// How much work one request for events may spend on following repeating events. The clock is
// read every few hundred steps only, so a step may be very cheap.
class ExpansionBudget
{
public:
    explicit ExpansionBudget(qint64 milliseconds);

    // Counts one step of work; false once the time is spent (and from then on).
    bool spend();
    bool isSpent() const { return m_spent; }
    // The steps counted so far: the work itself, which the machine's load does not move.
    qint64 steps() const { return m_steps; }

private:
    QElapsedTimer m_timer;
    qint64 m_milliseconds;
    qint64 m_steps = 0;
    int m_untilCheck = 0;
    bool m_spent = false;
};
