#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributedString.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/core/objectgraph/FetchRequest.h"
#include "Platform/widgets/FileDialogPanelPresenter.h"
#include "Platform/widgets/MessageBoxAlertPresenter.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramWindows.h"
#include "support/QStringPrinting.h"
#include "support/ShownCards.h"
#include "support/TestFiles.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using ProgramWindows::Row;

namespace {

// Where the keyboard is: the card whose notes have the caret, and the caret and selection in
// them; else the card the keyboard is on.
struct KeyboardPlace
{
    ListItem* card = nullptr;
    bool editing = false;
    int anchor = -1;
    int position = -1;

    bool operator==(const KeyboardPlace&) const = default;
    friend void PrintTo(const KeyboardPlace& place, std::ostream* out)
    {
        *out << (place.card ? place.card->firstLineOfNotes().toStdString() : std::string("no card"));
        if (place.editing)
            *out << " editing at " << place.anchor << ".." << place.position;
    }
};

KeyboardPlace keyboardPlace(QWidget* focus)
{
    KeyboardPlace place;
    if (auto* notes = qobject_cast<NotesTextView*>(focus); notes && notes->parentListItemCellView()) {
        place.card = notes->parentListItemCellView()->objectValue();
        place.editing = notes->isFirstResponder();
        place.anchor = notes->textCursor().anchor();
        place.position = notes->textCursor().position();
        return place;
    }
    for (QWidget* widget = focus; widget; widget = widget->parentWidget())
        if (auto* cell = qobject_cast<ListItemCellView*>(widget)) {
            place.card = cell->objectValue();
            break;
        }
    return place;
}

// Every object under `root` that reads as focused to assistive technology.
void collectFocused(QAccessibleInterface* root, QStringList& found)
{
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child)
            continue;
        if (child->state().focused)
            found << QString::number(child->role(), 16) + QLatin1Char(' ') + child->text(QAccessible::Name);
        collectFocused(child, found);
    }
}

// The program over a board wider than its window, whose first stage holds a card being edited
// with the caret in the middle of its title, as the user left it: whatever borrows the keyboard
// from there gives it back to that caret, and whatever chooses cards reveals them and gives them
// the keyboard; either way one object reads as focused and a key typed next lands there, in no
// other card.
class ProgramOverAWideBoard : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        alertPresenter = &m_alertBoxes;
        filePanelPresenter = &m_fileDialogs;
        MainWindowFixture::SetUp();
        // The board has shown the user the done column once: marking a card done reveals it
        // from there on only as every step that chooses cards does.
        defaults.setValue(QStringLiteral("demoScrolledToDoneColumn"), true);
        StoreBuilder builder(*manager.context());
        board = builder.addBoard(QStringLiteral("Home"),
            {QStringLiteral("To Do"), QStringLiteral("Doing"), QStringLiteral("Waiting"), QStringLiteral("Checking"),
                QStringLiteral("Later"), QStringLiteral("Someday")});
        Tag* house = builder.addTag(board, QStringLiteral("house"));
        card = builder.addCard(board->column().first(), {house});
        card->setAttributedNotes(AttributedString(QStringLiteral("Fix the dripping tap #house"), normalAttributes()));
        card->setDueDate(QDateTime::currentDateTimeUtc().addDays(1));
        for (const QString& notes : {QStringLiteral("Paint the hallway"), QStringLiteral("Call the plumber")})
            builder.addCard(board->column().first())->setAttributedNotes(AttributedString(notes, normalAttributes()));
        farCard = builder.addCard(board->column().last());
        farCard->setAttributedNotes(AttributedString(QStringLiteral("Plant an apple tree"), normalAttributes()));
        garden = builder.addBoard(QStringLiteral("Garden"), {QStringLiteral("To Do")});
        builder.addCard(garden->column().first())
            ->setAttributedNotes(AttributedString(QStringLiteral("Mow the lawn"), normalAttributes()));
        changeCards();
        ASSERT_TRUE(manager.saveContext());
        writeFile(archive + QStringLiteral("/archive.Pelorins"),
            readFile(QStringLiteral(PELORINS_TESTS_DIR "/kit/archive/data/CompatibilityArchive/archive.Pelorins")));
        MainWindowController& window = openWindow();
        window.resize(1300, 800);
        selectInSidebar(board);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::qWait(100);
    }

    // What a test changes of the cards before the program shows them.
    virtual void changeCards() { }

    // Every card of the store, done ones, deleted ones and copies included.
    QList<ListItem*> allCards() const
    {
        return manager.context()->fetchAs<ListItem>(FetchRequest(QStringLiteral("ListItem")));
    }
    QHash<ListItem*, QString> notesOfEveryCard() const
    {
        QHash<ListItem*, QString> notes;
        for (ListItem* each : allCards())
            notes.insert(each, each->getAttributedNotes().value_or(AttributedString()).string());
        return notes;
    }

    // Whether the top of the card, its title, shows on screen: inside its column and the board.
    bool revealed(ListItem* chosen) const
    {
        ListItemCellView* cell = assembly->board()->cellShowing(chosen);
        if (!cell || !cell->isVisible())
            return false;
        const QRect top(0, 0, cell->width(), std::min(cell->height(), 40));
        return cell->visibleRegion().intersected(top) == QRegion(top);
    }

    MessageBoxAlertPresenter m_alertBoxes;
    FileDialogPanelPresenter m_fileDialogs {defaults};
    Kanban* board = nullptr;
    Kanban* garden = nullptr;
    ListItem* card = nullptr;
    ListItem* farCard = nullptr;
    const QString archive = m_folder.filePath(QStringLiteral("Compatibility.Pelorins"));
};

