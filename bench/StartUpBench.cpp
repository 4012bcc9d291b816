// The program itself on the reference dataset, through its real main window (offscreen), each
// measurement in a new process:
// - cold start: exec to the Reference board's first paint, from the program's own timestamps,
//   with the minor page faults taken until then; and, apart, the instructions callgrind counts
//   to that paint, which do not depend on the machine's load;
// - the real program's resident memory 10 s after start with nothing touched;
// - the store's background load to its barrier, with the longest stall of the main thread while
//   it runs;
// - the first search keystroke after the Reference board opened, and the later ones;
// - the resident memory after selecting every board by a click on its sidebar row, each left to
//   paint and settle;
// - the window's own paths, in a new process: first visits to 200-card boards never shown, each by
//   a click on its sidebar row, timed to the board's first paint (wall clock and the main
//   thread's processor time), with the whole program's processor time until it has settled a
//   second later; then a search typed key by key into the toolbar's field, each keystroke timed
//   from the end of the field's pause, when the search applies, until the board has painted it:
//   on the Reference board (2,000 open cards) and, in another process, on the same board with
//   2,000 of its done cards open again (4,000 open). The same again under callgrind in a new
//   process: each step's instructions, the main thread's and all threads', which neither the
//   machine's load nor its stalls move; a visit is counted until every row of its board is
//   measured.
//
// `StartUpBench [data folder]` measures the data folder a `reference-store` run wrote (copied
// before each run, so that no run changes it for the next); without one it writes the dataset.
// `StartUpBench --session-only [data folder]` runs only the session: the search and every board;
// `StartUpBench --window-only [data folder]` only the window's paths, `--visits-only` only their
// first visits, `--start-only` only the start and the memory after it; `--window-only --search-only`
// only the search typed into the window. `--on-display` before the folder runs the program on the
// display the bench has (xvfb-run) instead of offscreen. PELORINS_BENCH_KEEP_COUNTS set keeps
// callgrind's dumps of the window's paths and says where.

#include "BenchTiming.h"
#include "BoardPaintWatch.h"
#include "LoadedStore.h"
#include "ReferenceDataset.h"
#include "ReturningUserFolders.h"

#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/shell/DesktopServices.h"
#include "Pelorins/shell/MainWindowAssembly.h"
#include "Pelorins/shell/MainWindowController.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Pelorins/sidebar/SourceOutlineView.h"
#include "Pelorins/sidebar/SourceTreeModel.h"
#include "PelorinsKit/board/CardPlacement.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/FreedMemory.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/services/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

