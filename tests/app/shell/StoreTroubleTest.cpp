#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/shell/MainWindowAssembly.h"
#include "Pelorins/shell/MainWindowController.h"
#include "Pelorins/shell/SaveFailureWatch.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Pelorins/sidebar/SourceOutlineView.h"
#include "Pelorins/sidebar/SourceTreeModel.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/services/PackageManagerUpdater.h"
#include "Platform/services/SingleInstance.h"
#include "Platform/widgets/MessageBoxAlertPresenter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/AsOrdinaryUser.h"
#include "support/FakeCalendarStore.h"
#include "support/FileSizeLimit.h"
#include "support/StoreBuilder.h"
#include "support/StoreLockHolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Resources are initialised outside any namespace.
static void initStoreTroubleResources()
{
    Q_INIT_RESOURCE(PelorinsResources);
}

namespace {

// The user at the program's alerts: every alert is kept, and answered as the test says (by
// default at once, as Escape would).
class UserAtAlerts : public AlertPresenter
{
public:
    int runModal(const Alert& alert, QWidget* parent) override
    {
        alerts.append(alert);
        return answer ? answer(alert, parent) : std::max(0, int(alert.buttonTitles.size()) - 1);
    }

    QList<Alert> alerts;
    std::function<int(const Alert&, QWidget*)> answer;
};

// The message box in front, when its text is `text`.
QMessageBox* boxSaying(const QString& text)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->text() == text ? box : nullptr;
}

int openBoxes()
{
    int open = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        open += qobject_cast<QMessageBox*>(window) && window->isVisible() ? 1 : 0;
    return open;
}

void click(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

// Plays a user's steps while the program runs its own event loops, those of its alerts among
// them: each step acts once its condition holds, in a turn of its own, so that an alert it opens
// leaves the steps going.
class UserSteps : public QObject
{
public:
    struct Step
    {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit UserSteps(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_steps.isEmpty() || !m_steps.first().ready())
                return;
            QTimer::singleShot(0, this, m_steps.takeFirst().act);
        });
        m_timer.start(20);
    }

    int left() const { return int(m_steps.size()); }

private:
    QList<Step> m_steps;
    QTimer m_timer;
};

const QString cardNotes = QStringLiteral("Sow");

// The program over a data folder of its own, holding the board "Garden" whose stage "Seeds" has
// one card, "Sow"; launched as the program's entry launches it.
class Program
{
public:
    explicit Program(const QString& folder)
        : m_dataFolder(QDir(folder).filePath(QStringLiteral("data")))
        , defaults(QDir(folder).filePath(QStringLiteral("prefs.conf")))
    {
        initStoreTroubleResources();
        DataFolders::setBaseFolderForTesting(m_dataFolder);
        {
            CoreDataManager writer(std::make_shared<CoreDataMigrator>());
            writer.setup([] {}, [](const StoreError&) {});
            StoreBuilder builder(*writer.context());
            Kanban* garden = builder.addBoard(QStringLiteral("Garden"), {QStringLiteral("Seeds")});
            builder.addCard(garden->column().first())->setAttributedNotes(AttributedString(cardNotes));
            EXPECT_TRUE(writer.saveContext());
        }
        // A user's second launch: the main window opens, and no migration is due.
        for (const char* key : {"firstSetupCompleted", "addedMissingHistory", "doneCardsMigrated",
                 "convertedTagsToHashTags", "stylesUpdatedToVersion3"})
            defaults.setValue(QLatin1String(key), true);
    }
    ~Program()
    {
        assembly.reset();
        DataFolders::setBaseFolderForTesting(QString());
    }

    QString storePath() const
    {
        return QDir(m_dataFolder).filePath(QStringLiteral("Pelorins/") + QLatin1String(CoreDataManager::storeFileName));
    }

    void launch()
    {
        assembly = std::make_unique<MainWindowAssembly>(MainWindowAssembly::Services {
            defaults, manager, calendar, updater, user, filePanels, [](const QUrl&) { return true; }, QString()});
        assembly->launch(instance, QString());
    }
    // Launches and runs the program's event loop until it ends, while `steps` play.
    int run(UserSteps& steps)
    {
        launch();
        // A step that never comes ends the run.
        QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
        const int code = QApplication::exec();
        EXPECT_EQ(steps.left(), 0) << "steps not played";
        return code;
    }

