// The column view on the reference board of 10,000 cards, offscreen at 1440 x 900: the single
// list of every stage and day (10,000 cards in 373 sections) and the done column alone (8,000
// cards in 365 day sections). For each: the first paint from a freshly loaded store whose notes
// are not read yet, then a scroll from top to bottom in steps of 120 pixels, each frame
// rendered, with the median, the 99th percentile and the worst frame; then the same length of
// reading memory as often, which shows how many frames over the goal the machine's own stalls give.
//
// Usage: ColumnViewBench [--busy N] [--runs N] [--only single|done] [--frames N] [--slow] [store]; the reference
// dataset is written there first when the file does not exist (into a temporary folder when no
// store is named). --busy N keeps N more processes spinning at normal priority throughout, and the
// machine's load is printed beside each scroll. --runs and --only shorten a run: fewer first
// paints (the scroll is in the last) and one layout; --frames ends the scroll after N frames. Under
// callgrind started with --collect-atstart=no, only the frames are counted, each dumped on its own,
// so that the instructions of every frame can be read whatever the load. --slow lists each frame over the goal: its
// place in the scroll, what the scroll and the rendering took of it, the pages it faulted in and
// when it started on the monotonic clock, to find it in a profile recorded with that clock.
#include "BenchTiming.h"
#include "BusyMachine.h"
#include "LoadedStore.h"
#include "MachineStalls.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "ReferenceDataset.h"
#include "support/FakeColumnBoard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>
#include <valgrind/callgrind.h>
#include <vector>

namespace {

constexpr int scrollStep = 120;
constexpr double firstPaintGoal = 50.0;
constexpr double frameGoal = 16.0;

double percentile(QList<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(fraction * double(values.size()))));
}

void render(QWidget& widget, QImage& frame)
{
    QPainter painter(&frame);
    widget.render(&painter);
}

enum class Layout {
    singleList,
    doneColumn,
};

// Processor time the events of a frame took on the program's thread, by the class of the object
// they went to and their type; an event sent while another is handled counts apart from it.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_timing)
            return QApplication::notify(receiver, event);
        const double started = threadMilliseconds();
        m_nested.push_back(0);
        const bool handled = QApplication::notify(receiver, event);
        const double took = threadMilliseconds() - started;
        const double own = took - m_nested.back();
        m_nested.pop_back();
        if (!m_nested.empty())
            m_nested.back() += took;
        Spent& spent = m_spent[QStringLiteral("%1 %2").arg(receiver->metaObject()->className()).arg(event->type())];
        spent.milliseconds += own;
        ++spent.count;
        return handled;
    }

    void setTiming(bool timing) { m_timing = timing; }
    void forget() { m_spent.clear(); }
    // The three costliest of the frame.
    QString costliest() const
    {
        QList<std::pair<double, QString>> all;
        for (auto it = m_spent.cbegin(); it != m_spent.cend(); ++it)
            all.append({it->milliseconds, QStringLiteral("%1 x%2 %3 ms").arg(it.key()).arg(it->count).arg(it->milliseconds, 0, 'f', 2)});
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList top;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, all.size()); ++i)
            top.append(all.at(i).second);
        return top.join(QStringLiteral("; "));
    }

private:
    struct Spent
    {
        double milliseconds = 0;
        int count = 0;
    };
    bool m_timing = false;
    std::vector<double> m_nested;
    QHash<QString, Spent> m_spent;
};

// A frame over the goal and what it was made of.
struct SlowFrame
{
    int index = 0;
    int offset = 0;
    double scroll = 0;
    double render = 0;
    double processor = 0;
    double waiting = 0;
    long faults = 0;
    double startedAt = 0;
    QString costliest;
};

double monotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Result
{
    QList<double> firstPaints;
    QList<double> frames;
    int sections = 0;
    int cards = 0;
    QString loadBefore;
    QString loadAfter;
    QList<SlowFrame> slowFrames;
    // The machine's own stalls over work of a frame's length, timed after the scroll.
    double readingMilliseconds = 0;
    qsizetype readingMegabytes = 0;
    QList<double> readings;
};

// Reads memory for as long as the scroll's median frame took, as many times as there were frames
// (at most 10,000), one after the other, each timed on the wall clock as a frame is.
void timeTheMachine(Result& result)
{
    if (result.frames.isEmpty())
        return;
    MachineStalls stalls(4 << 20);
    result.readingMilliseconds = percentile(result.frames, 0.5);
    result.readingMegabytes = stalls.megabytes();
    const qsizetype reads = stalls.readsFor(result.readingMilliseconds);
    const qsizetype times = std::min<qsizetype>(result.frames.size(), 10000);
    for (qsizetype i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        stalls.timedRead(reads);
        result.readings.append(milliseconds(timer));
    }
}