namespace {

constexpr int coldRuns = 5;
// How long a user looks at a board selected in the sidebar before selecting the next.
constexpr int boardLookMilliseconds = 300;
constexpr const char* execTimeVariable = "PELORINS_BENCH_EXEC_NS";
// Set to run the launched programs on the bench's display instead of offscreen.
constexpr const char* onDisplayVariable = "PELORINS_BENCH_ON_DISPLAY";
// Set to keep callgrind's dumps of the window's paths, for callgrind_annotate.
constexpr const char* keepCountsVariable = "PELORINS_BENCH_KEEP_COUNTS";
// How many 200-card boards never shown are visited, and how long a user looks at each.
constexpr int visits = 7;
constexpr int visitLookMilliseconds = 1000;
// What is typed into the toolbar's search field, a key at a time.
constexpr const char* typedSearch = "card 12";
// Done cards of the Reference board opened again for the board of 4,000 open cards.
constexpr int cardsOpenedAgain = 2000;

qint64 monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Milliseconds since the parent process started this one.
double sinceExec()
{
    return double(monotonicNanoseconds() - qEnvironmentVariable(execTimeVariable).toLongLong()) / 1e6;
}

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A line of /proc/<pid>/status in MB ("VmRSS", "VmHWM"); -1 when it cannot be read.
double statusMegabytes(const QString& pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Reports the moment the window's search pause ends, that is when a typed search applies.
class SearchPauseWatch : public QObject
{
public:
    explicit SearchPauseWatch(std::function<void()> applying)
        : m_applying(std::move(applying))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* timer = qobject_cast<QTimer*>(watched);
        if (event->type() == QEvent::Timer && timer && timer->isSingleShot()
            && timer->interval() == MainWindowController::searchPauseMilliseconds)
            m_applying();
        return false;
    }

private:
    std::function<void()> m_applying;
};

// The longest gap between ticks of a 1 ms timer beyond its interval: how long the main thread
// was kept from its events.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = milliseconds(m_clock);
            m_longest = std::max(m_longest, now - m_last - 1);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double longest() const { return std::max(0.0, m_longest); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

bool storeFullyLoaded()
{
    const StoreLoading* loading = CoreDataManager::shared().loading();
    return loading && loading->isWholeStoreLoaded();
}

bool showsReferenceBoard(MainWindowAssembly& assembly)
{
    MacKanbanColumnsViewController* board = assembly.board();
    return board && board->kanban() && board->kanban()->title() == QLatin1String(ReferenceDataset::largeBoardTitle);
}

QList<Kanban*> boardsOf(DisplayItem* item)
{
    QList<Kanban*> boards;
    if (auto* kanban = dynamic_cast<Kanban*>(item))
        boards << kanban;
    for (DisplayItem* child : item->children())
        boards << boardsOf(child);
    return boards;
}

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// When a step began: the wall clock, the main thread's and the whole process's processor time.
struct StepStart
{
    QElapsedTimer wall;
    double thread = 0;
    double process = 0;

    void restart()
    {
        wall.start();
        thread = threadMilliseconds();
        process = processMilliseconds();
    }
    QString took() const
    {
        return QStringLiteral("%1 %2 %3")
            .arg(milliseconds(wall), 0, 'f', 2)
            .arg(threadMilliseconds() - thread, 0, 'f', 2)
            .arg(processMilliseconds() - process, 0, 'f', 2);
    }
};

// Sends a click on the sidebar row of `item`, its folders open.
void clickSidebarRow(KDLeftSidebarViewController& sidebar, DisplayItem* item)
{
    SourceOutlineView* outline = sidebar.outlineView();
    const QModelIndex index = sidebar.model()->indexForItem(item);
    outline->scrollTo(index);
    const QPoint row = outline->visualRect(index).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, row, outline->viewport()->mapToGlobal(row), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(outline->viewport(), &click);
    }
}

// Runs `then` after `milliseconds` of the event loop.
void after(int milliseconds, std::function<void()> then)
{
    QTimer::singleShot(milliseconds, qApp, std::move(then));
}

// The program as main() starts it, offscreen, reporting as the board paints and the store loads.
class Session
{
public:
    enum class Part { FirstPaint, Running, Window };

    Session(Part part, bool counted = false, bool visitsOnly = false, bool searchOnly = false)
        : m_part(part)
        , m_counted(counted)
        , m_visitsOnly(visitsOnly)
        , m_searchOnly(searchOnly)
        , m_services(UserDefaults::standard())
        , m_assembly(m_services.forAssembly())
        , m_paints(
              m_assembly, [this] { return showsReferenceBoard(m_assembly); }, [this] { firstPaint(); })
        , m_pause([this] {
            m_searchApplied.restart();
            m_step.restart();
            if (m_part == Part::Window && m_typing)
                countFromHere();
        })
    {
        if (m_instance.start(QString()) == SingleInstance::Role::Secondary)
            qFatal("another instance of the program runs on the bench's folders");
        m_assembly.launch(m_instance, QString());
    }

private:
    void firstPaint()
    {
        print(QStringLiteral("first-paint %1 ms, %2 minor faults").arg(sinceExec(), 0, 'f', 1).arg(minorFaults()));
        if (m_part == Part::FirstPaint) {
            // The count ends here: nothing after the paint is measured.
            std::fflush(stdout);
            _exit(0);
        }
        m_stalls = std::make_unique<StallWatch>();
        m_sincePaint.start();
        waitForLoad();
    }

