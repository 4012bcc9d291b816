#pragma once

// How far a view scrolls at one step of a drag whose pointer is near or past one of its edges:
// the nearer the edge, or the further past it, the faster, up to `maximumStep`.
class EdgeAutoscroll
{
public:
    // How near an edge the pointer starts the scrolling.
    static constexpr int band = 40;
    static constexpr int maximumStep = 40;

    // The step for a pointer at `position` along a view of `length` (0 is its start): negative
    // towards the start, positive towards the end, 0 away from both edges.
    static int step(int position, int length);
};
