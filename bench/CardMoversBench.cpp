// The card movers on the reference dataset's 10,000-card board, in the store manager's store:
// marking one card done and unmarking one (both through the board's done mover), moving one card
// between two 250-card stage columns and rearranging one card inside the done column (through
// the columns' movers), each followed by its undo. Every step saves the store, as the program
// does after it: the movers that save do so themselves (marking done, and a drop, between stages
// or inside a column), and the program saves after unmarking. The undos save nothing here: in
// the program the window saves after each, as after a step. Prints the median of each, on the
// clock and in processor time, and the time of a save of one changed card: with the store's full
// sync, the disk sets the floor of every step that saves. The last line gives that floor without
// SQLite: the pages marking a card done commits, written and synced.
//
// Then marking done and unmarking again under callgrind, in a new process over a copy of the
// store ("--counted <store>"): the instructions of each step alone, which neither the machine's
// load nor its stalls move. The bench fails when either goes over its budget of 0.8 M.

#include "ReferenceDataset.h"
#include "support/FakeMoverBoard.h"
#include "support/FakeMoverColumn.h"

#include "BenchTiming.h"
#include "PelorinsKit/board/DoneItemsMover.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>
#include <valgrind/callgrind.h>
#include <vector>

namespace {

constexpr int runs = 21;
// Steps of each kind counted under callgrind; the median is the figure.
constexpr int countedRuns = 5;
// Instructions each done mover may take for one card, its save included.
constexpr double countedBudget = 0.8e6;

double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Each step apart, so that callgrind can count one alone: --toggle-collect='*markOneCardDone*'.
[[gnu::noinline]] void markOneCardDone(DoneItemsMover& mover, ListItem* card)
{
    mover.moveDoneItems({card}, std::nullopt);
}

[[gnu::noinline]] void unmarkOneCard(DoneItemsMover& mover, ListItem* card)
{
    mover.moveUnDoneItems({card}, std::nullopt);
    CoreDataManager::shared().saveContext();
}

[[gnu::noinline]] void undoOneStep(UndoManager& undoManager)
{
    undoManager.undo();
}

// Times `step` as one undoable step and then its undo, `runs` times, on the clock and in this
// thread's processor time (which leaves out waiting for the disk); each undo brings the board
// back, so every run starts from the same board.
void measure(const char* name, UndoManager& undoManager, const std::function<void()>& step)
{
    QList<double> forward, forwardCpu, backward, backwardCpu;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        double cpu = threadMilliseconds();
        undoManager.beginUndoGrouping();
        step();
        undoManager.endUndoGrouping();
        forwardCpu.append(threadMilliseconds() - cpu);
        forward.append(milliseconds(timer));
        timer.restart();
        cpu = threadMilliseconds();
        undoOneStep(undoManager);
        backwardCpu.append(threadMilliseconds() - cpu);
        backward.append(milliseconds(timer));
    }
    std::printf("%-40s %7.3f ms (cpu %6.3f)   undo %7.3f ms (cpu %6.3f)\n", name, median(forward), median(forwardCpu),
        median(backward), median(backwardCpu));
}

// The disk's share alone: pages of 4 KB appended to a file beside the store and synced, as a
// commit appends its pages to the store's log and syncs them, without SQLite.
void measureSync(const QString& folder, int pages)
{
    QFile file(QDir(folder).filePath(QStringLiteral("sync-floor")));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        qFatal("cannot open a file beside the store");
    const QByteArray page(4096, 'x');
    off_t at = 0;
    QList<double> wall;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < pages; ++i, at += page.size())
            if (pwrite(file.handle(), page.constData(), size_t(page.size()), at) != page.size())
                qFatal("cannot write beside the store");
        fdatasync(file.handle());
        wall.append(milliseconds(timer));
    }
    std::printf(
        "%-40s %7.3f ms\n", qPrintable(QStringLiteral("append and sync %1 pages, no SQLite").arg(pages)), median(wall));
}