    void waitForLoad()
    {
        if (!storeFullyLoaded()) {
            QTimer::singleShot(5, [this] { waitForLoad(); });
            return;
        }
        print(QStringLiteral("background %1 ms after first paint, longest stall %2 ms")
                  .arg(milliseconds(m_sincePaint), 0, 'f', 1)
                  .arg(m_stalls->longest(), 0, 'f', 1));
        m_stalls.reset();
        // What the program does once loaded (measuring cards while idle) settles first.
        QTimer::singleShot(1000, [this] {
            if (m_part == Part::Window)
                openSidebarFolders();
            else
                search(0);
        });
    }

    // Under callgrind, what comes until countTo() is counted, and dumped as `name`.
    void countFromHere()
    {
        if (m_counted)
            CALLGRIND_TOGGLE_COLLECT;
    }
    void countTo(const char* name)
    {
        if (!m_counted)
            return;
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(name);
    }
    // What was counted until here is dumped as `name`, and counting goes on.
    void countOnAfter(const char* name)
    {
        if (m_counted)
            CALLGRIND_DUMP_STATS_AT(name);
    }

    // The 200-card boards a first visit goes to, none shown yet.
    QList<Kanban*> boardsNeverShown()
    {
        QList<Kanban*> boards;
        if (m_searchOnly)
            return boards;
        for (Kanban* board : boardsOf(m_assembly.sidebar()->rootObject()))
            if (board->title() != QLatin1String(ReferenceDataset::largeBoardTitle) && boards.size() < visits)
                boards << board;
        return boards;
    }

    // The sidebar's folders opened as a user opens them, before choosing a board in them: the
    // rows they show are laid out and painted then, not as part of the first visit.
    void openSidebarFolders()
    {
        m_assembly.sidebar()->outlineView()->expandAll();
        m_neverShown = boardsNeverShown();
        after(visitLookMilliseconds, [this] { visit(0); });
    }

    // A click on the sidebar row of a board never shown, to the board's first paint; then what
    // the whole program spends until it has settled, as a user looks at the board.
    void visit(int visit)
    {
        if (visit == m_neverShown.size()) {
            if (m_visitsOnly) {
                std::fflush(stdout);
                _exit(0);
            }
            Kanban* reference = nullptr;
            for (Kanban* board : boardsOf(m_assembly.sidebar()->rootObject()))
                if (board->title() == QLatin1String(ReferenceDataset::largeBoardTitle))
                    reference = board;
            clickSidebarRow(*m_assembly.sidebar(), reference);
            after(visitLookMilliseconds, [this] { typeKey(0); });
            return;
        }
        Kanban* board = m_neverShown.at(visit);
        m_paints.rearm([this, board] { return m_assembly.board()->kanban() == board; },
            [this, visit] {
                countOnAfter("visit");
                const QString painted = m_step.took();
                after(visitLookMilliseconds, [this, visit, painted] {
                    whenSettled([this, visit, painted] {
                        countTo("settled");
                        print(QStringLiteral("visit %1 %2")
                                  .arg(painted)
                                  .arg(processMilliseconds() - m_step.process, 0, 'f', 2));
                        this->visit(visit + 1);
                    });
                });
            });
        m_step.restart();
        countFromHere();
        clickSidebarRow(*m_assembly.sidebar(), board);
    }

    // Runs `then` once every row of the board shown is measured. Counted, the program runs some
    // fifty times slower: the second a user looks measured a tenth of a board's cards, and the
    // count told how fast valgrind ran rather than what settling the board costs.
    void whenSettled(std::function<void()> then)
    {
        const auto measured = [this] {
            for (const MacKanbanColumnController* column : m_assembly.board()->columnControllers())
                if (column->collectionView()->listLayout().nextUnmeasured(IndexPath {0, 0}))
                    return false;
            return true;
        };
        if (!m_counted || measured()) {
            then();
            return;
        }
        after(100, [this, then = std::move(then)]() mutable { whenSettled(std::move(then)); });
    }

