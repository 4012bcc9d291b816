#pragma once

// Assistive technology is told of a focus only on what is on the screen, and on what reads as
// having the keyboard. Qt's tables tell of a focus on each cell made current, even in a calendar
// that is put away, and a screen reader read such a cell out as where the keyboard went; a list
// or a tree that takes the keyboard tells of itself after its current row, and was heard instead
// of the row.
class AccessibleFocusFilter
{
public:
    // Once for the application; later calls change nothing. A handler installed after it (a
    // test's) takes its place until it gives it back.
    static void install();
};
