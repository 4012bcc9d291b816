/*
 * Runs one notes shape through a fixed series of user paths and prints one tab-separated CELL line
 * per path on stdout. run() writes a fresh store and times the paste in a first program, which it
 * destroys. launches() then times cold starts in child processes. A second program over the same
 * store runs the other paths in order, and later paths rely on the focus, caret and saved notes
 * that earlier ones leave. Each path hands an action, and often a condition, to a PathTimer.
 * wants() filters on the requested path names, and an empty set means every path.
 */
#include "longnotes/RowRun.h"

#include "BenchTiming.h"
#include "BoardPaintWatch.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/print/PrintInfo.h"
#include "Pelorins/print/PrintPanelPresenter.h"
#include "Pelorins/print/PrintSplitViewController.h"
#include "Pelorins/shell/DesktopServices.h"
#include "Pelorins/shell/MainWindowAssembly.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/services/SingleInstance.h"
#include "ReturningUserFolders.h"
#include "longnotes/ShapeProgram.h"
#include "support/FakePrinterCatalog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>
#include <unistd.h>
#include <valgrind/callgrind.h>

namespace {

// The parent's CLOCK_MONOTONIC reading just before it starts the child. That clock is system-wide,
// so the child subtracts this value from its own reading to get the time from exec until the board
// is painted.
constexpr const char* execTimeVariable = "PELORINS_BENCH_EXEC_NS";
// The number of uncounted launches whose median is reported. Under valgrind only one counted
// launch runs.
constexpr int launchRuns = 3;
// Keys typed at each place, a quick typist's pace apart.
constexpr int keysTyped = 10;

// Widens the seconds before multiplying so the result cannot overflow a 32-bit time_t. For
// example, 5 s and 250 ns give 5'000'000'250.
qint64 monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Returns false for every request to run the print panel and shows nothing, so no dialog stands in
// the way of the timed printing.
class NoPrintPanel : public PrintPanelPresenter
{
public:
    bool runPrintPanel(QPrinter&, QWidget*) override { return false; }
};

// Scans the board's tags and returns the first one with exactly this name, or nullptr if none has
// it.
Tag* tagNamed(const Kanban* kanban, const QString& name)
{
    for (Tag* tag : kanban->tags())
        if (tag->name() == name)
            return tag;
    return nullptr;
}

// A place in the notes that splits no pair of code units.
int placeNear(const NotesTextView& editor, int position)
{
    // Reads the whole plain text, whose indices are UTF-16 code units like the caret positions.
    const QString text = editor.document()->toPlainText();
    // Steps back one unit when the position falls between the two halves of a surrogate pair. With
    // units a, high, low, b, position 2 becomes 1. Position 0, and any position at or past the
    // end, is returned unchanged.
    if (position > 0 && position < text.size() && text.at(position).isLowSurrogate()
        && text.at(position - 1).isHighSurrogate())
        --position;
    return position;
}

} // namespace

// Folders are made once and owned for the whole run: the first program, the launches and the
// second program all use this same data folder.
RowRun::RowRun(const NotesShape& shape, const QSet<QString>& paths)
    : m_shape(shape)
    , m_paths(paths)
    , m_folders(std::make_unique<ReturningUserFolders>())
{
}

// Defined here, where ReturningUserFolders is complete, because the unique_ptr member needs the
// full type to destroy it.
RowRun::~RowRun() = default;

void RowRun::report(const QString& path, const PathFigure& figure, const QString& detail)
{
    // A figure that never reached its condition aborts the whole row instead of printing a partial
    // number.
    if (!figure.done)
        qFatal("%s on %s did not end", qPrintable(path), qPrintable(m_shape.name));
    const QString turn = QStringLiteral("the longest turn %1").arg(figure.longestTurnWhat);
    // The columns are path, wall ms, longest turn ms, load, then the detail followed by the
    // longest-turn note, or that note alone when the detail is empty.
    std::printf("CELL\t%s\t%.1f\t%.1f\t%s\t%s\n", qPrintable(path), figure.wall, figure.longestTurn,
        qPrintable(figure.load), qPrintable(detail.isEmpty() ? turn : detail + QStringLiteral(", ") + turn));
    // qFatal aborts without flushing stdio, so each line is pushed out at once so the reader keeps
    // it even if a later path fails.
    std::fflush(stdout);
}

