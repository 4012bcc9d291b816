#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/common/AppConstants.h"
#include "Pelorins/shell/AppDelegate.h"
#include "Pelorins/shell/MainWindowController.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Pelorins/sidebar/SourceOutlineView.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Root.h"
#include "Platform/core/UndoManager.h"
#include "support/CaseNames.h"
#include "support/MainWindowFixture.h"
#include "support/QStringPrinting.h"
#include "support/ShownCards.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// What the keyboard and the selection do on the example boards as the window changes around a
// card being edited, or as the keyboard comes into the board: whichever way, the cards drawn as
// selected are those read as selected and those Copy and Delete act on, and typed keys reach the
// card that shows the caret, or no card.
struct FocusEvent
{
    const char* name;
    // Editing "Links" at its end, " two" typed, unless the event starts elsewhere.
    bool startsEditing;
    std::function<void(class KeyboardFocus&)> happen;
    // The card that shows the caret afterwards; none for no card.
    const char* caretCard;
    // The cards chosen afterwards, by their titles.
    QStringList selected;
    // Whether "Links" keeps the words typed before.
    bool keepsTyping = true;
};

void PrintTo(const FocusEvent& event, std::ostream* out)
{
    *out << event.name;
}

class KeyboardFocus : public MainWindowFixture, public ::testing::WithParamInterface<FocusEvent>
{
public:
    using MainWindowFixture::assembly;
    using MainWindowFixture::choose;
    using MainWindowFixture::selectInSidebar;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        window = &openWindow();
        window->resize(1500, 850);
        assembly->appDelegate().importExamples(true);
        welcome = boardTitled(QStringLiteral("Welcome to Pelorins"));
        ASSERT_NE(welcome, nullptr);
        selectInSidebar(welcome);
        settle();
    }

    Kanban* boardTitled(const QString& title)
    {
        for (DisplayItem* item : manager.getRootObject(false)->children())
            if (auto* kanban = dynamic_cast<Kanban*>(item); kanban && kanban->title() == title)
                return kanban;
        return nullptr;
    }
    static void settle()
    {
        QTest::qWait(50);
        QCoreApplication::processEvents();
    }
    MacKanbanColumnsViewController* board() const { return assembly->board(); }
    ListItem* cardTitled(const QString& title) const
    {
        for (KanbanColumn* stage : welcome->column())
            for (ListItem* card : stage->item())
                if (card->firstLineOfNotes() == title)
                    return card;
        return nullptr;
    }
    QList<ListItem*> allCards() const
    {
        QList<ListItem*> cards;
        for (KanbanColumn* stage : welcome->column())
            cards += stage->item();
        return cards;
    }
    // The card whose notes hold the keyboard; null for none.
    static ListItem* caretCard()
    {
        auto* editor = qobject_cast<NotesTextView*>(QApplication::focusWidget());
        return editor && editor->hasFocus() && editor->parentListItemCellView()
            ? editor->parentListItemCellView()->objectValue()
            : nullptr;
    }
    // The card the keyboard is on, in editing or chosen; null for none.
    static ListItem* keyboardCard()
    {
        for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
            if (auto* cell = qobject_cast<ListItemCellView*>(widget))
                return cell->objectValue();
        return nullptr;
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
        settle();
    }
    static void type(const QString& text)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
        settle();
    }
    // Closes the menu open now with Escape, as the user does.
    static void escapeFromMenu()
    {
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr) << "a menu is open";
        QTest::keyClick(menu, Qt::Key_Escape);
        settle();
    }
    // Clicks into the card's notes and puts the caret at the end of their second line.
    void editSecondLine(ListItem* card)
    {
        ListItemCellView* cell = board()->cellShowing(card);
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->noteTextView()->geometry().center());
        settle();
        auto* editor = qobject_cast<NotesTextView*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->setSelectedRanges({{int(editor->string().indexOf(QLatin1Char('\n'), 1)) + 1, 0}});
        editor->moveCursor(QTextCursor::EndOfBlock);
    }
    // A layout switch slides the window and the columns for a while.
    void chooseAndWait(const QString& title)
    {
        choose(*window, title);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !board()->animator().isAnimating(); }, 5000));
        settle();
    }
    QStringList titles(const QSet<ListItem*>& cards) const
    {
        QStringList list;
        for (ListItem* card : cards)
            list.append(card->firstLineOfNotes());
        list.sort();
        return list;
    }
    QHash<ListItem*, QString> notesOfEveryCard() const
    {
        QHash<ListItem*, QString> notes;
        for (ListItem* card : allCards())
            notes.insert(card, card->getAttributedNotes().value_or(AttributedString()).string());
        return notes;
    }
    QSet<ListItem*> changedSince(const QHash<ListItem*, QString>& before) const
    {
        QSet<ListItem*> changed;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it.key()->getAttributedNotes().value_or(AttributedString()).string() != it.value())
                changed.insert(it.key());
        return changed;
    }
    QSet<QString> copiedIdentifiers() const
    {
        QSet<QString> identifiers;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            return identifiers;
        for (const QJsonValue& node : QJsonDocument::fromJson(data->data(cardDataPasteboardType)).array())
            identifiers.insert(node.toObject()
                                   .value(QStringLiteral("ListItem"))
                                   .toObject()
                                   .value(QStringLiteral("uniqueIdentifier"))
                                   .toString());
        return identifiers;
    }
    static QSet<QString> identifiersOf(const QSet<ListItem*>& cards)
    {
        QSet<QString> identifiers;
        for (ListItem* card : cards)
            identifiers.insert(card->uniqueIdentifier());
        return identifiers;
    }

    MainWindowController* window = nullptr;
    Kanban* welcome = nullptr;
};

