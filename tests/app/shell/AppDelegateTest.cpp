/*
 * Drives AppDelegate through launches, links, reminders, quitting and store failures, with test
 * doubles for windows, browser, alerts, calendar, updater and reminder service. ProgramRun wires
 * one delegate to a config file and to the temporary data folder that AppDelegateTest makes the
 * base folder. Its factories count main windows and welcome screens and record the pages opened,
 * so a test can see what a launch chose. Folders outlive each run, so a test can reset a run and
 * launch another to see what was saved. Tests then read the defaults, the store through the
 * context, alerts kept by ScriptedAlertPresenter, and cardURLReceived notifications.
 */
#include "Pelorins/shell/AppDelegate.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/services/DBusReminderCenter.h"
#include "Platform/services/PackageManagerUpdater.h"
#include "Platform/services/ReminderCenter.h"
#include "Platform/services/SingleInstance.h"
#include "Platform/services/UpdaterDelegate.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "support/AsOrdinaryUser.h"
#include "support/FakeCalendarStore.h"
#include "support/FakeNotificationService.h"
#include "support/PrivateSessionBus.h"
#include "support/StoreBuilder.h"
#include "support/StoreLockHolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <algorithm>
#include <future>
#include <gtest/gtest.h>

// Resources are initialised outside any namespace.
static void initResources()
{
    // Makes the bundled resources, including the default ":/examples" folder, available to the
    // delegate; SetUp calls it before every test.
    Q_INIT_RESOURCE(PelorinsResources);
}

namespace {

// Processes events in slices of at most 20 ms until the condition holds or the deadline passes,
// then returns the condition's final value; an always-false condition turns it into a fixed wait
// that still delivers events.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A reminder service whose clicks the test makes.
class ClickableReminderCenter : public ReminderCenter
{
public:
    // Emits activated exactly as if the user had clicked a shown reminder with this link.
    void click(const QString& urlString) { emit activated(urlString); }
    // Scheduled reminders are dropped; tests that need real delivery pass a bus-backed center
    // instead.
    void deliver(const Reminder&) override { }
};

// One run of the program over folders that outlive it, so that a test can launch again.
class ProgramRun
{
public:
    // Reminders go to `reminderCenter` when given, else to a center whose clicks the test makes.
    ProgramRun(const QString& configFile, const QString& examplesFolder, ReminderCenter* reminderCenter = nullptr)
        : defaults(configFile)
        , manager(std::make_shared<CoreDataMigrator>())
    {
        // The factories below stand in for the real windows and browser, so launches can be
        // counted without showing anything.
        AppDelegate::Services services {defaults, manager, calendar, updater, alerts,
            [this]() -> std::unique_ptr<QWidget> {
                ++mainWindowsMade;
                auto window = std::make_unique<QMainWindow>();
                // The object name is set to the identifier the delegate uses for its main window.
                window->setObjectName(QLatin1String(AppDelegate::mainWindowIdentifier));
                // Two help actions here; the delegate adds its update item, which the second
                // launch test finds at index 1 of three.
                QMenu* help = window->menuBar()->addMenu(QStringLiteral("&Help"));
                help->addAction(QStringLiteral("Pelorins Support"));
                help->addAction(QStringLiteral("Reset Button Tutorials"));
                return window;
            },
            [this](AppDelegate&) -> std::unique_ptr<QWidget> {
                ++welcomeScreensOpened;
                auto window = std::make_unique<QWidget>();
                window->setObjectName(QLatin1String(AppDelegate::welcomeWindowIdentifier));
                return window;
            },
            [this](const QUrl& url) {
                openedPages << url;
                // Reports whether a browser opened, which tests switch off to reach the fallback
                // alert.
                return browserOpens;
            },
            examplesFolder, reminderCenter ? reminderCenter : &reminders};
        // The delegate is made last, once every service it refers to exists.
        delegate = std::make_unique<AppDelegate>(std::move(services));
    }

    // Launches and waits until the first window has been asked for.
    void launch()
    {
        // Both launch steps are called in order, as the platform would call them.
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        // Launch may ask for its first window later from the event loop, so this waits for either
        // factory to be called, then lets pending events run once more.
        spinUntil([&] { return mainWindowsMade + welcomeScreensOpened > 0; });
        QCoreApplication::processEvents();
    }

    ManagedObjectContext& context() { return *manager.context(); }

    UserDefaults defaults;
    CoreDataManager manager;
    FakeCalendarStore calendar;
    PackageManagerUpdater updater;
    ScriptedAlertPresenter alerts;
    ClickableReminderCenter reminders;
    // Declared after every service it refers to, so it is destroyed before them.
    std::unique_ptr<AppDelegate> delegate;
    int mainWindowsMade = 0;
    int welcomeScreensOpened = 0;
    QList<QUrl> openedPages;
    bool browserOpens = true;
};

class AppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        // Every store and data file goes under the test's temporary folder; the config folder is
        // made so defaults can write their file.
        DataFolders::setBaseFolderForTesting(m_folder.filePath(QStringLiteral("data")));
        QDir().mkpath(m_folder.filePath(QStringLiteral("config")));
    }
    // The base folder is reset, so a later test cannot reach a folder that has been removed.
    void TearDown() override { DataFolders::setBaseFolderForTesting(QString()); }

    QString configFile() const { return m_folder.filePath(QStringLiteral("config/com.morvance.Pelorins.conf")); }
    std::unique_ptr<ProgramRun> newRun(
        const QString& examples = QStringLiteral(":/examples"), ReminderCenter* reminderCenter = nullptr)
    {
        return std::make_unique<ProgramRun>(configFile(), examples, reminderCenter);
    }
    // A launched run whose store holds one board, as a user's second launch finds it.
    std::unique_ptr<ProgramRun> launchedWithBoard(Kanban** board = nullptr, ReminderCenter* reminderCenter = nullptr)
    {
        // No examples folder and firstSetupCompleted set, so this launch imports nothing and opens
        // the main window, after which one board with two columns is added.
        auto run = newRun(QString(), reminderCenter);
        run->defaults.setValue(QStringLiteral("firstSetupCompleted"), true);
        run->launch();
        StoreBuilder builder(run->context());
        Kanban* made = builder.addBoard(QStringLiteral("Plans"), {QStringLiteral("To Do"), QStringLiteral("Doing")});
        if (board)
            *board = made;
        // EXPECT rather than ASSERT: a GoogleTest fatal assertion needs a function returning void,
        // and this one returns the run.
        EXPECT_TRUE(run->manager.saveContext());
        return run;
    }

    // Removed with the fixture, taking the store, config and any case folders with it.
    QTemporaryDir m_folder;
};

