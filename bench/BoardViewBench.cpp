// The board view on the reference dataset, offscreen at 1440 x 900: the big board (8 stage
// columns of 250 cards and a done column of 8,000 cards over 365 days) to its first paint with
// its notes not yet read; switching boards with pooled column controllers; search keystrokes: the
// first as the search field applies it after its pause, the later ones, the same with a card of
// the done column chosen, which every reload looks for among its cards, and the first at once
// after the board painted, while its cards' texts are still being read;
// the peak memory of opening all 201 boards with a search on each; marking a card done through
// the board's done mover, its save and its first frame included, once the board's history came in
// on the store's loading thread as it does in the program, each mark printed; and the big board
// from process start to its first paint. What is measured paints as the program paints: what
// changed, once; the animation's later frames and the measuring of rows while idle after it are
// left out, as is the click on the card's check box that hands the card to the mover. The marks
// come as far apart as a user's: each after the rows the last one moved have settled.
//
// Each measurement runs in a process of its own (this program, called with the measurement's
// name), so that memory and caches of one never help or hurt another. Times are medians of the
// wall clock, with the main thread's processor time beside them: on a busy machine the two part.
// A first paint is everything the board does until it has painted: loading, the events that
// loading posts, and one paint; the measuring the columns do while idle comes after. callgrind
// counts a step alone with --toggle-collect='*switchToSmallBoard*', '*firstSearch*',
// '*searchWhileReading*', '*laterSearch*' or '*markOneCardDone*'.

#include "LoadedStore.h"
#include "ReferenceDataset.h"

#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/shell/MainWindowController.h"
#include "PelorinsKit/board/DoneItemsMover.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr int runs = 7;

double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall-clock and processor time of the main thread.
struct Lap
{
    double wall = 0;
    double cpu = 0;
};