// Prints a dash where the wall time goes and the reason in place of the rest. Nothing is printed
// for paths that were not asked for.
void RowRun::cannotReach(const QString& path, const QString& why)
{
    if (wants(path))
        std::printf("CELL\t%s\t-\t%s\n", qPrintable(path), qPrintable(why));
}

// The strict > keeps the first of equal walls. For walls 3, 7, 7, 2 the worst is index 1, reported
// as "worst <what[1]> of 4". figures must not be empty, because figures.at(0) is read.
void RowRun::reportWorst(const QString& path, const QList<PathFigure>& figures, const QStringList& what)
{
    qsizetype worst = 0;
    QList<double> walls;
    for (qsizetype i = 0; i < figures.size(); ++i) {
        walls.append(figures.at(i).wall);
        if (figures.at(i).wall > figures.at(worst).wall)
            worst = i;
    }
    report(path, figures.at(worst),
        QStringLiteral("worst %1 of %2, median %3 ms")
            .arg(what.value(worst))
            .arg(figures.size())
            .arg(median(walls), 0, 'f', 1));
}

void RowRun::run()
{
    const QString data = m_folders->dataFolder();
    // The preferences file sits beside the data folder, not inside it.
    const QString preferences = QDir(data).filePath(QStringLiteral("../bench.conf"));
    // The store must exist before either program opens it.
    ShapeProgram::makeStore(data, m_shape);
    {
        ShapeProgram program(data, preferences);
        paste(program);
    }
    launches();
    // The program again after a restart: the notes read from the store, nothing of them decoded.
    ShapeProgram program(data, preferences);
    // copy and keystrokes send keys to whatever widget has focus, so they depend on clickAndSelect
    // having focused the editor. endEditing runs before the board-level paths so the typed notes
    // are saved and the editor has let go.
    clickAndSelect(program);
    caretMoves(program);
    copy(program);
    keystrokes(program);
    zoom(program);
    endEditing(program);
    search(program);
    expand(program);
    checklist(program);
    tags(program);
    print(program);
}

void RowRun::endEditing(ShapeProgram& program)
{
    // Without focus there is nothing to end, and Escape would go elsewhere.
    if (!program.editor()->hasFocus())
        return;
    program.key(Qt::Key_Escape);
    // The wait lasts until the context holds no unsaved changes, up to 10 s.
    PathTimer::waitFor([&] { return !program.context()->hasChanges(); }, 10000);
}

// Gives no signal of completion. It triggers the menu item and waits a fixed 50 ms.
void RowRun::undo(ShapeProgram& program)
{
    program.menuItem(QStringLiteral("Edit"), QStringLiteral("Undo"))->trigger();
    PathTimer::wait(50);
}