QList<int> exitCodesOf(AppDelegate& delegate, const std::function<void()>& action)
{
    QList<int> codes;
    // Codes are collected only while the action runs; the connection is removed afterwards so
    // later terminations go unrecorded.
    const QMetaObject::Connection connection
        = QObject::connect(&delegate, &AppDelegate::terminationRequested, [&](int code) { codes << code; });
    action();
    QObject::disconnect(connection);
    return codes;
}

QStringList boardTitles(Root* root)
{
    QStringList titles;
    for (DisplayItem* child : root->children())
        if (auto* board = dynamic_cast<Kanban*>(child))
            titles << board->title();
    return titles;
}

TEST_F(AppDelegateTest, FirstLaunchWritesTheDefaultsImportsTheShortExamplesAndOpensTheWelcomeScreen)
{
    auto run = newRun();
    ConsoleLog::Capture capture;
    run->launch();

    // Each of the 23 defaults is written to the config and logged once with a "setting " line.
    EXPECT_EQ(run->delegate->cleanState().size(), 23);
    int settingLines = 0;
    for (auto it = run->delegate->cleanState().cbegin(); it != run->delegate->cleanState().cend(); ++it)
        EXPECT_TRUE(run->defaults.contains(it.key())) << it.key().toStdString();
    for (const QString& line : capture.lines())
        settingLines += line.startsWith(QLatin1String("setting ")) ? 1 : 0;
    EXPECT_EQ(settingLines, 23);
    EXPECT_TRUE(capture.contains(QStringLiteral("setting 17 for key dueHour")));
    EXPECT_TRUE(capture.contains(QStringLiteral("setting true for key viewAsMultiColumn")));
    // The launch counter includes the launch just made.
    EXPECT_EQ(run->defaults.integerForKey(QStringLiteral("numberOfLaunches")), 1);

    EXPECT_EQ(run->welcomeScreensOpened, 1);
    // A first launch opens the welcome screen, never the main window.
    EXPECT_EQ(run->mainWindowsMade, 0);
    Root* root = run->manager.getRootObject(false);
    ASSERT_NE(root, nullptr);
    // The examples come in as two boards in this order, already saved, so nothing is left pending.
    EXPECT_EQ(boardTitles(root), (QStringList {QStringLiteral("Welcome to Pelorins"), QStringLiteral("Home")}));
    EXPECT_FALSE(run->context().hasChanges());

    // Each one-time migration is marked done, so later launches skip it.
    for (const char* flag :
        {"addedMissingHistory", "doneCardsMigrated", "convertedTagsToHashTags", "stylesUpdatedToVersion3"})
        EXPECT_TRUE(run->defaults.boolForKey(QLatin1String(flag))) << flag;
    // Nothing is put to the user, and an updater that asks is told not to on the very first launch.
    EXPECT_TRUE(run->alerts.alerts().isEmpty());
    ASSERT_NE(run->updater.delegate(), nullptr);
    // Only on the very first launch is the updater told not to ask.
    EXPECT_FALSE(run->updater.delegate()->updaterShouldPromptForPermissionToCheckForUpdates());
    ASSERT_NE(run->delegate->checkUpdatesItem(), nullptr);
    EXPECT_EQ(run->delegate->checkUpdatesItem()->text(), QStringLiteral("Check Updates…"));
}

TEST_F(AppDelegateTest, SecondLaunchOpensTheMainWindowImportsNothingAndAsksNothing)
{
    {
        auto first = newRun();
        first->launch();
        // The board view sets this once it has shown a board.
        first->defaults.setValue(QStringLiteral("firstSetupCompleted"), true);
        first->defaults.synchronize();
    }
    auto second = newRun();
    second->launch();

    EXPECT_EQ(second->defaults.integerForKey(QStringLiteral("numberOfLaunches")), 2);
    EXPECT_EQ(second->mainWindowsMade, 1);
    EXPECT_EQ(second->welcomeScreensOpened, 0);
    // Still the two example boards: nothing is imported a second time.
    EXPECT_EQ(boardTitles(second->manager.getRootObject(false)).size(), 2);
    // Updates come through the package manager: no notice stands between the user and the window.
    EXPECT_TRUE(second->alerts.alerts().isEmpty());
    // From the second launch on, the updater may ask.
    EXPECT_TRUE(second->updater.delegate()->updaterShouldPromptForPermissionToCheckForUpdates());

    QMainWindow* window = qobject_cast<QMainWindow*>(second->delegate->mainWindowController());
    ASSERT_NE(window, nullptr);
    const QList<QAction*> help = window->menuBar()->actions().first()->menu()->actions();
    // The factory's two help actions plus the delegate's update item, which sits at index 1.
    ASSERT_EQ(help.size(), 3);
    EXPECT_EQ(help.at(1), second->delegate->checkUpdatesItem());

    // Showing it again brings the open window forward instead of making another.
    second->delegate->showMainWindow(nullptr);
    // Neither a second window nor a different one.
    EXPECT_EQ(second->mainWindowsMade, 1);
    EXPECT_EQ(second->delegate->mainWindowController(), window);
}

