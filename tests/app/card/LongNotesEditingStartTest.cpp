#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "app/card/LongNotesFixture.h"
#include "support/CardCellFixture.h"

#include <QClipboard>
#include <QFont>
#include <QJsonDocument>
#include <QMimeData>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <functional>

namespace cards {

namespace {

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
    // The board's tag the long notes' hashtags name, in colour 2.
    Tag* addBigTag()
    {
        Tag* tag = store.context().insertNewObject<Tag>(QStringLiteral("Tag"));
        tag->setName(QStringLiteral("big"));
        tag->setColour(2);
        tag->setKanban(kanban);
        return tag;
    }

    // A card of long notes, expanded and shown, with the changes of its editor's text recorded
    // from then on.
    ListItem* showLongCard(const QString& lastLine = QString())
    {
        AttributedString notes = longNotes(3000);
        notes.append(AttributedString(lastLine, normalAttributes()));
        return showLongCard(notes);
    }

    ListItem* showLongCard(const AttributedString& notes)
    {
        ListItem* card = addCard(stage(0));
        card->setAttributedNotesNewNote(notes);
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

// A key among the lines held lands at once: none of the rest goes in for it, yet the notes
// written, saved and undone are whole. A key waited for all of the rest to go in first.
TEST_F(LongNotesEditingStart, KeysAmongTheLinesHeldLandWithoutTheRest)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        std::function<QString(const QString& whole)> expected;
    };
    const QList<Case> cases {
        {"a letter", Qt::Key_Q, [](const QString& whole) { return QString(whole).insert(4, QLatin1Char('q')); }},
        {"Backspace", Qt::Key_Backspace, [](const QString& whole) { return QString(whole).remove(3, 1); }},
        {"Delete", Qt::Key_Delete, [](const QString& whole) { return QString(whole).remove(4, 1); }},
        {"Return", Qt::Key_Return, [](const QString& whole) { return QString(whole).insert(4, QLatin1Char('\n')); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A tag named only far below the lines held stays the card's.
        ListItem* card = showLongCard(QStringLiteral("the end #far"));
        const QString whole = notes(card);
        ::NotesTextView* editor = focusNotes(card);
        const int held = editor->storage().length();
        QTextCursor caret(editor->document());
        caret.setPosition(4);
        editor->setTextCursor(caret);

        QTest::keyClick(editor, each.key);
        EXPECT_TRUE(editor->isPuttingInRestOfNotes());
        EXPECT_LE(editor->storage().length(), held + 1) << "the rest went in for the key";
        // Written while the rest is still out, the card takes the whole notes.
        cell(card)->commitNotes();
        EXPECT_EQ(notes(card), each.expected(whole));
        QStringList tags;
        for (const Tag* tag : card->tags())
            tags.append(tag->name());
        EXPECT_TRUE(tags.contains(QStringLiteral("far"))) << qPrintable(tags.join(u' '));

        waitUntilWhole(editor, int(each.expected(whole).size()));
        EXPECT_EQ(editor->string(), each.expected(whole));
        QCoreApplication::processEvents();
        undo.undo();
        EXPECT_EQ(notes(card), whole);
        waitUntilWhole(editor, int(whole.size()));
        EXPECT_EQ(editor->string(), whole);
        endEditing(card);
        EXPECT_EQ(notes(card), whole);
        clearBoard();
    }
}

// Select All then Cut or Copy at once after the click takes the whole notes, the lines not in yet
// with their styles and hashtags, as a copy once they are all in does, and puts none of them in;
// the cut is one step, undone whole. Select All put all of the rest in first.
TEST_F(LongNotesEditingStart, CutAndCopyOfAllAtOnceTakeTheWholeNotesWithoutPuttingThemIn)
{
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        ListItem* card = showLongCard();
        const QString whole = notes(card);
        ::NotesTextView* editor = focusNotes(card);
        const int held = editor->storage().length();
        QApplication::clipboard()->clear();

        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->text(), whole);
        const QByteArray rich = copied->data(::NotesTextView::attributedStringType);
        if (cut) {
            EXPECT_FALSE(editor->isPuttingInRestOfNotes());
            EXPECT_EQ(editor->string(), QString());
            endEditing(card);
            EXPECT_EQ(notes(card), QString());
            undo.undo();
            EXPECT_EQ(notes(card), whole);
            editor = focusNotes(card);
        } else {
            EXPECT_TRUE(editor->isPuttingInRestOfNotes());
            EXPECT_EQ(editor->storage().length(), held) << "the rest went in for the copy";
        }

        // The same notes copied once they are all in.
        waitUntilWhole(editor, int(whole.size()));
        EXPECT_EQ(editor->string(), whole);
        QApplication::clipboard()->clear();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(rich, QApplication::clipboard()->mimeData()->data(::NotesTextView::attributedStringType));
        endEditing(card);
        EXPECT_EQ(notes(card), whole);
        clearBoard();
    }
}

// A copy of all the notes at once after the click holds them as they were then, although what is
// left of the rest is styled only once a paste asks for a type holding styles: a tag given another
// colour meanwhile leaves the hashtags copied in the colour they had.
TEST_F(LongNotesEditingStart, ACopyOfAllAtOnceKeepsTheTagColoursItWasMadeWith)
{
    const QString html = QStringLiteral("text/html");
    Tag* tag = addBigTag();
    ListItem* card = showLongCard();
    const QString whole = notes(card);
    ::NotesTextView* editor = focusNotes(card);
    QApplication::clipboard()->clear();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(editor->isPuttingInRestOfNotes());
    tag->setColour(5);
    const QByteArray copied = QApplication::clipboard()->mimeData()->data(html);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), whole);

    tag->setColour(2);
    waitUntilWhole(editor, int(whole.size()));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied, QApplication::clipboard()->mimeData()->data(html));
    endEditing(card);
}