    // A key typed into the toolbar's search field; the search applies when the field's pause
    // ends, and is timed from there to the board's paint.
    void typeKey(int key)
    {
        QLineEdit* field = m_assembly.mainWindow()->searchField();
        const QString typed = QLatin1String(typedSearch);
        if (key == typed.size()) {
            std::fflush(stdout);
            _exit(0);
        }
        m_typing = true;
        field->setFocus();
        const QString text = typed.left(key + 1);
        m_paints.rearm([this, text] { return m_assembly.board()->searchTerm() == text; },
            [this, key] {
                countTo("keystroke");
                print(QStringLiteral("keystroke %1").arg(m_step.took()));
                after(300, [this, key] { typeKey(key + 1); });
            });
        const QString letter = typed.mid(key, 1);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, 0, Qt::NoModifier, letter);
            QCoreApplication::sendEvent(field, &event);
        }
    }

    void search(int keystroke)
    {
        static const QStringList terms {"c", "ca", "car", "card", "card ", "card 1", "card 12", "card 123"};
        if (keystroke == terms.size()) {
            print(QStringLiteral("later-keystrokes %1 ms median of %2")
                      .arg(median(m_laterKeystrokes), 0, 'f', 1)
                      .arg(m_laterKeystrokes.size()));
            QTimer::singleShot(0, [this] { openEveryBoard(); });
            return;
        }
        m_paints.rearm([this, term = terms.at(keystroke)] { return m_assembly.board()->searchTerm() == term; },
            [this, keystroke] {
                const double took = milliseconds(m_searchApplied);
                if (keystroke == 0)
                    print(QStringLiteral("first-keystroke %1 ms").arg(took, 0, 'f', 1));
                else
                    m_laterKeystrokes << took;
                QTimer::singleShot(0, [this, keystroke] { search(keystroke + 1); });
            });
        m_assembly.mainWindow()->searchField()->setText(terms.at(keystroke));
    }

    // Every board selected in turn by a click on its sidebar row, its folders opened first as a
    // user opens them, and given the moments a user takes to look at it: the board paints, and
    // what the program does while idle runs.
    void openEveryBoard()
    {
        KDLeftSidebarViewController* sidebar = m_assembly.sidebar();
        SourceOutlineView* outline = sidebar->outlineView();
        outline->expandAll();
        const QList<Kanban*> boards = boardsOf(sidebar->rootObject());
        for (Kanban* board : boards) {
            clickSidebarRow(*sidebar, board);
            QEventLoop looking;
            QTimer::singleShot(boardLookMilliseconds, &looking, &QEventLoop::quit);
            looking.exec();
            if (m_assembly.board()->kanban() != board)
                qFatal("a click on the row of \"%s\" did not show it", qPrintable(board->title()));
        }
        const QString self = QString::number(QCoreApplication::applicationPid());
        print(QStringLiteral("every-board %1 boards, %2 MB resident, peak %3 MB")
                  .arg(boards.size())
                  .arg(statusMegabytes(self, "VmRSS:"), 0, 'f', 0)
                  .arg(statusMegabytes(self, "VmHWM:"), 0, 'f', 0));
        std::fflush(stdout);
        _exit(0);
    }

    Part m_part;
    bool m_counted = false;
    // The first visits only, without the search typed after them.
    bool m_visitsOnly = false;
    // The search only, without the first visits before it.
    bool m_searchOnly = false;
    bool m_typing = false;
    StepStart m_step;
    QList<Kanban*> m_neverShown;
    SingleInstance m_instance;
    DesktopServices m_services;
    MainWindowAssembly m_assembly;
    BoardPaintWatch m_paints;
    SearchPauseWatch m_pause;
    std::unique_ptr<StallWatch> m_stalls;
    QElapsedTimer m_sincePaint;
    QElapsedTimer m_searchApplied;
    QList<double> m_laterKeystrokes;
};

// The Reference board of the store with `cardsOpenedAgain` of its done cards, the newest, open
// again at the foot of its stages, spread evenly over them.
void openDoneCardsAgain(const QString& storePath)
{
    LoadedStore store = load(storePath);
    Kanban* board = ReferenceDataset::largeBoard(*store.context);
    const QList<KanbanColumn*> stages = board->column();
    QList<ListItem*> opened;
    for (DoneDate* group : board->doneDates())
        for (ListItem* card : group->items())
            if (opened.size() < cardsOpenedAgain)
                opened << card;
    for (qsizetype i = 0; i < opened.size(); ++i) {
        KanbanColumn* stage = stages.at(i % stages.size());
        CardPlacement::placeInStageColumn(board, stage, {opened.at(i)}, int(stage->item().size()));
        opened.at(i)->setDoneDate(std::nullopt);
    }
    QString error;
    if (!store.context->save(&error))
        qFatal("cannot open done cards again: %s", qPrintable(error));
}