void RowRun::paste(ShapeProgram& program)
{
    // The paste makes the card's notes, as a user makes them: it runs for every path.
    const QStringList paths {QStringLiteral("paste"), QStringLiteral("undo-paste"), QStringLiteral("redo-paste")};
    // A shape that a paste cannot make reports all three paths as unreachable, and the card keeps
    // the notes the store gave it.
    if (!m_shape.pasteReaches()) {
        for (const QString& path : paths)
            cannotReach(path, QStringLiteral("checklist lines come by Format › Checklist or an archive"));
        return;
    }
    PathTimer timer(program.window());
    program.clickIntoNotes();
    // The paste goes to the focused widget, so the editor must hold focus first. The wait is up to
    // 5 s.
    PathTimer::waitFor([&] { return program.editor()->hasFocus(); }, 5000);
    auto* data = new QMimeData;
    data->setText(m_shape.text);
    // The clipboard takes ownership of the QMimeData.
    QApplication::clipboard()->setMimeData(data);
    const int length = int(m_shape.text.size());
    NotesTextView* editor = program.editor();
    // Done once the editor holds at least as many units as the text. Undo is done when it drops
    // below that count, and redo when it reaches it again.
    const PathFigure pasted = timer.run(
        paths.at(0), [&] { program.key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("v")); },
        [&] { return editor->storage().length() >= length; });
    if (wants(paths.at(0)))
        report(paths.at(0), pasted);
    // Looked up before timing, so the menu search is not part of the undo and redo figures.
    QAction* undo = program.menuItem(QStringLiteral("Edit"), QStringLiteral("Undo"));
    QAction* redo = program.menuItem(QStringLiteral("Edit"), QStringLiteral("Redo"));
    const PathFigure undone = timer.run(
        paths.at(1), [&] { undo->trigger(); }, [&] { return program.editor()->storage().length() < length; });
    if (wants(paths.at(1)))
        report(paths.at(1), undone);
    const PathFigure redone = timer.run(
        paths.at(2), [&] { redo->trigger(); }, [&] { return program.editor()->storage().length() >= length; });
    if (wants(paths.at(2)))
        report(paths.at(2), redone);
    // Saves the pasted notes so that the second program, after the restart, reads them from the
    // store.
    endEditing(program);
}

double RowRun::launch(const ReturningUserFolders& folders, bool counted)
{
    QProcess process;
    QProcessEnvironment environment = folders.environment();
    // Stamped just before start(), so the figure includes the process start-up.
    environment.insert(QLatin1String(execTimeVariable), QString::number(monotonicNanoseconds()));
    process.setProcessEnvironment(environment);
    // Kept separate so stdout carries only the child's number and stderr only the text shown on
    // failure.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList command;
    // The temporary folder and the callgrind file in it are removed when this function returns,
    // after the file has been read.
    QTemporaryDir out;
    const QString counts = out.filePath(QStringLiteral("callgrind.out"));
    if (counted)
        command << QStandardPaths::findExecutable(QStringLiteral("valgrind")) << QStringLiteral("--tool=callgrind")
                << QStringLiteral("--callgrind-out-file=") + counts;
    // Reruns this same executable with --launch, under valgrind when counted.
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--launch");
    process.start(command.first(), command.mid(1));
    // The limit is 30 minutes. A timeout or a nonzero exit aborts with the last 2000 bytes of the
    // child's stderr.
    if (!process.waitForFinished(1800000) || process.exitCode() != 0)
        qFatal("the launch failed: %s", process.readAllStandardError().right(2000).constData());
    if (!counted)
        return process.readAllStandardOutput().trimmed().split('\n').last().toDouble();
    QFile file(counts);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Uses the first line that starts with "summary:" or "totals:", taking the number after its
    // colon. A missing file, or no such line, gives 0.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    return 0;
}

int RowRun::launchedUntilPainted()
{
    QApplication::setApplicationName(QStringLiteral("Pelorins"));
    QApplication::setOrganizationDomain(QStringLiteral("morvance.com"));
    // Aborts if another process already holds the single-instance role.
    SingleInstance instance;
    if (instance.start(QString()) == SingleInstance::Role::Secondary)
        qFatal("another instance of the program runs on the bench's folders");
    DesktopServices services(UserDefaults::standard());
    MainWindowAssembly assembly(services.forAssembly());
    // The watch fires once the board shows the "Long notes" board that makeStore wrote.
    const BoardPaintWatch watch(
        assembly,
        [&assembly] {
            const MacKanbanColumnsViewController* board = assembly.board();
            return board && board->kanban() && board->kanban()->title() == QLatin1String("Long notes");
        },
        [] {
            const qint64 exec = qEnvironmentVariable(execTimeVariable).toLongLong();
            // Milliseconds from the parent's stamp to this paint, as the last line launch() reads.
            std::printf("%.1f\n", double(monotonicNanoseconds() - exec) / 1e6);
            // _exit does not flush stdio, so the number is flushed first. _exit then ends the
            // process at once with code 0, skipping teardown.
            std::fflush(stdout);
            _exit(0);
        });
    assembly.launch(instance, QString());
    // Returns only if the watch never fires and the event loop ends some other way.
    return QApplication::exec();
}

