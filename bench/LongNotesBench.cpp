// Long notes in a card, offscreen, on a board of one stage (300 x 900) with five short cards
// besides: pasting 110,000 lines of "line of text #big" into a new card until the card is painted
// with them, and keystrokes afterwards; keystrokes in a note of 100 KB with 5,500 hashtags and in a
// plain note of 2.6 MB; and showing the board with the 2.6 MB card expanded, against the same board
// with a short note in its place. A keystroke counts everything the program does for it until the
// card is painted again: the editor, the column laying its rows out, and the card's notes written
// and measured. Saving is the fake board's (counted, not timed): the store's save is in the typing
// runs below only.
//
// Warm figures are medians in this process. The paste and the showing of the board are also timed
// cold, each in a new process (the bench runs itself with "--cold <case>"), where fresh memory is
// paid for as in the program. Left out: the window system, fonts loaded at launch, and reading the
// store (StoreLoadBench and StartUpBench have those).
//
// Print Setup is opened on the board with those 110,000 lines in its card, on A4 with its first
// fitting, in a new process: until the window is shown and its preview painted, with the growth of
// the process's resident memory meanwhile.
//
// Typing runs in the program itself, offscreen: a letter every 100 ms for 10 s into the 2.6 MB plain
// note and into the 110,000 hashtag lines, with the saves typing starts (the program's save routine
// and the store's writes to disk); each keystroke from the moment it is due, which a save running
// then delays, until the window has painted what it changed, as on a screen. After each keystroke,
// the same fixed millisecond of arithmetic, which shows how much the machine's stalls (a virtual
// machine's processor taken away, counted as the thread's own time) add to any work meanwhile; then
// the same 2 ms of reading 2 MB of memory, which such stalls strike far more often than arithmetic,
// against the keystrokes whose own work went over the goal. Then the same run again under
// callgrind in a new process, counting the main thread's instructions for each keystroke and for the
// events before it (the saves among them), which neither load nor stalls move. Left out: the window
// system's part of painting. Under callgrind, --toggle-collect='*saveTyping*'
// --toggle-collect='*saveEncodedNotes*' counts what the saves cost the main thread, and
// --toggle-collect='*heldFor*' what the events it handles from its event loop cost it (between
// keystrokes, and before typing starts while the rest of the notes goes in).
//
// The first click into a card of long notes, expanded, in a new process each (as after a restart:
// the notes decoded from their stored bytes, nothing of them read before the board showed them),
// for three shapes: T, 110,000 lines of "line of text #big" as a paste of them is stored (each
// hashtag styled, the board holding the tag); P, the 2.6 MB plain note; L, one line of 200,000
// characters. Timed from the click the column hands on until the card is painted with its caret;
// then how long the rest of the notes took to go in while idle, in how many turns of the event
// loop, the longest of them and how many went over 16 ms, against as many of the same length of
// reading memory (the machine's own stalls), and the longest single event then in wall time and in
// the thread's processor time (which the machine's load moves less); and apart, a key typed at once
// after the click until painted (the rest goes in after it).
//
// One paragraph of 200,000 characters: keystrokes at its start, in its middle and at its end, and its paste
// into a new card, warm and in a new process, as above.
//
// Launches: the program launched as a user launches it (its own main window, offscreen), each in a
// new process, over a store of the board above whose card holds 110,000 lines of hashtags as a
// paste stores them (each styled, the board holding the tag), the 2.6 MB plain note, the
// paragraph of 200,000 characters or a short note: from exec to the board's first paint, against
// the launch with the short note. Left out: the window system.
//
// Select All then Copy, with Ctrl+A and Ctrl+C, in the card of those 110,000 lines being edited
// once they are all in, until the card is painted again: what the user waits for; and apart, at
// once after the click, with the rest of the notes not in yet (the copy takes them all). The clipboard's types are written when
// a paste asks for them, each timed apart: the plain text another program takes, and our own
// rich text a paste into a card reads; then the first keystroke after the copy. Under callgrind,
// --toggle-collect='*selectAllAndCopy*' counts the copy alone.
//
// The first search after a launch on a board whose card holds the 110,000 hashtag lines runs in a
// new process: the program shows the board, settles, and the search applies "l", then "li", "lin"
// and "line", each until the board is painted again.
//
// Usage: LongNotesBench [--cold paste|paste-paragraph|board-long|board-short|click-T|click-P|click-L|search]
//                       [--counted-typing plain|tagged]
//                       [--only paste|tagged|plain|paragraph|board|typing|launch|print|click|copy|search]
// "--only" runs one case, to be read under callgrind; "--cold board-long" (or board-short) shows one
// board alone, counted apart from writing its notes with --toggle-collect='*shownUntilPainted*';
// "--cold paste" counts the paste alone with --toggle-collect='*pastedUntilPainted*', and
// "--cold click-T" (P, L) the click alone with --toggle-collect='*clickedUntilPainted*'.
#include "BenchTiming.h"
#include "BoardPaintWatch.h"
#include "MachineStalls.h"
#include "ReturningUserFolders.h"
#include "CardCellBench.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/DeferredSave.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/print/PrintInfo.h"
#include "Pelorins/print/PrintPanelPresenter.h"
#include "Pelorins/print/PrintPreviewView.h"
#include "Pelorins/print/PrintPreviewViewController.h"
#include "Pelorins/print/PrintSplitViewController.h"
#include "Pelorins/shell/AppDelegate.h"
#include "Pelorins/shell/DesktopServices.h"
#include "Pelorins/shell/MainWindowAssembly.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/FreedMemory.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/services/PackageManagerUpdater.h"
#include "Platform/services/SingleInstance.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/FakeCalendarStore.h"
#include "support/FakeColumnBoard.h"
#include "support/FakePrinterCatalog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unistd.h>
#include <valgrind/callgrind.h>

namespace {

constexpr int pastedLines = 110000;
constexpr int taggedLines = 5500;
constexpr int plainLines = 42000;
constexpr int keystrokes = 40;
constexpr double pasteGoal = 1500.0;
constexpr double afterPasteGoal = 16.0;
constexpr double taggedGoal = 8.0;
constexpr double plainGoal = 16.0;
constexpr double typingRunGoal = 16.0;
constexpr int typingRunMilliseconds = 10000;
// A quick typist's pace.
constexpr int typingIntervalMilliseconds = 100;
constexpr double printSetupGoal = 1000.0;
constexpr double copyGoal = 200.0;
constexpr double printSetupMemoryGoal = 50.0;
constexpr double firstClickGoal = 50.0;
// A key typed while the rest of long notes goes in waits at most a frame.
constexpr double restTurnGoal = 16.0;
constexpr int paragraphLength = 200000;
constexpr double paragraphKeystrokeGoal = 16.0;
constexpr int launchRuns = 3;
// A launch with long notes in the store takes at most this much longer than one without.
constexpr double launchGoal = 1.2;
constexpr double searchGoal = 100.0;

// Times each event the main thread handles from its event loop, outside those the bench sends
// itself: how long the program held the thread at a time between keystrokes, which event that was,
// and apart the longest of the events that saved.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    static TimingApplication* instance() { return static_cast<TimingApplication*>(QCoreApplication::instance()); }