// The folders a run of the program uses: a copy of the data folder, and its own preferences
// (those of a user who has seen the Reference board before) and runtime folder.
class RunFolders
{
public:
    explicit RunFolders(const QString& dataFolder) { copyTree(dataFolder, m_folders.dataFolder()); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = m_folders.environment();
        if (qEnvironmentVariableIsSet(onDisplayVariable))
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return environment;
    }

private:
    static void copyTree(const QString& from, const QString& to)
    {
        QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).path());
            if (!QFile::copy(file, target))
                qFatal("cannot copy %s", qPrintable(file));
        }
    }

    ReturningUserFolders m_folders;
};

// Runs this program in `part`, or another command, on a fresh copy of the data; the lines it
// prints that `keep` accepts come back.
QStringList runChild(const QString& dataFolder, const QStringList& command, int timeoutMilliseconds = -1)
{
    RunFolders folders(dataFolder);
    QProcess child;
    QProcessEnvironment environment = folders.environment();
    environment.insert(QLatin1String(execTimeVariable), QString::number(monotonicNanoseconds()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(command.first(), command.mid(1));
    if (!child.waitForFinished(timeoutMilliseconds))
        qFatal("%s did not finish", qPrintable(command.join(QLatin1Char(' '))));
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    if (child.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(command.join(QLatin1Char(' '))), qPrintable(errors.right(2000)));
    return lines;
}

double numberAfter(const QStringList& lines, const QString& prefix, int field = 1)
{
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.split(QLatin1Char(' ')).value(field).toDouble();
    qFatal("no line \"%s\"", qPrintable(prefix));
}

QString lineStarting(const QStringList& lines, const QString& prefix)
{
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line;
    qFatal("no line \"%s\"", qPrintable(prefix));
}

QString loadNow()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0);
}

// Instructions from exec to the first paint, as callgrind counts them; none without valgrind.
std::optional<double> instructionsToFirstPaint(const QString& dataFolder, const QString& program)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return std::nullopt;
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("callgrind.out"));
    runChild(dataFolder,
        {valgrind, QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + file, program,
            QStringLiteral("--first-paint")});
    QFile result(file);
    if (!result.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : result.readAll().split('\n'))
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    return std::nullopt;
}

// The real program's resident memory after `seconds` with nothing touched.
double residentAfter(const QString& dataFolder, const QString& pelorins, int seconds)
{
    RunFolders folders(dataFolder);
    QProcess child;
    child.setProcessEnvironment(folders.environment());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(pelorins, {});
    if (!child.waitForStarted())
        qFatal("cannot start %s", qPrintable(pelorins));
    QThread::sleep(seconds);
    const double resident = statusMegabytes(QString::number(child.processId()), "VmRSS:");
    child.kill();
    child.waitForFinished();
    return resident;
}

// The data folder named, or one with the dataset written into `written`.
QString dataFolderFor(const QString& dataFolderArgument, const QTemporaryDir& written)
{
    if (!dataFolderArgument.isEmpty())
        return dataFolderArgument;
    const QString dataFolder = written.path();
    const QString storeFolder = QDir(dataFolder).filePath(QLatin1String(DataFolders::folderName));
    QDir().mkpath(storeFolder);
    QString error;
    const QString storePath = QDir(storeFolder).filePath(QLatin1String(CoreDataManager::storeFileName));
    if (!ReferenceDataset::write(storePath, QDate::currentDate(), &error))
        qFatal("cannot write the reference dataset: %s", qPrintable(error));
    runChild(dataFolder, {QCoreApplication::applicationFilePath(), QStringLiteral("--write-pictures"), storePath});
    return dataFolder;
}

