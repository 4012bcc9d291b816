/*
 * Tests of undo and redo on a card's notes while they are typed into the card's cell on a shown
 * board. Each test uses the CardCellFixture helpers to add cards to a stage, show the board, edit
 * a card through its NotesTextView and type. It then steps the fixture's undo manager and checks
 * the card's notes, the editor's text and caret, search highlights and the board's cached heights.
 * Some tests check how keystrokes group into undo steps: a style change, another recorded action
 * or a caret moved by a key each start a new step. Others undo after the editing ended, once the
 * cell shows another card or none at all.
 */
#include "PelorinsKit/board/KanbanColumnListItemsMover.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelper.h"
#include "support/CardCellFixture.h"
#include "support/QtWarningCatcher.h"

#include <QToolButton>

namespace {

using CardEditorUndo = CardCellFixture;

} // namespace

// Three steps are recorded in order: typing "Heading", the header style, then typing " two". Each
// undo takes off the last of them, and each redo puts it back exactly as the snapshots taken on
// the way down held it.
TEST_F(CardEditorUndo, TypingStyleChangeAndTypingUndoAndRedoStepByStep)
{
    ListItem* card = addCard(stage(0), QString());
    card->setAttributedNotes(std::nullopt);
    card->setNotesExpanded(true);
    show();
    NotesTextView* editor = edit(card);
    type(editor, "Heading");
    // An empty selection at offset 0 is the range the header format is applied to.
    editor->setSelectedRanges({{0, 0}});
    editor->formatSelectionAsHeader();
    // Lets queued work from the style change run before the End key is sent.
    QCoreApplication::processEvents();
    QTest::keyClick(editor, Qt::Key_End);
    type(editor, " two");
    // Snapshot of all three steps, which the last redo must rebuild attribute for attribute.
    const AttributedString typed = *card->getAttributedNotes();
    EXPECT_EQ(typed.string(), QStringLiteral("Heading two"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));

    undo.undo();
    EXPECT_EQ(notes(card), QStringLiteral("Heading"));
    EXPECT_EQ(undo.undoActionName(), NotesTextViewFormatHelper::styleChangeActionName);
    // Taken after the first undo: the header style is on "Heading" but " two" is gone.
    const AttributedString styled = *card->getAttributedNotes();
    undo.undo();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
    // Taken after the style change is undone, so it holds "Heading" as typed, with no header.
    const AttributedString asTyped = *card->getAttributedNotes();
    EXPECT_EQ(asTyped.string(), QStringLiteral("Heading"));
    EXPECT_NE(asTyped, styled) << "the style change is undone";
    undo.undo();
    EXPECT_EQ(notes(card), QString());
    // With the first typing undone the stack is empty, so the first card edit was the only step
    // before it.
    EXPECT_FALSE(undo.canUndo());

    undo.redo();
    EXPECT_EQ(*card->getAttributedNotes(), asTyped);
    undo.redo();
    EXPECT_EQ(*card->getAttributedNotes(), styled);
    undo.redo();
    EXPECT_EQ(*card->getAttributedNotes(), typed);
    EXPECT_EQ(editor->storage().attributedString(), typed) << "the editor shows what the card holds";
}

// Undo and redo of the card being edited keep it in editing, the caret after the text each took
// out or put back: the keys typed next land there.
TEST_F(CardEditorUndo, UndoAndRedoWhileEditingLeaveTheCaretAtTheChange)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Sow beans"));
    show();
    NotesTextView* editor = edit(card);
    // Caret after "Sow", so " peas and" goes in between the two words.
    editor->setSelectedRanges({{3, 0}});
    type(editor, " peas and");
    ASSERT_EQ(notes(card), QStringLiteral("Sow peas and beans"));

    undo.undo();
    EXPECT_EQ(notes(card), QStringLiteral("Sow beans"));
    // Undo leaves the caret where the removed text began, at offset 3.
    EXPECT_EQ(editor->textCursor().position(), 3);
    undo.redo();
    EXPECT_EQ(notes(card), QStringLiteral("Sow peas and beans"));
    // Redo leaves the caret after the text it put back: 3 + 9 characters of " peas and" = 12.
    EXPECT_EQ(editor->textCursor().position(), 12);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(editor->isFirstResponder());
    // The cell's editing buttons are still shown, so the card is still in editing.
    EXPECT_FALSE(cell(card)->editingButtons().first()->isHidden());
    type(editor, " broad");
    EXPECT_EQ(notes(card), QStringLiteral("Sow peas and broad beans"));
}