    // One event the main thread was held for, in wall time and in the thread's processor time.
    struct Held
    {
        double wall = 0;
        double work = 0;
        // Its kind and the class of the object it went to.
        QEvent::Type type = QEvent::None;
        const char* receiver = "";
        QString what() const
        {
            return QStringLiteral("%1 to a %2")
                .arg(QLatin1String(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)), QLatin1String(receiver));
        }
    };

    // The longest event since the last call, in wall time and in the thread's processor time.
    std::pair<double, double> takeLongest()
    {
        const Held longest = std::exchange(m_longest, Held());
        m_longestSave = Held();
        m_saves = 0;
        return {longest.wall, std::exchange(m_longestWork, 0)};
    }
    // The longest event since the last call, and the longest of those that saved.
    Held longestEvent() const { return m_longest; }
    Held longestSave() const { return m_longestSave; }
    // How many events saved since the last call.
    int saves() const { return m_saves; }
    void setSending(bool sending) { m_sending = sending; }
    // An event saved: the store finished a save, or a save due began.
    void noteSave()
    {
        if (m_depth > 0)
            m_saving = true;
    }
    // Whether a save is due; one that is before an event and not after it began in the event.
    void setSaveDue(std::function<bool()> due) { m_saveDue = std::move(due); }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || m_sending || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        return heldFor(receiver, event);
    }

private:
    // An event the program handles from its event loop, timed; apart, so that callgrind can count
    // those events alone.
    [[gnu::noinline]] bool heldFor(QObject* receiver, QEvent* event)
    {
        ++m_depth;
        m_saving = false;
        const bool due = m_saveDue && m_saveDue();
        // Read before the event, which may delete the object.
        Held held {0, 0, event->type(), receiver->metaObject()->className()};
        BenchClock clock;
        const double work = threadMilliseconds();
        const bool handled = QApplication::notify(receiver, event);
        held.wall = clock.wall();
        held.work = threadMilliseconds() - work;
        if (held.wall > m_longest.wall)
            m_longest = held;
        m_longestWork = std::max(m_longestWork, held.work);
        if (m_saving || (due && !m_saveDue())) {
            ++m_saves;
            if (held.wall > m_longestSave.wall)
                m_longestSave = held;
        }
        --m_depth;
        return handled;
    }

    int m_depth = 0;
    bool m_sending = false;
    bool m_saving = false;
    Held m_longest;
    double m_longestWork = 0;
    Held m_longestSave;
    int m_saves = 0;
    std::function<bool()> m_saveDue;
};

QString linesOf(const QString& line, int count)
{
    QString text;
    text.reserve(qsizetype(line.size() + 1) * count);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += line;
    }
    return text;
}

// About 2.6 MB of plain text, without tags.
QString plainNote()
{
    return linesOf(QStringLiteral("A line of plain text in a long note, one of many like it in here"), plainLines);
}

// One paragraph of 200,000 characters, words and spaces without a line break.
QString longParagraph()
{
    const QString sentence = QStringLiteral("A sentence of plain words in one long paragraph that goes on and on. ");
    return sentence.repeated(paragraphLength / sentence.size() + 1).left(paragraphLength);
}

// One stage of five short cards, and the card the case is about at its top.
class Board
{
public:
    Board()
        : m_context(EntityModel::makeContext(EntityModel::currentModel()))
    {
        auto* root = m_context->insertNewObject<Root>(QStringLiteral("Root"));
        m_kanban = m_context->insertNewObject<Kanban>(QStringLiteral("Kanban"));
        m_kanban->setTitle(QStringLiteral("Long notes"));
        m_kanban->setParent(root);
        auto* stage = m_context->insertNewObject<KanbanColumn>(QStringLiteral("KanbanColumn"));
        stage->setTitle(QStringLiteral("To do"));
        stage->setKanban(m_kanban);
        auto* done = m_context->insertNewObject<KanbanColumn>(QStringLiteral("KanbanColumn"));
        done->setTitle(QStringLiteral("Done"));
        m_kanban->setMainColumn(done);
        m_card = addCard(stage);
        for (int i = 0; i < 5; ++i) {
            ListItem* card = addCard(stage);
            card->setAttributedNotes(AttributedString(QStringLiteral("Card %1").arg(i), normalAttributes()));
            card->setNotesExpanded(true);
        }
        m_view = std::make_unique<FakeColumnBoard>(m_kanban);
        m_view->setUndoManager(&m_undo);
    }

    ListItem* card() const { return m_card; }
    Kanban* kanban() const { return m_kanban; }

    void show()
    {
        m_view->scrollView()->show();
        MacKanbanColumnController& column = m_view->addColumn(0);
        column.containerView()->setGeometry(0, 0, 300, 900);
        m_column = &column;
    }

    ListItemCellView* cell() const { return m_column->cellShowing(m_card); }

    // The event loop turns, then the card is painted as the screen would.
    void paint()
    {
        QApplication::processEvents();
        ListItemCellView* shown = cell();
        if (!shown)
            qFatal("the card is not shown");
        ::paint(*shown, m_frame);
    }

    // Letters typed at the start of the note, each until the card is painted again.
    QList<double> type(int count) { return typeAt(0, count); }

    // Letters typed from `position` in the note on (its end, past it), each until the card is
    // painted again.
    QList<double> typeAt(int position, int count)
    {
        focus(cell());
        paint();
        // The user starts typing once the notes below what the card showed are in.
        while (cell()->noteTextView()->isPuttingInRestOfNotes())
            QApplication::processEvents();
        QTextCursor caret(cell()->noteTextView()->document());
        caret.setPosition(std::min(position, caret.document()->characterCount() - 1));
        cell()->noteTextView()->setTextCursor(caret);
        QList<double> times;
        for (int i = 0; i < count; ++i)
            times.append(typeLetter());
        return times;
    }

    // Apart, so that callgrind can count the keystrokes alone: --toggle-collect='*typeLetter*'.
    [[gnu::noinline]] double typeLetter()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        BenchClock clock;
        QApplication::sendEvent(cell()->noteTextView(), &press);
        QApplication::sendEvent(cell()->noteTextView(), &release);
        paint();
        return clock.wall();
    }

    int saves() const { return m_view->saves; }

private:
    ListItem* addCard(KanbanColumn* stage)
    {
        auto* card = m_context->insertNewObject<ListItem>(QStringLiteral("ListItem"));
        card->setColumn(stage);
        return card;
    }

    std::unique_ptr<ManagedObjectContext> m_context;
    Kanban* m_kanban = nullptr;
    ListItem* m_card = nullptr;
    UndoManager m_undo;
    std::unique_ptr<FakeColumnBoard> m_view;
    MacKanbanColumnController* m_column = nullptr;
    QImage m_frame {300, 900, QImage::Format_ARGB32_Premultiplied};
};

// Apart, so that callgrind can count the paste alone: --toggle-collect='*pastedUntilPainted*'.
[[gnu::noinline]] double pastedUntilPainted(Board& board)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
    BenchClock clock;
    QApplication::sendEvent(board.cell()->noteTextView(), &press);
    board.paint();
    return clock.wall();
}

QString pastedText()
{
    return linesOf(QStringLiteral("line of text #big"), pastedLines);
}

// Pastes `text` into the new, empty card with Ctrl+V; the time until it is painted.
double paste(Board& board, const QString& text)
{
    board.show();
    focus(board.cell());
    board.paint();
    auto* data = new QMimeData;
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
    const double painted = pastedUntilPainted(board);
    if (board.cell()->noteTextView()->document()->characterCount() <= text.size())
        qFatal("the paste did not arrive");
    return painted;
}