    // The card's editor, once the board shows it.
    NotesTextView* editor() const
    {
        MacKanbanColumnsViewController* board = assembly ? assembly->board() : nullptr;
        ManagedObjectContext* context = manager.context();
        if (!board || !context || !board->columnControllerFor(0))
            return nullptr;
        const QList<ListItem*> cards = context->fetchAs<ListItem>(FetchRequest(QStringLiteral("ListItem")));
        ListItemCellView* cell = cards.isEmpty() ? nullptr : board->columnControllerFor(0)->cellShowing(cards.first());
        return cell ? cell->noteTextView() : nullptr;
    }
    // Puts the cursor at the end of the card's notes.
    NotesTextView* startTyping() const
    {
        NotesTextView* notes = editor();
        if (notes) {
            QApplication::setActiveWindow(notes->window());
            notes->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(notes, Qt::Key_End);
        }
        return notes;
    }
    // The card's notes as a later start of the program reads them.
    QString stored() const
    {
        CoreDataManager reader(std::make_shared<CoreDataMigrator>());
        reader.setup([] {}, [](const StoreError&) {});
        const QList<ListItem*> cards = reader.context()
            ? reader.context()->fetchAs<ListItem>(FetchRequest(QStringLiteral("ListItem")))
            : QList<ListItem*>();
        return cards.isEmpty() ? QString() : cards.first()->attributedNotes().value_or(AttributedString()).string();
    }

private:
    QString m_dataFolder;

public:
    UserDefaults defaults;
    CoreDataManager manager {std::make_shared<CoreDataMigrator>()};
    FakeCalendarStore calendar;
    PackageManagerUpdater updater;
    UserAtAlerts user;
    ScriptedFilePanelPresenter filePanels;
    SingleInstance instance {QStringLiteral("pelorins-store-trouble-test")};
    std::unique_ptr<MainWindowAssembly> assembly;
};

class StoreTroubleTest : public ::testing::Test
{
protected:
    QTemporaryDir m_folder;
};

// Typing on while saving fails (another program holds the store, or the disk is full) brings one
// alert, which the saves made while it is open leave alone; saving goes on being tried, and what
// was typed is stored once the cause is gone. A failure after a save that went through is told
// again.
TEST_F(StoreTroubleTest, AFailingSaveIsToldOnceAndWhatIsTypedIsStoredOnceItCanBe)
{
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<void>(const QString& storePath)> cause;
        QString told;
    };
    const QList<Case> cases {
        {"another program holds the store",
            [](const QString& path) { return std::make_shared<StoreLockHolder>(path, "BEGIN IMMEDIATE"); },
            QStringLiteral(" is in use by another program. Your changes are saved once it lets go.")},
        {"the disk is full", [](const QString&) { return std::make_shared<FileSizeLimit>(1); },
            QStringLiteral("\n\nYour changes are kept, and saved once saving works again.")},
    };
    constexpr int retry = SaveFailureWatch::retryIntervalMilliseconds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        Program program(folder.path());
        program.launch();
        NotesTextView* editor = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = program.startTyping()) != nullptr; }, 5000));
        // The user reads each alert a while, as the program's timers go on.
        program.user.answer = [](const AlertPresenter::Alert&, QWidget*) {
            QTest::qWait(1500);
            return 0;
        };
        const ConsoleLog::Capture console;

        std::shared_ptr<void> cause = c.cause(program.storePath());
        for (const char* burst : {"abc", "def"}) {
            for (const char* key = burst; *key; ++key) {
                QTest::keyClick(editor, *key);
                QTest::qWait(150);
            }
            QTest::qWait(1000);
        }
        QTest::qWait(retry + 500);
        ASSERT_EQ(program.user.alerts.size(), 1);
        const AlertPresenter::Alert& alert = program.user.alerts.first();
        EXPECT_EQ(alert.messageText, QStringLiteral("Your changes could not be saved."));
        EXPECT_TRUE(alert.informativeText.endsWith(c.told)) << alert.informativeText.toStdString();
        cause.reset();

        EXPECT_TRUE(
            QTest::qWaitFor([&] { return program.stored() == cardNotes + QStringLiteral("abcdef"); }, retry * 2))
            << program.stored().toStdString();
        EXPECT_EQ(program.user.alerts.size(), 1);

        cause = c.cause(program.storePath());
        QTest::keyClick(editor, Qt::Key_G);
        EXPECT_TRUE(QTest::qWaitFor([&] { return program.user.alerts.size() == 2; }, retry));
        cause.reset();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return program.stored() == cardNotes + QStringLiteral("abcdefg"); }, retry * 2));
    }
}

// Ctrl+Q reaches the quit question through the open alert of a failing save, which closes first:
// the two are never open at once. Quitting without saving ends the program.
TEST_F(StoreTroubleTest, CtrlQThroughTheAlertOfAFailingSaveReachesTheQuitQuestion)
{
    Program program(m_folder.path());
    program.user.answer = [](const AlertPresenter::Alert& alert, QWidget* parent) {
        return MessageBoxAlertPresenter().runModal(alert, parent);
    };
    std::unique_ptr<StoreLockHolder> other;
    int boxesWithTheQuestion = 0;
    UserSteps steps({
        {[&] { return program.editor() != nullptr; },
            [&] {
                NotesTextView* editor = program.startTyping();
                other = std::make_unique<StoreLockHolder>(program.storePath(), "BEGIN IMMEDIATE");
                QTest::keyClicks(editor, QStringLiteral("ing"));
            }},
        {[] { return boxSaying(QStringLiteral("Your changes could not be saved.")) != nullptr; },
            [] {
                QTest::keyClick(
                    boxSaying(QStringLiteral("Your changes could not be saved.")), Qt::Key_Q, Qt::ControlModifier);
            }},
        {[] { return boxSaying(QStringLiteral("Could not save changes while quitting. Quit anyway?")) != nullptr; },
            [&] {
                boxesWithTheQuestion = openBoxes();
                click(boxSaying(QStringLiteral("Could not save changes while quitting. Quit anyway?")),
                    QStringLiteral("Quit anyway"));
            }},
    });
    EXPECT_EQ(program.run(steps), 0);
    EXPECT_EQ(boxesWithTheQuestion, 1);
    ASSERT_EQ(program.user.alerts.size(), 2);
    EXPECT_EQ(program.user.alerts.at(1).buttonTitles,
        (QStringList {QStringLiteral("Quit anyway"), QStringLiteral("Try Again"), QStringLiteral("Cancel")}));
    other.reset();
    EXPECT_EQ(program.stored(), cardNotes);
}

