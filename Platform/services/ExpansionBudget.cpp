/*
 * Counts steps and reads the clock only every 256th; m_untilCheck starts at zero, so the first
 * spend already checks the time.
 */
#include "Platform/services/ExpansionBudget.h"

namespace {

constexpr int stepsBetweenChecks = 256;

} // namespace

ExpansionBudget::ExpansionBudget(qint64 milliseconds)
    : m_milliseconds(milliseconds)
{
    m_timer.start();
}

bool ExpansionBudget::spend()
{
    if (m_spent)
        return false;
    ++m_steps;
    if (--m_untilCheck > 0)
        return true;
    m_untilCheck = stepsBetweenChecks;
    m_spent = m_timer.elapsed() >= m_milliseconds;
    return !m_spent;
}