void RowRun::launches()
{
    if (!wants(QStringLiteral("launch")))
        return;
    // Under callgrind the launch is counted in a process of its own, the same way.
    if (RUNNING_ON_VALGRIND) {
        std::printf("COUNT\tlaunch\t%.0f\n", launch(*m_folders, true));
        return;
    }
    QList<double> times;
    for (int run = 0; run < launchRuns; ++run)
        times.append(launch(*m_folders, false));
    PathFigure figure;
    figure.wall = median(times);
    // Keeps only the first field of the load average.
    figure.load = loadAverage().section(QLatin1Char(' '), 0, 0);
    // Marked done so report() accepts a figure that no PathTimer produced.
    figure.done = true;
    report(QStringLiteral("launch"), figure, QStringLiteral("median of %1").arg(launchRuns));
}

void RowRun::clickAndSelect(ShapeProgram& program)
{
    PathTimer timer(program.window());
    NotesTextView* editor = program.editor();
    // Done when the editor has focus.
    const PathFigure clicked = timer.run(
        QStringLiteral("click"), [&] { program.clickIntoNotes(); }, [&] { return editor->hasFocus(); });
    if (wants(QStringLiteral("click")))
        report(QStringLiteral("click"), clicked);
    // At once, as a user who selects everything to copy it, while the rest of the notes goes in.
    const PathFigure selected = timer.run(QStringLiteral("select-all-at-once"),
        [&] { program.key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("a")); });
    if (wants(QStringLiteral("select-all-at-once")))
        report(QStringLiteral("select-all-at-once"), selected);
    // Right collapses the whole selection to its end while the rest of the notes may still be
    // going in.
    const PathFigure right = timer.run(QStringLiteral("right-after-select-all"), [&] { program.key(Qt::Key_Right); });
    if (wants(QStringLiteral("right-after-select-all")))
        report(QStringLiteral("right-after-select-all"), right);
    // Waits up to 60 s for the notes to be fully in, so the later paths act on the whole text.
    PathTimer::waitFor([&] { return !editor->isPuttingInRestOfNotes(); }, 60000);
}

void RowRun::caretMoves(ShapeProgram& program)
{
    if (!wants(QStringLiteral("caret")))
        return;
    PathTimer timer(program.window());
    // Each move starts where the one before left the caret. Ctrl+End goes to the end, then Up,
    // Home, Ctrl+Home back to the start, then Down, End, Page Down and Right.
    program.placeCaret(0);
    const QList<std::pair<QString, std::pair<int, Qt::KeyboardModifiers>>> moves {
        {QStringLiteral("Ctrl+End"), {Qt::Key_End, Qt::ControlModifier}},
        {QStringLiteral("Up"), {Qt::Key_Up, Qt::NoModifier}},
        {QStringLiteral("Home"), {Qt::Key_Home, Qt::NoModifier}},
        {QStringLiteral("Ctrl+Home"), {Qt::Key_Home, Qt::ControlModifier}},
        {QStringLiteral("Down"), {Qt::Key_Down, Qt::NoModifier}},
        {QStringLiteral("End"), {Qt::Key_End, Qt::NoModifier}},
        {QStringLiteral("Page Down"), {Qt::Key_PageDown, Qt::NoModifier}},
        {QStringLiteral("Right"), {Qt::Key_Right, Qt::NoModifier}},
    };
    QList<PathFigure> figures;
    QStringList what;
    for (const auto& [name, key] : moves) {
        // Every move is timed under the one path name, and only the slowest is reported.
        figures.append(timer.run(QStringLiteral("caret"), [&] { program.key(key.first, key.second); }));
        what.append(name);
    }
    reportWorst(QStringLiteral("caret"), figures, what);
}