// The cell that showed `first` is handed `second` after the edit. Undo must still write `first`,
// and the editor, which now shows `second`, must keep that text.
TEST_F(CardEditorUndo, UndoAfterTheCellWasReusedChangesOnlyItsOwnCard)
{
    ListItem* first = addCard(stage(0), QStringLiteral("first"));
    ListItem* second = addCard(stage(0), QStringLiteral("second"));
    show();
    ListItemCellView* shown = cell(first);
    NotesTextView* editor = edit(first);
    QTest::keyClick(editor, Qt::Key_End);
    type(editor, "!");
    // Editing ends before the cell is reused, as it is when the board scrolls.
    endEditing(first);
    // The cell showing `second` is emptied before `shown` takes that card.
    cell(second)->setObjectValue(nullptr);
    shown->setObjectValue(second);

    undo.undo();
    EXPECT_EQ(notes(first), QStringLiteral("first"));
    EXPECT_EQ(notes(second), QStringLiteral("second"));
    // The editor shows the card now in its cell, not the text the undo put back.
    EXPECT_EQ(editor->string(), QStringLiteral("second"));
}

// An action recorded between two keystrokes splits them into two typing steps, so three undos are
// needed: "b", the foreign step, then "a".
TEST_F(CardEditorUndo, ACardMoveBetweenTwoTypingRunsSplitsThem)
{
    ListItem* card = addCard(stage(0), QStringLiteral("x"));
    addCard(stage(0), QStringLiteral("other"));
    show();
    NotesTextView* editor = edit(card);
    QTest::keyClick(editor, Qt::Key_End);
    type(editor, "a");
    // Something else is recorded meanwhile, as a card move is.
    QObject mover;
    // A do-nothing undo on a local object, named like a card move, stands for any other recorded
    // action.
    undo.registerUndo(&mover, [] {});
    undo.setActionName(QStringLiteral("Move Card"));
    type(editor, "b");
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
    undo.undo();
    EXPECT_EQ(notes(card), QStringLiteral("xa"));
    // This undo consumes the no-op "Move Card" step and leaves the notes unchanged.
    undo.undo();
    undo.undo();
    EXPECT_EQ(notes(card), QStringLiteral("x"));
}

// "1" and "2" typed at offset 0 form one step; the End key ends it, so "3" is a second step.
TEST_F(CardEditorUndo, ACaretMovedByTheUserClosesTheTypingStep)
{
    ListItem* card = addCard(stage(0), QStringLiteral("ab"));
    show();
    NotesTextView* editor = edit(card);
    editor->setSelectedRanges({{0, 0}});
    type(editor, "1");
    type(editor, "2");
    // A caret move by key, not by code, ends the open typing step.
    QTest::keyClick(editor, Qt::Key_End);
    type(editor, "3");
    undo.undo();
    EXPECT_EQ(notes(card), QStringLiteral("12ab"));
    undo.undo();
    EXPECT_EQ(notes(card), QStringLiteral("ab")) << "the first two keystrokes are one step";
}

// Undo must write the card itself when no cell shows it, and must drop the card's cached height
// because the notes changed.
TEST_F(CardEditorUndo, UndoOfACardNoLongerShownWritesTheCard)
{
    ListItem* card = addCard(stage(0), QStringLiteral("note"));
    show();
    NotesTextView* editor = edit(card);
    type(editor, "new ");
    endEditing(card);
    // A cached height of 123 is set and switched on, so the test can see that undo clears it.
    board.setItemHeightCache({{card, 123.0}});
    board.setUseItemHeightCache(true);
    // No cell shows the card any more, so the undo can't go through an editor.
    cell(card)->setObjectValue(nullptr);
    undo.undo();
    EXPECT_EQ(notes(card), QStringLiteral("note"));
    EXPECT_FALSE(board.cachedItemHeight(card)) << "its height is measured again";
}