// One column of the reference board on screen: the single list shows everything, the done
// column shows its days.
void run(const QString& path, Layout layout, Result& result, bool scroll, int mostFrames)
{
    LoadedStore store = load(path);
    Kanban* kanban = ReferenceDataset::largeBoard(*store.context);
    FakeColumnBoard board(kanban);
    board.scrollView()->show();
    const int section = layout == Layout::singleList ? 0 : int(kanban->column().size());
    if (layout == Layout::singleList)
        board.setViewAsMultiColumn(false);

    QImage frame(300, 900, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer firstPaint;
    firstPaint.start();
    MacKanbanColumnController& column = board.addColumn(section);
    if (layout == Layout::singleList)
        column.setShowAllSections(true);
    column.containerView()->setGeometry(0, 0, 300, 900);
    render(*column.containerView(), frame);
    result.firstPaints.append(milliseconds(firstPaint));
    if (!qEnvironmentVariableIsEmpty("COLUMN_BENCH_SHOT"))
        frame.save(qEnvironmentVariable("COLUMN_BENCH_SHOT") + QString::number(int(layout)) + QStringLiteral(".png"));

    ColumnCollectionView* list = column.collectionView();
    result.sections = list->numberOfSections();
    result.cards = 0;
    for (int s = 0; s < result.sections; ++s)
        result.cards += list->numberOfItems(s);
    if (!scroll)
        return;
    result.loadBefore = loadAverage();
    // Between frames the program is idle, and the list measures ahead in its idle slices.
    while (list->verticalScrollBar()->value() < list->verticalScrollBar()->maximum()
        && (mostFrames <= 0 || result.frames.size() < mostFrames)) {
        QApplication::processEvents();
        auto* app = static_cast<TimedApplication*>(qApp);
        app->forget();
        const double startedAt = monotonicSeconds();
        const long faultsBefore = pageFaults();
        const double processorBefore = threadMilliseconds();
        const double waitingBefore = threadWaitingMilliseconds();
        CALLGRIND_TOGGLE_COLLECT;
        QElapsedTimer timer;
        timer.start();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + scrollStep);
        const double scrolled = milliseconds(timer);
        render(*column.containerView(), frame);
        const double took = milliseconds(timer);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS;
        result.frames.append(took);
        if (took > frameGoal)
            result.slowFrames.append({int(result.frames.size()) - 1, list->verticalScrollBar()->value(), scrolled,
                took - scrolled, threadMilliseconds() - processorBefore, threadWaitingMilliseconds() - waitingBefore,
                pageFaults() - faultsBefore, startedAt, app->costliest()});
    }
    result.loadAfter = loadAverage();
    timeTheMachine(result);
}

void report(const char* name, const Result& result, bool listSlowFrames)
{
    const double firstPaint = percentile(result.firstPaints, 0.5);
    std::printf("%s: %d cards and add cells in %d sections\n", name, result.cards, result.sections);
    std::printf("  first paint, notes not read: median %.1f ms over %d runs (goal <= %.0f ms, %.2fx of it)\n",
        firstPaint, int(result.firstPaints.size()), firstPaintGoal, firstPaint / firstPaintGoal);
    const double worst = result.frames.isEmpty() ? 0 : *std::max_element(result.frames.cbegin(), result.frames.cend());
    const qsizetype over
        = std::count_if(result.frames.cbegin(), result.frames.cend(), [](double frame) { return frame > frameGoal; });
    std::printf("  scroll top to bottom, %d frames of %d px: median %.2f ms, p99 %.2f ms, worst %.2f ms, %lld over "
                "%.0f ms (worst %.2fx of it)\n",
        int(result.frames.size()), scrollStep, percentile(result.frames, 0.5), percentile(result.frames, 0.99), worst,
        qlonglong(over), frameGoal, worst / frameGoal);
    std::printf("  load averages at the scroll's start: %s; at its end: %s\n", qPrintable(result.loadBefore),
        qPrintable(result.loadAfter));
    if (!result.readings.isEmpty()) {
        const qsizetype stalled = std::count_if(
            result.readings.cbegin(), result.readings.cend(), [](double reading) { return reading > frameGoal; });
        std::printf("  the machine alone: reading %lld MB of memory for the median frame's %.2f ms, %lld times in a row, "
                    "went over %.0f ms %lld times (worst %.1f ms)\n",
            qlonglong(result.readingMegabytes), result.readingMilliseconds, qlonglong(result.readings.size()), frameGoal,
            qlonglong(stalled), *std::max_element(result.readings.cbegin(), result.readings.cend()));
    }
    if (!listSlowFrames)
        return;
    for (const SlowFrame& slow : result.slowFrames) {
        std::printf("  slow frame %d at offset %d: scroll %.2f ms, render %.2f ms; on the processor %.2f ms, waiting for "
                    "it %.2f ms; %ld pages faulted in; started at %.6f s\n",
            slow.index, slow.offset, slow.scroll, slow.render, slow.processor, slow.waiting, slow.faults,
            slow.startedAt);
        std::printf("    %s\n", qPrintable(slow.costliest));
    }
}

} // namespace

int main(int argc, char** argv)
{
    int busy = 0;
    int runs = 5;
    int mostFrames = 0;
    const char* only = nullptr;
    bool listSlowFrames = false;
    for (;;) {
        if (argc > 2 && std::strcmp(argv[1], "--busy") == 0) {
            busy = std::max(0, std::atoi(argv[2]));
        } else if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[2]));
        } else if (argc > 2 && std::strcmp(argv[1], "--frames") == 0) {
            mostFrames = std::max(1, std::atoi(argv[2]));
        } else if (argc > 2 && std::strcmp(argv[1], "--only") == 0) {
            only = argv[2];
        } else if (argc > 1 && std::strcmp(argv[1], "--slow") == 0) {
            listSlowFrames = true;
            argv[1] = argv[0];
            ++argv;
            --argc;
            continue;
        } else {
            break;
        }
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    // Before the application starts any thread.
    const BusyMachine machine(busy);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    app.setTiming(listSlowFrames);
    if (machine.count() > 0)
        std::printf("%d processes kept spinning throughout\n", machine.count());
    QTemporaryDir folder;
    const QString path = ReferenceDataset::storeFromArguments(argc, argv, folder);
    writePicturesInto(folder, *load(path).context);

    for (const auto& [layout, name, key] : {std::tuple {Layout::singleList, "single list", "single"},
             std::tuple {Layout::doneColumn, "done column alone", "done"}}) {
        if (only && std::strcmp(only, key) != 0)
            continue;
        Result result;
        for (int i = 0; i < runs; ++i)
            run(path, layout, result, i == runs - 1, mostFrames);
        report(name, result, listSlowFrames);
    }
    return 0;
}
