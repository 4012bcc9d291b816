/*
 * Gathers each row's figures per path and prints them as fixed-width text tables. readRun fills
 * wall times from the "CELL" lines a run printed, readCounts and readCountedLaunch fill
 * instruction counts, and setShortLaunch sets the baseline that ratio paths are divided by. print
 * then lays out the wall-time table, the notes on unreached and over-goal cells, and, when asked,
 * the instruction table. Cells live in m_cells, keyed by row and then by path name. A cell that
 * was never filled reads as notRun().
 */
#include "longnotes/NotesTable.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

// The width of the first column, which holds path labels and goals, and then the width of each
// row's column.
constexpr int labelWidth = 34;
constexpr int cellWidth = 13;

// Pads text to width. Text already that wide or wider still gets one trailing space so that
// columns never run together, at the cost of pushing later columns right: a 13-character cell in a
// 13-wide column takes 14.
QString padded(const QString& text, int width)
{
    return text.size() >= width ? text + QLatin1Char(' ') : text.leftJustified(width);
}

NotesTable::Cell notRun()
{
    NotesTable::Cell cell;
    cell.reached = false;
    cell.why = QStringLiteral("not run");
    return cell;
}

} // namespace

const QList<NotesTable::Path>& NotesTable::paths()
{
    // Built once. The order here is the order of the printed lines. Launch is the one path whose
    // goal is a ratio: 1.2 times a short note's launch.
    static const QList<Path> paths {
        {QStringLiteral("paste"), QStringLiteral("paste into a new card"), 1500, 0, false},
        {QStringLiteral("undo-paste"), QStringLiteral("undo of the paste"), 1000, 100, false},
        {QStringLiteral("redo-paste"), QStringLiteral("redo of the paste"), 1000, 100, false},
        {QStringLiteral("launch"), QStringLiteral("launch (x a short note's)"), 1.2, 0, true},
        {QStringLiteral("click"), QStringLiteral("first click after a restart"), 16, 0, false},
        {QStringLiteral("select-all-at-once"), QStringLiteral("Select All at once after it"), 16, 0, false},
        {QStringLiteral("right-after-select-all"), QStringLiteral("then Right"), 16, 0, false},
        {QStringLiteral("caret"), QStringLiteral("caret move (worst key)"), 16, 0, false},
        {QStringLiteral("select-all"), QStringLiteral("Select All"), 16, 0, false},
        {QStringLiteral("clipboard"), QStringLiteral("rich text asked of a copy"), 100, 0, false},
        {QStringLiteral("key-start"), QStringLiteral("keystroke at the start (worst)"), 16, 0, false},
        {QStringLiteral("key-middle"), QStringLiteral("keystroke in the middle"), 16, 0, false},
        {QStringLiteral("key-end"), QStringLiteral("keystroke at the end"), 16, 0, false},
        {QStringLiteral("on-disk"), QStringLiteral("typed text on disk after the key"), 500, 0, false},
        {QStringLiteral("zoom"), QStringLiteral("zoom, editing (worst way)"), 1000, 100, false},
        {QStringLiteral("search"), QStringLiteral("search keystroke (worst)"), 100, 0, false},
        {QStringLiteral("expand"), QStringLiteral("expand the card"), 1000, 100, false},
        {QStringLiteral("checklist"), QStringLiteral("Format › Checklist of all"), 1000, 100, false},
        {QStringLiteral("recolour"), QStringLiteral("tag recolour"), 1000, 100, false},
        {QStringLiteral("rename"), QStringLiteral("tag rename"), 1000, 100, false},
        {QStringLiteral("merge"), QStringLiteral("tag merge"), 1000, 100, false},
        {QStringLiteral("print-setup"), QStringLiteral("Print Setup until painted"), 1000, 0, false},
        {QStringLiteral("pdf"), QStringLiteral("board written as PDF"), 1000, 0, false},
    };
    return paths;
}

// A linear search by name. The pointer refers into the static list, so it stays valid. Unknown
// names give nullptr, which readCounts uses to drop dumps that no path made.
const NotesTable::Path* NotesTable::path(const QString& name)
{
    for (const Path& path : paths())
        if (path.name == name)
            return &path;
    return nullptr;
}