// Apart, so that callgrind can count the showing alone: --toggle-collect='*shownUntilPainted*'.
[[gnu::noinline]] double shownUntilPainted(Board& board)
{
    BenchClock clock;
    board.show();
    board.paint();
    return clock.wall();
}

// Shows the board, with the card's notes given and the card expanded, until the card is painted.
double showBoard(Board& board, const QString& notes)
{
    board.card()->setAttributedNotes(AttributedString(notes, normalAttributes()));
    board.card()->setNotesExpanded(true);
    return shownUntilPainted(board);
}

void report(const char* what, double figure, double goal);

// The hashtag lines as the program stores them once pasted: each hashtag bold, in its tag's colour.
AttributedString storedTaggedNote()
{
    const QString text = QStringLiteral("line of text ");
    const QString tag = QStringLiteral("#big");
    const QVariantMap normal = normalAttributes();
    const QVariantMap styled = [&] {
        QVariantMap attributes = normal;
        attributes.insert(hashtagAttributes(
            QStringLiteral("big"), [](const QString&) { return std::optional<int>(0); }, QVariant()));
        return attributes;
    }();
    AttributedString notes;
    for (int i = 0; i < pastedLines; ++i) {
        if (i > 0)
            notes.append(u"\n", normal);
        notes.append(text, normal);
        notes.append(tag, styled);
    }
    return notes;
}

// One line of 200,000 characters.
AttributedString longLineNote()
{
    return AttributedString(longParagraph(), normalAttributes());
}

// Apart, so that callgrind can count the click alone: --toggle-collect='*clickedUntilPainted*'.
[[gnu::noinline]] double clickedUntilPainted(Board& board, const QPoint& point)
{
    BenchClock clock;
    board.cell()->clicked(point);
    board.paint();
    return clock.wall();
}

// Apart, so that callgrind can count it alone: --toggle-collect='*selectAllAndCopy*'.
[[gnu::noinline]] double selectAllAndCopy(Board& board)
{
    BenchClock clock;
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_C}) {
        const QString letter = key == Qt::Key_A ? QStringLiteral("a") : QStringLiteral("c");
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, letter);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier, letter);
        QApplication::sendEvent(board.cell()->noteTextView(), &press);
        QApplication::sendEvent(board.cell()->noteTextView(), &release);
    }
    board.paint();
    return clock.wall();
}

// Shows the board with the card of that shape expanded, and clicks into its first line as the
// column hands a click on; then lets the rest of the notes go in, or, when `keyAtOnce`, types a
// key at once.
void clickInto(const QString& shape, bool keyAtOnce)
{
    Board board;
    AttributedString notes;
    if (shape == QLatin1String("T")) {
        notes = storedTaggedNote();
        auto* tag = board.card()->managedObjectContext()->insertNewObject<Tag>(QStringLiteral("Tag"));
        tag->setName(QStringLiteral("big"));
        tag->setColour(0);
        tag->setKanban(board.kanban());
    } else if (shape == QLatin1String("P")) {
        notes = AttributedString(plainNote(), normalAttributes());
    } else {
        notes = longLineNote();
    }
    board.card()->setAttributedNotes(notes);
    board.card()->setNotesExpanded(true);
    board.card()->releaseDecodedNotes();
    board.show();
    board.paint();
    QWidget* window = board.cell()->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    NotesTextView* editor = board.cell()->noteTextView();
    const QPoint point = editor->geometry().topLeft() + QPoint(60, 12);
    const double click = clickedUntilPainted(board, point);
    if (!editor->hasFocus())
        qFatal("the click did not start editing");
    if (keyAtOnce) {
        const double key = board.typeLetter();
        while (editor->isPuttingInRestOfNotes())
            QApplication::processEvents();
        if (editor->storage().length() != notes.length() + 1)
            qFatal("the notes are not whole after the key");
        std::printf("  key typed at once after the click into %s until painted: %.1f ms, load %s\n", qPrintable(shape),
            key, qPrintable(loadAverage()));
        return;
    }
    QList<double> turns;
    BenchClock whole;
    // Each event apart: a key typed meanwhile waits for the one under way.
    TimingApplication::instance()->takeLongest();
    while (editor->isPuttingInRestOfNotes() && whole.wall() < 60000) {
        const int before = editor->storage().length();
        BenchClock turn;
        QApplication::processEvents();
        // The turns that put a piece in; the others found nothing to do.
        if (editor->storage().length() != before)
            turns.append(turn.wall());
    }
    const double rest = whole.wall();
    const auto [longestEvent, longestEventWork] = TimingApplication::instance()->takeLongest();
    if (editor->storage().length() != notes.length())
        qFatal("the rest of the notes did not go in");
    const auto over = [](const QList<double>& times) {
        return qlonglong(std::count_if(times.cbegin(), times.cend(), [](double t) { return t > restTurnGoal; }));
    };
    report(qPrintable(QStringLiteral("first click into %1 until painted").arg(shape)), click, firstClickGoal);
    std::printf("    the rest of the notes in %.0f ms later in %lld turns of the event loop, busy with it %.1f ms at "
                "most at a time (median %.2f ms, %lld turns over %.0f ms); the longest event %.1f ms (%.1f ms of the "
                "thread's processor time; goal <= %.0f ms), load %s\n",
        rest, qlonglong(turns.size()), turns.isEmpty() ? 0 : *std::max_element(turns.cbegin(), turns.cend()),
        median(turns), over(turns), restTurnGoal, longestEvent, longestEventWork, restTurnGoal,
        qPrintable(loadAverage()));
    // The machine alone over as many turns of the same length: how many of those over the goal it
    // gives by itself.
    MachineStalls stalls(2 << 20);
    const qsizetype reads = stalls.readsFor(median(turns));
    QList<double> readings;
    for (qsizetype i = 0; i < turns.size(); ++i) {
        BenchClock reading;
        stalls.timedRead(reads);
        readings.append(reading.wall());
    }
    std::printf("    the machine alone: reading %lld MB of memory for the median turn's %.2f ms, as many times, went over "
                "%.0f ms %lld times (worst %.1f ms)\n",
        qlonglong(stalls.megabytes()), median(turns), restTurnGoal, over(readings),
        readings.isEmpty() ? 0 : *std::max_element(readings.cbegin(), readings.cend()));
}

int runCold(const QString& which)
{
    if (which.startsWith(QLatin1String("click-"))) {
        clickInto(which.mid(6), false);
        clickInto(which.mid(6), true);
        return 0;
    }
    Board board;
    double figure = 0;
    if (which == QLatin1String("paste"))
        figure = paste(board, pastedText());
    else if (which == QLatin1String("paste-paragraph"))
        figure = paste(board, longParagraph());
    else if (which == QLatin1String("board-long"))
        figure = showBoard(board, plainNote());
    else if (which == QLatin1String("board-paragraph"))
        figure = showBoard(board, longParagraph());
    else if (which == QLatin1String("board-short"))
        figure = showBoard(board, QStringLiteral("A short note"));
    else
        return 2;
    std::printf("%.1f\n", figure);
    return 0;
}

double cold(const QString& which)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--cold"), which});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        qFatal("the cold run of %s failed", qPrintable(which));
    // The figure is the last line; the program's console lines come before it.
    return process.readAllStandardOutput().trimmed().split('\n').last().toDouble();
}

void report(const char* what, double figure, double goal)
{
    std::printf("  %s: %.1f ms (goal <= %.0f ms, %.2fx of it), load %s\n", what, figure, goal, figure / goal,
        qPrintable(loadAverage()));
}

