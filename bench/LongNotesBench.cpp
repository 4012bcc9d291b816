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
// then delays, until the card is painted. Left out: the window system's part of painting. Under
// callgrind, --toggle-collect='*saveTyping*' --toggle-collect='*saveEncodedNotes*' counts what the
// saves cost the main thread, which the machine's load does not move.
//
// The first click into a card of long notes, expanded, in a new process each (as after a restart:
// the notes decoded from their stored bytes, nothing of them read before the board showed them),
// for three shapes: T, 110,000 lines of "line of text #big" as a paste of them is stored (each
// hashtag styled, the board holding the tag); P, the 2.6 MB plain note; L, one line of 200,000
// characters. Timed from the click the column hands on until the card is painted with its caret;
// then how long the rest of the notes took to go in while idle, in how many turns of the event
// loop and the longest of them; and apart, a key typed at once after the click (which puts in
// what is left first) until painted.
//
// Usage: LongNotesBench [--cold paste|board-long|board-short|click-T|click-P|click-L]
//                       [--only paste|tagged|plain|board|typing|print|click]
// "--only" runs one case, to be read under callgrind; "--cold board-long" (or board-short) shows one
// board alone, counted apart from writing its notes with --toggle-collect='*shownUntilPainted*';
// "--cold paste" counts the paste alone with --toggle-collect='*pastedUntilPainted*', and
// "--cold click-T" (P, L) the click alone with --toggle-collect='*clickedUntilPainted*'.
#include "BenchTiming.h"
#include "CardCellBench.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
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
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/services/PackageManagerUpdater.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/FakeCalendarStore.h"
#include "support/FakeColumnBoard.h"
#include "support/FakePrinterCatalog.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>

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
constexpr double printSetupMemoryGoal = 50.0;
constexpr double firstClickGoal = 50.0;
constexpr int longLineLength = 200000;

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
    QList<double> type(int count)
    {
        focus(cell());
        paint();
        // The user starts typing once the notes below what the card showed are in.
        while (cell()->noteTextView()->isPuttingInRestOfNotes())
            QApplication::processEvents();
        cell()->noteTextView()->setTextCursor(QTextCursor(cell()->noteTextView()->document()->firstBlock()));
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

// Pastes the hashtag lines into the new, empty card with Ctrl+V; the time until it is painted.
double paste(Board& board)
{
    board.show();
    focus(board.cell());
    board.paint();
    auto* data = new QMimeData;
    data->setText(linesOf(QStringLiteral("line of text #big"), pastedLines));
    QApplication::clipboard()->setMimeData(data);
    const double painted = pastedUntilPainted(board);
    if (board.cell()->noteTextView()->document()->blockCount() < pastedLines)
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
    QString line;
    line.reserve(longLineLength);
    while (line.size() < longLineLength)
        line += QStringLiteral("words in one long line ");
    line.truncate(longLineLength);
    return AttributedString(line, normalAttributes());
}

// Apart, so that callgrind can count the click alone: --toggle-collect='*clickedUntilPainted*'.
[[gnu::noinline]] double clickedUntilPainted(Board& board, const QPoint& point)
{
    BenchClock clock;
    board.cell()->clicked(point);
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
        if (editor->storage().length() != notes.length() + 1)
            qFatal("the notes are not whole after the key");
        std::printf("  key typed at once after the click into %s until painted: %.1f ms, load %s\n", qPrintable(shape),
            key, qPrintable(loadAverage()));
        return;
    }
    double longest = 0;
    BenchClock whole;
    while (editor->isPuttingInRestOfNotes() && whole.wall() < 60000) {
        BenchClock turn;
        QApplication::processEvents();
        longest = std::max(longest, turn.wall());
    }
    const double rest = whole.wall();
    if (editor->storage().length() != notes.length())
        qFatal("the rest of the notes did not go in");
    report(qPrintable(QStringLiteral("first click into %1 until painted").arg(shape)), click, firstClickGoal);
    std::printf("    the rest of the notes in %.0f ms later, the event loop busy with it %.1f ms at most at a time\n",
        rest, longest);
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
        figure = paste(board);
    else if (which == QLatin1String("board-long"))
        figure = showBoard(board, plainNote());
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
    report("paste of 110,000 lines of \"line of text #big\" until painted", paste(board), pasteGoal);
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

// Times each event the main thread handles from its event loop, outside those the bench sends
// itself: how long the program held the thread at a time (a save, say) between keystrokes.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    static TimingApplication* instance() { return static_cast<TimingApplication*>(QCoreApplication::instance()); }

    // The longest event since the last call, in wall time and in the thread's processor time.
    std::pair<double, double> takeLongest() { return {std::exchange(m_longest, 0), std::exchange(m_longestWork, 0)}; }
    void setSending(bool sending) { m_sending = sending; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || m_sending || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        BenchClock clock;
        const double work = threadMilliseconds();
        const bool handled = QApplication::notify(receiver, event);
        m_longest = std::max(m_longest, clock.wall());
        m_longestWork = std::max(m_longestWork, threadMilliseconds() - work);
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
    bool m_sending = false;
    double m_longest = 0;
    double m_longestWork = 0;
};

// The program assembled as main() assembles it, offscreen, over a store of its own in a temporary
// folder: one board of a stage with the card of long notes, expanded, at its top and five short
// cards, shown in the main window. Saving is the program's: its save routine, the store's
// transaction and its writes to disk.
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
        auto* root = context->insertNewObject<Root>(QStringLiteral("Root"));
        auto* kanban = context->insertNewObject<Kanban>(QStringLiteral("Kanban"));
        kanban->setTitle(QStringLiteral("Long notes"));
        kanban->setParent(root);
        auto* stage = context->insertNewObject<KanbanColumn>(QStringLiteral("KanbanColumn"));
        stage->setTitle(QStringLiteral("To do"));
        stage->setKanban(kanban);
        auto* done = context->insertNewObject<KanbanColumn>(QStringLiteral("KanbanColumn"));
        done->setTitle(QStringLiteral("Done"));
        kanban->setMainColumn(done);
        for (int i = 0; i < 6; ++i) {
            auto* card = context->insertNewObject<ListItem>(QStringLiteral("ListItem"));
            card->setColumn(stage);
            card->setAttributedNotes(
                i == 0 ? notes : AttributedString(QStringLiteral("Card %1").arg(i), normalAttributes()));
            card->setNotesExpanded(true);
            if (i == 0)
                m_card = card;
        }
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
    }
    ~Program()
    {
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
    // The longest the program held the main thread between keystrokes, in wall and processor
    // time: the saves.
    std::pair<double, double> longestBetween() const { return m_longestBetween; }

    // One keystroke of a typing run: from the moment it was due until the card was painted, of
    // which it waited for the main thread (busy with a save or other events, or kept from a
    // processor) before it was handled; then its own work, and its time waiting for a processor.
    struct Keystroke
    {
        double latency = 0;
        double late = 0;
        double work = 0;
        double waiting = 0;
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
        TimingApplication::instance()->takeLongest();
        QElapsedTimer clock;
        clock.start();
        for (qint64 due = interval; due <= milliseconds; due += interval) {
            waitUntil(clock, due);
            Keystroke keystroke;
            keystroke.late = double(clock.nsecsElapsed()) / 1e6 - double(due);
            const double work = threadMilliseconds();
            const double waiting = threadWaitingMilliseconds();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            TimingApplication::instance()->setSending(true);
            QApplication::sendEvent(cell()->noteTextView(), &press);
            QApplication::sendEvent(cell()->noteTextView(), &release);
            QApplication::processEvents();
            ::paint(*cell(), m_frame);
            TimingApplication::instance()->setSending(false);
            keystroke.latency = double(clock.nsecsElapsed()) / 1e6 - double(due);
            keystroke.work = threadMilliseconds() - work;
            keystroke.waiting = threadWaitingMilliseconds() - waiting;
            keystrokes.append(keystroke);
        }
        // The save after the last keystroke, and the writes that follow it.
        waitUntil(clock, milliseconds + 3000);
        m_longestBetween = TimingApplication::instance()->takeLongest();
        return keystrokes;
    }

private:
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
    std::pair<double, double> m_longestBetween;
    QImage m_frame {300, 900, QImage::Format_ARGB32_Premultiplied};
};

