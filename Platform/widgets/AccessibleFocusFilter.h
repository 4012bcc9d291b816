#pragma once

// Assistive technology is told of a focus only on what is on the screen. Qt's tables tell of a
// focus on each cell made current, even in a calendar that is put away, and a screen reader reads
// such a cell out as where the keyboard went.
class AccessibleFocusFilter
{
public:
    // Once for the application; later calls change nothing. A handler installed after it (a
    // test's) takes its place until it gives it back.
    static void install();
};