void reportMedian(const char* what, const QList<double>& times, double goal)
{
    const double figure = median(times);
    std::printf("  %s: median %.2f ms over %lld (goal <= %.0f ms, %.2fx of it), load %s\n", what, figure,
        qlonglong(times.size()), goal, figure / goal, qPrintable(loadAverage()));
}

void pasteCase(bool withCold)
{
    Board board;
    report("paste of 110,000 lines of \"line of text #big\" until painted", paste(board, pastedText()), pasteGoal);
    if (withCold)
        report("the same in a new process", cold(QStringLiteral("paste")), pasteGoal);
    const int savesBefore = board.saves();
    reportMedian("keystroke in the pasted note until painted", board.type(keystrokes), afterPasteGoal);
    std::printf("  (%d saves while typing)\n", board.saves() - savesBefore);
}

void taggedCase()
{
    Board board;
    board.card()->setAttributedNotes(
        AttributedString(linesOf(QStringLiteral("line of text #big"), taggedLines), normalAttributes()));
    board.card()->setNotesExpanded(true);
    board.show();
    board.paint();
    reportMedian("keystroke in 100 KB of notes with 5,500 hashtags", board.type(keystrokes), taggedGoal);
}

void plainCase()
{
    Board board;
    showBoard(board, plainNote());
    reportMedian("keystroke in the 2.6 MB plain note", board.type(keystrokes), plainGoal);
}

void paragraphCase(bool withCold)
{
    {
        Board board;
        showBoard(board, longParagraph());
        reportMedian("keystroke at the start of one paragraph of 200,000 characters", board.type(keystrokes),
            paragraphKeystrokeGoal);
        reportMedian("keystroke in its middle", board.typeAt(paragraphLength / 2, keystrokes), paragraphKeystrokeGoal);
        reportMedian("keystroke at its end", board.typeAt(std::numeric_limits<int>::max(), keystrokes),
            paragraphKeystrokeGoal);
    }
    Board board;
    report("paste of the paragraph into a new card until painted", paste(board, longParagraph()), pasteGoal);
    if (!withCold)
        return;
    report("the same in a new process", cold(QStringLiteral("paste-paragraph")), pasteGoal);
    const double withParagraph = cold(QStringLiteral("board-paragraph"));
    const double withShort = cold(QStringLiteral("board-short"));
    std::printf("  board shown until painted in a new process: with the paragraph's card %.1f ms, with a short one "
                "%.1f ms (goal: as fast, %.2fx of it), load %s\n",
        withParagraph, withShort, withParagraph / withShort, qPrintable(loadAverage()));
}

void boardCase(bool withCold)
{
    double withLong = 0;
    double withShort = 0;
    {
        Board board;
        withLong = showBoard(board, plainNote());
    }
    {
        Board board;
        withShort = showBoard(board, QStringLiteral("A short note"));
    }
    std::printf("  board shown until painted: with the 2.6 MB card %.1f ms, with a short one %.1f ms (goal: as fast, "
                "%.2fx of it), load %s\n",
        withLong, withShort, withLong / withShort, qPrintable(loadAverage()));
    if (!withCold)
        return;
    const double coldLong = cold(QStringLiteral("board-long"));
    const double coldShort = cold(QStringLiteral("board-short"));
    std::printf("  the same in a new process: %.1f ms and %.1f ms (%.2fx), load %s\n", coldLong, coldShort,
        coldLong / coldShort, qPrintable(loadAverage()));
}

// Each shape in a new process, as after a restart.
void clickCase()
{
    for (const char* shape : {"T", "P", "L"}) {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--cold"), QStringLiteral("click-") + QLatin1String(shape)});
        if (!process.waitForFinished(600000) || process.exitCode() != 0)
            qFatal("the first click into %s failed", shape);
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            if (line.startsWith("  "))
                std::printf("%s\n", line.constData());
        }
    }
}

// Select All and Copy in the card of the hashtag lines being edited; then the clipboard's types as
// pastes ask for them.
void copyCase()
{
    const QString lines = linesOf(QStringLiteral("line of text #big"), pastedLines);
    const auto editedBoard = [&] {
        auto board = std::make_unique<Board>();
        board->card()->setAttributedNotes(AttributedString(lines, normalAttributes()));
        board->card()->setNotesExpanded(true);
        board->show();
        focus(board->cell());
        board->paint();
        QApplication::clipboard()->clear();
        return board;
    };
    {
        // At once after the click, with the notes below what the card showed not in yet.
        const std::unique_ptr<Board> board = editedBoard();
        std::printf("  Select All then Copy at once after the click, the rest of the notes not in yet: %.1f ms, "
                    "load %s\n",
            selectAllAndCopy(*board), qPrintable(loadAverage()));
        if (QApplication::clipboard()->mimeData()->text().size() != lines.size())
            qFatal("the copy at once did not hold the notes");
    }
    const std::unique_ptr<Board> edited = editedBoard();
    Board& board = *edited;
    // As a user who selects all once the notes are in.
    while (board.cell()->noteTextView()->isPuttingInRestOfNotes())
        QApplication::processEvents();
    report("Select All then Copy in 110,000 lines of \"line of text #big\" until painted", selectAllAndCopy(board),
        copyGoal);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    BenchClock clock;
    const QString text = copied->text();
    const double plain = clock.wall();
    clock.restart();
    const QByteArray rich = copied->data(NotesTextView::attributedStringType);
    const double own = clock.wall();
    if (text.size() != lines.size() || rich.isEmpty())
        qFatal("the copy did not hold the notes");
    std::printf("  (written when a paste asks: the plain text in %.1f ms, our own rich text in %.1f ms; load %s)\n",
        plain, own, qPrintable(loadAverage()));
    // The copy holds the notes as they were: the first change after it pays for a copy of its own.
    report("the first keystroke after the copy until painted", board.type(1).first(), afterPasteGoal);
}

// One board of a stage with the card of `notes`, expanded, at its top and five short cards, in
// the store's context; the card.
ListItem* addLongNotesBoard(ManagedObjectContext& context, const AttributedString& notes)
{
    auto* root = context.insertNewObject<Root>(QStringLiteral("Root"));
    auto* kanban = context.insertNewObject<Kanban>(QStringLiteral("Kanban"));
    kanban->setTitle(QStringLiteral("Long notes"));
    kanban->setParent(root);
    auto* stage = context.insertNewObject<KanbanColumn>(QStringLiteral("KanbanColumn"));
    stage->setTitle(QStringLiteral("To do"));
    stage->setKanban(kanban);
    auto* done = context.insertNewObject<KanbanColumn>(QStringLiteral("KanbanColumn"));
    done->setTitle(QStringLiteral("Done"));
    kanban->setMainColumn(done);
    ListItem* longCard = nullptr;
    for (int i = 0; i < 6; ++i) {
        auto* card = context.insertNewObject<ListItem>(QStringLiteral("ListItem"));
        card->setColumn(stage);
        card->setAttributedNotes(i == 0 ? notes : AttributedString(QStringLiteral("Card %1").arg(i), normalAttributes()));
        card->setNotesExpanded(true);
        if (i == 0)
            longCard = card;
    }
    return longCard;
}

