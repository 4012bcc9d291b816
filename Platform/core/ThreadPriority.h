#pragma once

// How much of the processors a thread of the program's own takes when they are short.
class ThreadPriority
{
public:
    // The calling thread gives way to the others of the program: work done beside the thread
    // the user waits on, which would otherwise take turns from it. `niceness` runs from 1 (gives
    // way a little) to 19 (runs only when nothing else would); a thread already nicer stays so.
    static void giveWay(int niceness);
};