// The reference board loaded by the store manager, shown by fake columns with their movers, and
// its done mover, as the program has them.
struct Bench
{
    explicit Bench(const QString& folder)
        : defaults(QDir(folder).filePath(QStringLiteral("defaults.conf")))
    {
        CoreDataManager& manager = CoreDataManager::shared();
        manager.setup([] {}, [](const StoreError& failure) { qFatal("%s", failure.what()); });
        if (!manager.context())
            qFatal("the store manager did not load the reference dataset");
        board = ReferenceDataset::largeBoard(*manager.context());
        // As shown in the program: the board's cards and history read.
        manager.loading()->loadHistory(board);
        defaults.setValue(QLatin1String(DoneItemsMover::demoScrolledToDoneColumnKey), true);
        view.setKanban(board);
        view.setUndoManager(&undoManager);
        const int stages = int(board->column().size());
        for (int section = 0; section <= stages; ++section) {
            columns.push_back(std::make_unique<FakeMoverColumn>(section, &undoManager));
            view.addController(columns.back().get());
        }
    }

    // The card marked done and the one unmarked by both runs.
    ListItem* openCard() const { return board->column().first()->item().at(125); }
    ListItem* doneCard() const { return board->doneDates().at(3)->items().first(); }

    UndoManager undoManager;
    UserDefaults defaults;
    Kanban* board = nullptr;
    FakeMoverBoard view {nullptr};
    std::vector<std::unique_ptr<FakeMoverColumn>> columns;
    DoneItemsMover doneMover {&view, defaults};
};