// The program assembled as main() assembles it, offscreen, over a store of its own in a temporary
// folder: one board of a stage with the card of long notes, expanded, at its top and five short
// cards, shown in the main window. Saving is the program's: its save routine, the store's
// transaction and its writes to disk.
// Whether a widget has painted since this was made.
class PaintSeen : public QObject
{
public:
    explicit PaintSeen(QWidget* widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintSeen() override { m_widget->removeEventFilter(this); }

    bool seen() const { return m_seen; }

    bool eventFilter(QObject*, QEvent* event) override
    {
        m_seen = m_seen || event->type() == QEvent::Paint;
        return false;
    }

private:
    QWidget* m_widget;
    bool m_seen = false;
};

class Program
{
public:
    explicit Program(const AttributedString& notes)
    {
        DataFolders::setBaseFolderForTesting(m_folder.filePath(QStringLiteral("data")));
        m_manager.setup([] {}, [](const StoreError&) {});
        ManagedObjectContext* context = m_manager.context();
        if (!context)
            qFatal("the store did not open");
        m_card = addLongNotesBoard(*context, notes);
        Kanban* kanban = m_card->column()->kanban();
        if (!m_manager.saveContext())
            qFatal("the board was not saved");
        m_assembly = std::make_unique<MainWindowAssembly>(MainWindowAssembly::Services {m_defaults, m_manager,
            m_calendar, m_updater, m_alerts, m_filePanels, [](const QUrl&) { return true; }, QString()});
        m_assembly->appDelegate().showMainWindow(nullptr);
        m_assembly->sidebar()->selectKanban(kanban);
        QApplication::processEvents();
        // Notes are written into their card each time the typing is saved.
        QObject::connect(context, &ManagedObjectContext::objectDidChange, context,
            [this](ManagedObject* object, const KeyChange& change) {
                if (object == m_card && change.key == QLatin1String("attributedNotes"))
                    ++m_notesWritten;
            });
        QObject::connect(context, &ManagedObjectContext::saveFinished, context,
            [] { TimingApplication::instance()->noteSave(); });
    }
    ~Program()
    {
        TimingApplication::instance()->setSaveDue(nullptr);
        m_assembly.reset();
        DataFolders::setBaseFolderForTesting(QString());
    }

    ListItemCellView* cell() const
    {
        for (MacKanbanColumnController* column : m_assembly->board()->columnControllers()) {
            if (ListItemCellView* shown = column->cellShowing(m_card))
                return shown;
        }
        qFatal("the card is not shown");
    }
    int notesWritten() const { return m_notesWritten; }
    MacKanbanColumnsViewController* board() const { return m_assembly->board(); }
    // The longest the program held the main thread between keystrokes, and the longest of the
    // saves then, with how many there were.
    TimingApplication::Held longestBetween() const { return m_longestBetween; }
    TimingApplication::Held longestSave() const { return m_longestSave; }
    int savesBetween() const { return m_savesBetween; }

    // One keystroke of a typing run: from the moment it was due until the card was painted, of
    // which it waited for the main thread (busy with a save or other events, or kept from a
    // processor) before it was handled; then its own work, and its time waiting for a processor.
    struct Keystroke
    {
        double latency = 0;
        double late = 0;
        double work = 0;
        double waiting = 0;
        long pageFaults = 0;
        // The same fixed piece of arithmetic after it, in processor time.
        double fixedWork = 0;
        // Then the same fixed reading of memory, in processor time.
        double fixedReading = 0;
    };

    // Types a letter at the start of the notes every so often for a while, as a user does, the
    // event loop running in between: the saves that typing starts run then.
    QList<Keystroke> typeFor(int milliseconds, int interval)
    {
        focus(cell());
        QApplication::processEvents();
        // The user starts typing once the notes below what the card showed are in.
        while (cell()->noteTextView()->isPuttingInRestOfNotes())
            QApplication::processEvents();
        cell()->noteTextView()->setTextCursor(QTextCursor(cell()->noteTextView()->document()->firstBlock()));
        QList<Keystroke> keystrokes;
        const int rounds = roundsOfFixedWork();
        const qsizetype reads = m_stalls.readsFor(fixedReadingMilliseconds);
        const DeferredSave* deferredSave = cell()->deferredSave();
        TimingApplication::instance()->setSaveDue([deferredSave] { return deferredSave->isPending(); });
        TimingApplication::instance()->takeLongest();
        QElapsedTimer clock;
        clock.start();
        // Under callgrind (see countedTypingRun), the events before each keystroke and the keystroke
        // are each counted apart.
        const bool counting = RUNNING_ON_VALGRIND;
        for (qint64 due = interval; due <= milliseconds; due += interval) {
            if (counting)
                CALLGRIND_TOGGLE_COLLECT;
            waitUntil(clock, due);
            if (counting) {
                CALLGRIND_TOGGLE_COLLECT;
                CALLGRIND_DUMP_STATS_AT("between");
                CALLGRIND_TOGGLE_COLLECT;
            }
            Keystroke keystroke;
            keystroke.late = double(clock.nsecsElapsed()) / 1e6 - double(due);
            const double work = threadMilliseconds();
            const double waiting = threadWaitingMilliseconds();
            const long faults = threadPageFaults();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            TimingApplication::instance()->setSending(true);
            const PaintSeen painted(cell()->noteTextView()->viewport());
            QApplication::sendEvent(cell()->noteTextView(), &press);
            QApplication::sendEvent(cell()->noteTextView(), &release);
            // The window paints what the key changed, as on a screen: not the whole card again.
            QApplication::processEvents();
            while (!painted.seen())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (counting) {
                CALLGRIND_TOGGLE_COLLECT;
                CALLGRIND_DUMP_STATS_AT("keystroke");
            }
            TimingApplication::instance()->setSending(false);
            keystroke.latency = double(clock.nsecsElapsed()) / 1e6 - double(due);
            keystroke.work = threadMilliseconds() - work;
            keystroke.waiting = threadWaitingMilliseconds() - waiting;
            keystroke.pageFaults = threadPageFaults() - faults;
            const double fixedStart = threadMilliseconds();
            fixedWork(rounds);
            keystroke.fixedWork = threadMilliseconds() - fixedStart;
            keystroke.fixedReading = m_stalls.timedRead(reads);
            keystrokes.append(keystroke);
        }
        // The save after the last keystroke, and the writes that follow it.
        waitUntil(clock, milliseconds + 3000);
        m_longestBetween = TimingApplication::instance()->longestEvent();
        m_longestSave = TimingApplication::instance()->longestSave();
        m_savesBetween = TimingApplication::instance()->saves();
        TimingApplication::instance()->setSaveDue(nullptr);
        return keystrokes;
    }

    static constexpr double fixedWorkMilliseconds = 1.0;
    // About a keystroke's own work, over about the memory one touches.
    static constexpr double fixedReadingMilliseconds = 2.0;
    static constexpr qsizetype fixedReadingBytes = 2 << 20;

private:
    [[gnu::noinline]] static void fixedWork(int rounds)
    {
        volatile quint32 value = 1;
        for (int i = 0; i < rounds; ++i)
            value = value * 1664525u + 1013904223u;
    }
    // Rounds of the fixed work that take about fixedWorkMilliseconds here.
    static int roundsOfFixedWork()
    {
        return int(unitsTakingAbout(fixedWorkMilliseconds, 100000, [](qsizetype rounds) { fixedWork(int(rounds)); }));
    }

