/*
 * Tests how FilePanelPresenter matches file types, how FileDialogPanelPresenter runs real
 * QFileDialogs, and how the scripted presenter answers from its queues. Both open and save panels
 * block until closed, so runDialog posts a zero-delay timer before the run. That timer fires
 * inside the dialog's modal loop, hands the dialog to the test's steps, checks whether it is still
 * open and rejects it if so. Each test's Files owns a temporary folder with a UserDefaults file
 * inside it. Presenters built on the same defaults therefore share the folders they remember, as
 * separate runs of the program would.
 */
#include "Platform/core/UserDefaults.h"
#include "Platform/widgets/FileDialogPanelPresenter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/QStringPrinting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The case differs from the files' suffixes: "Old.quenfield" still counts as a "Quenfield" file,
// because matching ignores case.
const QStringList archiveTypes = {"Pelorins", "Quenfield"};

// A folder with an archive package, a plain archive file, a text file and an ordinary folder.
struct Files
{
    // Declared first because members are initialised in declaration order, so the folder exists
    // before the paths below are built from it.
    QTemporaryDir dir;
    QString package = dir.filePath("Garden.Pelorins");
    QString plainArchive = dir.filePath("Old.quenfield");
    QString text = dir.filePath("notes.txt");
    QString folder = dir.filePath("Projects");
    UserDefaults defaults {dir.filePath("prefs.conf")};

    Files()
    {
        // The package is a folder with an allowed suffix. The plain archive and the text file are
        // empty files, created just by opening them for writing.
        QDir().mkpath(package);
        QDir().mkpath(folder);
        for (const QString& path : {plainArchive, text}) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
};

// Drives the dialog once it is up: `steps` get the dialog and return whether it must still be
// open afterwards (when it is, the test cancels it).
std::optional<QString> runDialog(
    std::function<std::optional<QString>()> run, std::function<void(QFileDialog*)> steps, bool expectStillOpen = false)
{
    // The lambda captures by reference. This is sound because run() blocks until the dialog
    // closes, and the timer fires only once the modal loop is running, when the active modal
    // widget is the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        steps(dialog);
        // Pass expectStillOpen as true when the dialog is meant to refuse the steps; the dialog is
        // then rejected so that run() returns.
        EXPECT_EQ(dialog->isVisible(), expectStillOpen);
        if (dialog->isVisible())
            dialog->reject();
    });
    return run();
}

void choose(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    // Calling accept by name applies the dialog's own checks, so a disallowed type is refused and
    // a plain folder is entered rather than chosen.
    QMetaObject::invokeMethod(dialog, "accept"); // as the Open or Save button does
}

} // namespace