// The rows give the order of the columns in every table.
NotesTable::NotesTable(QStringList rows)
    : m_rows(std::move(rows))
{
}

void NotesTable::readRun(const QString& row, const QByteArray& output)
{
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 3 || fields.first() != "CELL")
            continue;
        // operator[] creates the cell on first sight, and a new cell starts out reached.
        Cell& cell = m_cells[row][QString::fromUtf8(fields.at(1))];
        if (fields.at(2) == "-") {
            cell.reached = false;
            cell.why = QString::fromUtf8(fields.value(3));
            continue;
        }
        cell.wall = fields.at(2).toDouble();
        cell.longestTurn = fields.value(3).toDouble();
        cell.load = QString::fromUtf8(fields.value(4));
        cell.detail = QString::fromUtf8(fields.value(5));
    }
}

void NotesTable::readCounts(const QString& row, const QString& folder, const QString& prefix)
{
    // The main thread's dumps, "<prefix>.<number>-01", each named by the path that made it.
    const QStringList files = QDir(folder).entryList({prefix + QStringLiteral(".*-01")}, QDir::Files);
    for (const QString& name : files) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString path;
        double instructions = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The dump's last word after "Trigger:" is the name PathTimer dumped it under. If both
            // a summary and a totals line appear, the later one wins.
            if (line.startsWith("desc: Trigger:"))
                path = QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1).trimmed());
            else if (line.startsWith("summary:") || line.startsWith("totals:"))
                instructions = line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
        if (path.isEmpty() || !NotesTable::path(path))
            continue;
        Cell& cell = m_cells[row][path];
        // Several dumps of one path keep the largest count: dumps of 2.1e9 and 3.4e9 leave 3.4e9.
        cell.instructions = std::max(cell.instructions.value_or(0), instructions);
    }
}

void NotesTable::setShortLaunch(double milliseconds, const QString& load, std::optional<double> instructions)
{
    // The baseline for ratio paths. wallCell and countCell read it at print time, so it must be
    // set before print.
    m_shortLaunch = milliseconds;
    m_shortLaunchLoad = load;
    m_shortLaunchInstructions = instructions;
}

QString NotesTable::wallCell(const Path& path, const Cell& cell) const
{
    if (!cell.reached)
        return QStringLiteral("cannot reach");
    // The max() keeps an unset baseline of 0 from dividing by zero. A launch of 910 ms against a
    // 700 ms short launch gives 1.30.
    const double figure = path.ratio ? cell.wall / std::max(m_shortLaunch, 1e-3) : cell.wall;
    // A cell is over when its figure passes the goal, or when the path has a turn goal and any
    // turn exceeded it. An 800 ms undo with a 150 ms turn is marked over because of the turn
    // alone.
    const bool over = figure > path.goal || (path.turnGoal > 0 && cell.longestTurn > path.turnGoal);
    // Ratios get two decimals and an "x". Plain times get one decimal below 100 ms and none above:
    // 42.37 becomes "42.4" and 1234.6 becomes "1235".
    const QString shown = path.ratio ? QString::number(figure, 'f', 2) + QLatin1Char('x')
        : figure < 100               ? QString::number(figure, 'f', 1)
                                     : QString::number(figure, 'f', 0);
    return shown + (over ? QStringLiteral("!") : QString()) + QLatin1Char('@') + cell.load;
}

QString NotesTable::countCell(const Path& path, const Cell& cell) const
{
    if (!cell.reached)
        return QStringLiteral("cannot reach");
    // "-" here means reached but not counted, unlike "cannot reach".
    if (!cell.instructions)
        return QStringLiteral("-");
    if (path.ratio && m_shortLaunchInstructions)
        return QString::number(*cell.instructions / *m_shortLaunchInstructions, 'f', 2) + QLatin1Char('x');
    // Counts are shown in millions, with one decimal below 100 million and none above: 2.34e7
    // gives "23.4" and 4.56e9 gives "4560". A ratio path falls back to this when the short launch
    // has no count.
    return QString::number(*cell.instructions / 1e6, 'f', *cell.instructions < 1e8 ? 1 : 0);
}

