#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributedString.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/widgets/FileDialogPanelPresenter.h"
#include "Platform/widgets/MessageBoxAlertPresenter.h"
#include "support/AtSpiReader.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramWindows.h"
#include "support/QStringPrinting.h"
#include "support/QtWarningCatcher.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

using namespace AtSpi;
using ProgramWindows::Row;

namespace {

// The program on a board with a card due tomorrow that carries a tag, its alerts and file panels
// those a user sees, read by a screen reader on the desktop's accessibility bus.
class EveryWindowReadsTrue : public MainWindowFixture, public ::testing::WithParamInterface<Row>
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "reads the program through the desktop's accessibility bus, which needs a display: "
                            "run as EveryWindowReadsTrue.OnVirtualDisplay";
        if (qgetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != "1")
            GTEST_SKIP() << "needs the accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)";
        alertPresenter = &m_alertBoxes;
        filePanelPresenter = &m_fileDialogs;
        MainWindowFixture::SetUp();
        StoreBuilder builder(*manager.context());
        board = builder.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do"), QStringLiteral("Doing")});
        Tag* urgent = builder.addTag(board, QStringLiteral("urgent"));
        card = builder.addCard(board->column().first(), {urgent});
        card->setAttributedNotes(AttributedString(QStringLiteral("Call the plumber #urgent"), normalAttributes()));
        card->setDueDate(QDateTime::currentDateTimeUtc().addDays(1));
        // The calendars may be read: the due-date popover lists the day's events.
        calendar.status = CalendarStore::AuthorizationStatus::Authorized;
        CalendarEvent meeting;
        meeting.eventIdentifier = QStringLiteral("meeting");
        meeting.title = QStringLiteral("Meet the plumber");
        meeting.startDate = *card->dueDate();
        meeting.endDate = meeting.startDate.addSecs(3600);
        meeting.occurrenceDate = meeting.startDate;
        meeting.calendar = {QStringLiteral("Home"), Qt::blue, true};
        calendar.storedEvents << meeting;
        builder.addCard(board->column().first())
            ->setAttributedNotes(AttributedString(QStringLiteral("Paint the hallway"), normalAttributes()));
        // What the steps on cards reach: a card a link brings, another board of the sidebar.
        farCard = builder.addCard(board->column().last());
        farCard->setAttributedNotes(AttributedString(QStringLiteral("Plant an apple tree"), normalAttributes()));
        otherBoard = builder.addBoard(QStringLiteral("Garden"), {QStringLiteral("To Do")});
        ASSERT_TRUE(manager.saveContext());
        writeFile(archive + QStringLiteral("/archive.Pelorins"),
            readFile(QStringLiteral(PELORINS_TESTS_DIR "/kit/archive/data/CompatibilityArchive/archive.Pelorins")));
        MainWindowController& window = openWindow();
        window.resize(1300, 800);
        selectInSidebar(board);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
    }

    // Every object a screen reader can reach that it must be able to name to a user: the
    // controls, and whatever else takes the keyboard (a row, a cell, a pane of its own).
    static bool takesInput(const Node& node)
    {
        static const QStringList controls {QStringLiteral("push button"), QStringLiteral("toggle button"),
            QStringLiteral("check box"), QStringLiteral("radio button"), QStringLiteral("menu item"),
            QStringLiteral("check menu item"), QStringLiteral("radio menu item"), QStringLiteral("spin box"),
            QStringLiteral("combo box"), QStringLiteral("slider"), QStringLiteral("list"), QStringLiteral("tree"),
            QStringLiteral("table"), QStringLiteral("tree table"), QStringLiteral("page tab"),
            QStringLiteral("button menu"), QStringLiteral("button drop down"), QStringLiteral("link")};
        return controls.contains(node.role) || node.states.contains(QStringLiteral("focusable"))
            || node.states.contains(QStringLiteral("editable"));
    }
    // Fields, whose names a listener hears before the value they hold.
    static bool isField(const Node& node)
    {
        static const QStringList fields {QStringLiteral("spin box"), QStringLiteral("text"),
            QStringLiteral("password text"), QStringLiteral("slider"), QStringLiteral("check box")};
        return fields.contains(node.role);
    }

    // The window `node` lies in: the topmost object under the program.
    static Node windowOf(const Dump& dump, const Node& node)
    {
        Node at = node;
        while (!at.parentPath.isEmpty() && !dump.byPath.value(at.parentPath).parentPath.isEmpty())
            at = dump.byPath.value(at.parentPath);
        return at;
    }

    // What a screen reader reads of the program while `opened` is open, and what it was told as
    // it opened: one object focused, every control named, nothing off the screen showing.
    void checkReadsTrue(QWidget* opened, EventListener& listener, const QtWarningCatcher& warnings)
    {
        const Dump dump = dumpThisProgram();
        if (dump.exitCode == 2)
            GTEST_SKIP() << dump.errors.trimmed().toStdString();
        ASSERT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
        const QStringList heard = listener.heard();
        const bool ofTheProgram = dump.byPath.contains(pathOf(opened));
        EXPECT_TRUE(ofTheProgram) << "not a window of the program: " << opened->metaObject()->className();
        bool failed = false;
        const auto fail = [&failed](const QString& what) {
            failed = true;
            return what.toStdString();
        };

        const QList<Node> focused = focusedObjects(dump);
        QStringList focusedSaid;
        for (const Node& node : focused)
            focusedSaid << said(node);
        EXPECT_EQ(focused.size(), 1) << fail(QStringLiteral("focused: ") + focusedSaid.join(QStringLiteral(", ")));

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        static const QRegularExpression wordless(QStringLiteral(R"(^[\d\W]*$)"));
        static const QStringList windowRoles {QStringLiteral("frame"), QStringLiteral("dialog"),
            QStringLiteral("window"), QStringLiteral("alert message"), QStringLiteral("file chooser"),
            QStringLiteral("popup menu")};
        for (const Node& node : dump.nodes) {
            const bool showing = node.states.contains(QStringLiteral("showing"));
            // Each window of the program reads as a window, by its title (a menu by its items).
            if (showing && node.parentPath == QLatin1String("/org/a11y/atspi/accessible/root")) {
                EXPECT_TRUE(windowRoles.contains(node.role)
                    && (!node.name.isEmpty() || node.role == QLatin1String("popup menu")))
                    << fail(QStringLiteral("a window read as ") + said(node));
            }
            if (showing && takesInput(node)) {
                EXPECT_FALSE(node.name.trimmed().isEmpty())
                    << fail(QStringLiteral("unnamed: ") + node.role + QLatin1Char(' ') + node.path);
                EXPECT_FALSE(isField(node) && wordless.match(node.name).hasMatch())
                    << fail(QStringLiteral("a field named by no word: ") + said(node));
            }
            if (!showing || node.parentPath.isEmpty())
                continue;
            const Node parent = dump.byPath.value(node.parentPath);
            if (!parent.parentPath.isEmpty()) {
                EXPECT_TRUE(parent.states.contains(QStringLiteral("showing")))
                    << fail(QStringLiteral("showing inside what does not show: ") + said(node) + QStringLiteral(" in ")
                           + said(parent));
            }
            if (node.extents.isEmpty())
                continue;
            EXPECT_TRUE(screen.intersects(node.extents))
                << fail(QStringLiteral("showing off the screen: ") + said(node));
            const Node window = windowOf(dump, node);
            EXPECT_TRUE(window.extents.intersects(node.extents)) << fail(QStringLiteral("showing outside its window: ")
                + said(node) + QStringLiteral(" outside ") + said(window));
        }

        // The last focus told is the object that reads as having the keyboard, where one was told.
        QString lastTold;
        for (const QString& line : heard) {
            if (line.startsWith(QLatin1String("focus:")))
                lastTold = line.section(QLatin1Char(' '), -1);
        }
        if (!lastTold.isEmpty() && focused.size() == 1) {
            EXPECT_EQ(lastTold, focused.first().path)
                << fail(QStringLiteral("told last of ") + said(dump.byPath.value(lastTold)) + QStringLiteral(", but ")
                       + said(focused.first()) + QStringLiteral(" has the keyboard"));
        }
        for (const QString& line : heard) {
            const bool focus = line.startsWith(QLatin1String("focus:"))
                || line.startsWith(QLatin1String("object:state-changed:focused 1"));
            if (!focus)
                continue;
            const QString path = line.section(QLatin1Char(' '), -1);
            // Told of an object that went again since (a menu opened and closed on the way) is
            // no harm; one that is there and does not show is.
            if (!dump.byPath.contains(path))
                continue;
            EXPECT_TRUE(dump.byPath.value(path).states.contains(QStringLiteral("showing")))
                << fail(QStringLiteral("told of a focus that does not show: ") + line);
        }

        EXPECT_TRUE(warnings.caught().isEmpty()) << fail(warnings.caught().join(QLatin1Char('\n')));

        if (failed) {
            std::cout << "--- " << GetParam().name << " read:\n"
                      << dump.output.toStdString() << "--- heard:\n"
                      << heard.join(QLatin1Char('\n')).toStdString() << "\n";
        }
    }

    MessageBoxAlertPresenter m_alertBoxes;
    FileDialogPanelPresenter m_fileDialogs {defaults};
    Kanban* board = nullptr;
    ListItem* card = nullptr;
    ListItem* farCard = nullptr;
    Kanban* otherBoard = nullptr;
    const QString archive = m_folder.filePath(QStringLiteral("Compatibility.Pelorins"));
};

} // namespace

// Every window, sheet, panel, alert, popover and menu, open, reads as a screen reader needs it:
// the keyboard in exactly one object, every control named by what it does, nothing showing that
// is not on the screen, no focus told of that does not show, and not a word to the console.
TEST_P(EveryWindowReadsTrue, WhileItIsOpen)
{
    ProgramWindows::Program program {*assembly, *assembly->mainWindow(), board, card, archive, farCard, otherBoard};
    QtWarningCatcher warnings({QStringLiteral("QAccessible"), QStringLiteral("Accessib"), QStringLiteral("AtSpi"),
        QStringLiteral("Cannot create accessible")});
    EventListener listener;
    ASSERT_TRUE(listener.isListening());
    bool visited = false;
    GetParam().visit(program, [&](QWidget* opened) {
        visited = true;
        checkReadsTrue(opened, listener, warnings);
    });
    EXPECT_TRUE(visited);
}

INSTANTIATE_TEST_SUITE_P(, EveryWindowReadsTrue, ::testing::ValuesIn(ProgramWindows::rows()),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
