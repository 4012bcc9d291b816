/*
 * The step is half of how far the pointer lies inside the band, never below 2 and never above
 * `maximumStep`.
 */
#include "Platform/widgets/EdgeAutoscroll.h"

#include <algorithm>

int EdgeAutoscroll::step(int position, int length)
{
    const int fromStart = position;
    const int fromEnd = length - position;
    // With position 10: (40-10)/2 = 15, giving -15; with position -100: 140/2 = 70, capped at -40.
    if (fromStart < band)
        return -std::min(maximumStep, std::max(2, (band - fromStart) / 2));
    if (fromEnd < band)
        return std::min(maximumStep, std::max(2, (band - fromEnd) / 2));
    return 0;
}
