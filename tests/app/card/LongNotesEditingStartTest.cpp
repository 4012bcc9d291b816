#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "support/CardCellFixture.h"

#include <QClipboard>
#include <QFont>
#include <QMimeData>
#include <QTextDocument>
#include <functional>

namespace cards {

namespace {

// A title, then numbered body lines with a hashtag each: a card shows only their first lines.
AttributedString longNotes(int lines)
{
    AttributedString notes(QStringLiteral("Long notes\n"), titleAttributes());
    QString body;
    for (int i = 0; i < lines; ++i)
        body += QStringLiteral("line %1 of text #big\n").arg(i);
    notes.append(AttributedString(body, normalAttributes()));
    return notes;
}

// A change of the editor's text, as its document tells it.
struct Change
{
    int from;
    int removed;
    int added;
};

} // namespace

class LongNotesEditingStart : public CardCellFixture
{
protected:
    // A card of long notes, expanded and shown, with the changes of its editor's text recorded
    // from then on.
    ListItem* showLongCard()
    {
        ListItem* card = addCard(stage(0));
        card->setAttributedNotesNewNote(longNotes(3000));
        card->setNotesExpanded(true);
        show();
        QWidget* window = cell(card)->window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QObject::connect(cell(card)->noteTextView()->document(), &QTextDocument::contentsChange,
            cell(card)->noteTextView(), [this](int from, int removed, int added) {
                changes.append({from, removed, added});
            });
        return card;
    }

    // The card chosen, with the keyboard on it: Return or typing then edit it.
    void choose(ListItem* card)
    {
        column(0).selectItem(card);
        cell(card)->setFocus(Qt::OtherFocusReason);
    }

    // The next case starts on an empty board.
    void clearBoard()
    {
        board.removeColumns();
        undo.removeAllActions();
        for (KanbanColumn* each : kanban->column()) {
            for (ListItem* left : each->item())
                store.context().deleteObject(left);
        }
    }

    void waitUntilWhole(::NotesTextView* editor, int length)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->storage().length() >= length; }, 5000));
    }

    QList<Change> changes;
};

// However editing begins, the lines the card shows stay as they are: the rest of the notes goes
// in after them, with its hashtags styled as theirs are, and the caret lands where the way in
// puts it. Long notes were written into the editor anew at every start, which held a click up
// for seconds.
TEST_F(LongNotesEditingStart, EveryWayIntoEditingKeepsTheShownLinesAndPutsTheRestAfterThem)
{
    struct Case
    {
        const char* name;
        std::function<void(ListItem*)> enter;
        // Where the caret is once the notes are whole, and what was typed at the end.
        std::function<bool(int caret, int length)> caretIsRight;
        QString typed;
    };
    const auto inFirstLine = [](int caret, int) { return caret < 10; };
    const auto atEnd = [](int caret, int length) { return caret == length; };
    const QList<Case> cases {
        {"a click",
            [this](ListItem* card) {
                ::NotesTextView* editor = cell(card)->noteTextView();
                QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
            },
            inFirstLine, QString()},
        {"a double click",
            [this](ListItem* card) {
                ::NotesTextView* editor = cell(card)->noteTextView();
                QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
                QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
            },
            inFirstLine, QString()},
        {"Return on the chosen card",
            [this](ListItem* card) {
                choose(card);
                QTest::keyClick(cell(card), Qt::Key_Return);
            },
            atEnd, QString()},
        {"a letter typed on the chosen card",
            [this](ListItem* card) {
                choose(card);
                QTest::keyClick(cell(card), Qt::Key_Z);
            },
            atEnd, QStringLiteral("z")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ListItem* card = showLongCard();
        ::NotesTextView* editor = cell(card)->noteTextView();
        const QString whole = notes(card);
        const int shown = editor->storage().length();
        ASSERT_LT(shown, whole.size()) << "the card holds the first lines of its notes";
        changes.clear();

        each.enter(card);
        ASSERT_TRUE(editor->isFirstResponder());
        waitUntilWhole(editor, int(whole.size() + each.typed.size()));
        for (const Change& change : std::as_const(changes))
            EXPECT_FALSE(change.from < shown && change.removed > 0)
                << "the lines shown were written anew: " << change.from << ", " << change.removed << ", "
                << change.added;
        EXPECT_EQ(editor->string(), whole + each.typed);
        EXPECT_TRUE(each.caretIsRight(editor->textCursor().position(), editor->storage().length()))
            << editor->textCursor().position();
        EXPECT_TRUE(cell(card)->fullTextSet());
        EXPECT_TRUE(cell(card)->isSelected());
        const int lastTag = int(whole.lastIndexOf(QStringLiteral("#big")));
        EXPECT_EQ(editor->storage().attribute(AttributeKey::font, lastTag).value<QFont>().weight(), QFont::Bold)
            << "the hashtags put in are styled";

        endEditing(card);
        EXPECT_EQ(notes(card), whole + each.typed);
        clearBoard();
    }
}

// Whatever is done before the rest of the notes is in acts on the whole notes: nothing is cut
// off, and what is typed lands where the caret was.
TEST_F(LongNotesEditingStart, WhatIsDoneBeforeTheRestIsInActsOnTheWholeNotes)
{
    struct Case
    {
        const char* name;
        std::function<void(::NotesTextView*)> act;
        std::function<QString(const QString& whole)> expected;
    };
    const QList<Case> cases {
        {"editing ended", [](::NotesTextView*) {}, [](const QString& whole) { return whole; }},
        {"a letter typed", [](::NotesTextView* editor) { QTest::keyClicks(editor, QStringLiteral("Q")); },
            [](const QString& whole) { return QString(whole).insert(4, QLatin1Char('Q')); }},
        {"text pasted",
            [](::NotesTextView* editor) {
                QApplication::clipboard()->setText(QStringLiteral("pasted #tag"));
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            },
            [](const QString& whole) { return QString(whole).insert(4, QStringLiteral("pasted #tag")); }},
        {"the title style given", [](::NotesTextView* editor) { editor->formatSelectionAsTitle(); },
            [](const QString& whole) { return whole; }},
        {"a typing step undone",
            [this](::NotesTextView* editor) {
                QTest::keyClicks(editor, QStringLiteral("Q"));
                QCoreApplication::processEvents();
                undo.undo();
            },
            [](const QString& whole) { return whole; }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ListItem* card = showLongCard();
        const QString whole = notes(card);
        ::NotesTextView* editor = focusNotes(card);
        ASSERT_TRUE(editor->isPuttingInRestOfNotes());
        QTextCursor caret(editor->document());
        caret.setPosition(4);
        editor->setTextCursor(caret);
        each.act(editor);
        endEditing(card);
        EXPECT_EQ(notes(card), each.expected(whole));
        clearBoard();
    }
}

} // namespace cards
