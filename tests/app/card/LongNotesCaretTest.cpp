#include "app/card/LongNotesFixture.h"
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/TextMeasures.h"

#include <QScrollBar>
#include <QTextBlock>

namespace cards {

// Typing on far below what a card shows of its notes: the text scrolls inside the card, which
// keeps its height, the column follows the caret, and only the lines around it are laid out; once
// editing ends, the card shows its first lines at the height its notes measure.
TEST_F(LongNotes, TheCaretOfTypingFarDownStaysInTheCardAndTheColumn)
{
    ListItem* card = showExpanded(longNotes(170));
    SectionedListView* list = column(0).collectionView();
    ::NotesTextView* editor = clickInto(card);
    const int height = editor->height();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    expectCaretShown(editor, list, QStringLiteral("at the end"));
    for (int line = 0; line < 40; ++line) {
        type(editor, QStringLiteral("typed %1").arg(line));
        QTest::keyClick(editor, Qt::Key_Return);
        expectCaretShown(editor, list, QStringLiteral("after typed line %1").arg(line));
        EXPECT_EQ(editor->height(), height) << "the card keeps its height";
    }
    QTest::keyClick(editor, Qt::Key_Up);
    expectCaretShown(editor, list, QStringLiteral("a line up"));
    EXPECT_EQ(editor->textCursor().block().text(), QStringLiteral("typed 39"));
    int laidOut = 0;
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        laidOut += block.layout()->lineCount() > 0 ? 1 : 0;
    EXPECT_LT(laidOut, 200) << "the lines around the caret only";

    endEditing(card);
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes(card).endsWith(QStringLiteral("typed 38\ntyped 39\n")));
    EXPECT_GT(editor->document()->begin().layout()->lineCount(), 0) << "the first lines are shown again";
    EXPECT_NEAR(editor->intrinsicHeight(),
        heightToFit(editor->storage().attributedString(), ::ListItemCellView::notesWidth), 1);
    EXPECT_EQ(editor->height(), height);
}

// Moving the caret through long notes by keys and clicks: each move shows the caret in the card and
// the column.
TEST_F(LongNotes, TheCaretMovedThroughLongNotesStaysInTheCardAndTheColumn)
{
    ListItem* card = showExpanded(longNotes(3000));
    SectionedListView* list = column(0).collectionView();
    ::NotesTextView* editor = clickInto(card);
    QTextDocument* document = editor->document();

    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    expectCaretShown(editor, list, QStringLiteral("Ctrl+End"));
    EXPECT_EQ(editor->textCursor().position(), editor->storage().length());
    // A click on a line a few above the caret puts the caret there.
    const QRect above = editor->cursorRect().translated(0, -5 * editor->cursorRect().height());
    const int clickedLine
        = document->findBlock(document->documentLayout()->hitTest(QPointF(above.center()), Qt::FuzzyHit)).blockNumber();
    ASSERT_LT(clickedLine, document->blockCount() - 3);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, above.center());
    expectCaretShown(editor, list, QStringLiteral("a click"));
    EXPECT_EQ(editor->textCursor().blockNumber(), clickedLine);

    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    expectCaretShown(editor, list, QStringLiteral("Ctrl+Home"));
    EXPECT_EQ(editor->textCursor().position(), 0);
    // Page Down goes a page of what the column shows at a time, neither a line nor the end.
    int line = 0;
    for (int page = 1; page <= 8; ++page) {
        QTest::keyClick(editor, Qt::Key_PageDown);
        expectCaretShown(editor, list, QStringLiteral("Page Down %1").arg(page));
        const int now = editor->textCursor().blockNumber();
        EXPECT_GT(now, line + 5) << "Page Down " << page;
        EXPECT_LT(now, line + 200) << "Page Down " << page;
        line = now;
    }
    QTest::keyClick(editor, Qt::Key_PageUp);
    expectCaretShown(editor, list, QStringLiteral("Page Up"));
    EXPECT_LT(editor->textCursor().blockNumber(), line);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(editor, Qt::Key_Down);
    expectCaretShown(editor, list, QStringLiteral("arrows down"));
}

// The caret moved up through long notes in a card below another: the column follows it up to the
// card's top, which lies above what the column shows once the caret was at the end.
TEST_F(LongNotes, TheCaretMovedUpALongCardBelowAnotherStaysInTheColumn)
{
    addCard(stage(0), QStringLiteral("Due dates\nA card above the long one"));
    ListItem* card = showExpanded(longNotes(3000));
    SectionedListView* list = column(0).collectionView();
    ::NotesTextView* editor = clickInto(card);
    const auto* layout = qobject_cast<const NotesDocumentLayout*>(editor->document()->documentLayout());
    ASSERT_NE(layout, nullptr);
    const auto key = [editor](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        return [=] { QTest::keyClick(editor, key, modifiers); };
    };
    // Up from the first line laid out: the lines laid out move up a line.
    const auto upPastFirstLine = [editor, layout] {
        while (editor->textCursor().blockNumber() > layout->firstLaidOutBlock())
            QTest::keyClick(editor, Qt::Key_Up);
        QTest::keyClick(editor, Qt::Key_Up);
    };
    const struct
    {
        const char* name;
        std::function<void()> move;
        int times;
    } moves[] = {
        {"Ctrl+Home", key(Qt::Key_Home, Qt::ControlModifier), 1},
        {"Page Up", key(Qt::Key_PageUp), 6},
        {"Up from the first line laid out", upPastFirstLine, 3},
    };
    for (const auto& [name, move, times] : moves) {
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        expectCaretShown(editor, list, QStringLiteral("Ctrl+End before %1").arg(QLatin1String(name)));
        ASSERT_LT(editor->mapTo(list->viewport(), QPoint()).y(), -500) << "the card's top is far above the column";
        for (int i = 1; i <= times; ++i) {
            const int before = editor->textCursor().position();
            move();
            EXPECT_LT(editor->textCursor().position(), before) << name << " " << i;
            expectCaretShown(editor, list, QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(i));
        }
    }
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    type(editor, QStringLiteral("X"));
    expectCaretShown(editor, list, QStringLiteral("X typed at the top"));
}