class KeyboardComesBack : public ProgramOverAWideBoard, public ::testing::WithParamInterface<Row>
{
};

using CardTabStops = ProgramOverAWideBoard;

// The card after `card`, "Paint the hallway", is taller than its column.
class TallCard : public ProgramOverAWideBoard
{
protected:
    void changeCards() override
    {
        QStringList lines {QStringLiteral("Paint the hallway")};
        for (int line = 1; line < 80; ++line)
            lines << QStringLiteral("Step %1").arg(line);
        tall = card->column()->item().at(1);
        tall->setAttributedNotes(AttributedString(lines.join(QLatin1Char('\n')), normalAttributes()));
        tall->setNotesExpanded(true);
    }

    ListItem* tall = nullptr;
};

} // namespace

TEST_P(KeyboardComesBack, ToTheCaretOrTheCardsChosen)
{
    const Row& row = GetParam();
    ProgramWindows::Program program {*assembly, *assembly->mainWindow(), board, card, archive, farCard, garden};

    // The caret between "Fix t" and "he dripping tap".
    NotesTextView* notes = ProgramWindows::editCard(program);
    ASSERT_NE(notes, nullptr);
    QTextCursor caret(notes->document());
    caret.setPosition(5);
    notes->setTextCursor(caret);
    const KeyboardPlace before = keyboardPlace(QApplication::focusWidget());
    ASSERT_EQ(before, (KeyboardPlace {card, true, 5, 5}));

    // Where the keyboard was when the row opened its window, which it comes back to.
    std::optional<KeyboardPlace> lent;
    QPointer<QWidget> lentFrom;
    row.visit(program, [&](QWidget*) {
        if (lent)
            return;
        lentFrom = program.window.focusWidget();
        lent = keyboardPlace(lentFrom);
    });
    ProgramWindows::settle();
    ASSERT_TRUE(lent) << "it did not open";
    // As a window manager hands the focus back to the window under one that closed.
    if (QApplication::activeWindow() != &program.window) {
        program.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&program.window));
        ProgramWindows::settle();
    }

    const KeyboardPlace after = keyboardPlace(QApplication::focusWidget());
    QList<ListItem*> chosen;
    if (row.chooses) {
        chosen = row.chooses(program);
        ASSERT_FALSE(chosen.isEmpty());
        ASSERT_FALSE(chosen.contains(nullptr)) << "a card it chose";
        EXPECT_EQ(ShownCards::held(*assembly->board()), QSet<ListItem*>(chosen.begin(), chosen.end()));
        EXPECT_EQ(after, (KeyboardPlace {chosen.first()})) << "the keyboard on the card chosen";
        for (ListItem* each : chosen)
            EXPECT_TRUE(revealed(each)) << "revealed: " << each->firstLineOfNotes().toStdString();
    } else if (lent->card || row.kind == ProgramWindows::Kind::Step) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(ShownCards::held(*assembly->board()), QSet<ListItem*> {card});
    } else {
        // A row that gives the keyboard to another part of the window before it opens (the
        // sidebar, for a board's deletion) gets it back there.
        EXPECT_EQ(QApplication::focusWidget(), lentFrom.data());
    }

    // One object reads as focused: the one with the keyboard.
    QStringList focused;
    collectFocused(QAccessible::queryAccessibleInterface(qApp), focused);
    EXPECT_EQ(focused.size(), 1) << focused.join(QStringLiteral(", ")).toStdString();

    // A key typed lands at the caret, or at the end of the card chosen, in no other card.
    const QHash<ListItem*, QString> notesBefore = notesOfEveryCard();
    ProgramWindows::typeText(QStringLiteral("Z"));
    const QHash<ListItem*, QString> notesAfter = notesOfEveryCard();
    ListItem* typedInto = after.card;
    for (ListItem* each : allCards()) {
        if (each == typedInto)
            continue;
        EXPECT_EQ(notesAfter.value(each), notesBefore.value(each)) << each->firstLineOfNotes().toStdString();
    }
    if (typedInto && after.editing) {
        QString expected = notesBefore.value(typedInto);
        expected.replace(
            std::min(after.anchor, after.position), std::abs(after.anchor - after.position), QStringLiteral("Z"));
        EXPECT_EQ(notesAfter.value(typedInto), expected);
    } else if (typedInto) {
        EXPECT_EQ(notesAfter.value(typedInto), notesBefore.value(typedInto) + QStringLiteral("Z"));
    }
}