// What a save while the rest goes in takes from the editor is put together on the save's thread,
// the rest's hashtags styled there in the tag colours of when it was taken: the notes as the
// editor holds them once they are all in, with a key typed before.
TEST_F(LongNotesEditingStart, TheWholeNotesPutTogetherLaterAreTheNotesAsTheyGoIn)
{
    addBigTag();
    ListItem* card = showLongCard();
    const QString whole = notes(card);
    ::NotesTextView* editor = focusNotes(card);
    QTextCursor caret(editor->document());
    caret.setPosition(4);
    editor->setTextCursor(caret);
    QTest::keyClick(editor, Qt::Key_Q);
    std::function<AttributedString()> later = editor->wholeNotesLater();
    ASSERT_TRUE(editor->isPuttingInRestOfNotes());
    const AttributedString putTogether = QtConcurrent::run([&later] { return later(); }).result();

    waitUntilWhole(editor, int(whole.size()) + 1);
    EXPECT_EQ(putTogether.string(), editor->string());
    EXPECT_EQ(putTogether, editor->storage().attributedString());
    endEditing(card);
}

// A key typed after the click, before the rest of the notes is read, then Select All and Cut or
// Copy while the rest goes in: the clipboard holds the whole notes with the key, in plain text and
// in our own type, as soon as the copy is made; a press on that selection puts the rest in.
TEST_F(LongNotesEditingStart, CopyOfAllAfterAKeyTakesTheWholeNotesWithTheKey)
{
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        ListItem* card = showLongCard(QStringLiteral("the end #far"));
        const QString whole = notes(card);
        const QString typed = QString(whole).insert(4, QLatin1Char('W'));
        ::NotesTextView* editor = focusNotes(card);
        QTextCursor caret(editor->document());
        caret.setPosition(4);
        editor->setTextCursor(caret);
        const int held = editor->storage().length();
        QApplication::clipboard()->clear();

        QTest::keyClicks(editor, QStringLiteral("W"));
        ASSERT_FALSE(editor->isRestRead());
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->storage().length() > held + 1; }, 5000));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        ASSERT_TRUE(editor->selectsRestOfNotes());
        QTest::keyClick(editor, cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->text(), typed);
        const std::optional<AttributedString> rich = JSONReader::attributedStringFrom(
            QJsonDocument::fromJson(copied->data(::NotesTextView::attributedStringType)).object());
        ASSERT_TRUE(rich.has_value());
        EXPECT_EQ(rich->string(), typed);
        if (!cut) {
            // A press on the selection, which may start a drag of it, has all of the notes in.
            QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
            EXPECT_FALSE(editor->isPuttingInRestOfNotes());
            EXPECT_EQ(editor->string(), typed);
            EXPECT_EQ(editor->textCursor().selectedText().size(), typed.size());
            QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
        }
        if (cut) {
            EXPECT_EQ(editor->string(), QString());
        }
        endEditing(card);
        EXPECT_EQ(notes(card), cut ? QString() : typed);
        clearBoard();
    }
}

// The rest goes in some hundreds of lines at a time, each piece ending a line, so that a key typed
// meanwhile waits for one piece only: about a tenth of a microsecond a character, two
// milliseconds or so a piece, where pieces of 32,768 characters held the event loop up for tens of
// milliseconds each once.
TEST_F(LongNotesEditingStart, TheRestGoesInInSmallPiecesOfWholeLines)
{
    ListItem* card = showLongCard();
    const QString whole = notes(card);
    qsizetype longestLine = 0;
    for (const QStringView line : QStringView(whole).split(u'\n'))
        longestLine = std::max(longestLine, line.size() + 1);
    ::NotesTextView* editor = focusNotes(card);
    const int held = editor->storage().length();
    changes.clear();
    waitUntilWhole(editor, int(whole.size()));

    int pieces = 0;
    for (const Change& change : std::as_const(changes)) {
        // Restyling changes characters in place; a piece adds them.
        if (change.removed > 0)
            continue;
        ++pieces;
        EXPECT_LE(change.added, ::NotesTextView::restPieceLength + longestLine);
        EXPECT_LE(change.added, 16 * 1024);
        const int end = change.from + change.added;
        EXPECT_TRUE(end == int(whole.size()) || whole.at(end - 1) == u'\n') << "a piece ends within a line at " << end;
    }
    EXPECT_GE(pieces, (whole.size() - held) / (::NotesTextView::restPieceLength + longestLine));
    EXPECT_EQ(editor->string(), whole);
    endEditing(card);
    EXPECT_EQ(notes(card), whole);
}