void measureColdStart(const QString& dataFolder)
{
    QList<double> paints;
    QList<double> faults;
    QStringList loads;
    for (int run = 0; run < coldRuns; ++run) {
        loads << loadNow();
        const QStringList lines
            = runChild(dataFolder, {QCoreApplication::applicationFilePath(), QStringLiteral("--first-paint")});
        paints << numberAfter(lines, QStringLiteral("first-paint"));
        faults << numberAfter(lines, QStringLiteral("first-paint"), 3);
    }
    std::printf("cold start, exec to the Reference board's first paint: median %.0f ms, fastest %.0f ms of %d "
                "(target <= 600 on a quiet machine), %.0f minor page faults; load %s\n",
        median(paints), *std::min_element(paints.cbegin(), paints.cend()), coldRuns, median(faults),
        qPrintable(loads.join(QLatin1Char(' '))));
    std::fflush(stdout);
}

void measureUntouchedMemory(const QString& dataFolder)
{
    const QString pelorins
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Pelorins/pelorins"));
    const QString load = loadNow();
    const double resident = residentAfter(dataFolder, pelorins, 10);
    std::printf("the program's resident memory 10 s after start, nothing touched: %.0f MB (target <= 150); load %s\n",
        resident, qPrintable(load));
    std::fflush(stdout);
}

void measureSession(const QString& dataFolder)
{
    const QString sessionLoad = loadNow();
    const QStringList session
        = runChild(dataFolder, {QCoreApplication::applicationFilePath(), QStringLiteral("--session")});
    std::printf("background load to the barrier: %s (target <= 1500 ms, stall <= 50 ms); load %s\n",
        qPrintable(lineStarting(session, QStringLiteral("background")).mid(11)), qPrintable(sessionLoad));
    std::printf("first search keystroke after the Reference board opened: %.1f ms (target <= 100); later ones: "
                "%.1f ms (target <= 50)\n",
        numberAfter(session, QStringLiteral("first-keystroke")),
        numberAfter(session, QStringLiteral("later-keystrokes")));
    std::printf("after selecting every board in the sidebar: %s (target <= 200 MB); load %s\n",
        qPrintable(lineStarting(session, QStringLiteral("every-board")).mid(12)), qPrintable(loadNow()));
    std::fflush(stdout);
}

// The fields of the lines of `lines` that start with `prefix`, each line's as numbers.
QList<QList<double>> fieldsOf(const QStringList& lines, const QString& prefix)
{
    QList<QList<double>> found;
    for (const QString& line : lines) {
        if (!line.startsWith(prefix + QLatin1Char(' ')))
            continue;
        QList<double> numbers;
        for (const QString& field : line.mid(prefix.size() + 1).split(QLatin1Char(' ')))
            numbers << field.toDouble();
        found << numbers;
    }
    return found;
}

QList<double> column(const QList<QList<double>>& rows, int field)
{
    QList<double> values;
    for (const QList<double>& row : rows)
        values << row.value(field);
    return values;
}

double most(const QList<double>& values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend());
}