INSTANTIATE_TEST_SUITE_P(, KeyboardComesBack, ::testing::ValuesIn(ProgramWindows::rows()),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Nothing inside a card is a Tab stop: Tab and Backtab take the keyboard from the chosen card past
// its column, never to its done box or due date, where Space would mark it done or set a date.
TEST_F(CardTabStops, TabAndBacktabLeaveTheCard)
{
    ProgramWindows::Program program {*assembly, *assembly->mainWindow(), board, card, archive, farCard, garden};
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        ProgramWindows::chooseCard(program);
        ListItemCellView* cell = assembly->board()->cellShowing(card);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), cell);
        ProgramWindows::press(key);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "an object has the keyboard";
        EXPECT_FALSE(cell->isAncestorOf(focus)) << focus->metaObject()->className();
        EXPECT_EQ(keyboardPlace(focus).card, nullptr) << "on no card";
        QStringList focused;
        collectFocused(QAccessible::queryAccessibleInterface(qApp), focused);
        EXPECT_EQ(focused.size(), 1) << focused.join(QStringLiteral(", ")).toStdString();
    }
}

// A card taller than its column, reached by the keyboard, shows its top, the title: the list
// scrolls to it from above, and not again while its top shows.
TEST_F(TallCard, ReachedByTheKeyboardShowsItsTitle)
{
    ProgramWindows::Program program {*assembly, *assembly->mainWindow(), board, card, archive, farCard, garden};
    ProgramWindows::waitForBoard(program);
    ProgramWindows::chooseCard(program);
    ProgramWindows::press(Qt::Key_Down);
    ProgramWindows::waitForBoard(program);
    ListItemCellView* cell = assembly->board()->cellShowing(tall);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), cell);
    ASSERT_GT(cell->height(), cell->parentWidget()->parentWidget()->height()) << "taller than its column";
    EXPECT_TRUE(revealed(tall));
    // Down and Up again: the list does not move while the title shows.
    ProgramWindows::press(Qt::Key_Up);
    ProgramWindows::press(Qt::Key_Down);
    ProgramWindows::waitForBoard(program);
    EXPECT_TRUE(revealed(tall));
}

