// What a screen reader costs the program on the reference board (8 stage columns of 250 cards and
// a done column of 8,000 cards over 365 days), offscreen at 1440 x 900: a walk of the board's
// whole accessibility tree asking each object what a screen reader's walk asks (role, name,
// description, state, extents and its children; a card's notes only as a count of characters),
// every row of every column included, most of them made for the walk; and, beside it, the walk of
// one column of 250 cards. The board is shown first, to its first paint, unmeasured.
//
// It leaves out the accessibility bus: the messages to and from a screen reader cost that reader
// and the bus daemon as much again or more. Each walk runs in a new process, cold, then once more
// in the same process, warm; times are wall clock with the main thread's processor time beside.

#include "BenchTiming.h"
#include "LoadedStore.h"
#include "ReferenceDataset.h"

#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/shell/AccessibleFactory.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

struct Walk
{
    int objects = 0;
    int rows = 0;
    // Kept from being optimised away.
    qint64 read = 0;
};

void walk(QAccessibleInterface* object, Walk& walked)
{
    ++walked.objects;
    walked.rows += object->role() == QAccessible::ListItem ? 1 : 0;
    walked.read += object->text(QAccessible::Name).size() + object->text(QAccessible::Description).size();
    walked.read += object->state().offscreen ? 1 : 0;
    walked.read += object->rect().y();
    if (QAccessibleTextInterface* text = object->textInterface())
        walked.read += text->characterCount();
    const int children = object->childCount();
    for (int i = 0; i < children; ++i)
        if (QAccessibleInterface* child = object->child(i))
            walk(child, walked);
}

void timeWalk(const char* what, QAccessibleInterface* root)
{
    for (const char* pass : {"cold", "warm"}) {
        Walk walked;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadMilliseconds();
        walk(root, walked);
        const double wallMs = milliseconds(wall);
        const double cpuMs = threadMilliseconds() - cpu;
        std::printf("%s, %s: %d objects (%d cards) in %.1f ms (processor %.1f ms), %.1f us an object; load %s\n", what,
            pass, walked.objects, walked.rows, wallMs, cpuMs, 1000 * cpuMs / std::max(1, walked.objects),
            qPrintable(loadAverage()));
    }
}

int walkBoard(const QString& storePath, bool oneColumn)
{
    AccessibleFactory::install();
    LoadedStore store = load(storePath);
    QTemporaryDir folder;
    writePicturesInto(folder, *store.context);
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    defaults.setValue(MacKanbanColumnsViewController::firstSetupCompletedKey, true);
    defaults.setValue(MacKanbanColumnsViewController::viewAsMultiColumnKey, true);
    NotificationCenter notices;
    UndoManager undoManager;
    MacKanbanColumnsViewController::Services services;
    services.context = store.context.get();
    services.save = [] {};
    services.undoManager = &undoManager;
    services.defaults = &defaults;
    services.notificationCenter = &notices;
    MacKanbanColumnsViewController board(services);
    board.resize(1440, 900);
    board.show();
    board.setKanban(ReferenceDataset::largeBoard(*store.context));
    board.loadKanban();
    QCoreApplication::processEvents();
    board.repaint();
    const long faultsBefore = pageFaults();
    if (oneColumn)
        timeWalk("one column of 250 cards",
            QAccessible::queryAccessibleInterface(board.columnControllerFor(0)->collectionView()));
    else
        timeWalk("the whole reference board", QAccessible::queryAccessibleInterface(&board));
    // What the walks keep: the notes' plain text, as a search keeps it, and the rows made.
    std::printf("memory taken by the walks: %ld pages faulted in (%.1f MB)\n", pageFaults() - faultsBefore,
        double(pageFaults() - faultsBefore) * 4096 / 1e6);
    return 0;
}

int runAll(const QString& program)
{
    QTemporaryDir folder;
    const QString storePath = folder.filePath(QStringLiteral("reference.storedata"));
    QString error;
    if (!ReferenceDataset::write(storePath, QDate::currentDate(), &error))
        qFatal("cannot write the reference dataset: %s", qPrintable(error));
    for (const char* part : {"--column", "--board"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, {QLatin1String(part), storePath});
        child.waitForFinished(-1);
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.contains(" ms") || line.contains(" MB"))
                std::printf("%s\n", line.constData());
        if (child.exitCode() != 0)
            qFatal("%s failed", part);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 3)
        return walkBoard(arguments.at(2), arguments.at(1) == QLatin1String("--column"));
    return runAll(QApplication::applicationFilePath());
}