void NotesTable::print(const QStringList& paths, bool counted) const
{
    const auto heading = [this](const char* title) {
        QString line = padded(QLatin1String(title), labelWidth);
        for (const QString& row : m_rows)
            line += padded(row, cellWidth);
        std::printf("%s\n", qPrintable(line));
    };
    std::printf("\nWall time in ms (the launch as a multiple of a launch with a short note, %.0f ms at load %s), "
                "@ the load average of the last minute then; ! over the goal, or a turn of the event loop over "
                "its goal meanwhile\n",
        m_shortLaunch, qPrintable(m_shortLaunchLoad));
    heading("path (goal)");
    for (const Path& path : NotesTable::paths()) {
        // An empty filter prints every path.
        if (!paths.isEmpty() && !paths.contains(path.name))
            continue;
        // arg(double) prints the shortest form, so the goals read as "1.2x" and "1500".
        const QString goal
            = path.ratio ? QStringLiteral("<= %1x").arg(path.goal) : QStringLiteral("<= %1").arg(path.goal);
        QString line = padded(path.label + QStringLiteral(" (") + goal + QLatin1Char(')'), labelWidth);
        // Built for every path but printed only when the path has a turn goal.
        QString turns = padded(QStringLiteral("  longest turn (<= %1)").arg(path.turnGoal), labelWidth);
        for (const QString& row : m_rows) {
            // value() with notRun() covers both a row with no cells and a path that row never
            // reported.
            const Cell cell = m_cells.value(row).value(path.name, notRun());
            line
                += padded(cell.why == QLatin1String("not run") ? QStringLiteral("-") : wallCell(path, cell), cellWidth);
            turns += padded(cell.reached ? QString::number(cell.longestTurn, 'f', 0) : QStringLiteral("-"), cellWidth);
        }
        std::printf("%s\n", qPrintable(line));
        if (path.turnGoal > 0)
            std::printf("%s\n", qPrintable(turns));
    }
    // Why a row cannot be reached, and what each figure over its goal was made of.
    std::printf("\nNotes:\n");
    // The notes go over every path, whatever the filter chose.
    for (const Path& path : NotesTable::paths()) {
        QStringList unreached;
        QString why;
        for (const QString& row : m_rows) {
            const Cell cell = m_cells.value(row).value(path.name, notRun());
            if (cell.why == QLatin1String("not run"))
                continue;
            if (!cell.reached) {
                unreached.append(row);
                // One reason is printed for all unreached rows of a path: the last such row's.
                why = cell.why;
                continue;
            }
            // The same over-goal test as wallCell, which must stay in step with it.
            const double figure = path.ratio ? cell.wall / std::max(m_shortLaunch, 1e-3) : cell.wall;
            if (figure > path.goal || (path.turnGoal > 0 && cell.longestTurn > path.turnGoal))
                std::printf("  %s on %s: %s; longest turn %.0f ms\n", qPrintable(path.name), qPrintable(row),
                    qPrintable(cell.detail), cell.longestTurn);
        }
        if (!unreached.isEmpty())
            std::printf("  %s cannot reach %s: %s\n", qPrintable(path.name),
                qPrintable(unreached.join(QStringLiteral(", "))), qPrintable(why));
    }
    // The instruction table is printed only when the runs were counted under callgrind.
    if (!counted)
        return;
    std::printf("\nThe main thread's instructions in millions, as callgrind counts them from the action until the "
                "path ended (the launch: the whole process until its board is painted, as a multiple of a launch "
                "with a short note)\n");
    heading("path");
    for (const Path& path : NotesTable::paths()) {
        if (!paths.isEmpty() && !paths.contains(path.name))
            continue;
        QString line = padded(path.label, labelWidth);
        for (const QString& row : m_rows)
            line += padded(countCell(path, m_cells.value(row).value(path.name, notRun())), cellWidth);
        std::printf("%s\n", qPrintable(line));
    }
}