// Times from when it was made.
class Stopwatch
{
public:
    Stopwatch()
        : m_cpu(threadMilliseconds())
    {
        m_wall.start();
    }
    Lap lap() const { return {double(m_wall.nsecsElapsed()) / 1e6, threadMilliseconds() - m_cpu}; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

struct Times
{
    QList<double> wall;
    QList<double> cpu;

    void add(const Lap& lap)
    {
        wall << lap.wall;
        cpu << lap.cpu;
    }
    static double median(QList<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    }
    void print(const char* what, const char* goal) const
    {
        std::printf("%s: median %.1f ms (processor %.1f ms)%s\n", what, median(wall), median(cpu), goal);
    }
    void printEach(const char* what) const
    {
        std::printf("%s:", what);
        for (qsizetype i = 0; i < wall.size(); ++i)
            std::printf("%s %.1f (%.1f)", i == 0 ? "" : " |", wall.at(i), cpu.at(i));
        std::printf(" ms\n");
    }
};

QString storePathIn(const QString& dataFolder)
{
    return QDir(dataFolder)
        .filePath(QStringLiteral("%1/%2").arg(DataFolders::folderName, CoreDataManager::storeFileName));
}

// A board view in its own window, as the program shows it, with the preferences of a user who
// has seen boards before.
class BoardWindow
{
public:
    explicit BoardWindow(ManagedObjectContext& context)
        : m_defaults(m_folder.filePath(QStringLiteral("defaults.conf")))
    {
        m_defaults.setValue(MacKanbanColumnsViewController::firstSetupCompletedKey, true);
        m_defaults.setValue(MacKanbanColumnsViewController::viewAsMultiColumnKey, true);
        // The first card a user marks done scrolls the board to the done column, once: the later
        // marks, here the first too, leave the board where it is. (The marks measured went on
        // while that scroll ran and painted the whole window at every step.)
        m_defaults.setValue(QLatin1String(DoneItemsMover::demoScrolledToDoneColumnKey), true);
        MacKanbanColumnsViewController::Services services;
        services.context = &context;
        services.save = [&context] { context.save(nullptr); };
        services.undoManager = &m_undoManager;
        services.defaults = &m_defaults;
        services.notificationCenter = &m_notices;
        board = std::make_unique<MacKanbanColumnsViewController>(services);
        board->resize(1440, 900);
        board->show();
        QCoreApplication::processEvents();
    }

    // Shows the board, to its first paint.
    Lap show(Kanban* kanban)
    {
        Stopwatch watch;
        board->setKanban(kanban);
        board->loadKanban();
        return painted(watch);
    }

    // A search as the search field's pause applies it, to the repaint of every column.
    Lap search(const QString& term)
    {
        Stopwatch watch;
        board->setSearchTerm(term);
        board->reloadColumns();
        return painted(watch);
    }

    // The paint the program makes next: the update requests that the changes posted paint what
    // changed. (A repaint of the whole window after them painted every card a second time.)
    Lap frame(const Stopwatch& watch)
    {
        QCoreApplication::sendPostedEvents();
        return watch.lap();
    }
    // What the program does while idle, so that the next measurement starts afresh: the paint
    // of what changed while idle too (a scroller's fade, a measured row), which would otherwise
    // land in the next frame measured.
    void idle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    // As a user who marks one card and then another: the rows the last change moved have reached
    // their places, their moves (250 ms) run to the end. A change made while they move ends the
    // moves first and paints them at their places, with its own frame.
    void settle()
    {
        QEventLoop moving;
        QTimer::singleShot(400, &moving, &QEventLoop::quit);
        moving.exec();
        idle();
    }
    Lap painted(const Stopwatch& watch)
    {
        const Lap lap = frame(watch);
        idle();
        return lap;
    }

    std::unique_ptr<MacKanbanColumnsViewController> board;

private:
    QTemporaryDir m_folder;
    UserDefaults m_defaults;
    NotificationCenter m_notices;
    UndoManager m_undoManager;
};

QList<Kanban*> smallBoards(ManagedObjectContext& context)
{
    QList<Kanban*> boards;
    for (Kanban* board : context.fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban"))))
        if (board->title() != QLatin1String(ReferenceDataset::largeBoardTitle))
            boards << board;
    return boards;
}

int firstPaint(const QString& storePath)
{
    Times times;
    for (int run = 0; run < runs; ++run) {
        LoadedStore store = load(storePath);
        BoardWindow window(*store.context);
        times.add(window.show(ReferenceDataset::largeBoard(*store.context)));
    }
    times.print("reference board, notes not read, to first paint", " (goal <= 100)");
    std::printf(
        "the first of them, in a new process: %.1f ms (processor %.1f ms)\n", times.wall.first(), times.cpu.first());
    return 0;
}

// Apart, so that callgrind can count the switches between small boards alone:
// --toggle-collect='*switchToSmallBoard*'.
[[gnu::noinline]] Lap switchToSmallBoard(BoardWindow& window, Kanban* board)
{
    return window.show(board);
}

int switching(const QString& storePath)
{
    LoadedStore store = load(storePath);
    BoardWindow window(*store.context);
    const QList<Kanban*> small = smallBoards(*store.context);
    Kanban* large = ReferenceDataset::largeBoard(*store.context);
    // Every board once, so that the controllers are made and pooled.
    window.show(large);
    for (int i = 0; i < 2 * runs + 2; ++i)
        window.show(small.at(i));
    Times betweenSmall;
    Times fromLarge;
    for (int run = 0; run < runs; ++run) {
        window.show(small.at(2 * run));
        betweenSmall.add(switchToSmallBoard(window, small.at(2 * run + 1)));
        window.show(large);
        fromLarge.add(window.show(small.at(2 * run + 2)));
    }
    betweenSmall.print("switching between two 200-card boards", " (goal <= 30)");
    fromLarge.print("switching from the reference board to a 200-card board", " (goal <= 50)");
    return 0;
}

// The events of the search field's pause after the first keystroke typed: the search applies
// when it ends.
void pauseOfTheSearchField()
{
    QEventLoop pause;
    QTimer::singleShot(MainWindowController::searchPauseMilliseconds, &pause, &QEventLoop::quit);
    pause.exec();
}

// Apart, so that callgrind can count the first keystrokes alone, --toggle-collect='*firstSearch*',
// the later ones, '*laterSearch*', and those made while the texts are read, '*searchWhileReading*'.
// Not merely kept apart from their callers: bodies alike would be folded into one symbol.
[[gnu::noipa]] Lap firstSearch(BoardWindow& window, const QString& term)
{
    return window.search(term);
}

[[gnu::noipa]] Lap laterSearch(BoardWindow& window, const QString& term)
{
    return window.search(term);
}

[[gnu::noipa]] Lap searchWhileReading(BoardWindow& window, const QString& term)
{
    return window.search(term);
}

int searching(const QString& storePath)
{
    const QStringList keystrokes {"c", "ca", "car", "card", "card ", "card 1", "card 12", "card 123"};
    Times cold;
    Times atOnce;
    Times warm;
    Times chosen;
    for (int run = 0; run < runs; ++run) {
        LoadedStore store = load(storePath);
        BoardWindow window(*store.context);
        Kanban* large = ReferenceDataset::largeBoard(*store.context);
        window.show(large);
        pauseOfTheSearchField();
        cold.add(firstSearch(window, keystrokes.first()));
        for (const QString& term : keystrokes.mid(1))
            warm.add(laterSearch(window, term));
        window.search(QString());
        MacKanbanColumnController* done = window.board->columnControllerFor(int(large->column().size()));
        for (const QString& term : keystrokes.mid(1)) {
            done->selectItems({IndexPath {0, 0}});
            chosen.add(window.search(term));
            window.search(QString());
        }
    }
    // The board's texts still being read when the search applies.
    for (int run = 0; run < runs; ++run) {
        LoadedStore store = load(storePath);
        BoardWindow window(*store.context);
        window.show(ReferenceDataset::largeBoard(*store.context));
        atOnce.add(searchWhileReading(window, keystrokes.first()));
    }
    warm.print("one search keystroke on the reference board", " (goal <= 20)");
    chosen.print("the same with the first done card chosen", " (goal <= 20)");
    cold.print("the first search keystroke, applied after the search field's pause", " (goal <= 20)");
    atOnce.print("the first search keystroke at once after the board painted, its texts still being read", "");
    return 0;
}

int memory(const QString& storePath)
{
    LoadedStore store = load(storePath);
    BoardWindow window(*store.context);
    QList<Kanban*> boards = smallBoards(*store.context);
    boards.prepend(ReferenceDataset::largeBoard(*store.context));
    for (Kanban* kanban : std::as_const(boards)) {
        window.show(kanban);
        window.search(QStringLiteral("checklist item 3"));
        window.search(QString());
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory after opening all %lld boards with a search on each: %ld MB (goal <= 300)\n",
        qlonglong(boards.size()), usage.ru_maxrss / 1024);
    return 0;
}

// Through the program's store, so that the save is the program's.
ManagedObjectContext& programStore(const QString& dataFolder)
{
    DataFolders::setBaseFolderForTesting(dataFolder);
    CoreDataManager::shared().setup([] {}, [](const StoreError&) { qFatal("cannot load the store"); });
    if (!CoreDataManager::shared().context())
        qFatal("the store did not load at once");
    return *CoreDataManager::shared().context();
}

// Apart, so that callgrind can count the marks alone, what is timed and nothing else:
// --toggle-collect='*markOneCardDone*'.
[[gnu::noinline]] Lap markOneCardDone(BoardWindow& window, ListItem* card)
{
    Stopwatch watch;
    window.board->doneItemsMover()->moveDoneItems({card}, std::nullopt);
    return window.frame(watch);
}

int markDone(const QString& dataFolder)
{
    ManagedObjectContext& context = programStore(dataFolder);
    BoardWindow window(context);
    Kanban* large = ReferenceDataset::largeBoard(context);
    window.show(large);
    // As the program does once its window is up: the shown board's history comes on the loading
    // thread, so that the first mark appends to it as the later ones do.
    QElapsedTimer sinceShown;
    sinceShown.start();
    if (StoreLoading* loading = CoreDataManager::shared().loading())
        loading->start();
    const QList<ListItem*> cards = large->allCards();
    ListItem* last = cards.isEmpty() ? nullptr : cards.last();
    while (last && context.isPending(last, QStringLiteral("history")) && sinceShown.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf(
        "the board's history came in on the loading thread %lld ms after it showed\n", qlonglong(sinceShown.elapsed()));
    Times times;
    for (int run = 0; run < runs; ++run) {
        times.add(markOneCardDone(window, large->column().at(run % large->column().size())->item().first()));
        window.settle();
    }
    times.print("marking one card done on the reference board, save included", " (goal <= 16)");
    times.printEach("each of them");
    const qsizetype slowest = std::max_element(times.wall.cbegin(), times.wall.cend()) - times.wall.cbegin();
    std::printf("the slowest of them: %.1f ms (processor %.1f ms)\n", times.wall.at(slowest), times.cpu.at(slowest));
    return 0;
}

// The start of the line a start-up run prints once the board has painted.
constexpr const char* paintLinePrefix = "painted:";

int startUp(const QString& dataFolder, const Stopwatch& sinceMain)
{
    ManagedObjectContext& context = programStore(dataFolder);
    const Lap loaded = sinceMain.lap();
    BoardWindow window(context);
    window.show(ReferenceDataset::largeBoard(context));
    std::printf("%s the store loaded %.1f ms after main(), the board painted %.1f ms after that\n", paintLinePrefix,
        loaded.wall, sinceMain.lap().wall - loaded.wall);
    std::fflush(stdout);
    return 0;
}

// The program's measurements, each in a process of its own.
int runAll(const QString& program)
{
    QTemporaryDir dataFolder;
    const QString storePath = storePathIn(dataFolder.path());
    QDir().mkpath(QFileInfo(storePath).path());
    QString error;
    if (!ReferenceDataset::write(storePath, QDate::currentDate(), &error))
        qFatal("cannot write the reference dataset: %s", qPrintable(error));
    {
        LoadedStore store = load(storePath);
        ReferenceDataset::writePictures(*store.context,
            QDir(QFileInfo(storePath).path()).filePath(QLatin1String(PictureFolders::attachmentPicturesFolderName)));
    }

    const auto runPart = [&](const QString& part, const QString& argument) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, {part, argument});
        child.waitForFinished(-1);
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.contains(" ms") || line.contains(" MB"))
                std::printf("%s\n", line.constData());
        if (child.exitCode() != 0)
            qFatal("%s failed", qPrintable(part));
    };
    runPart(QStringLiteral("--first-paint"), storePath);
    runPart(QStringLiteral("--switch"), storePath);
    runPart(QStringLiteral("--search"), storePath);
    runPart(QStringLiteral("--memory"), storePath);

    QList<double> startUps;
    QByteArray lastReport;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(program, {QStringLiteral("--start-up"), dataFolder.path()});
        // The clock stops at the child's paint line: the store says "store loaded" before the
        // board is read.
        QByteArray output;
        const auto paintLine = [&] {
            const qsizetype start = output.indexOf(paintLinePrefix);
            return start >= 0 && output.indexOf('\n', start) > start ? start : -1;
        };
        while (paintLine() < 0 && child.waitForReadyRead(60000))
            output += child.readAllStandardOutput();
        startUps << double(timer.nsecsElapsed()) / 1e6;
        const qsizetype start = paintLine();
        if (start < 0)
            qFatal("the start-up run painted nothing: %s", output.constData());
        lastReport = output.mid(start, output.indexOf('\n', start) - start);
        child.waitForFinished(-1);
    }
    std::printf("the reference board from process start to first paint: median %.1f ms (goal <= 600); last run %s\n",
        Times::median(startUps), lastReport.constData());
    // Last: it changes the store.
    runPart(QStringLiteral("--mark-done"), dataFolder.path());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Stopwatch sinceMain;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 3) {
        const QString& part = arguments.at(1);
        const QString& argument = arguments.at(2);
        if (part == QLatin1String("--first-paint"))
            return firstPaint(argument);
        if (part == QLatin1String("--switch"))
            return switching(argument);
        if (part == QLatin1String("--search"))
            return searching(argument);
        if (part == QLatin1String("--memory"))
            return memory(argument);
        if (part == QLatin1String("--mark-done"))
            return markDone(argument);
        if (part == QLatin1String("--start-up"))
            return startUp(argument, sinceMain);
    }
    return runAll(QApplication::applicationFilePath());
}