TEST(FilePanelPresenter, AllowedTypesAreWholeSuffixesInAnyCase)
{
    struct Case
    {
        QString path;
        QStringList types;
        bool allowed;
        QString saved;
    };
    // Worked cases: "Garden.Pelorins.bak" has the suffix "bak", which is not allowed, so
    // ".Pelorins" is added after the whole name. "Garden." gains only "Pelorins", without a second
    // dot. An empty type list allows every name unchanged.
    const QList<Case> cases = {
        {"/a/Garden.Pelorins", archiveTypes, true, "/a/Garden.Pelorins"},
        {"/a/Garden.pelorins", archiveTypes, true, "/a/Garden.pelorins"},
        {"/a/Old.Quenfield", archiveTypes, true, "/a/Old.Quenfield"},
        {"/a/Garden", archiveTypes, false, "/a/Garden.Pelorins"},
        {"/a/Garden.", archiveTypes, false, "/a/Garden.Pelorins"},
        {"/a/Garden.Pelorins.bak", archiveTypes, false, "/a/Garden.Pelorins.bak.Pelorins"},
        {"/a/photo.JPG", {"png", "jpeg", "jpg"}, true, "/a/photo.JPG"},
        {"/a/anything.txt", {}, true, "/a/anything.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilePanelPresenter::hasAllowedType(c.path, c.types), c.allowed) << c.path.toStdString();
        EXPECT_EQ(FilePanelPresenter::withAllowedType(c.path, c.types), c.saved) << c.path.toStdString();
    }
}

TEST(FileDialogPanelPresenter, OpenPanelChoosesPackagesAndAllowedFilesOnly)
{
    Files files;
    FileDialogPanelPresenter panels(files.defaults);
    FilePanelPresenter::OpenPanel import;
    import.message = "Please select a Pelorin file to import";
    import.allowedFileTypes = archiveTypes;
    import.canChooseDirectories = true;
    auto open = [&] { return panels.runOpenPanel(import, nullptr); };

    EXPECT_EQ(runDialog(open, [&](QFileDialog* d) { choose(d, files.package); }), files.package);
    EXPECT_EQ(runDialog(open, [&](QFileDialog* d) { choose(d, files.plainArchive); }), files.plainArchive);
    // Another type cannot be chosen; an ordinary folder is opened, not chosen.
    EXPECT_EQ(runDialog(
                  open, [&](QFileDialog* d) { choose(d, files.text); }, true),
        std::nullopt);
    EXPECT_EQ(runDialog(
                  open,
                  [&](QFileDialog* d) {
                      choose(d, files.folder);
                      // Choosing an ordinary folder moves the open dialog into it, rather than
                      // closing the dialog with it as the answer.
                      EXPECT_EQ(d->directory().absolutePath(), files.folder);
                  },
                  true),
        std::nullopt);
    EXPECT_EQ(runDialog(open, [](QFileDialog* d) { d->reject(); }), std::nullopt);
}

TEST(FileDialogPanelPresenter, OpenPanelForFilesOnlyOpensPackagesLikeFolders)
{
    Files files;
    FileDialogPanelPresenter panels(files.defaults);
    FilePanelPresenter::OpenPanel attach;
    attach.message = "Choose files to attach.";
    attach.directory = files.dir.path();
    auto open = [&] { return panels.runOpenPanel(attach, nullptr); };

    EXPECT_EQ(runDialog(open,
                  [&](QFileDialog* d) {
                      // The panel's message serves as the dialog's window title.
                      EXPECT_EQ(d->windowTitle(), attach.message);
                      EXPECT_EQ(d->directory().absolutePath(), files.dir.path());
                      choose(d, files.text);
                  }),
        files.text);
    // With no directories allowed and no types given, a package is entered like a folder, so
    // nothing is chosen and the dialog stays open.
    EXPECT_EQ(runDialog(
                  open, [&](QFileDialog* d) { choose(d, files.package); }, true),
        std::nullopt);
}

// Ends the test program with a failure when the main thread has not finished its work within a
// bound far beyond the normal case, rather than letting a blocked read hang the run.
class Watchdog
{
public:
    // The thread waits up to the bound for m_done. On timeout it prints a failure and calls
    // _Exit(1), which ends the process at once without running destructors, so a main thread stuck
    // in a read cannot keep the run alive.
    explicit Watchdog(const char* what, std::chrono::seconds bound = std::chrono::seconds(60))
        : m_thread([this, what, bound] {
            std::unique_lock lock(m_mutex);
            // The predicate form covers both spurious wakeups and a notify that arrives before the
            // wait begins.
            if (!m_finished.wait_for(lock, bound, [this] { return m_done; })) {
                std::fprintf(stderr, "FAILED: %s did not finish within %lld s\n", what, qint64(bound.count()));
                std::_Exit(1);
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            // The flag is set under the lock before notifying, so the thread sees it however the
            // two threads interleave. The join then ensures the thread has ended before the
            // members it uses are destroyed.
            m_done = true;
        }
        m_finished.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    // Declared last so that the mutex, condition variable and flag are constructed before the
    // thread starts using them.
    std::thread m_thread;
};

// A file whose read blocks (a pipe with no writer; for root, /proc/kmsg) would hold a panel and the
// program for good if the panel read it to draw it, and any other file is read for nothing: every
// panel lists a folder without opening a file in it, whatever the files' names tell of them.
TEST(FileDialogPanelPresenter, APanelListsAFolderWithoutReadingItsFiles)
{
    Files files;
    QTemporaryDir folder;
    // A FIFO with no writer: any attempt to open it for reading would block.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.filePath("pipe")).constData(), 0600), 0);
    for (const char* name : {"kmsg", "notes.txt", "Old.quenfield"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file gets content, so any read of it made to work out its type would show up as an
        // access event.
        file.write("what a sniffer reads");
    }
    QDir().mkpath(folder.filePath("inner"));
    // Non-blocking, so the draining loop below ends when read fails on an empty queue instead of
    // waiting for more events.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_OPEN and IN_ACCESS report opens and reads of entries in the folder, each with the entry's
    // name.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_OPEN | IN_ACCESS), 0);

    FileDialogPanelPresenter panels(files.defaults);
    // Each panel starts elsewhere and is then turned to the folder.
    FilePanelPresenter::OpenPanel open;
    open.directory = files.dir.path();
    FilePanelPresenter::OpenPanel import = open;
    import.allowedFileTypes = archiveTypes;
    import.canChooseDirectories = true;
    FilePanelPresenter::OpenPanel folders = open;
    folders.foldersOnly = true;
    const auto listed = [&](QFileDialog* d) {
        // The detail view shows size, type and date columns, so the model is asked for every
        // column of every entry.
        d->setViewMode(QFileDialog::Detail);
        auto* model = d->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        QStringList loaded;
        // Connected before setDirectory, so the load signal for the folder cannot be missed.
        QObject::connect(
            model, &QFileSystemModel::directoryLoaded, d, [&loaded](const QString& path) { loaded << path; });
        d->setDirectory(folder.path());
        // Every file of the folder is listed with its icon and type before the folder counts as loaded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.contains(folder.path()); }, 20000));
        const QModelIndex parent = model->index(folder.path());
        // Asks for every cell's icon, which makes the icon provider run on each entry, pipe
        // included.
        for (int row = 0; row < model->rowCount(parent); ++row)
            for (int column = 0; column < model->columnCount(parent); ++column)
                model->index(row, column, parent).data(Qt::DecorationRole);
        QCoreApplication::processEvents();
    };
    {
        // The bound covers all four panels; the watchdog's destructor at the end of this block
        // releases its thread.
        const Watchdog watchdog("listing a folder with a pipe in a panel");
        runDialog([&] { return panels.runOpenPanel(open, nullptr); }, listed, true);
        runDialog([&] { return panels.runOpenPanel(import, nullptr); }, listed, true);
        runDialog([&] { return panels.runOpenPanel(folders, nullptr); }, listed, true);
        runDialog([&] { return panels.runSavePanel({{"pdf"}, "saveAsPDF"}, nullptr); }, listed, true);
    }

    QStringList opened;
    // Aligned for inotify_event, so the record pointers cast below are correctly aligned.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events about the watched folder itself carry no name (len 0). They come from listing
            // the folder, not from opening a file, so they are skipped.
            if (event->len > 0)
                opened << QString::fromLocal8Bit(event->name);
            // Each record is a fixed header followed by len bytes of padded name; stepping over
            // both reaches the next record.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    // One open followed by reads yields several events for the same name, so each file is reported
    // once.
    opened.removeDuplicates();
    EXPECT_EQ(opened, QStringList()) << "files opened or read: " << opened.join(", ").toStdString();
}

TEST(FileDialogPanelPresenter, AFolderPanelChoosesAFolder)
{
    Files files;
    FileDialogPanelPresenter panels(files.defaults);
    FilePanelPresenter::OpenPanel calendar;
    calendar.foldersOnly = true;
    calendar.directory = files.dir.path();
    EXPECT_EQ(runDialog([&] { return panels.runOpenPanel(calendar, nullptr); },
                  [&](QFileDialog* d) { choose(d, files.folder); }),
        files.folder);
}

TEST(FileDialogPanelPresenter, SavePanelGivesTheNameTheAllowedTypeAndAsksBeforeReplacing)
{
    Files files;
    FileDialogPanelPresenter panels(files.defaults);
    FilePanelPresenter::SavePanel save;
    save.allowedFileTypes = {"Pelorins"};
    auto run = [&] { return panels.runSavePanel(save, nullptr); };

    // "Backup" has no allowed suffix, so the answer carries ".Pelorins" added to it.
    EXPECT_EQ(runDialog(run, [&](QFileDialog* d) { choose(d, files.dir.filePath("Backup")); }),
        files.dir.filePath("Backup.Pelorins"));

    // "Garden" names the existing package once the type is added: replacing it needs a yes.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        const bool replaced = answer == QMessageBox::Yes;
        const auto result = runDialog(
            run,
            [&](QFileDialog* d) {
                // This nested timer fires once the replace question's own modal loop is running,
                // and answers it.
                QTimer::singleShot(0, [answer] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    ASSERT_NE(box, nullptr);
                    box->button(answer)->click();
                });
                choose(d, files.dir.filePath("Garden"));
            },
            !replaced);
        EXPECT_EQ(result, replaced ? std::optional<QString>(files.package) : std::nullopt);
    }
}

// Without a folder of its own a dialog would open in the program's working folder.
TEST(FileDialogPanelPresenter, EachPanelOpensWhereAFileWasLastChosenInIt)
{
    Files files;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Mirrors the presenter's first-run rule tested below: the documents folder when it exists,
    // otherwise home.
    const QString firstFolder = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    FilePanelPresenter::OpenPanel attach;
    attach.identifier = "attachFile";
    FilePanelPresenter::OpenPanel import;
    import.identifier = "import";
    import.allowedFileTypes = archiveTypes;
    import.canChooseDirectories = true;
    const FilePanelPresenter::SavePanel pdf {{"pdf"}, "saveAsPDF"};
    const auto startsIn = [](const QString& folder) {
        return [folder](QFileDialog* d) { EXPECT_EQ(d->directory().absolutePath(), folder); };
    };
    {
        FileDialogPanelPresenter panels(files.defaults);
        const auto open = [&] { return panels.runOpenPanel(attach, nullptr); };
        EXPECT_EQ(runDialog(open,
                      [&](QFileDialog* d) {
                          startsIn(firstFolder)(d);
                          choose(d, files.text);
                      }),
            files.text);
        // A package is a folder: where it lies is remembered, not the package.
        EXPECT_EQ(runDialog([&] { return panels.runOpenPanel(import, nullptr); },
                      [&](QFileDialog* d) {
                          startsIn(firstFolder)(d);
                          // The package's parent, the temporary folder, is what is remembered for
                          // "import".
                          choose(d, files.package);
                      }),
            files.package);
        runDialog([&] { return panels.runSavePanel(pdf, nullptr); },
            [&](QFileDialog* d) {
                startsIn(firstFolder)(d);
                // The save panel remembers Projects, the folder that holds "board".
                choose(d, QDir(files.folder).filePath("board"));
            });
        // Cancelling remembers nothing.
        runDialog(open, [](QFileDialog* d) { d->reject(); });
    }

    // The next run of the program.
    FileDialogPanelPresenter panels(files.defaults);
    // A fresh presenter on the same defaults reopens each panel where its last choice lay: the
    // temporary folder for "attachFile" and "import", and Projects for "saveAsPDF".
    runDialog([&] { return panels.runOpenPanel(attach, nullptr); }, startsIn(files.dir.path()), true);
    runDialog([&] { return panels.runOpenPanel(import, nullptr); }, startsIn(files.dir.path()), true);
    runDialog([&] { return panels.runSavePanel(pdf, nullptr); }, startsIn(files.folder), true);
    // A caller's folder counts until something is chosen; a remembered folder that is gone gives
    // way.
    FilePanelPresenter::OpenPanel background;
    background.identifier = "customBackground";
    background.directory = files.folder;
    // "customBackground" has never chosen anything, so the caller's own directory is used.
    runDialog([&] { return panels.runOpenPanel(background, nullptr); }, startsIn(files.folder), true);
    ASSERT_TRUE(QDir(files.folder).removeRecursively());
    // Projects is gone, so the remembered folder gives way to the first-run folder.
    runDialog([&] { return panels.runSavePanel(pdf, nullptr); }, startsIn(firstFolder), true);
}

// A first panel opens in the documents folder, or at home for a user who has none.
TEST(FileDialogPanelPresenter, AFirstPanelOpensInTheDocumentsFolderElseAtHome)
{
    Files files;
    QTemporaryDir home;
    const QByteArray homeBefore = qgetenv("HOME");
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // With XDG_CONFIG_HOME unset, Qt looks for the user's folder settings under the new home, so
    // the documents location follows HOME.
    qunsetenv("XDG_CONFIG_HOME");
    FileDialogPanelPresenter panels(files.defaults);
    const FilePanelPresenter::SavePanel pdf {{"pdf"}, "saveAsPDF"};
    const QString documents = home.filePath("Documents");
    // The first pass creates only the already-existing home, so with no Documents folder the panel
    // opens at home. The second pass creates Documents and expects it. Nothing is chosen in either
    // pass, so nothing is remembered between them.
    for (const QString& expected : {home.path(), documents}) {
        QDir().mkpath(expected);
        runDialog([&] { return panels.runSavePanel(pdf, nullptr); },
            [&](QFileDialog* d) { EXPECT_EQ(d->directory().absolutePath(), expected); }, true);
    }
    // Restores the environment so that later tests see the original home and config folder.
    qputenv("HOME", homeBefore);
    if (configBefore.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configBefore);
}

TEST(ScriptedFilePanelPresenter, AnswersInQueueOrderRecordsPanelsAndCancelsWhenUnscripted)
{
    ScriptedFilePanelPresenter panels;
    panels.enqueueOpenAnswer(QString("/tmp/Garden.Pelorins"));
    panels.enqueueOpenAnswer(std::nullopt);
    panels.enqueueSaveAnswer(QString("/tmp/Backup.Pelorins"));
    FilePanelPresenter::OpenPanel import;
    import.allowedFileTypes = archiveTypes;

    EXPECT_EQ(panels.runOpenPanel(import, nullptr), QString("/tmp/Garden.Pelorins"));
    EXPECT_EQ(panels.runOpenPanel(import, nullptr), std::nullopt);
    // The two open answers are used up, so this unscripted run cancels.
    EXPECT_EQ(panels.runOpenPanel(import, nullptr), std::nullopt);
    const FilePanelPresenter::SavePanel backup {{"Pelorins"}, "export"};
    EXPECT_EQ(panels.runSavePanel(backup, nullptr), QString("/tmp/Backup.Pelorins"));
    EXPECT_EQ(panels.runSavePanel(backup, nullptr), std::nullopt);

    // Every run is recorded, unscripted ones included, giving three open panels and two save
    // panels.
    ASSERT_EQ(panels.openPanels().size(), 3);
    EXPECT_EQ(panels.openPanels().first().allowedFileTypes, archiveTypes);
    EXPECT_EQ(panels.savePanels().size(), 2);
}