// A double click on Print, with the display's own pointer: the second click lands on the Print
// Setup window the Save As panel holds still, and the panel keeps the keys, so that Escape
// closes it.
TEST_F(CardTabStops, ADoubleClickOnPrintLeavesTheKeysWithTheSaveAsPanel)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs a window system and xdotool";
    ProgramWindows::Program program {*assembly, *assembly->mainWindow(), board, card, archive, farCard, garden};
    ProgramWindows::choose(program, MainWindowActions::showHidePrintSetup);
    auto* print = qobject_cast<PrintSplitViewController*>(program.window.splitViewController()->printSetupWindow());
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(print));
    QPushButton* button = print->setupViewController()->printButton();
    const QPoint at = button->mapToGlobal(button->rect().center());
    bool panelKeptTheKeys = false;
    bool escapeClosed = false;
    QTimer watching;
    watching.setInterval(50);
    QObject::connect(&watching, &QTimer::timeout, [&] {
        QWidget* panel = QApplication::activeModalWidget();
        if (!qobject_cast<QFileDialog*>(panel) || !panel->isVisible())
            return;
        watching.stop();
        // Once the second click has come and gone.
        QTest::qWait(600);
        panelKeptTheKeys = QApplication::activeWindow() == panel && QApplication::focusWidget()
            && QApplication::focusWidget()->window() == panel;
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        escapeClosed
            = QTest::qWaitFor([panel = QPointer<QWidget>(panel)] { return !panel || !panel->isVisible(); }, 2000);
        if (!escapeClosed)
            static_cast<QDialog*>(panel)->reject();
    });
    watching.start();
    QProcess::startDetached(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("120"),
            QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watching.isActive(); }, 10000));
    EXPECT_TRUE(panelKeptTheKeys);
    EXPECT_TRUE(escapeClosed);
    print->close();
}

// A window opened by its key over a card being edited takes the keys, and Escape, typed with the
// display's own keyboard, closes it and gives them back to the caret, without a window manager to
// hand them around: a key typed next lands at the caret, not glued to the last hashtag.
TEST_F(CardTabStops, AWindowOpenedByItsKeyAndClosedByEscapeGivesTheCaretBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs a window system and xdotool";
    const auto xdotool
        = [](const QStringList& arguments) { EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0); };
    ProgramWindows::Program program {*assembly, *assembly->mainWindow(), board, card, archive, farCard, garden};
    for (const char* key : {"ctrl+p", "ctrl+comma"}) {
        SCOPED_TRACE(key);
        NotesTextView* notes = ProgramWindows::editCard(program);
        ASSERT_NE(notes, nullptr);
        QTextCursor caret(notes->document());
        caret.setPosition(5);
        notes->setTextCursor(caret);
        const QString before = card->getAttributedNotes().value_or(AttributedString()).string();
        xdotool({QStringLiteral("key"), QLatin1String(key)});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::activeWindow() && QApplication::activeWindow() != &program.window; }, 5000))
            << "the window opened has the keys";
        // A window that closes may go with it.
        const QPointer<QWidget> opened = QApplication::activeWindow();
        QTest::qWait(200);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened || !opened->isVisible(); }, 5000)) << "Escape closed it";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &program.window; }, 5000));
        QTest::qWait(200);
        xdotool({QStringLiteral("type"), QStringLiteral("Z")});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return card->getAttributedNotes().value_or(AttributedString()).string() != before; }, 3000));
        QString expected = before;
        expected.insert(5, QLatin1Char('Z'));
        EXPECT_EQ(card->getAttributedNotes().value_or(AttributedString()).string(), expected);
        ProgramWindows::press(Qt::Key_Escape);
    }
}