// Try Again on the alert of a store held by another program tries again: the alert comes back
// while the store is held, and the program opens once it is not.
TEST_F(StoreTroubleTest, TryAgainOpensTheProgramOnceTheOtherProgramLetsGo)
{
    Program program(m_folder.path());
    program.user.answer = [](const AlertPresenter::Alert& alert, QWidget* parent) {
        return MessageBoxAlertPresenter().runModal(alert, parent);
    };
    auto other
        = std::make_unique<StoreLockHolder>(program.storePath(), "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE");
    const QString cannotOpen = QStringLiteral("Pelorins cannot open its data.");
    UserSteps steps({
        {[&] { return boxSaying(cannotOpen) != nullptr; },
            [&] { click(boxSaying(cannotOpen), QStringLiteral("Try Again")); }},
        {[&] { return program.user.alerts.size() == 2 && boxSaying(cannotOpen) != nullptr; },
            [&] {
                other.reset();
                click(boxSaying(cannotOpen), QStringLiteral("Try Again"));
            }},
        {[&] { return program.editor() != nullptr && program.editor()->isVisible(); },
            [] { QCoreApplication::exit(42); }},
    });
    EXPECT_EQ(program.run(steps), 42);
    EXPECT_EQ(program.user.alerts.size(), 2);
}

// A store whose file or folder may not be written is said at start, naming what may not be
// written; then its boards show. An edit is refused with the same words once, not at every key,
// and the store is left as it was.
TEST_F(StoreTroubleTest, AStoreThatMayOnlyBeReadShowsItsBoardsAndRefusesEditsOnce)
{
    for (const bool fileReadOnly : {true, false}) {
        SCOPED_TRACE(fileReadOnly ? "read-only file" : "read-only folder");
        QTemporaryDir folder;
        Program program(folder.path());
        program.user.answer = [](const AlertPresenter::Alert& alert, QWidget* parent) {
            return MessageBoxAlertPresenter().runModal(alert, parent);
        };
        const QString storeFolder = QFileInfo(program.storePath()).absolutePath();
        const QString unwritable = fileReadOnly ? program.storePath() : storeFolder;
        const AsOrdinaryUser user(folder.path());
        ASSERT_TRUE(user.holds());
        ASSERT_TRUE(
            QFile::setPermissions(unwritable, fileReadOnly ? QFile::ReadOwner : QFile::ReadOwner | QFile::ExeOwner));
        const QStringList files = QDir(storeFolder).entryList(QDir::Files | QDir::Hidden);
        const QByteArray bytes = [&] {
            QFile store(program.storePath());
            return store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
        }();

        const QString cannotSave = QStringLiteral("Pelorins cannot save changes.");
        NotesTextView* editor = nullptr;
        UserSteps steps({
            {[&] { return boxSaying(cannotSave) != nullptr; },
                [&] { click(boxSaying(cannotSave), QStringLiteral("OK")); }},
            {[&] { return (editor = program.editor()) != nullptr && editor->isVisible(); },
                [&] { QTest::keyClicks(program.startTyping(), QStringLiteral("abc")); }},
            {[&] { return boxSaying(cannotSave) != nullptr; },
                [&] {
                    click(boxSaying(cannotSave), QStringLiteral("OK"));
                    // The offscreen platform does not give the window its keys back when a box
                    // closes, as a window system does.
                    QApplication::setActiveWindow(editor->window());
                    QTest::keyClicks(editor, QStringLiteral("def"));
                    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
                    QTimer::singleShot(1500, [] { QCoreApplication::exit(42); });
                }},
        });
        EXPECT_EQ(program.run(steps), 42);
        ASSERT_EQ(program.user.alerts.size(), 2);
        for (const AlertPresenter::Alert& alert : program.user.alerts) {
            EXPECT_EQ(alert.messageText, cannotSave);
            EXPECT_EQ(alert.informativeText,
                QDir::toNativeSeparators(unwritable)
                    + QStringLiteral(" cannot be written: you can read, but changes are not kept."));
        }
        EXPECT_EQ(editor->string(), cardNotes + QStringLiteral("abcdef")) << "what is typed is shown";
        program.assembly.reset();
        QFile store(program.storePath());
        ASSERT_TRUE(store.open(QIODevice::ReadOnly));
        EXPECT_EQ(store.readAll(), bytes);
        EXPECT_EQ(QDir(storeFolder).entryList(QDir::Files | QDir::Hidden), files);
        QFile::setPermissions(unwritable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

} // namespace