void typingRun(const char* what, const AttributedString& notes)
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
                    "work and %.1f ms waiting for a processor\n",
            which, keystroke.latency, keystroke.late, keystroke.work, keystroke.waiting);
    const auto [held, work] = program.longestBetween();
    std::printf("    the longest the program held the main thread between keystrokes (a save): %.1f ms, %.1f ms of it "
                "processor time\n",
        held, work);
}

void typingRunCase()
{
    typingRun("in the 2.6 MB plain note", AttributedString(plainNote(), normalAttributes()));
    typingRun("in 110,000 lines of \"line of text #big\"",
        AttributedString(linesOf(QStringLiteral("line of text #big"), pastedLines), normalAttributes()));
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments.first() == QLatin1String("--cold"))
        return runCold(arguments.at(1));
    const QString only = arguments.size() == 2 && arguments.first() == QLatin1String("--only") ? arguments.at(1) : QString();

    std::printf("LongNotesBench: a card among five on a board of one stage, offscreen, 300 x 900\n");
    if (only.isEmpty() || only == QLatin1String("paste"))
        pasteCase(only.isEmpty());
    if (only.isEmpty() || only == QLatin1String("click"))
        clickCase();
    if (only.isEmpty() || only == QLatin1String("tagged"))
        taggedCase();
    if (only.isEmpty() || only == QLatin1String("plain"))
        plainCase();
    if (only.isEmpty() || only == QLatin1String("board"))
        boardCase(only.isEmpty());
    if (only.isEmpty() || only == QLatin1String("typing"))
        typingRunCase();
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
        "  measured on an %s build; the window system and the launch are left out, and the store's save but from "
        "the typing runs\n",
        build);
    return 0;
}