// One paragraph far longer than the card, of which the card lays out only the part it shows: the
// caret moved past that part, by keys or a click and keys, and a letter typed there, show in the
// card, which keeps its height, and in the column; the letter goes where the caret is.
void LongNotes::moveCaretPastTheLinesShown(const AttributedString& text)
{
    ListItem* card = showExpanded(text);
    SectionedListView* list = column(0).collectionView();
    ::NotesTextView* editor = clickInto(card);
    const int height = editor->height();
    const int paragraphBlock = editor->document()->lastBlock().blockNumber();
    const QTextLayout* lines = editor->document()->lastBlock().layout();
    const int shownAtTop = lines->lineCount();
    ASSERT_LT(shownAtTop, 200);
    const int pastShown = editor->document()->lastBlock().position() + lines->lineAt(shownAtTop - 1).textStart() + 100;
    const auto key = [editor](Qt::Key key, Qt::KeyboardModifiers modifiers = {}, int times = 1) {
        return [=] {
            for (int i = 0; i < times; ++i)
                QTest::keyClick(editor, key, modifiers);
        };
    };
    // The last line the card shows, near its foot.
    const auto clickAtFoot = [editor, height] {
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(40, height - 15));
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(editor, Qt::Key_Down);
    };
    // A selection's end is shown as the caret is; a letter typed would replace the notes.
    const struct
    {
        const char* name;
        std::function<void()> move;
        bool typed;
    } moves[] = {
        {"Ctrl+End", key(Qt::Key_End, Qt::ControlModifier), true},
        {"Shift+Ctrl+End", key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier), false},
        {"Down many times", key(Qt::Key_Down, {}, 300), true},
        {"Down many times, then End",
            [=] {
                key(Qt::Key_Down, {}, 200)();
                key(Qt::Key_End)();
            },
            true},
        {"a click at the card's foot, then Down", clickAtFoot, true},
        {"Page Down", key(Qt::Key_PageDown, {}, 6), true},
        {"a drag from the card's top past its foot",
            [editor, height] {
                QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
                QTest::mouseMove(editor->viewport(), QPoint(40, height / 2));
                QTest::mouseMove(editor->viewport(), QPoint(40, height + 40));
                QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, QPoint(40, height + 40));
            },
            false},
    };
    int typed = 0;
    for (const auto& [name, move, types] : moves) {
        SCOPED_TRACE(name);
        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        expectCaretShown(editor, list, QStringLiteral("Ctrl+Home before %1").arg(QLatin1String(name)));
        move();
        EXPECT_GT(editor->textCursor().position(), pastShown) << "past the lines the card showed";
        expectCaretShown(editor, list, QLatin1String(name));
        if (!types)
            continue;
        type(editor, QStringLiteral("Z"));
        ++typed;
        expectCaretShown(editor, list, QStringLiteral("Z typed after %1").arg(QLatin1String(name)));
        EXPECT_EQ(editor->string().mid(editor->textCursor().position() - 1, 1), QStringLiteral("Z"));
        EXPECT_EQ(editor->height(), height) << "the card keeps its height";
    }
    EXPECT_TRUE(editor->string().endsWith(QStringLiteral("Z")));
    // Back up the paragraph from its end, a page and a line at a time.
    for (const Qt::Key up : {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Up}) {
        const int before = editor->textCursor().position();
        QTest::keyClick(editor, up);
        EXPECT_LT(editor->textCursor().position(), before);
        expectCaretShown(editor, list, QStringLiteral("up from the end"));
    }
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    // A line of its own after the paragraph goes at the foot, the paragraph's last lines above it.
    QTest::keyClick(editor, Qt::Key_Return);
    type(editor, QStringLiteral("Z"));
    ++typed;
    expectCaretShown(editor, list, QStringLiteral("a line after the paragraph"));
    EXPECT_EQ(editor->height(), height) << "the card keeps its height";
    const QTextCursor caret = editor->textCursor();
    const int above = editor->document()->documentLayout()->hitTest(
        QPointF(editor->cursorRect().center()) - QPointF(0, 3 * editor->cursorRect().height()), Qt::FuzzyHit);
    EXPECT_EQ(editor->document()->findBlock(above).blockNumber(), caret.blockNumber() - 1)
        << "the paragraph shows above";

    endEditing(card);
    QCoreApplication::processEvents();
    EXPECT_EQ(notes(card).count(QLatin1Char('Z')), typed);
    EXPECT_EQ(editor->document()->findBlockByNumber(paragraphBlock).layout()->lineCount(), shownAtTop)
        << "the card shows its first lines again";
    EXPECT_EQ(editor->height(), height);
}

namespace {

AttributedString farLongerParagraph()
{
    return AttributedString(
        QStringLiteral("words in one paragraph far longer than a card shows ").repeated(800), normalAttributes());
}

} // namespace

TEST_F(LongNotes, TheCaretMovedPastTheLinesAParagraphShowsStaysInTheCardAndTheColumn)
{
    moveCaretPastTheLinesShown(farLongerParagraph());
}

TEST_F(LongNotes, TheCaretMovedPastTheLinesAParagraphAfterATitleShowsStaysInTheCardAndTheColumn)
{
    AttributedString titled(QStringLiteral("A title\n"), titleAttributes());
    titled.append(farLongerParagraph());
    moveCaretPastTheLinesShown(titled);
}

} // namespace cards