void RowRun::copy(ShapeProgram& program)
{
    if (!wants(QStringLiteral("select-all")) && !wants(QStringLiteral("clipboard")))
        return;
    PathTimer timer(program.window());
    // Unlike select-all-at-once, this runs with the notes fully in.
    const PathFigure selected = timer.run(
        QStringLiteral("select-all"), [&] { program.key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("a")); });
    if (wants(QStringLiteral("select-all")))
        report(QStringLiteral("select-all"), selected);
    // A copy changes nothing shown.
    const PathFigure copied = timer.run(
        QStringLiteral("copy"), [&] { program.key(Qt::Key_C, Qt::ControlModifier, QStringLiteral("c")); }, {},
        PathTimer::Until::done);
    // What another program that pastes asks for, on the thread that answers the clipboard.
    const QMimeData* held = QApplication::clipboard()->mimeData();
    QByteArray rich;
    const PathFigure answered = timer.run(
        QStringLiteral("clipboard"), [&] { rich = held->data(NotesTextView::attributedStringType); }, {},
        PathTimer::Until::done);
    // Aborts even when only select-all was asked for, because an empty copy makes the row
    // meaningless.
    if (rich.isEmpty())
        qFatal("the copy of %s holds no rich text", qPrintable(m_shape.name));
    if (wants(QStringLiteral("clipboard")))
        report(QStringLiteral("clipboard"), answered,
            QStringLiteral("%1 KB of rich text; Ctrl+C itself %2 ms")
                .arg(rich.size() / 1024)
                .arg(copied.wall, 0, 'f', 1));
    // Collapses the selection and moves the caret to the start before the typing paths.
    program.key(Qt::Key_Home, Qt::ControlModifier);
}

