#pragma once

#include "BenchTiming.h"

#include <QByteArray>
#include <algorithm>

// A fixed piece of work that reads memory, to time beside the program's own: on a virtual machine
// the processor can stall for tens of milliseconds inside work that reads memory, counted as the
// thread's own time, and far more often than inside arithmetic. How often the same work of a
// frame's or a keystroke's length goes over a goal tells what the machine adds to any figure.
class MachineStalls
{
public:
    // Reads spread over `bytes` of memory, written once first so that no read takes fresh memory.
    explicit MachineStalls(qsizetype bytes)
        : m_memory(std::max<qsizetype>(bytes, pageSize), '\1')
    {
    }

    qsizetype megabytes() const { return m_memory.size() >> 20; }

    // Reads that take about `milliseconds` of processor time here.
    qsizetype readsFor(double milliseconds)
    {
        return unitsTakingAbout(milliseconds, 200000, [this](qsizetype reads) { read(reads); });
    }

    // The processor time `reads` reads took: a line of a page at a time, the pages in a scattered
    // order, as a frame's or a keystroke's work reaches over its data.
    double timedRead(qsizetype reads)
    {
        const double start = threadMilliseconds();
        read(reads);
        return threadMilliseconds() - start;
    }

private:
    static constexpr qsizetype pageSize = 4096;

    [[gnu::noinline]] void read(qsizetype reads)
    {
        const quint32 pages = quint32(m_memory.size() / pageSize);
        const char* memory = m_memory.constData();
        quint32 value = 1;
        quint32 sum = 0;
        for (qsizetype i = 0; i < reads; ++i) {
            value = value * 1664525u + 1013904223u;
            sum += quint8(memory[qsizetype(value % pages) * pageSize + (i & 63) * 64]);
        }
        // Kept, so that the reads are not dropped.
        m_sum = m_sum + sum;
    }

    QByteArray m_memory;
    volatile quint32 m_sum = 0;
};