    static void waitUntil(const QElapsedTimer& clock, qint64 due)
    {
        const qint64 left = due - clock.elapsed();
        if (left <= 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(int(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QTemporaryDir m_folder;
    UserDefaults m_defaults {m_folder.filePath(QStringLiteral("prefs.conf"))};
    CoreDataManager m_manager {std::make_shared<CoreDataMigrator>()};
    FakeCalendarStore m_calendar;
    PackageManagerUpdater m_updater;
    ScriptedAlertPresenter m_alerts;
    ScriptedFilePanelPresenter m_filePanels;
    std::unique_ptr<MainWindowAssembly> m_assembly;
    ListItem* m_card = nullptr;
    int m_notesWritten = 0;
    TimingApplication::Held m_longestBetween;
    TimingApplication::Held m_longestSave;
    int m_savesBetween = 0;
    MachineStalls m_stalls {fixedReadingBytes};
};

QList<Program::Keystroke> typingRun(const char* what, const AttributedString& notes)
{
    Program program(notes);
    const QList<Program::Keystroke> keystrokes = program.typeFor(typingRunMilliseconds, typingIntervalMilliseconds);
    QList<double> times;
    for (const Program::Keystroke& keystroke : keystrokes)
        times.append(keystroke.latency);
    const auto slowest = [](auto from, auto to) {
        return *std::max_element(from, to, [](const auto& a, const auto& b) { return a.latency < b.latency; });
    };
    const Program::Keystroke worst = slowest(keystrokes.cbegin(), keystrokes.cend());
    const Program::Keystroke worstLater = slowest(keystrokes.cbegin() + 1, keystrokes.cend());
    std::printf("  typing %s for %d s, a key every %d ms, saves included: worst keystroke %.1f ms (goal <= %.0f ms, "
                "%.2fx of it), median %.2f ms over %lld; the notes saved %d times; load %s\n",
        what, typingRunMilliseconds / 1000, typingIntervalMilliseconds, worst.latency, typingRunGoal,
        worst.latency / typingRunGoal, median(times), qlonglong(times.size()), program.notesWritten(),
        qPrintable(loadAverage()));
    for (const auto& [which, keystroke] : {std::pair {"worst", worst}, std::pair {"worst after the first", worstLater}})
        std::printf("    %s: %.1f ms, of which %.1f ms waiting for the main thread to be free, then %.1f ms of its own "
                    "work (%ld pages faulted in) and %.1f ms waiting for a processor\n",
            which, keystroke.latency, keystroke.late, keystroke.work, keystroke.pageFaults, keystroke.waiting);
    // Which keystrokes miss the goal, counted from 1: whether they come at the saves, after a
    // pause, or all along.
    QString late;
    for (qsizetype i = 0; i < keystrokes.size(); ++i)
        if (keystrokes.at(i).latency > typingRunGoal)
            late += QStringLiteral(" #%1 (%2 ms, %3 pages faulted in)")
                        .arg(i + 1)
                        .arg(keystrokes.at(i).latency, 0, 'f', 1)
                        .arg(keystrokes.at(i).pageFaults);
    std::printf("    keystrokes over the goal:%s\n", late.isEmpty() ? " none" : qPrintable(late));
    // The main thread's processor time for each keystroke, which the machine's load moves little.
    QList<double> ownWork;
    for (const Program::Keystroke& keystroke : keystrokes)
        ownWork.append(keystroke.work);
    const auto most = std::max_element(ownWork.cbegin(), ownWork.cend());
    // Pages the main thread faulted in for each keystroke: fresh memory, which a loaded machine
    // makes dear.
    QList<double> faults;
    for (const Program::Keystroke& keystroke : keystrokes)
        faults.append(double(keystroke.pageFaults));
    const auto mostFaults = std::max_element(faults.cbegin(), faults.cend());
    std::printf("    its own work per keystroke: median %.2f ms, most %.1f ms (#%lld); pages faulted in per keystroke: "
                "median %.0f, most %.0f (#%lld), %.0f in all\n",
        median(ownWork), *most, qlonglong(most - ownWork.cbegin() + 1), median(faults), *mostFaults,
        qlonglong(mostFaults - faults.cbegin() + 1), std::accumulate(faults.cbegin(), faults.cend(), 0.0));
    // The machine's own stalls: a piece of work that does the same each time, timed after each
    // keystroke, is held up by them as much as a keystroke of its length.
    QList<double> fixed;
    for (const Program::Keystroke& keystroke : keystrokes)
        fixed.append(keystroke.fixedWork);
    const auto mostFixed = std::max_element(fixed.cbegin(), fixed.cend());
    std::printf("    the same %.0f ms of arithmetic after each keystroke, in processor time: median %.2f ms, most %.1f ms "
                "(#%lld), over %.0f ms %lld times: what the machine's stalls add to work of that length\n",
        Program::fixedWorkMilliseconds, median(fixed), *mostFixed, qlonglong(mostFixed - fixed.cbegin() + 1),
        2 * Program::fixedWorkMilliseconds,
        qlonglong(std::count_if(fixed.cbegin(), fixed.cend(), [](double f) { return f > 2 * Program::fixedWorkMilliseconds; })));
    // The same for reading memory, which this machine's stalls strike far more often than
    // arithmetic: keystrokes whose own work went over the goal against readings that did.
    QList<double> reading;
    for (const Program::Keystroke& keystroke : keystrokes)
        reading.append(keystroke.fixedReading);
    const auto mostReading = std::max_element(reading.cbegin(), reading.cend());
    const auto over = [](const QList<double>& times) {
        return qlonglong(std::count_if(times.cbegin(), times.cend(), [](double t) { return t > typingRunGoal; }));
    };
    std::printf("    the same %.0f ms of reading %lld MB of memory after each keystroke, in processor time: median %.2f ms, "
                "most %.1f ms (#%lld), over %.0f ms %lld times, against %lld keystrokes whose own work was\n",
        Program::fixedReadingMilliseconds, qlonglong(Program::fixedReadingBytes >> 20), median(reading), *mostReading,
        qlonglong(mostReading - reading.cbegin() + 1), typingRunGoal, over(reading), over(ownWork));
    // Any event counts, not only saves: a machine's stall in a small one makes it the longest.
    const TimingApplication::Held held = program.longestBetween();
    const TimingApplication::Held save = program.longestSave();
    std::printf("    the longest the program held the main thread between keystrokes: %.1f ms, %.1f ms of it processor "
                "time (%s); the longest of the %d events that saved: %.1f ms, %.1f ms of it processor time (%s)\n",
        held.wall, held.work, qPrintable(held.what()), program.savesBetween(), save.wall, save.work,
        qPrintable(save.what()));
    return keystrokes;
}

// The notes of a typing run: "plain", the 2.6 MB plain note, or "tagged", the 110,000 lines.
AttributedString typingNotes(const QString& shape)
{
    if (shape == QLatin1String("plain"))
        return AttributedString(plainNote(), normalAttributes());
    return AttributedString(linesOf(QStringLiteral("line of text #big"), pastedLines), normalAttributes());
}

// The typing run again under callgrind, in a new process: the main thread's instructions for each
// keystroke and for the events it handled before it, which the machine's load and stalls do not
// move. Each is a dump of its own; the main thread's are the files ending in "-01".
void countedTypingRun(const QString& shape, const QList<Program::Keystroke>& timed)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        std::printf("    counted by callgrind: valgrind not found\n");
        return;
    }
    QTemporaryDir out;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(valgrind,
        {QStringLiteral("--quiet"), QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
            QStringLiteral("--separate-threads=yes"), QStringLiteral("--callgrind-out-file=") + out.filePath(QStringLiteral("typing")),
            QCoreApplication::applicationFilePath(), QStringLiteral("--counted-typing"), shape});
    if (!process.waitForFinished(1800000) || process.exitCode() != 0)
        qFatal("the counted typing run failed: %s", process.readAllStandardError().right(2000).constData());
    // The dumps in the order they were made: the events before a keystroke, then the keystroke.
    QMap<int, std::pair<QByteArray, double>> dumps;
    for (const QFileInfo& file : QDir(out.path()).entryInfoList({QStringLiteral("typing.*-01")}, QDir::Files)) {
        const int part = file.fileName().section(QLatin1Char('.'), 1).section(QLatin1Char('-'), 0, 0).toInt();
        QFile counts(file.filePath());
        if (!counts.open(QIODevice::ReadOnly))
            continue;
        QByteArray trigger;
        double instructions = 0;
        for (const QByteArray& line : counts.readAll().split('\n')) {
            if (line.startsWith("desc: Trigger:"))
                trigger = line.mid(line.lastIndexOf(' ') + 1).trimmed();
            else if (line.startsWith("summary:") || line.startsWith("totals:"))
                instructions = line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
        dumps.insert(part, {trigger, instructions});
    }
    QList<double> keystrokes;
    QList<double> withBefore;
    double before = 0;
    double mostBefore = 0;
    for (const auto& [trigger, instructions] : dumps) {
        if (trigger == "between") {
            before = instructions;
            mostBefore = std::max(mostBefore, instructions);
        } else if (trigger == "keystroke") {
            keystrokes.append(instructions);
            withBefore.append(before + instructions);
        }
    }
    if (keystrokes.isEmpty()) {
        std::printf("    counted by callgrind: no keystroke counted\n");
        return;
    }
    // Instructions per millisecond of a keystroke's own work on this machine, from the timed run.
    QList<double> ownWork;
    for (const Program::Keystroke& keystroke : timed)
        ownWork.append(keystroke.work);
    const double perMillisecond = median(keystrokes) / std::max(median(ownWork), 1e-3);
    const auto most = std::max_element(keystrokes.cbegin(), keystrokes.cend());
    const double mostWithBefore = *std::max_element(withBefore.cbegin(), withBefore.cend());
    std::printf("    counted by callgrind, the main thread's instructions: per keystroke median %.1f M, most %.1f M (#%lld); "
                "the events between keystrokes (the saves among them) at most %.1f M; a keystroke with the events "
                "before it at most %.1f M, which at the timed run's median of %.1f M a millisecond of a keystroke's "
                "own work is %.1f ms (goal <= %.0f ms)\n",
        median(keystrokes) / 1e6, *most / 1e6, qlonglong(most - keystrokes.cbegin() + 1), mostBefore / 1e6,
        mostWithBefore / 1e6, perMillisecond / 1e6, mostWithBefore / perMillisecond, typingRunGoal);
}

void typingRunCase()
{
    for (const auto& [shape, what] : {std::pair {"plain", "in the 2.6 MB plain note"},
             std::pair {"tagged", "in 110,000 lines of \"line of text #big\""}}) {
        const QList<Program::Keystroke> timed = typingRun(what, typingNotes(QLatin1String(shape)));
        countedTypingRun(QLatin1String(shape), timed);
    }
}

// The typing run of one shape as countedTypingRun counts it, under callgrind.
int runCountedTyping(const QString& shape)
{
    Program program(typingNotes(shape));
    program.typeFor(typingRunMilliseconds, typingIntervalMilliseconds);
    return 0;
}

// One search of the board as the search field applies it once typing pauses, until the board is
// painted again. Apart, so that callgrind can count the searches alone:
// --toggle-collect='*searchUntilPainted*', or the first alone with '*firstSearch*'.
[[gnu::noinline]] double searchUntilPainted(MacKanbanColumnsViewController& board, const QString& term)
{
    BenchClock clock;
    board.setSearchTerm(term);
    board.reloadColumns();
    QApplication::processEvents();
    return clock.wall();
}

[[gnu::noinline]] double firstSearch(MacKanbanColumnsViewController& board, const QString& term)
{
    return searchUntilPainted(board, term);
}

// In a new process: the program launched over a store whose board holds the 110,000 hashtag
// lines in a card among five, the board shown and left a second to settle as a user would take
// to start typing; then the search keystrokes "l", "li", "lin" and "line", each as the field
// applies it. Prints the first and the median of the later ones.
int runColdSearch()
{
    Program program(AttributedString(linesOf(QStringLiteral("line of text #big"), pastedLines), normalAttributes()));
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    MacKanbanColumnsViewController* board = program.board();
    const double first = firstSearch(*board, QStringLiteral("l"));
    QList<double> later;
    for (const QString& term : {QStringLiteral("li"), QStringLiteral("lin"), QStringLiteral("line")})
        later.append(searchUntilPainted(*board, term));
    std::printf("%.1f %.1f\n", first, median(later));
    return 0;
}

void searchCase()
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--cold"), QStringLiteral("search")});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        qFatal("the cold run of the search failed");
    const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    report("first search keystroke after a launch, on the board with the 110,000 hashtag lines",
        figures.value(0).toDouble(), searchGoal);
    std::printf("  later keystrokes of that search: median %.1f ms\n", figures.value(1).toDouble());
}

// Resident memory of the process in MB, from /proc.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

class NoPrintPanel : public PrintPanelPresenter
{
public:
    bool runPrintPanel(QPrinter&, QWidget*) override { return false; }
};

// Print Setup opened for the board with the hashtag lines in its card, as File > Print Setup...
// opens it: the window made, shown and its preview painted; and the process's growth meanwhile.
void printSetupCase()
{
    Board board;
    board.card()->setAttributedNotes(
        AttributedString(linesOf(QStringLiteral("line of text #big"), pastedLines), normalAttributes()));
    auto* tag = board.card()->managedObjectContext()->insertNewObject<Tag>(QStringLiteral("Tag"));
    tag->setName(QStringLiteral("big"));
    tag->setKanban(board.kanban());
    const FakePrinterCatalog catalog;
    PrintInfo info(catalog);
    info.setPaper(QPageSize(QPageSize::A4));
    ScriptedFilePanelPresenter files;
    NoPrintPanel panels;
    ScriptedAlertPresenter alerts;
    const double residentBefore = residentMegabytes();
    BenchClock clock;
    const double mainThreadStart = threadMilliseconds();
    std::unique_ptr<PrintSplitViewController> window(
        PrintSplitViewController::make({info, files, panels, alerts}, board.kanban()));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&frame);
        window->render(&painter);
    }
    const double opened = clock.wall();
    const double mainThread = threadMilliseconds() - mainThreadStart;
    const double processor = clock.processor();
    const double residentAfter = residentMegabytes();
    PrintPreviewView* preview = window->previewViewController()->previewView();
    report("Print Setup opened on A4 until its preview is painted", opened, printSetupGoal);
    std::printf("  (%d pages at %.2f; processor time %.0f ms, %.0f ms of it on the main thread; the process grew by "
                "%.0f MB, goal <= %.0f MB)\n",
        preview->pageCount(), preview->itemScale(), processor, mainThread, residentAfter - residentBefore,
        printSetupMemoryGoal);
}

// The same in a new process, where the memory it takes is fresh, as in the program.
void printSetupApart()
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--only"), QStringLiteral("print")});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        qFatal("the run of Print Setup apart failed");
    // Its own report lines, without the heading and the build's line.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("  ") && !line.contains("measured on"))
            std::printf("%s\n", line.constData());
    }
}