// Every event in the table; each starts on the example board "Welcome to Pelorins".
const FocusEvent focusEvents[] {
    {"a switch to one column", true,
        [](KeyboardFocus& test) { test.chooseAndWait(QStringLiteral("View as Single Column")); }, "Links", {"Links"}},
    {"a switch to one column and back", true,
        [](KeyboardFocus& test) {
            test.chooseAndWait(QStringLiteral("View as Single Column"));
            test.chooseAndWait(QStringLiteral("View as Multiple Columns"));
        },
        "Links", {"Links"}},
    {"a zoom", true, [](KeyboardFocus& test) { test.chooseAndWait(QStringLiteral("75%")); }, "Links", {"Links"}},
    {"the Edit menu clicked open and closed by Escape", true,
        [](KeyboardFocus& test) {
            QMenuBar* bar = test.window->menuBar();
            QAction* edit = nullptr;
            for (QAction* title : bar->actions())
                if (title->text() == QStringLiteral("&Edit"))
                    edit = title;
            ASSERT_NE(edit, nullptr);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit).center());
            KeyboardFocus::settle();
            KeyboardFocus::escapeFromMenu();
        },
        "Links", {"Links"}},
    {"the Edit menu opened by Alt+E and closed by Escape", true,
        [](KeyboardFocus&) {
            KeyboardFocus::press(Qt::Key_E, Qt::AltModifier);
            KeyboardFocus::escapeFromMenu();
        },
        "Links", {"Links"}},
    {"the card's context menu closed by Escape", true,
        [](KeyboardFocus& test) {
            ListItemCellView* cell = test.board()->cellShowing(test.cardTitled(QStringLiteral("Links")));
            ASSERT_NE(cell, nullptr);
            // Below the notes, on the card itself; the window system sends the menu event on the
            // press.
            const QPoint point(cell->width() / 2, cell->height() - 12);
            QTest::mousePress(cell, Qt::RightButton, {}, point);
            QTimer::singleShot(100, [] { KeyboardFocus::escapeFromMenu(); });
            QContextMenuEvent menu(QContextMenuEvent::Mouse, point, cell->mapToGlobal(point));
            QApplication::sendEvent(cell, &menu);
            QTest::mouseRelease(cell, Qt::RightButton, {}, point);
            KeyboardFocus::settle();
        },
        "Links", {"Links"}},
    {"Tab from the sidebar into the board", false,
        [](KeyboardFocus& test) {
            test.assembly->sidebar()->outlineView()->setFocus(Qt::OtherFocusReason);
            for (int tab = 0; tab < 10 && !KeyboardFocus::keyboardCard(); ++tab)
                KeyboardFocus::press(Qt::Key_Tab);
        },
        nullptr, {"Click a card to edit it"}},
    {"a switch to another board", true,
        [](KeyboardFocus& test) { test.selectInSidebar(test.boardTitled(QStringLiteral("Home"))); }, nullptr, {}},
    {"an undo of the typing", true, [](KeyboardFocus&) { KeyboardFocus::press(Qt::Key_Z, Qt::ControlModifier); },
        "Links", {"Links"}, false},
};

} // namespace