// Points the store manager at a store in `folder`, where the program keeps it.
QString storeIn(const QString& folder)
{
    DataFolders::setBaseFolderForTesting(folder);
    const QString path = CoreDataManager::shared().storePath();
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

// Under callgrind (--collect-atstart=no): each step counted alone, each undone uncounted, a dump
// of its own named after it.
int runCounted(const QString& store)
{
    QTemporaryDir folder;
    if (!QFile::copy(store, storeIn(folder.path())))
        qFatal("cannot copy the store to count on");
    Bench bench(folder.path());
    ConsoleLog::Capture console;
    const auto counted = [&](const char* name, const std::function<void()>& step) {
        for (int run = 0; run < countedRuns; ++run) {
            bench.undoManager.beginUndoGrouping();
            CALLGRIND_TOGGLE_COLLECT;
            step();
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT(name);
            bench.undoManager.endUndoGrouping();
            bench.undoManager.undo();
        }
    };
    ListItem* open = bench.openCard();
    counted("mark", [&] { markOneCardDone(bench.doneMover, open); });
    ListItem* done = bench.doneCard();
    counted("unmark", [&] { unmarkOneCard(bench.doneMover, done); });
    return 0;
}

// Counts marking done and unmarking under callgrind in a new process over a copy of `store`, and
// prints each step's median; false when one goes over its budget. Without valgrind nothing is
// counted.
bool countedWithinBudget(const QString& store)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        std::printf("counted by callgrind: valgrind not found\n");
        return true;
    }
    QTemporaryDir out;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(valgrind,
        {QStringLiteral("--quiet"), QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
            QStringLiteral("--callgrind-out-file=") + out.filePath(QStringLiteral("steps")),
            QCoreApplication::applicationFilePath(), QStringLiteral("--counted"), store});
    if (!process.waitForFinished(1800000) || process.exitCode() != 0)
        qFatal("the counted run failed: %s", process.readAllStandardError().right(2000).constData());
    QHash<QByteArray, QList<double>> counts;
    for (const QFileInfo& file : QDir(out.path()).entryInfoList({QStringLiteral("steps.*")}, QDir::Files)) {
        QFile dump(file.filePath());
        if (!dump.open(QIODevice::ReadOnly))
            continue;
        QByteArray trigger;
        double instructions = 0;
        for (const QByteArray& line : dump.readAll().split('\n')) {
            if (line.startsWith("desc: Trigger:"))
                trigger = line.mid(line.lastIndexOf(' ') + 1).trimmed();
            else if (line.startsWith("summary:") || line.startsWith("totals:"))
                instructions = line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
        counts[trigger].append(instructions);
    }
    bool within = true;
    for (const auto& [step, name] :
        {std::pair {"mark", "mark one card done, with its save"}, std::pair {"unmark", "unmark one card, and save"}}) {
        const QList<double> steps = counts.value(step);
        const bool over = steps.size() != countedRuns || median(steps) > countedBudget;
        std::printf("%-40s %7.3f M instructions (callgrind, median of %lld; budget %.1f M)%s\n", name,
            median(steps) / 1e6, qlonglong(steps.size()), countedBudget / 1e6, over ? "  OVER" : "");
        within = within && !over;
    }
    return within;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--counted") == 0)
        return runCounted(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir folder;
    const QString store = storeIn(folder.path());
    QString error;
    if (!ReferenceDataset::write(store, QDate::currentDate(), &error))
        qFatal("cannot write the reference dataset: %s", qPrintable(error));
    // On the disk before any step is timed, as a store is when the program marks a card done:
    // else the first steps' syncs wait behind the writing back of the whole dataset.
    QFile written(store);
    if (!written.open(QIODevice::ReadOnly) || fsync(written.handle()) != 0)
        qFatal("cannot sync the reference dataset");
    written.close();
    // Counted first, from the store as written.
    QTemporaryDir countedFolder;
    const QString countedStore = countedFolder.filePath(QStringLiteral("counted.storedata"));
    if (!QFile::copy(store, countedStore))
        qFatal("cannot copy the store to count on");

    Bench bench(folder.path());
    CoreDataManager& manager = CoreDataManager::shared();
    Kanban* board = bench.board;
    UndoManager& undoManager = bench.undoManager;
    const int stages = int(board->column().size());
    auto& columns = bench.columns;
    FakeMoverColumn& doneColumn = *columns.back();
    DoneItemsMover& doneMover = bench.doneMover;

    std::printf("reference board: %d stage columns of %lld cards, %lld day groups (load %s)\n", stages,
        qlonglong(board->column().first()->item().size()), qlonglong(board->doneDates().size()),
        qPrintable(loadAverage()));

    // The dataset's histories name no former stage column: unmarking writes a console line per
    // record it skips, kept here instead of printed.
    ConsoleLog::Capture console;
    ListItem* open = bench.openCard();
    measure(
        "mark one card done, with its save (target <= 0.5)", undoManager, [&] { markOneCardDone(doneMover, open); });

    ListItem* done = bench.doneCard();
    measure("unmark one card, and save", undoManager, [&] { unmarkOneCard(doneMover, done); });

    measure("drop one card on another stage column, with its save", undoManager, [&] {
        columns.at(1)->mover().moveItems({{0, 125}}, {0, 100}, columns.at(0).get());
    });

    measure("drop one card inside the done column, with its save", undoManager, [&] {
        doneColumn.mover().moveItems({{2, 0}}, {2, 15}, nullptr);
    });

    // The floor under every step that saves: one changed card written with the store's full sync.
    measure("save one changed card", undoManager, [&] {
        open->setTimeWorked(open->timeWorked().value_or(0) + 1);
        manager.saveContext();
    });
    // What a second save after a step that saved costs (a drop inside the done column saves twice).
    measure("save with nothing changed", undoManager, [&] { manager.saveContext(); });
    // Marking a card done commits seven pages: the card's row, its leaving the stage column's
    // index and joining the day group's, its new history row with its index entry, and the
    // history table's key sequence.
    measureSync(QFileInfo(manager.storePath()).path(), 7);
    std::printf("load %s\n", qPrintable(loadAverage()));
    return countedWithinBudget(countedStore) ? 0 : 1;
}