constexpr const char* execTimeVariable = "PELORINS_BENCH_EXEC_NS";

qint64 monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// In the launched process: the program launched as main() launches it, until the board is
// painted; the milliseconds since exec are printed and the process ends there.
int launchUntilPainted()
{
    QApplication::setApplicationName(QStringLiteral("Pelorins"));
    QApplication::setOrganizationDomain(QStringLiteral("morvance.com"));
    SingleInstance instance;
    if (instance.start(QString()) == SingleInstance::Role::Secondary)
        qFatal("another instance of the program runs on the bench's folders");
    DesktopServices services(UserDefaults::standard());
    MainWindowAssembly assembly(services.forAssembly());
    const BoardPaintWatch watch(
        assembly,
        [&assembly] {
            const MacKanbanColumnsViewController* board = assembly.board();
            return board && board->kanban() && board->kanban()->title() == QLatin1String("Long notes");
        },
        [] {
            const qint64 exec = qEnvironmentVariable(execTimeVariable).toLongLong();
            std::printf("%.1f\n", double(monotonicNanoseconds() - exec) / 1e6);
            std::fflush(stdout);
            _exit(0);
        });
    assembly.launch(instance, QString());
    return QApplication::exec();
}

// The folders of a launch: a store holding the board with the card of `notes` (and the tag
// "big" when `tagged`), the preferences of a user who has seen the board before, and a runtime
// folder.
class LaunchFolders
{
public:
    LaunchFolders(const AttributedString& notes, bool tagged)
    {
        DataFolders::setBaseFolderForTesting(m_folders.dataFolder());
        {
            CoreDataManager manager(std::make_shared<CoreDataMigrator>());
            manager.setup([] {}, [](const StoreError&) {});
            if (!manager.context())
                qFatal("the store did not open");
            ListItem* card = addLongNotesBoard(*manager.context(), notes);
            if (tagged) {
                auto* tag = manager.context()->insertNewObject<Tag>(QStringLiteral("Tag"));
                tag->setName(QStringLiteral("big"));
                tag->setColour(0);
                tag->setKanban(card->column()->kanban());
                card->setTags({tag});
            }
            if (!manager.saveContext())
                qFatal("the board was not saved");
        }
        DataFolders::setBaseFolderForTesting(QString());
    }