// The window's paths again under callgrind, in a new process: for each kind of step, the main
// thread's instructions and all threads' together, in the order the steps came.
QHash<QByteArray, std::pair<QList<double>, QList<double>>> countedWindowPaths(
    const QString& dataFolder, const QStringList& options)
{
    QHash<QByteArray, std::pair<QList<double>, QList<double>>> counts;
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return counts;
    QTemporaryDir out;
    if (qEnvironmentVariableIsSet(keepCountsVariable)) {
        out.setAutoRemove(false);
        std::printf("callgrind's dumps kept in %s\n", qPrintable(out.path()));
    }
    runChild(dataFolder,
        QStringList {valgrind, QStringLiteral("--quiet"), QStringLiteral("--tool=callgrind"),
            QStringLiteral("--collect-atstart=no"), QStringLiteral("--separate-threads=yes"),
            QStringLiteral("--callgrind-out-file=") + out.filePath(QStringLiteral("steps")),
            QCoreApplication::applicationFilePath(), QStringLiteral("--window"), QStringLiteral("--counted")}
            + options);
    // Dump n of thread t is "steps.n-t"; the main thread's are "-01".
    QMap<int, std::pair<QByteArray, std::pair<double, double>>> dumps;
    for (const QFileInfo& file : QDir(out.path()).entryInfoList({QStringLiteral("steps.*-*")}, QDir::Files)) {
        const int part = file.fileName().section(QLatin1Char('.'), 1).section(QLatin1Char('-'), 0, 0).toInt();
        const bool mainThread = file.fileName().endsWith(QLatin1String("-01"));
        QFile dump(file.filePath());
        if (part == 0 || !dump.open(QIODevice::ReadOnly))
            continue;
        auto& [trigger, instructions] = dumps[part];
        double counted = 0;
        for (const QByteArray& line : dump.readAll().split('\n')) {
            if (line.startsWith("desc: Trigger:"))
                trigger = line.mid(line.lastIndexOf(' ') + 1).trimmed();
            else if (line.startsWith("summary:") || line.startsWith("totals:"))
                counted = line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
        instructions.second += counted;
        if (mainThread)
            instructions.first += counted;
    }
    for (const auto& [trigger, instructions] : dumps) {
        counts[trigger].first << instructions.first;
        counts[trigger].second << instructions.second;
    }
    return counts;
}

QString countedLine(const std::pair<QList<double>, QList<double>>& counted)
{
    if (counted.first.isEmpty())
        return QStringLiteral("callgrind: nothing counted (valgrind not found?)");
    return QStringLiteral("callgrind: main thread median %1 M instructions, most %2 M; all threads median %3 M")
        .arg(median(counted.first) / 1e6, 0, 'f', 1)
        .arg(most(counted.first) / 1e6, 0, 'f', 1)
        .arg(median(counted.second) / 1e6, 0, 'f', 1);
}

// Each step's counts with those of the step that came after it, as one step: a visit to its
// paint with what it did until it settled.
std::pair<QList<double>, QList<double>> joined(
    const std::pair<QList<double>, QList<double>>& first, const std::pair<QList<double>, QList<double>>& then)
{
    std::pair<QList<double>, QList<double>> sum = first;
    for (qsizetype i = 0; i < sum.first.size(); ++i) {
        sum.first[i] += then.first.value(i);
        sum.second[i] += then.second.value(i);
    }
    return sum;
}

void measureWindowPaths(const QString& dataFolder, bool visitsOnly, bool searchOnly)
{
    for (const bool moreOpen : {false, true}) {
        if (moreOpen && visitsOnly)
            break;
        QStringList options = moreOpen ? QStringList {QStringLiteral("--more-open")} : QStringList {};
        if (visitsOnly)
            options << QStringLiteral("--visits-only");
        if (searchOnly)
            options << QStringLiteral("--search-only");
        const QString load = loadNow();
        const QStringList lines = runChild(
            dataFolder, QStringList {QCoreApplication::applicationFilePath(), QStringLiteral("--window")} + options);
        const QString endLoad = loadNow();
        const QHash<QByteArray, std::pair<QList<double>, QList<double>>> counted
            = countedWindowPaths(dataFolder, options);
        const QList<QList<double>> visited = fieldsOf(lines, QStringLiteral("visit"));
        const QList<QList<double>> keystrokes = fieldsOf(lines, QStringLiteral("keystroke"));
        const char* board = moreOpen ? "the Reference board with 4,000 open cards" : "the Reference board";
        if (!moreOpen && !searchOnly) {
            std::printf("first visit to a 200-card board never shown, a click on its sidebar row to its first paint: "
                        "median %.1f ms, most %.1f ms of %lld, main thread %.1f ms (goal <= 30); the whole program's "
                        "processor time until painted %.1f ms, until settled a second later %.1f ms (goal <= 50); "
                        "load %s to %s\n",
                median(column(visited, 0)), most(column(visited, 0)), qlonglong(visited.size()),
                median(column(visited, 1)), median(column(visited, 2)), median(column(visited, 3)), qPrintable(load),
                qPrintable(endLoad));
            std::printf("    each, click to paint (main thread) ms:");
            for (const QList<double>& visit : visited)
                std::printf(" %.1f (%.1f)", visit.value(0), visit.value(1));
            std::printf("\n    to the paint, %s\n", qPrintable(countedLine(counted.value("visit"))));
            std::printf("    until settled, %s\n",
                qPrintable(countedLine(joined(counted.value("visit"), counted.value("settled")))));
        }
        if (visitsOnly)
            break;
        std::printf("search typed into the toolbar's field on %s, \"%s\" a key at a time, each from the end of the "
                    "field's pause to the board painted: median %.1f ms, most %.1f ms, main thread median %.1f ms "
                    "(goal <= 5); load %s to %s\n",
            board, typedSearch, median(column(keystrokes, 0)), most(column(keystrokes, 0)),
            median(column(keystrokes, 1)), qPrintable(load), qPrintable(endLoad));
        std::printf("    each, ms:");
        for (const QList<double>& keystroke : keystrokes)
            std::printf(" %.1f", keystroke.value(0));
        std::printf("\n    %s\n", qPrintable(countedLine(counted.value("keystroke"))));
        std::fflush(stdout);
    }
}

void countInstructionsToFirstPaint(const QString& dataFolder)
{
    if (const std::optional<double> instructions
        = instructionsToFirstPaint(dataFolder, QCoreApplication::applicationFilePath()))
        std::printf("callgrind, exec to the Reference board's first paint: %.0f M instructions\n", *instructions / 1e6);
    else
        std::printf("callgrind: valgrind not found, instructions not counted\n");
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    QString part = arguments.value(1);
    if (part == QLatin1String("--first-paint") || part == QLatin1String("--session")
        || part == QLatin1String("--window")) {
        FreedMemory::keepForReuse();
        Q_INIT_RESOURCE(PelorinsResources);
        Q_INIT_RESOURCE(Backgrounds);
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Pelorins"));
        QApplication::setOrganizationDomain(QStringLiteral("morvance.com"));
        if (part == QLatin1String("--window")) {
            if (arguments.contains(QStringLiteral("--more-open")))
                openDoneCardsAgain(QDir(qEnvironmentVariable("XDG_DATA_HOME"))
                                       .filePath(QStringLiteral("%1/%2").arg(
                                           DataFolders::folderName, CoreDataManager::storeFileName)));
            Session session(Session::Part::Window, arguments.contains(QStringLiteral("--counted")),
                arguments.contains(QStringLiteral("--visits-only")), arguments.contains(QStringLiteral("--search-only")));
            return application.exec();
        }
        Session session(part == QLatin1String("--first-paint") ? Session::Part::FirstPaint : Session::Part::Running);
        return application.exec();
    }
    QStringList rest = arguments.mid(2);
    if (part == QLatin1String("--on-display") || rest.contains(QStringLiteral("--on-display"))) {
        qputenv(onDisplayVariable, "1");
        rest.removeAll(QStringLiteral("--on-display"));
        if (part == QLatin1String("--on-display"))
            part = rest.isEmpty() ? QString() : rest.takeFirst();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (part == QLatin1String("--write-pictures")) {
        auto store = load(arguments.value(2));
        ReferenceDataset::writePictures(*store.context,
            QDir(QFileInfo(arguments.value(2)).path())
                .filePath(QLatin1String(PictureFolders::attachmentPicturesFolderName)));
        return 0;
    }
    QTemporaryDir written;
    if (part == QLatin1String("--session-only")) {
        measureSession(dataFolderFor(rest.value(0), written));
        return 0;
    }
    if (part == QLatin1String("--window-only") || part == QLatin1String("--visits-only")) {
        // Either narrowing flag may follow the first: the data folder is what is left.
        const bool visitsOnly
            = part == QLatin1String("--visits-only") || rest.removeAll(QStringLiteral("--visits-only")) > 0;
        const bool searchOnly = rest.removeAll(QStringLiteral("--search-only")) > 0;
        measureWindowPaths(dataFolderFor(rest.value(0), written), visitsOnly, searchOnly);
        return 0;
    }
    if (part == QLatin1String("--start-only")) {
        const QString dataFolder = dataFolderFor(rest.value(0), written);
        measureColdStart(dataFolder);
        measureUntouchedMemory(dataFolder);
        return 0;
    }
    const QString dataFolder = dataFolderFor(part, written);
    measureColdStart(dataFolder);
    measureUntouchedMemory(dataFolder);
    measureSession(dataFolder);
    measureWindowPaths(dataFolder, false, false);
    countInstructionsToFirstPaint(dataFolder);
    return 0;
}