void RowRun::keystrokes(ShapeProgram& program)
{
    // The timer is given the settle interval that the typed keys are spaced by.
    PathTimer timer(program.window(), PathTimer::keySettleMilliseconds);
    NotesTextView* editor = program.editor();
    // Positions are computed when each path starts, after the earlier paths' typing. For a length
    // of 1001 the middle is 500, or 499 if 500 splits a pair.
    const QList<std::pair<QString, std::function<int()>>> places {
        {QStringLiteral("key-start"), [] { return 0; }},
        {QStringLiteral("key-middle"), [&] { return placeNear(*editor, editor->storage().length() / 2); }},
        {QStringLiteral("key-end"), [&] { return editor->storage().length(); }},
    };
    for (const auto& [path, place] : places) {
        // key-end also runs when only on-disk is asked for, though it is then not reported.
        if (!wants(path) && !(path == QLatin1String("key-end") && wants(QStringLiteral("on-disk"))))
            continue;
        program.placeCaret(place());
        // Lets the caret placement settle so it is not timed with the first key.
        PathTimer::wait(PathTimer::keySettleMilliseconds);
        QList<PathFigure> figures;
        QStringList what;
        for (int i = 0; i < keysTyped; ++i) {
            // Each 'a' is inserted at the caret and moves it on, so the ten keys land one after
            // another.
            figures.append(timer.run(path, [&] { program.key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")); }));
            what.append(QStringLiteral("key %1").arg(i + 1));
        }
        if (wants(path))
            reportWorst(path, figures, what);
    }
    if (!wants(QStringLiteral("on-disk")))
        return;
    // Typed text is on disk once the store has saved the notes the key changed.
    ListItem* card = program.card();
    ManagedObjectContext* context = program.context();
    // Waits up to 10 s for the earlier keys to finish saving, so their save is not counted here.
    PathTimer::waitFor([&] { return !context->hasChanges() && !program.cell()->hasUnwrittenNotes(); }, 10000);
    // A snapshot of the stored notes, to detect when the next key's change reaches the store.
    const QByteArray before = card->attributedNotesData();
    // Timed from one more 'a' until the stored notes differ and nothing is left pending, with a 10
    // s limit.
    const PathFigure saved = timer.run(
        QStringLiteral("on-disk"), [&] { program.key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")); },
        [&] {
            return card->attributedNotesData() != before && !context->hasChanges()
                && !program.cell()->hasUnwrittenNotes();
        },
        PathTimer::Until::painted, 10000);
    report(QStringLiteral("on-disk"), saved);
}

void RowRun::zoom(ShapeProgram& program)
{
    if (!wants(QStringLiteral("zoom")))
        return;
    PathTimer timer(program.window());
    MacKanbanColumnsViewController* board = program.board();
    QList<PathFigure> figures;
    QStringList what;
    // Goes to 75% and back to 100%. Each step is done once the board's stored magnification
    // matches.
    for (const auto& [item, magnification] : {std::pair {"75%", 0.75}, std::pair {"100%", 1.0}}) {
        QAction* action = program.menuItem(QStringLiteral("View"), QLatin1String(item));
        figures.append(timer.run(
            QStringLiteral("zoom"), [&] { action->trigger(); },
            [&] { return qFuzzyCompare(board->storedMagnification(), magnification); }));
        what.append(QStringLiteral("to %1").arg(QLatin1String(item)));
    }
    reportWorst(QStringLiteral("zoom"), figures, what);
}

void RowRun::search(ShapeProgram& program)
{
    if (!wants(QStringLiteral("search")))
        return;
    PathTimer timer(program.window());
    MacKanbanColumnsViewController* board = program.board();
    // Each keystroke of a search as the field applies it.
    QList<PathFigure> figures;
    QStringList what;
    // The growing terms stand for typing "lin" one key at a time. Each step is timed over setting
    // the term and reloading the columns.
    for (const QString& term : {QStringLiteral("l"), QStringLiteral("li"), QStringLiteral("lin")}) {
        figures.append(timer.run(QStringLiteral("search"), [&] {
            board->setSearchTerm(term);
            board->reloadColumns();
        }));
        what.append(QStringLiteral("\"%1\"").arg(term));
    }
    reportWorst(QStringLiteral("search"), figures, what);
    // Clears the search and reloads, so the later paths see every card again.
    board->setSearchTerm(std::nullopt);
    board->reloadColumns();
    PathTimer::wait(100);
}

void RowRun::expand(ShapeProgram& program)
{
    if (!wants(QStringLiteral("expand")))
        return;
    PathTimer timer(program.window());
    // The untimed first tap collapses the notes that makeStore stored as expanded. The timed
    // second tap expands them again.
    program.cell()->noteButtonTapped();
    PathTimer::wait(100);
    const PathFigure expanded = timer.run(
        QStringLiteral("expand"), [&] { program.cell()->noteButtonTapped(); },
        [&] { return program.card()->notesExpanded().value_or(false); });
    report(QStringLiteral("expand"), expanded);
}

void RowRun::checklist(ShapeProgram& program)
{
    if (!wants(QStringLiteral("checklist")))
        return;
    PathTimer timer(program.window());
    program.clickIntoNotes();
    // Waits up to 60 s for the notes to be fully in, then selects all of them so the whole text
    // becomes a checklist.
    PathTimer::waitFor([&] { return !program.editor()->isPuttingInRestOfNotes(); }, 60000);
    program.key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QAction* checklist = program.menuItem(QStringLiteral("Format"), QStringLiteral("Checklist"));
    const PathFigure made = timer.run(
        QStringLiteral("checklist"), [&] { checklist->trigger(); },
        [&] { return !program.editor()->isPuttingInRestOfNotes(); });
    report(QStringLiteral("checklist"), made);
    // Undoes the checklist and saves, so the tag paths find the notes as they were.
    undo(program);
    endEditing(program);
}

void RowRun::tags(ShapeProgram& program)
{
    const QStringList paths {QStringLiteral("recolour"), QStringLiteral("rename"), QStringLiteral("merge")};
    if (m_shape.tag.isEmpty()) {
        for (const QString& path : paths)
            cannotReach(path, QStringLiteral("no tag in the notes"));
        return;
    }
    PathTimer timer(program.window());
    MacKanbanColumnsViewController* board = program.board();
    Kanban* kanban = program.kanban();
    const QString name = m_shape.tag;
    // Looks the tag up by name on every call, so each use finds whichever tag holds the name at
    // that moment, including after an undo.
    const auto tag = [&] { return tagNamed(kanban, name); };
    if (!tag())
        qFatal("the board has no tag %s", qPrintable(name));
    if (wants(paths.at(0))) {
        // The next colour wraps at 7. For example, 3 becomes 4 and 6 becomes 0.
        const int colour = tag()->colour();
        report(paths.at(0), timer.run(paths.at(0), [&] { board->changeTagColour(tag(), (colour + 1) % 7); }));
        // Each path is undone, so the next one starts from the original tag.
        undo(program);
    }
    if (wants(paths.at(1))) {
        const QString renamed = name + QStringLiteral("x");
        report(paths.at(1), timer.run(paths.at(1), [&] { board->renameTag(tag(), renamed); }));
        undo(program);
    }
    if (wants(paths.at(2))) {
        // The question whether to merge is answered "Rename".
        program.alerts().enqueueAnswer(0);
        // Taken before timing, so the lookup is not part of the merge figure.
        Tag* merged = tag();
        report(paths.at(2), timer.run(paths.at(2), [&] { board->renameTag(merged, m_shape.mergedInto); }));
        undo(program);
    }
    // After every undo the original name must be present again.
    if (!tag())
        qFatal("the undo did not bring the tag %s back", qPrintable(name));
}

void RowRun::print(ShapeProgram& program)
{
    if (!wants(QStringLiteral("print-setup")) && !wants(QStringLiteral("pdf")))
        return;
    const FakePrinterCatalog catalog;
    PrintInfo info(catalog);
    info.setPaper(QPageSize(QPageSize::A4));
    NoPrintPanel panels;
    // Set inside the timed action, so making and showing the window counts toward print-setup.
    PrintSplitViewController* window = nullptr;
    PathTimer timer(program.window());
    const PathFigure opened = timer.run(QStringLiteral("print-setup"), [&] {
        window
            = PrintSplitViewController::make({info, program.filePanels(), panels, program.alerts()}, program.kanban());
        // Turned off so that closing does not delete the window that the unique_ptr below owns and
        // frees on return.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
    });
    const std::unique_ptr<PrintSplitViewController> owned(window);
    if (wants(QStringLiteral("print-setup")))
        report(QStringLiteral("print-setup"), opened);
    if (!wants(QStringLiteral("pdf")))
        return;
    QTemporaryDir folder;
    info.setPrinterName(PrinterCatalog::saveAsPdf);
    // The scripted save panel answers with this path when the print asks where to save.
    program.filePanels().enqueueSaveAnswer(folder.filePath(QStringLiteral("board.pdf")));
    // Timed until the file is written: the pages are drawn at the turns after the click.
    bool printed = false;
    bool ended = false;
    // Tied to the window, so the connection ends when the window is destroyed.
    QObject::connect(window, &PrintSplitViewController::printFinished, window, [&](bool whole) {
        printed = whole;
        ended = true;
    });
    // If print() returns false, ended is set at once and the condition is already met. Otherwise
    // the path waits for printFinished, up to 30 minutes under valgrind or 2 minutes otherwise.
    const PathFigure written = timer.run(
        QStringLiteral("pdf"), [&] { ended = !window->print(info); }, [&] { return ended; },
        PathTimer::Until::done, RUNNING_ON_VALGRIND ? 1800000 : 120000);
    // Aborts when the finish signal reports an incomplete print.
    if (!printed)
        qFatal("the PDF of %s was not written", qPrintable(m_shape.name));
    // Kept to compare what is printed before and after a change.
    if (const QString kept = qEnvironmentVariable("LONG_NOTES_KEEP_PDF"); !kept.isEmpty())
        QFile::copy(folder.filePath(QStringLiteral("board.pdf")), QDir(kept).filePath(m_shape.name + QStringLiteral(".pdf")));
    // The file size in whole KB, rounded down.
    report(QStringLiteral("pdf"), written,
        QStringLiteral("%1 KB").arg(QFileInfo(folder.filePath(QStringLiteral("board.pdf"))).size() / 1024));
}