// Hashtags stored unstyled on lines of every style (a line styled by its first character whatever
// the rest holds, a name no tag has):
// each piece of the rest goes in as one change, its hashtags styled before, and they come out as
// a styling of the whole notes in the editor leaves them. Each piece was put in, then read back
// from the editor's document to be styled there.
TEST_F(LongNotesEditingStart, EachPieceOfTheRestGoesInStyledAsTheEditorStylesItsLines)
{
    addBigTag();
    AttributedString stored = longNotes(40);
    for (int i = 0; i < 1500; ++i) {
        stored.append(QStringLiteral("Head %1 #big\n").arg(i), headerAttributes());
        stored.append(QStringLiteral("Title "), titleAttributes());
        stored.append(QStringLiteral("body words #big #nobody\n"), normalAttributes());
        stored.append(QStringLiteral("line %1 of text #big\n").arg(i), normalAttributes());
    }
    ListItem* card = showLongCard(stored);
    ::NotesTextView* editor = cell(card)->noteTextView();
    const int held = editor->storage().length();
    ASSERT_LT(held, stored.length());
    changes.clear();
    focusNotes(card);
    waitUntilWhole(editor, stored.length());

    // A restyling changes characters in place. The first piece goes on the last line held, and is
    // styled with it in the editor.
    int restyled = 0;
    for (const Change& change : std::as_const(changes)) {
        restyled += change.added == change.removed ? 1 : 0;
        EXPECT_GE(change.from, held);
    }
    EXPECT_LE(restyled, 1);
    EXPECT_GT(changes.size(), 10);
    const AttributedString asPutIn = editor->storage().attributedString();
    EXPECT_EQ(asPutIn.string(), stored.string());
    editor->styleTags();
    EXPECT_TRUE(editor->storage().attributedString() == asPutIn) << "the whole notes styled anew differ";
    const int bodyTag = int(stored.string().indexOf(QStringLiteral("words #big"), held)) + 6;
    EXPECT_NE(editor->storage().attribute(AttributeKey::font, bodyTag).value<QFont>().weight(), QFont::Bold)
        << "a tag on a title line keeps the line's font";
    endEditing(card);
}

// Lines of a hashtag each, stored as a paste stores them: every hashtag styled, a run of its own
// between two of the text around it, so that a line holds two runs in some twenty characters. A
// piece of them costs what its runs cost more than what its characters cost: the rest goes in in
// pieces of a bounded cost, counted with its runs, so that a piece of these lines is as quick as
// one of plain lines. Pieces of 4,096 characters of them held a key typed meanwhile up for
// several times as long as pieces of plain lines.
TEST_F(LongNotesEditingStart, PiecesOfTheRestCostTheSameHoweverManyRunsTheirLinesHold)
{
    QVariantMap styled = normalAttributes();
    styled.insert(hashtagAttributes(
        QStringLiteral("big"), [](const QString&) { return std::optional<int>(2); }, QVariant()));
    AttributedString stored(QStringLiteral("Long notes\n"), titleAttributes());
    for (int i = 0; i < 3000; ++i) {
        stored.append(QStringLiteral("line %1 of text ").arg(i), normalAttributes());
        stored.append(u"#big", styled);
        stored.append(u"\n", normalAttributes());
    }
    addBigTag();
    ListItem* card = showLongCard(stored);
    // What a stretch of the notes costs to put in: its characters, and each run it holds counted
    // as that many more.
    const auto cost = [&stored](TextRange range) {
        int runs = 0;
        stored.enumerateAttributes(range, [&runs](const QVariantMap&, TextRange) { ++runs; });
        return range.length + runs * ::NotesTextView::restRunCost;
    };
    int costliestLine = 0;
    for (const AttributedString::Line& line : AttributedString::lines(stored.string()))
        costliestLine = std::max(costliestLine, cost(line.enclosing));
    ::NotesTextView* editor = focusNotes(card);
    const int held = editor->storage().length();
    changes.clear();
    waitUntilWhole(editor, stored.length());

    int pieces = 0;
    for (const Change& change : std::as_const(changes)) {
        if (change.removed > 0)
            continue;
        ++pieces;
        EXPECT_LE(cost(TextRange {change.from, change.added}), ::NotesTextView::restPieceLength + costliestLine)
            << "the piece at " << change.from;
    }
    EXPECT_GE(
        pieces, cost(TextRange {held, stored.length() - held}) / (::NotesTextView::restPieceLength + costliestLine));
    EXPECT_EQ(editor->storage().attributedString(), stored);
    endEditing(card);
    EXPECT_EQ(notes(card), stored.string());
}

} // namespace cards
