// Long notes on every path, for every shape of text a card can hold (tests/support/TextShapes.h):
// the program assembled as main() assembles it, offscreen, over a store of its own, one board of a
// stage of six cards, the card of the shape at its top. Each row runs in a process of its own (see
// longnotes/RowRun.h): the shape pasted into a new card (C, whose checklist lines no paste brings,
// comes as an archive brings it), the paste undone and redone; the launch of the program over that
// store, in new processes, against a launch with a short note; then the program restarted over it,
// and its card clicked into, its caret moved, all of it selected and copied (the rich text another
// program asks of the copy timed apart), typed into at its start, middle and end, the typed text
// followed to the disk, the board zoomed while editing, searched, the card collapsed and expanded
// and its notes made a checklist, its tag recoloured, renamed and merged, and the board printed.
// Every path is timed from the user's action until the window painted what it changed and the
// program was done with it (the notes decoded and laid out for real), with the longest turn of its
// event loop meanwhile and for a while after: what the window kept a key waiting for.
//
// The wall times, the machine's load beside each, are then counted again under callgrind, each
// row in a process of its own, several at once: the main thread's instructions for each path,
// which neither load nor a virtual machine's stalls move.
//
// Usage: LongNotesBench [--rows T,H,...] [--paths paste,key-start,...] [--no-count] [--count-jobs N]
// The paths are those of longnotes/NotesTable.cpp. "--run-row <row> [--paths ...]" runs one row
// and prints its lines, to be read under a profiler.
#include "BenchTiming.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/core/FreedMemory.h"
#include "ReturningUserFolders.h"
#include "longnotes/NotesShape.h"
#include "longnotes/NotesTable.h"
#include "longnotes/RowRun.h"
#include "longnotes/ShapeProgram.h"
#include "longnotes/TurnTimingApplication.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int shortLaunchRuns = 3;

QStringList listArgument(const QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                                : QStringList();
}

QStringList rowCommand(const QString& row, const QStringList& paths)
{
    QStringList command {QCoreApplication::applicationFilePath(), QStringLiteral("--run-row"), row};
    if (!paths.isEmpty())
        command << QStringLiteral("--paths") << paths.join(QLatin1Char(','));
    return command;
}

// The launch with a short note the others are measured against.
void shortLaunch(NotesTable& table, bool counted)
{
    const ReturningUserFolders folders;
    NotesShape shape {QStringLiteral("short"), QString(),
        AttributedString(QStringLiteral("A short note"), normalAttributes()), QString(), QString()};
    ShapeProgram::makeStore(folders.dataFolder(), shape);
    QList<double> times;
    for (int run = 0; run < shortLaunchRuns; ++run)
        times.append(RowRun::launch(folders, false));
    const QString load = loadAverage().section(QLatin1Char(' '), 0, 0);
    table.setShortLaunch(median(times), load, counted ? std::optional(RowRun::launch(folders, true)) : std::nullopt);
}

void runRows(NotesTable& table, const QStringList& rows, const QStringList& paths)
{
    for (const QString& row : rows) {
        BenchClock clock;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList command = rowCommand(row, paths);
        process.start(command.first(), command.mid(1));
        if (!process.waitForFinished(3600000) || process.exitCode() != 0)
            qFatal("the run of row %s failed", qPrintable(row));
        table.readRun(row, process.readAllStandardOutput());
        std::printf(
            "  row %s run in %.0f s, load %s\n", qPrintable(row), clock.wall() / 1000, qPrintable(loadAverage()));
    }
}

// Each row again under callgrind, `jobs` at once: instructions do not move with the load.
void countRows(NotesTable& table, const QStringList& rows, const QStringList& paths, int jobs)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        std::printf("  callgrind: valgrind not found\n");
        return;
    }
    QTemporaryDir out;
    BenchClock clock;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> running;
    QStringList waiting = rows;
    while (!waiting.isEmpty() || !running.empty()) {
        while (!waiting.isEmpty() && int(running.size()) < jobs) {
            const QString row = waiting.takeFirst();
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList command {QStringLiteral("--quiet"), QStringLiteral("--tool=callgrind"),
                QStringLiteral("--collect-atstart=no"), QStringLiteral("--separate-threads=yes"),
                QStringLiteral("--callgrind-out-file=") + out.filePath(row)};
            command << rowCommand(row, paths);
            process->start(valgrind, command);
            running.emplace_back(row, std::move(process));
        }
        for (size_t i = 0; i < running.size(); ++i) {
            QProcess& process = *running.at(i).second;
            if (!process.waitForFinished(100))
                continue;
            const QString row = running.at(i).first;
            if (process.exitCode() != 0)
                qFatal("the counted run of row %s failed", qPrintable(row));
            table.readCounts(row, out.path(), row);
            // The launch is counted in a process of its own, whose count the run prints.
            for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (fields.size() == 3 && fields.first() == "COUNT")
                    table.readCountedLaunch(row, fields.at(2).toDouble());
            }
            std::printf("  row %s counted, %.0f s in\n", qPrintable(row), clock.wall() / 1000);
            running.erase(running.begin() + qsizetype(i--));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool launching = argc == 2 && qstrcmp(argv[1], "--launch") == 0;
    // A launch starts as the program's main() starts.
    if (launching) {
        FreedMemory::keepForReuse();
        Q_INIT_RESOURCE(PelorinsResources);
        Q_INIT_RESOURCE(Backgrounds);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TurnTimingApplication app(argc, argv);
    if (launching)
        return RowRun::launchedUntilPainted();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments().mid(1);
    const QStringList paths = listArgument(arguments, QStringLiteral("--paths"));
    for (const QString& path : paths)
        if (!NotesTable::path(path))
            qFatal("no path %s", qPrintable(path));
    const QList<NotesShape> shapes = NotesShape::all();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--run-row")); at >= 0) {
        for (const NotesShape& shape : shapes) {
            if (shape.name == arguments.value(at + 1)) {
                RowRun(shape, QSet<QString>(paths.cbegin(), paths.cend())).run();
                return 0;
            }
        }
        qFatal("no row %s", qPrintable(arguments.value(at + 1)));
    }
    QStringList rows = listArgument(arguments, QStringLiteral("--rows"));
    if (rows.isEmpty())
        for (const NotesShape& shape : shapes)
            rows.append(shape.name);
    const bool counted = !arguments.contains(QStringLiteral("--no-count"));
    const int jobs
        = std::max(1, listArgument(arguments, QStringLiteral("--count-jobs")).value(0, QStringLiteral("3")).toInt());

    std::printf("LongNotesBench: every path on every row of text shapes, offscreen, a card among six on a board "
                "of one stage\n");
    NotesTable table(rows);
    if (paths.isEmpty() || paths.contains(QStringLiteral("launch")))
        shortLaunch(table, counted);
    runRows(table, rows, paths);
    if (counted)
        countRows(table, rows, paths, jobs);
    table.print(paths, counted);
#ifdef NDEBUG
    std::printf("\nmeasured on an optimised build; the window system is left out\n");
#else
    std::printf("\nmeasured on a debug build; the window system is left out\n");
#endif
    return 0;
}