// Undo and redo of a card shown with search highlights: the highlights follow the notes put back
// and never fall past their end.
TEST_F(CardEditorUndo, UndoOfAHighlightedCardHighlightsTheNotesPutBack)
{
    // After typing, the notes are "milk and more milk": "milk" at 0 and, after 4 + " and more "
    // (10) characters, again at 14, both 4 long.
    ListItem* card = addCard(stage(0), QStringLiteral("milk"));
    board.setSearchTerm(QStringLiteral("milk"));
    show();
    NotesTextView* editor = edit(card);
    QTest::keyClick(editor, Qt::Key_End);
    type(editor, " and more milk");
    endEditing(card);
    // The board shows the search anew, as it does when the search field changes.
    cell(card)->configure();
    ASSERT_EQ(editor->searchHighlights(), (QList<TextRange> {{0, 4}, {14, 4}}));

    // Collects Qt warnings mentioning QTextCursor while undo and redo run. An empty list at the
    // end shows that no highlight was placed past the 4 characters left by the undo.
    const QtWarningCatcher cursorWarnings(QStringLiteral("QTextCursor"));
    undo.undo();
    EXPECT_EQ(notes(card), QStringLiteral("milk"));
    // Only the highlight that still fits in "milk" is kept.
    EXPECT_EQ(editor->searchHighlights(), (QList<TextRange> {{0, 4}}));
    undo.redo();
    EXPECT_EQ(notes(card), QStringLiteral("milk and more milk"));
    // Redo brings back the second highlight at 14.
    EXPECT_EQ(editor->searchHighlights(), (QList<TextRange> {{0, 4}, {14, 4}}));
    EXPECT_EQ(cursorWarnings.caught(), QStringList());
}

// A card shown again after typing holds part of its notes: a collapsed one its first line, long
// ones their first lines. Undo puts the notes before the typing back and redo the whole notes as
// typed, never the part the card held.
TEST_F(CardEditorUndo, RedoAfterTheCardShowsPartOfItsNotesPutsTheWholeBack)
{
    // 3000 extra lines make the expanded notes long enough that the cell holds only part of them.
    QString longBody;
    for (int i = 0; i < 3000; ++i)
        longBody += QStringLiteral("\nline %1 of the notes").arg(i);
    struct Case
    {
        const char* name;
        QString notes;
        bool expanded;
    };
    const QList<Case> cases {
        {"collapsed", QStringLiteral("Title\nsecond\nthird"), false},
        {"long", QStringLiteral("Title") + longBody, true},
    };
    for (const Case& each : cases) {
        // Each case gets a fresh card. removeColumns at the end of the loop clears the board for
        // the next one.
        ListItem* card = addCard(stage(0), each.notes);
        card->setNotesExpanded(each.expanded);
        show();
        NotesTextView* editor = edit(card);
        // "x" goes in at offset 0, so the typed notes are "x" followed by the case's whole notes.
        editor->setSelectedRanges({{0, 0}});
        type(editor, "x");
        endEditing(card);
        const QString typed = QStringLiteral("x") + each.notes;
        ASSERT_EQ(notes(card), typed) << each.name;
        // Setting the cell up again makes it hold only part of the notes, as the assertion after
        // it checks.
        cell(card)->configure();
        ASSERT_FALSE(cell(card)->fullTextSet()) << each.name;

        undo.undo();
        EXPECT_EQ(notes(card), each.notes) << each.name;
        // Redo must restore all typed notes, which the cell no longer holds whole.
        undo.redo();
        EXPECT_EQ(notes(card), typed) << each.name;
        board.removeColumns();
    }
}