TEST_F(AppDelegateTest, AFirstLaunchOverAStoreWithBoardsImportsNoExamples)
{
    // Leaves a saved store holding one board "Plans".
    launchedWithBoard();
    auto run = newRun();
    // Forces the first-launch path; the welcome screen still opens, but a store that already holds
    // a board gets no examples.
    run->defaults.setValue(QStringLiteral("firstSetupCompleted"), false);
    run->launch();
    EXPECT_EQ(run->welcomeScreensOpened, 1);
    EXPECT_EQ(boardTitles(run->manager.getRootObject(false)), QStringList {QStringLiteral("Plans")});
}

TEST_F(AppDelegateTest, ValuesAlreadyStoredAreNeverOverwrittenWhateverTheirType)
{
    auto run = newRun();
    // Values of several types, some not the type the default has, all written before launch; none
    // may be replaced.
    const QVariantMap stored {
        {QStringLiteral("showArchived"), false},
        {QStringLiteral("dueHour"), 9},
        {QStringLiteral("lastSelectedSourceItem"), QStringLiteral("not a number")},
        {QStringLiteral("feedbackState"), QStringList {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("dueSoonDefinition"), 2.5},
        {QStringLiteral("numberOfLaunches"), 5},
    };
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        run->defaults.setValue(it.key(), it.value());
    run->launch();

    EXPECT_FALSE(run->defaults.boolForKey(QStringLiteral("showArchived")));
    EXPECT_EQ(run->defaults.integerForKey(QStringLiteral("dueHour")), 9);
    EXPECT_EQ(run->defaults.stringForKey(QStringLiteral("lastSelectedSourceItem")), QStringLiteral("not a number"));
    EXPECT_EQ(run->defaults.value(QStringLiteral("feedbackState")).toStringList(),
        (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_DOUBLE_EQ(run->defaults.doubleForKey(QStringLiteral("dueSoonDefinition")), 2.5);
    // The launch counter is incremented from the stored 5 to 6, not reset to 1.
    EXPECT_EQ(run->defaults.integerForKey(QStringLiteral("numberOfLaunches")), 6);
}

TEST_F(AppDelegateTest, OldPreferencesMoveOnlyWhenTheyAloneExist)
{
    struct Case
    {
        // Whether the old file, the new file, and the expected move are true for the case.
        bool oldExists;
        bool newExists;
        bool moved;
    };
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    int index = 0;
    // Old only moves; both present leaves the old file and keeps the new values; new only leaves
    // the new file alone.
    for (const Case& c : {Case {true, false, true}, Case {true, true, false}, Case {false, true, false}}) {
        // A folder per case: preference files are cached by path within a process.
        const QDir folder(m_folder.filePath(QStringLiteral("case%1").arg(++index)));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        const QString oldPath = folder.filePath(QStringLiteral("com.morvance.Quenfield.conf"));
        const QString newPath = folder.filePath(QStringLiteral("com.morvance.Pelorins.conf"));
        if (c.oldExists)
            write(oldPath, "[General]\nowner=old\n");
        if (c.newExists)
            write(newPath, "[General]\nowner=new\n");
        // Built only to call renameOldPreferencesFile; no launch is needed.
        ProgramRun run(newPath, QString());
        run.delegate->renameOldPreferencesFile();

        // The old file remains exactly when it existed and was not moved.
        EXPECT_EQ(QFile::exists(oldPath), c.oldExists && !c.moved);
        // Traced through the three cases: old only reads "old" from the moved file, and both other
        // cases read "new".
        EXPECT_EQ(run.defaults.stringForKey(QStringLiteral("owner")),
            c.moved || !c.newExists ? QStringLiteral("old") : QStringLiteral("new"));
    }
}

TEST_F(AppDelegateTest, CardLinksPostTheCardAndAnythingElseIsIgnored)
{
    Kanban* board = nullptr;
    auto run = launchedWithBoard(&board);
    StoreBuilder builder(run->context());
    ListItem* card = builder.addCard(board->column().first());
    // A fixed identifier, so that the links below can be written in every case form.
    card->setUniqueIdentifier(QStringLiteral("6F7A8B9C-0D1E-4F6A-8B7C-8D9E0F1A2B3C"));
    const QString id = card->uniqueIdentifier();

    QObject owner;
    QList<ListItem*> posted;
    // Every cardURLReceived must come from the delegate, and the card it carries is kept for
    // comparison.
    NotificationCenter::shared().addObserver(
        &owner, NotificationName::cardURLReceived, [&](const NotificationCenter::Notification& notice) {
            EXPECT_EQ(notice.object, run->delegate.get());
            posted << notice.userInfo.value(QStringLiteral("listItem")).value<ListItem*>();
        });

    // Accepted: any case of scheme, a trailing slash, and the form without slashes. Rejected: an
    // unknown identifier, another scheme, a bare path, extra segments, a query, no identifier, an
    // escaped space, or nothing at all.
    const struct
    {
        QString link;
        bool opens;
    } cases[] = {
        {QStringLiteral("pelorins://") + id, true},
        {QStringLiteral("pelorins://") + id + QLatin1Char('/'), true},
        {QStringLiteral("PELORINS://") + id.toLower(), true},
        {QStringLiteral("pelorins:") + id, true},
        {QStringLiteral("pelorins://00000000-0000-4000-8000-000000000000"), false},
        {QStringLiteral("https://") + id, false},
        {QStringLiteral("/tmp/") + id, false},
        {QStringLiteral("pelorins://") + id + QStringLiteral("/extra"), false},
        {QStringLiteral("pelorins://") + id + QStringLiteral("?x=1"), false},
        {QStringLiteral("pelorins://"), false},
        {QStringLiteral("pelorins://%20") + id, false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        // Cleared per case, so each link is judged only by what it posted itself.
        posted.clear();
        run->delegate->openCard(c.link);
        EXPECT_EQ(posted, c.opens ? QList<ListItem*> {card} : QList<ListItem*> {}) << c.link.toStdString();
    }

    // A clicked reminder takes the same road; only a text under "urlString" counts.
    posted.clear();
    // The reminder click and the first activation each post the card; an integer under "urlString"
    // and an empty dictionary post nothing, which leaves two posts.
    run->reminders.click(QStringLiteral("pelorins://") + id);
    run->delegate->userNotificationCenterDidActivate(
        {{QStringLiteral("urlString"), QStringLiteral("pelorins://") + id}});
    run->delegate->userNotificationCenterDidActivate({{QStringLiteral("urlString"), 42}});
    run->delegate->userNotificationCenterDidActivate({});
    EXPECT_EQ(posted, (QList<ListItem*> {card, card}));
}

TEST_F(AppDelegateTest, AReminderShownOverTheBusOpensItsCardOnceAndNothingAfterTheCardIsDeleted)
{
    // A private dbus-daemon carries both the fake notification service and the program's
    // connection.
    PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "no dbus-daemon";
    FakeNotificationService service(bus.connect(QStringLiteral("service")));
    DBusReminderCenter center(bus.connect(QStringLiteral("program")));
    QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    // The reminder center reads time from this lambda, so moving now moves its clock.
    center.setClock([&] { return now; });
    Kanban* board = nullptr;
    auto run = launchedWithBoard(&board, &center);
    StoreBuilder builder(run->context());
    ListItem* kept = builder.addCard(board->column().first());
    ListItem* deleted = builder.addCard(board->column().first());
    QList<ListItem*> posted;
    QObject owner;
    NotificationCenter::shared().addObserver(
        &owner, NotificationName::cardURLReceived, [&](const NotificationCenter::Notification& notice) {
            posted << notice.userInfo.value(QStringLiteral("listItem")).value<ListItem*>();
        });
    for (ListItem* card : {kept, deleted}) {
        const QString link = card->itemURLString();
        // The title keeps its angle brackets, and the group text holds an ampersand, to show how
        // each part is escaped.
        center.scheduleReminder(Reminder {link, QStringLiteral("Pay <rent>"), QStringLiteral("due on: 2/3/26"),
            QStringLiteral("Home & Work"), now.addSecs(30), {{QStringLiteral("urlString"), link}}});
    }

    now = now.addSecs(60);
    // Now is 60 s past the start and both reminders were due at 30 s, so one tick shows both.
    center.tick();
    ASSERT_TRUE(spinUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("Pay <rent>"));
    // The body joins the due text and the group with a newline, the ampersand escaped as an
    // entity, while the summary is passed as given.
    EXPECT_EQ(service.shown[0].body, QStringLiteral("due on: 2/3/26\nHome &amp; Work"));
    // Let the program receive the identifiers before the user clicks.
    spinUntil([] { return false; }, 100);

    service.click(service.shown[0].id);
    // The same notification clicked twice still opens its card once.
    service.click(service.shown[0].id);
    ASSERT_TRUE(spinUntil([&] { return !posted.isEmpty(); }));
    // The extra wait gives a late second post time to arrive before the count is checked.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(posted, QList<ListItem*> {kept}) << "one card, once";

    run->context().deleteObject(deleted);
    ASSERT_TRUE(run->manager.saveContext());
    // Clicking the deleted card's reminder posts nothing.
    service.click(service.shown[1].id);
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(posted, QList<ListItem*> {kept});
}

TEST_F(AppDelegateTest, ALinkGivenAtStartIsOpenedOnceTheStoreIsLoaded)
{
    QString id;
    {
        Kanban* board = nullptr;
        auto earlier = launchedWithBoard(&board);
        id = StoreBuilder(earlier->context()).addCard(board->column().first())->uniqueIdentifier();
        ASSERT_TRUE(earlier->manager.saveContext());
    }
    auto run = newRun();
    QObject owner;
    int posted = 0;
    NotificationCenter::shared().addObserver(
        &owner, NotificationName::cardURLReceived, [&](const NotificationCenter::Notification&) { ++posted; });
    run->delegate->applicationWillFinishLaunching();
    // A link handed over between the two launch steps is held, not posted.
    run->delegate->handleGetURLEvent(QStringLiteral("pelorins://") + id);
    EXPECT_EQ(posted, 0);
    run->delegate->applicationDidFinishLaunching();
    // Posted exactly once after the store has loaded, with the main window made by then.
    ASSERT_TRUE(spinUntil([&] { return posted == 1; }));
    EXPECT_EQ(run->mainWindowsMade, 1);
}

TEST_F(AppDelegateTest, ASecondStartHandsItsLinkToTheRunningProgram)
{
    Kanban* board = nullptr;
    auto run = launchedWithBoard(&board);
    const QString id = StoreBuilder(run->context()).addCard(board->column().first())->uniqueIdentifier();
    // The socket lives in the test's folder, so parallel runs do not meet each other.
    const QString serverName = m_folder.filePath(QStringLiteral("pelorins.socket"));
    SingleInstance running(serverName);
    // With no instance already running, the first start becomes Primary.
    ASSERT_EQ(running.start(QString()), SingleInstance::Role::Primary);
    run->delegate->receiveLinksFrom(running);

    QObject owner;
    QList<ListItem*> posted;
    NotificationCenter::shared().addObserver(
        &owner, NotificationName::cardURLReceived, [&](const NotificationCenter::Notification& notice) {
            posted << notice.userInfo.value(QStringLiteral("listItem")).value<ListItem*>();
        });
    // The second start runs on another thread so that this thread can keep processing events while
    // waiting for it.
    auto second = std::async(std::launch::async,
        [serverName, id] { return SingleInstance(serverName).start(QStringLiteral("pelorins://") + id); });
    ASSERT_TRUE(spinUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // The second start finds the primary, hands over its link and becomes Secondary; the primary
    // then posts the card.
    EXPECT_EQ(second.get(), SingleInstance::Role::Secondary);
    ASSERT_TRUE(spinUntil([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted.first()->uniqueIdentifier(), id);
    EXPECT_EQ(run->mainWindowsMade, 1);
}

TEST_F(AppDelegateTest, QuittingWithNoChangesStillDeletesMarkedCardsAndSaves)
{
    Kanban* board = nullptr;
    auto run = launchedWithBoard(&board);
    StoreBuilder builder(run->context());
    ListItem* kept = builder.addCard(board->column().first());
    ListItem* marked = builder.addCard(board->column().first());
    // Marked for deletion and saved, so at quit time the context holds no changes.
    marked->setToBeDeleted(true);
    ASSERT_TRUE(run->manager.saveContext());
    const QString keptId = kept->uniqueIdentifier();

    // Quitting deletes the marked card and saves it even with nothing pending, and asks the user
    // nothing.
    EXPECT_EQ(run->delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateNow);
    EXPECT_TRUE(marked->isDeleted());
    EXPECT_FALSE(run->context().hasChanges());
    EXPECT_TRUE(run->alerts.alerts().isEmpty());

    // The run is ended first, so the next launch reads from the store on disk.
    run.reset();
    auto next = newRun();
    next->launch();
    const QList<ListItem*> cards = next->context().fetchAs<ListItem>(FetchRequest(QStringLiteral("ListItem")));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first()->uniqueIdentifier(), keptId);
}

TEST_F(AppDelegateTest, LinksRemindersAndQuittingReachCardsOfBoardsNotReadYet)
{
    Kanban* board = nullptr;
    auto first = launchedWithBoard(&board);
    StoreBuilder builder(first->context());
    // Enough cards read before the later board's that the reading is still under way when the
    // checks below run, however fast or slow the machine (a sanitizer build is both).
    KanbanColumn* many = builder.addBoard(QStringLiteral("Many"))->column().first();
    for (int i = 0; i < 3000; ++i)
        builder.addCard(many);
    KanbanColumn* later = builder.addBoard(QStringLiteral("Later"))->column().first();
    ListItem* linked = builder.addCard(later);
    builder.addCard(later)->setToBeDeleted(true);
    const QString link = linked->itemURLString();
    ASSERT_TRUE(first->manager.saveContext());
    // The first run is ended so the store is closed before the runs below open it.
    first.reset();

    // Each in a program just started: its window is up, the thread reading the rest of the store
    // has started, and no card of another board is in yet.
    const auto started = [&] {
        auto run = newRun(QString());
        run->launch();
        // Starts reading the rest of the store in the background; the check after confirms it has
        // not finished.
        run->manager.loading()->start();
        EXPECT_FALSE(run->manager.loading()->isWholeStoreLoaded());
        return run;
    };
    QObject owner;
    QStringList posted;
    NotificationCenter::shared().addObserver(
        &owner, NotificationName::cardURLReceived, [&](const NotificationCenter::Notification& notice) {
            posted << notice.userInfo.value(QStringLiteral("listItem")).value<ListItem*>()->itemURLString();
        });
    // Each started() run is a temporary that lives until the end of its full expression, so the
    // call is made on a live run.
    started()->delegate->openCard(link);
    started()->reminders.click(link);
    // Both the link and the reminder click reach the card on the later board, though that board
    // has not been read yet.
    EXPECT_EQ(posted, QStringList({link, link}));

    auto quitting = started();
    // Quitting while the reading is under way still deletes the later board's marked card: the
    // 3000 cards plus the linked one leave 3001.
    EXPECT_EQ(quitting->delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateNow);
    quitting.reset();
    auto after = newRun(QString());
    after->launch();
    const QList<ListItem*> cards = after->context().fetchAs<ListItem>(FetchRequest(QStringLiteral("ListItem")));
    ASSERT_EQ(cards.size(), 3001);
    // The linked card appears exactly once, not twice from the background reading.
    EXPECT_EQ(std::count_if(
                  cards.cbegin(), cards.cend(), [&](const ListItem* card) { return card->itemURLString() == link; }),
        1);
}

// The one-time migrations run as the store comes in, before any board is read: each walks every
// card and its history, those of every board, and what they change is saved.
TEST_F(AppDelegateTest, LaunchMigrationsReachEveryCardAndItsHistoryBeforeAnyBoardIsRead)
{
    auto first = launchedWithBoard();
    StoreBuilder builder(first->context());
    KanbanColumn* stage = builder.addBoard(QStringLiteral("Later"))->column().first();
    ListItem* withoutHistory = builder.addCard(stage);
    // Emptied, so the history migration has to add an entry for it.
    withoutHistory->setHistory({});
    ListItem* done
        = builder.addDoneCard(stage->kanban(), builder.addDoneGroup(stage->kanban(), QDateTime::currentDateTimeUtc()));
    done->setAttributedNotes(AttributedString(QStringLiteral("finished")));
    const QString withoutHistoryId = withoutHistory->uniqueIdentifier();
    const QString doneId = done->uniqueIdentifier();
    ASSERT_TRUE(first->manager.saveContext());
    first.reset();

    auto run = newRun(QString());
    // Both flags cleared, so these two migrations run again on this launch.
    for (const char* flag : {"addedMissingHistory", "stylesUpdatedToVersion3"})
        run->defaults.setValue(QLatin1String(flag), false);
    run->launch();
    // Ended before the next launch, which then sees only what was saved.
    run.reset();

    auto after = newRun(QString());
    after->launch();
    const QList<ListItem*> cards = after->context().fetchAs<ListItem>(FetchRequest(QStringLiteral("ListItem")));
    for (const ListItem* card : cards) {
        if (card->uniqueIdentifier() == withoutHistoryId) {
            ASSERT_EQ(card->history().size(), 1);
            // The added entry refers to the column that holds the card.
            EXPECT_EQ(card->history().first()->kanbanColumnUniqueIdentifier(), card->column()->uniqueIdentifier());
        } else if (card->uniqueIdentifier() == doneId) {
            const std::optional<AttributedString> notes = card->attributedNotes();
            ASSERT_TRUE(notes);
            // The done card's notes gain a strikethrough attribute from their first character.
            EXPECT_EQ(notes->attribute(AttributeKey::strikethroughStyle, 0), QVariant(1)) << "struck through";
        }
    }
    // Only the two cards added above are in the store.
    EXPECT_EQ(cards.size(), 2);
}

// Why saving fails is told once; the quit question then offers to quit without saving, to try
// again (which quits once the save goes through) or to go on with the changes kept.
TEST_F(AppDelegateTest, WhenSavingFailsQuittingOffersToQuitAnywayToTryAgainOrToGoOn)
{
    Kanban* board = nullptr;
    auto run = launchedWithBoard(&board);
    ListItem* marked = StoreBuilder(run->context()).addCard(board->column().first());
    marked->setToBeDeleted(true);
    ASSERT_TRUE(run->manager.saveContext());
    // A day group without its day cannot be saved.
    ManagedObject* unsaveable = run->context().insertNewObject(QStringLiteral("DoneDate"));

    run->alerts.enqueueAnswer(0); // the save error
    run->alerts.enqueueAnswer(2); // "Cancel"
    // The save error is shown, then the quit question; Cancel leaves the program running.
    EXPECT_EQ(run->delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateCancel);
    ASSERT_EQ(run->alerts.alerts().size(), 2);
    EXPECT_EQ(run->alerts.alerts().at(0).messageText, QStringLiteral("Your changes could not be saved."));
    const AlertPresenter::Alert& question = run->alerts.alerts().at(1);
    EXPECT_EQ(question.messageText, QStringLiteral("Could not save changes while quitting. Quit anyway?"));
    EXPECT_EQ(question.informativeText,
        QStringLiteral("Quitting now will lose any changes you have made since the last successful save"));
    EXPECT_EQ(question.buttonTitles,
        (QStringList {QStringLiteral("Quit anyway"), QStringLiteral("Try Again"), QStringLiteral("Cancel")}));
    // The default button is Try Again, at index 1.
    EXPECT_EQ(question.defaultButton, 1) << "Return loses nothing";
    // The program goes on with its unsaved changes, and a deletion that can be undone still can.
    EXPECT_TRUE(run->context().hasChanges());
    EXPECT_FALSE(marked->isDeleted());
    QCoreApplication::processEvents();
    // Pending events run, and the failure is still not told a second time.
    EXPECT_EQ(run->alerts.alerts().size(), 2) << "the failure was told";

    // Trying again asks again while saving fails, and quits once it goes through.
    run->alerts.enqueueAnswer(1);
    run->alerts.enqueueAnswer(1);
    run->alerts.enqueueAnswer(2);
    EXPECT_EQ(run->delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateCancel);
    EXPECT_EQ(run->alerts.alerts().size(), 5);
    // Without the unsaveable object the save goes through, and quitting goes ahead at once.
    run->context().deleteObject(unsaveable);
    EXPECT_EQ(run->delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateNow);
    EXPECT_FALSE(run->context().hasChanges());
    EXPECT_TRUE(marked->isDeleted());

    // A new unsaveable object; the first answer goes to the first alert shown, the second picks
    // Quit anyway.
    run->context().insertNewObject(QStringLiteral("DoneDate"));
    run->alerts.enqueueAnswer(0);
    run->alerts.enqueueAnswer(0); // "Quit anyway"
    const QList<int> exitCodes = exitCodesOf(*run->delegate, [&] { run->delegate->terminate(nullptr); });
    // terminate asks for exit code 0 once the user chooses to quit anyway.
    EXPECT_EQ(exitCodes, QList<int> {0});
}

// A store that cannot be opened is named and said why in words, and the program ends.
TEST_F(AppDelegateTest, AStoreThatCannotBeOpenedIsSaidInWordsAndEndsTheProgramWithAnError)
{
    launchedWithBoard().reset();
    const QString path
        = m_folder.filePath(QStringLiteral("data/Pelorins/") + QLatin1String(CoreDataManager::storeFileName));
    // The whole store file is kept in memory, so each case below can start from it.
    const QByteArray stored = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The store with the first page of its boards' table overwritten, its metadata as it was.
    QByteArray damaged = stored;
    {
        sqlite3* db = nullptr;
        // Opened read-only to read the page size and the root page of the boards' table.
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE name = 'DisplayItem'",
            -1, &query, nullptr);
        ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
        const qsizetype pageSize = sqlite3_column_int(query, 1);
        const qsizetype page = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
        sqlite3_close(db);
        // Page 1 holds the database header and schema, so only a later page is overwritten.
        ASSERT_GT(page, 1);
        ASSERT_LE(page * pageSize, damaged.size());
        // Pages count from 1, so page p spans bytes (p - 1) × size to p × size - 1; for page 3 of
        // 4096-byte pages, bytes 8192 to 12287.
        for (qsizetype at = (page - 1) * pageSize; at < page * pageSize; ++at)
            damaged[at] = char(0xa5);
    }
    // Overwrites the store file with the given bytes, then runs the SQL on it when given.
    const auto writeStore = [&](const QByteArray& bytes, const char* sql) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (sql) {
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(path).constData(), &db);
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
    };
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* sql;
        QString says;
    };
    // Plain text, a store with damaged pages, and two stores whose metadata is changed; each case
    // has its own ending for the message.
    const QList<Case> cases {
        {"not a store", "this is not a store", nullptr, QStringLiteral(" is damaged or is not Pelorins data.")},
        {"a store whose boards' pages are damaged", damaged, nullptr,
            QStringLiteral(" is damaged or is not Pelorins data.")},
        {"made by a newer version", stored,
            "UPDATE Z_METADATA SET Z_VALUE = CASE Z_KEY WHEN 'modelVersionName' THEN 'ReVudozu 35' ELSE 'new' END "
            "WHERE Z_KEY IN ('modelVersionName', 'layoutHash')",
            QStringLiteral(" was made by a newer version of Pelorins.")},
        {"of a version nobody knows", stored, "UPDATE Z_METADATA SET Z_VALUE = 'new' WHERE Z_KEY = 'layoutHash'",
            QStringLiteral(" was made by a version of Pelorins that this one does not know.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeStore(c.bytes, c.sql);
        auto run = newRun();
        const QList<int> exitCodes = exitCodesOf(*run->delegate, [&] {
            run->delegate->applicationWillFinishLaunching();
            run->delegate->applicationDidFinishLaunching();
            // Waits until the alert appears, since the store is opened after the launch steps
            // return.
            spinUntil([&] { return !run->alerts.alerts().isEmpty(); });
        });
        // Exit code 1, a single critical alert naming the file's native path and its reason, and
        // no window of any kind.
        EXPECT_EQ(exitCodes, QList<int> {1});
        ASSERT_EQ(run->alerts.alerts().size(), 1);
        const AlertPresenter::Alert& alert = run->alerts.alerts().first();
        EXPECT_EQ(alert.style, AlertPresenter::Style::Critical);
        EXPECT_EQ(alert.messageText, QStringLiteral("Pelorins cannot open its data."));
        EXPECT_EQ(
            alert.informativeText, QDir::toNativeSeparators(path) + c.says + QStringLiteral(" It is left as it is."));
        EXPECT_EQ(run->mainWindowsMade + run->welcomeScreensOpened, 0);
    }
}

// The file is fine, only held: the user is told so and may try again once the other program
// has let go, or quit.
TEST_F(AppDelegateTest, AStoreHeldByAnotherProgramSaysSoAndOpensOnTryAgain)
{
    launchedWithBoard().reset();
    const QString path
        = m_folder.filePath(QStringLiteral("data/Pelorins/") + QLatin1String(CoreDataManager::storeFileName));
    // Another connection holds an exclusive lock on the store while the runs below start.
    auto other = std::make_unique<StoreLockHolder>(path, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE");

    const auto expectInUseAlert = [](const ProgramRun& run) {
        ASSERT_EQ(run.alerts.alerts().size(), 1);
        const AlertPresenter::Alert& alert = run.alerts.alerts().first();
        EXPECT_EQ(alert.messageText, QStringLiteral("Pelorins cannot open its data."));
        EXPECT_TRUE(alert.informativeText.endsWith(
            QStringLiteral(" is in use by another program. Quit it, then choose Try Again.")))
            << alert.informativeText.toStdString();
        // The text for a held store does not include the text used for an unreadable one.
        EXPECT_FALSE(alert.informativeText.contains(QStringLiteral("not a readable store")));
        EXPECT_EQ(alert.buttonTitles, (QStringList {QStringLiteral("Try Again"), QStringLiteral("Quit")}));
    };
    const auto start = [](ProgramRun& run) {
        return exitCodesOf(*run.delegate, [&] {
            run.delegate->applicationWillFinishLaunching();
            run.delegate->applicationDidFinishLaunching();
        });
    };

    auto quitting = newRun();
    // Answer 1 picks Quit, which ends with exit code 1.
    quitting->alerts.enqueueAnswer(1);
    EXPECT_EQ(start(*quitting), QList<int> {1});
    expectInUseAlert(*quitting);
    quitting.reset();

    auto retrying = newRun();
    // Answer 0 picks Try Again: the program does not end, and waits without a window.
    retrying->alerts.enqueueAnswer(0);
    EXPECT_TRUE(start(*retrying).isEmpty());
    expectInUseAlert(*retrying);
    EXPECT_EQ(retrying->mainWindowsMade, 0);
    other.reset();
    // Once the lock is gone the retry opens the main window without any further alert.
    ASSERT_TRUE(spinUntil([&] { return retrying->mainWindowsMade == 1; }));
    EXPECT_EQ(retrying->alerts.alerts().size(), 1);
    EXPECT_EQ(boardTitles(retrying->manager.getRootObject(false)), QStringList {QStringLiteral("Plans")});
}

// A data folder that may not be written is said at start; the boards open for reading, and the
// saves refused after it are said once more, not each time.
TEST_F(AppDelegateTest, AReadOnlyDataFolderIsSaidOnceAtStartAndTheBoardsStillOpen)
{
    const AsOrdinaryUser user(m_folder.path());
    ASSERT_TRUE(user.holds());
    {
        Kanban* board = nullptr;
        auto first = launchedWithBoard(&board);
        StoreBuilder(first->context()).addCard(board->column().first());
        ASSERT_TRUE(first->manager.saveContext());
    }
    const QString folder = m_folder.filePath(QStringLiteral("data/Pelorins"));
    // The owner may read and enter the data folder but not write to it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    auto run = newRun();
    run->launch();
    ASSERT_EQ(run->alerts.alerts().size(), 1);
    const AlertPresenter::Alert alert = run->alerts.alerts().first();
    EXPECT_EQ(alert.messageText, QStringLiteral("Pelorins cannot save changes."));
    EXPECT_TRUE(alert.informativeText.contains(QDir::toNativeSeparators(folder)))
        << alert.informativeText.toStdString();
    EXPECT_EQ(alert.buttonTitles, QStringList {QStringLiteral("OK")});
    EXPECT_EQ(run->mainWindowsMade, 1);
    // The store opens read-only, and the boards are read all the same.
    EXPECT_TRUE(run->manager.isReadOnly());
    Root* root = run->manager.getRootObject(false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(boardTitles(root), QStringList {QStringLiteral("Plans")});
    // The cards too, read later on a connection of their own.
    ASSERT_NE(run->manager.loading(), nullptr);
    // The cards come in later over a connection of their own, read-only too.
    ASSERT_TRUE(run->manager.loading()->loadWholeStore());
    EXPECT_EQ(run->context().count(FetchRequest(QStringLiteral("ListItem"))), 1);

    // The first refused save says so again, once.
    for (const QString& title : {QStringLiteral("Renamed"), QStringLiteral("Again")}) {
        static_cast<Kanban*>(root->children().first())->setTitle(title);
        EXPECT_FALSE(run->delegate->saveAction(nullptr));
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(run->alerts.alerts().size(), 2);
    EXPECT_EQ(run->alerts.alerts().at(1).informativeText, alert.informativeText);
    // Quitting asks whether to lose the changes; trying again cannot help.
    run->alerts.enqueueAnswer(1);
    EXPECT_EQ(run->delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateCancel);
    ASSERT_EQ(run->alerts.alerts().size(), 3);
    EXPECT_EQ(run->alerts.alerts().at(2).buttonTitles,
        (QStringList {QStringLiteral("Quit anyway"), QStringLiteral("Cancel")}));
    run.reset();
    // Write permission is restored after the run ends, so the temporary folder can be removed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(AppDelegateTest, TutorialsResetAndTheSupportPageOpens)
{
    auto run = launchedWithBoard();
    run->defaults.setValue(QStringLiteral("tutorialShownStep1"), true);
    run->defaults.setValue(QStringLiteral("tutorialShownStep2"), true);
    // The action clears every tutorial flag that was set.
    run->delegate->perform(QStringLiteral("resetButtonTutorials:"), nullptr);
    EXPECT_FALSE(run->defaults.boolForKey(QStringLiteral("tutorialShownStep1")));
    EXPECT_FALSE(run->defaults.boolForKey(QStringLiteral("tutorialShownStep2")));

    run->delegate->perform(QStringLiteral("openSupportPage:"), nullptr);
    // Text that is not a page opens nothing, so only the support page is recorded.
    run->delegate->openWebPage(QStringLiteral("not a page"));
    EXPECT_EQ(run->openedPages, QList<QUrl> {QUrl(QLatin1String(AppDelegate::supportPageAddress))});
    EXPECT_TRUE(run->alerts.alerts().isEmpty());

    // Without a browser the address is shown, for the user to open elsewhere.
    run->browserOpens = false;
    run->delegate->perform(QStringLiteral("openSupportPage:"), nullptr);
    ASSERT_EQ(run->alerts.alerts().size(), 1);
    EXPECT_TRUE(run->alerts.alerts().first().informativeText.contains(QLatin1String(AppDelegate::supportPageAddress)));
}

TEST_F(AppDelegateTest, CalendarAccessIsRenewedAtLaunchOnlyWhenAlreadyGranted)
{
    auto newUser = newRun(QString());
    newUser->launch();
    // Access that was never granted is not asked for at launch.
    EXPECT_EQ(newUser->calendar.accessRequests, 0);
    newUser.reset();

    auto granted = newRun(QString());
    granted->calendar.status = CalendarStore::AuthorizationStatus::Authorized;
    granted->calendar.accessError = QStringLiteral("the calendar folder is gone");
    ConsoleLog::Capture capture;
    granted->launch();
    // Access already granted is asked for again once, and the error that comes back is logged.
    EXPECT_EQ(granted->calendar.accessRequests, 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("error requesting access to event store the calendar folder is gone")));
}

} // namespace