    QProcessEnvironment environment() const { return m_folders.environment(); }

private:
    ReturningUserFolders m_folders;
};

// Launches the program in a new process, through `command` when one is given (valgrind); what it
// printed.
QByteArray launched(const LaunchFolders& folders, QStringList command = {})
{
    QProcess process;
    QProcessEnvironment environment = folders.environment();
    environment.insert(QLatin1String(execTimeVariable), QString::number(monotonicNanoseconds()));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--launch");
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(1800000) || process.exitCode() != 0)
        qFatal("the launch failed: %s", process.readAllStandardError().right(2000).constData());
    return process.readAllStandardOutput();
}

// Milliseconds from exec to the board's first paint.
double launchTime(const LaunchFolders& folders)
{
    // The figure is the last line; the program's console lines come before it.
    return launched(folders).trimmed().split('\n').last().toDouble();
}

// Instructions from exec to the board's first paint, as callgrind counts them; none without
// valgrind.
std::optional<double> launchInstructions(const LaunchFolders& folders)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return std::nullopt;
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("callgrind.out"));
    launched(folders, {valgrind, QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + file});
    QFile counts(file);
    if (!counts.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : counts.readAll().split('\n'))
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    return std::nullopt;
}

void launchCase()
{
    struct Shape
    {
        const char* name;
        AttributedString notes;
        bool tagged = false;
    };
    const QList<Shape> shapes {
        {"a short note", AttributedString(QStringLiteral("A short note"), normalAttributes())},
        {"110,000 lines of \"line of text #big\" as a paste stores them", storedTaggedNote(), true},
        {"the 2.6 MB plain note", AttributedString(plainNote(), normalAttributes())},
        {"one paragraph of 200,000 characters", longLineNote()},
    };
    double withShort = 0;
    std::optional<double> instructionsWithShort;
    for (const Shape& shape : shapes) {
        const LaunchFolders folders(shape.notes, shape.tagged);
        QList<double> times;
        for (int run = 0; run < launchRuns; ++run)
            times.append(launchTime(folders));
        const double figure = median(times);
        const QString load = loadAverage();
        const std::optional<double> instructions = launchInstructions(folders);
        const QString counted = instructions ? QStringLiteral("; callgrind %1 M instructions").arg(*instructions / 1e6, 0, 'f', 0)
                                             : QStringLiteral("; callgrind: valgrind not found");
        if (withShort == 0) {
            withShort = figure;
            instructionsWithShort = instructions;
            std::printf("  launch until the board is painted, in a new process, with %s in its card: median %.0f ms of "
                        "%d, load %s%s\n",
                shape.name, figure, launchRuns, qPrintable(load), qPrintable(counted));
            continue;
        }
        std::printf("  the same with %s: median %.0f ms (goal <= %.1fx of the short note's, %.2fx), load %s%s",
            shape.name, figure, launchGoal, figure / withShort, qPrintable(load), qPrintable(counted));
        if (instructions && instructionsWithShort)
            std::printf(" (%.2fx)", *instructions / *instructionsWithShort);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A launch starts as the program's main() starts.
    const bool launching = argc == 2 && qstrcmp(argv[1], "--launch") == 0;
    if (launching) {
        FreedMemory::keepForReuse();
        Q_INIT_RESOURCE(PelorinsResources);
        Q_INIT_RESOURCE(Backgrounds);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    if (launching)
        return launchUntilPainted();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments.first() == QLatin1String("--counted-typing"))
        return runCountedTyping(arguments.at(1));
    if (arguments.size() == 2 && arguments.first() == QLatin1String("--cold")) {
        if (arguments.at(1) == QLatin1String("search"))
            return runColdSearch();
        return runCold(arguments.at(1));
    }
    const QString only
        = arguments.size() == 2 && arguments.first() == QLatin1String("--only") ? arguments.at(1) : QString();

    std::printf("LongNotesBench: a card among five on a board of one stage, offscreen, 300 x 900\n");
    if (only.isEmpty() || only == QLatin1String("paste"))
        pasteCase(only.isEmpty());
    if (only.isEmpty() || only == QLatin1String("click"))
        clickCase();
    if (only.isEmpty() || only == QLatin1String("tagged"))
        taggedCase();
    if (only.isEmpty() || only == QLatin1String("plain"))
        plainCase();
    if (only.isEmpty() || only == QLatin1String("paragraph"))
        paragraphCase(only.isEmpty());
    if (only.isEmpty() || only == QLatin1String("board"))
        boardCase(only.isEmpty());
    if (only.isEmpty() || only == QLatin1String("typing"))
        typingRunCase();
    if (only.isEmpty() || only == QLatin1String("launch"))
        launchCase();
    if (only.isEmpty() || only == QLatin1String("copy"))
        copyCase();
    if (only.isEmpty() || only == QLatin1String("search"))
        searchCase();
    if (only == QLatin1String("print"))
        printSetupCase();
    else if (only.isEmpty())
        printSetupApart();

#ifdef NDEBUG
    const char* build = "optimised";
#else
    const char* build = "debug";
#endif
    std::printf(
        "  measured on an %s build; the window system is left out, the launch but from the launches, and the "
        "store's save but from the typing runs\n",
        build);
    return 0;
}