TEST_P(KeyboardFocus, SelectionKeysCopyAndDeleteAgreeAfterTheEvent)
{
    const FocusEvent& event = GetParam();
    ListItem* links = cardTitled(QStringLiteral("Links"));
    ASSERT_NE(links, nullptr);
    const QString untouched = links->getAttributedNotes()->string();
    if (event.startsEditing) {
        editSecondLine(links);
        type(QStringLiteral(" two"));
        ASSERT_EQ(caretCard(), links);
        ASSERT_TRUE(links->getAttributedNotes()->string().contains(QStringLiteral("link: two\n")));
    }
    const QString typed = links->getAttributedNotes()->string();

    event.happen(*this);
    settle();
    EXPECT_EQ(links->getAttributedNotes()->string(), event.keepsTyping ? typed : untouched);

    // The chosen cards are the ones drawn and read as such.
    const QSet<ListItem*> selected = ShownCards::held(*board());
    EXPECT_EQ(titles(selected), event.selected);
    EXPECT_EQ(titles(ShownCards::drawnSelected(*board())), event.selected);
    EXPECT_EQ(titles(ShownCards::readSelected(*board())), event.selected);
    ListItem* caret = event.caretCard ? cardTitled(QLatin1String(event.caretCard)) : nullptr;
    EXPECT_EQ(caretCard(), caret);

    // Typed keys reach the card with the caret, or the card the keyboard is on, which shows its
    // caret then; no other card.
    ListItem* typedInto = caret ? caret : keyboardCard();
    auto* editor = qobject_cast<NotesTextView*>(QApplication::focusWidget());
    const int caretAt = editor ? editor->textCursor().position() : -1;
    QHash<ListItem*, QString> before = notesOfEveryCard();
    type(QStringLiteral("Q"));
    // Where the caret was, after the line break that keeps a link card on a line of its own.
    if (caret) {
        const QString typedAt = editor->string().mid(caretAt, 2);
        EXPECT_TRUE(typedAt.startsWith(QLatin1Char('Q')) || typedAt == QStringLiteral("\nQ")) << typedAt.toStdString();
    }
    EXPECT_EQ(titles(changedSince(before)), typedInto ? titles({typedInto}) : QStringList());
    if (typedInto) {
        EXPECT_EQ(notesOfEveryCard().value(typedInto).count(QLatin1Char('Q')),
            before.value(typedInto).count(QLatin1Char('Q')) + 1);
        EXPECT_EQ(caretCard(), typedInto) << "the card typed into shows the caret";
    }
    // Escape leaves editing with the card chosen; Copy and Delete act on the chosen cards alone.
    if (caretCard()) {
        press(Qt::Key_Escape);
        EXPECT_EQ(caretCard(), nullptr);
    }
    const QSet<ListItem*> acted = ShownCards::held(*board());
    EXPECT_EQ(titles(acted), titles(ShownCards::drawnSelected(*board())));
    QGuiApplication::clipboard()->clear();
    choose(*window, QStringLiteral("Copy"));
    EXPECT_EQ(copiedIdentifiers(), identifiersOf(acted));
    QList<ListItem*> deleted;
    const QList<ListItem*> cards = allCards();
    press(Qt::Key_Delete);
    for (ListItem* card : cards)
        if (card->toBeDeleted())
            deleted.append(card);
    EXPECT_EQ(titles(QSet<ListItem*>(deleted.begin(), deleted.end())), titles(acted));

    // Tab moves the keyboard on, from card to column to card, and never writes into notes.
    before = notesOfEveryCard();
    for (int tab = 0; tab < 6; ++tab)
        press(Qt::Key_Tab);
    EXPECT_TRUE(changedSince(before).isEmpty());
    EXPECT_EQ(caretCard(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(FocusEvents, KeyboardFocus, ::testing::ValuesIn(focusEvents),
    [](const ::testing::TestParamInfo<FocusEvent>& info) { return caseName(info.param.name); });
