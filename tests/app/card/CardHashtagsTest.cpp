/*
 * Tests of hashtags in card notes. Typing "#name" in a card's editor makes a board Tag and
 * attaches it to the card, and a tag goes from the board when the last hashtag of that name is
 * deleted. Other tests cover which colour a new tag takes, the completion popup offering tags in
 * use, and how the editor styles tag text and draws over tags that are hard to read on the card's
 * colour. The CardHashtags fixture adds to CardCellFixture helpers that make coloured board tags,
 * read the names of live board tags, read what the completer offers, and pick a completion row by
 * pressing Return in its popup.
 */
#include "Pelorins/common/ColourHelpers.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "support/CardCellFixture.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>

namespace {

// Fixture with helpers for tags on the fixture's `kanban` board and for the completer of a
// NotesTextView.
class CardHashtags : public CardCellFixture
{
protected:
    // A board tag; with `usedBy`, written by that card too.
    Tag* boardTag(const QString& name, int colour, ListItem* usedBy = nullptr)
    {
        // The tag is added to the fixture's board through its builder, then given the colour
        // index.
        Tag* tag = builder.addTag(kanban, name);
        tag->setColour(colour);
        if (usedBy)
            usedBy->setTags(usedBy->tags() << tag);
        return tag;
    }

    // A shown empty card on a board whose tag `name` another card writes.
    ListItem* emptyCardBesideTag(const QString& name)
    {
        // The user card's notes hold "#name", so its text matches the tag it is given below.
        ListItem* user = addCard(stage(0), QStringLiteral("#") + name);
        ListItem* card = addCard(stage(0), QString());
        // Colour 0 goes to this tag, so a tag made later must choose another colour.
        boardTag(name, 0, user);
        show();
        return card;
    }

    QStringList boardTagNames() const
    {
        QStringList names;
        // Deleted tags are skipped, so a tag taken off the board is no longer counted.
        for (const Tag* tag : kanban->tags())
            if (!tag->isDeleted())
                names.append(tag->name());
        return names;
    }

    static QStringList offered(NotesTextView* editor)
    {
        QCompleter* completer = editor->completer();
        // An empty list means nothing is offered: either there is no completer or its popup is
        // hidden.
        if (!completer || !completer->popup()->isVisible())
            return {};
        // The entries are read straight from the completer's string model, in the order the popup
        // lists them.
        return qobject_cast<QStringListModel*>(completer->model())->stringList();
    }

    static void pick(NotesTextView* editor, int row)
    {
        QAbstractItemView* popup = editor->completer()->popup();
        // The row becomes current before Return is pressed, so Return accepts that entry.
        popup->setCurrentIndex(popup->model()->index(row, 0));
        QTest::keyClick(popup, Qt::Key_Return);
        // Lets work started by the Return run before the caller checks the text.
        QCoreApplication::processEvents();
    }

    static QStringList names(const QList<Tag*>& tags)
    {
        QStringList names;
        for (const Tag* tag : tags)
            names.append(tag->name());
        return names;
    }
};

} // namespace

TEST_F(CardHashtags, ANewTagTakesTheFirstFreeColourOrKeepsTheDefaultWhenAllAreTaken)
{
    ListItem* user = addCard(stage(0));
    ListItem* typedInto = addCard(stage(0), QString());
    show();
    // Colours 0, 1 and 3 are taken, so the first free colour is 2.
    for (const int colour : {0, 1, 3})
        boardTag(QStringLiteral("t%1").arg(colour), colour, user);
    Tag* made = cell(typedInto)->createTag(QStringLiteral("fresh"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->colour(), 2);
    EXPECT_EQ(made->kanban(), kanban);

    // With 0 through 6 all taken, a new tag is expected to keep the colour a fresh Tag gets from
    // the store.
    for (const int colour : {2, 4, 5, 6})
        boardTag(QStringLiteral("u%1").arg(colour), colour, user);
    // The default colour is read from a Tag just inserted into the store's context, not written
    // out as a number.
    const int defaultColour = store.context().insertNewObject<Tag>(QStringLiteral("Tag"))->colour();
    EXPECT_EQ(cell(typedInto)->createTag(QStringLiteral("later"))->colour(), defaultColour);
}

TEST_F(CardHashtags, TypingAHashtagLetterByLetterLeavesOneTagInTheColourOfTheShorterOnes)
{
    ListItem* other = addCard(stage(0), QStringLiteral("#work"));
    ListItem* card = addCard(stage(0), QString());
    boardTag(QStringLiteral("work"), 0, other);
    show();
    NotesTextView* editor = edit(card);
    // Each letter grows the tag being typed: "#u" makes a tag and takes colour 1, the first free
    // one beside "work" at 0. The tag grows into "urgent" and keeps that colour, leaving only one
    // new tag.
    type(editor, QStringLiteral("Call #urgent "));

    EXPECT_EQ(boardTagNames(), (QStringList {"work", "urgent"}));
    EXPECT_EQ(names(card->tags()), QStringList {"urgent"});
    Tag* urgent = card->tags().first();
    EXPECT_EQ(urgent->colour(), 1) << "the first free colour, given to #u and kept as it grew";
    // Index of the hash sign; the cursor is then placed three characters later, inside the tag's
    // word.
    const int hash = int(editor->string().indexOf('#'));
    QTextCursor at(editor->document());
    at.setPosition(hash + 3);
    // The tag's text is drawn bold in its tag's colour.
    EXPECT_EQ(at.charFormat().foreground().color(), tagColour(1));
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(CardHashtags, DeletingTheLastHashtagOfANameRemovesTheTagFromTheBoard)
{
    ListItem* first = addCard(stage(0), QString());
    ListItem* second = addCard(stage(1), QStringLiteral("#home too"));
    show();
    type(edit(first), QStringLiteral("#home"));
    ASSERT_EQ(boardTagNames(), QStringList {"home"});
    // Both cards now use the same tag, so the tag must stay on the board until each card loses its
    // hashtag.
    second->setTags(first->tags());

    // Clears one card's notes by hand: activate its window, focus its editor, select all and press
    // Backspace.
    const auto clear = [this](ListItem* card, MacKanbanColumnController& shownIn) {
        ListItemCellView* shown = shownIn.cellShowing(card);
        ASSERT_NE(shown, nullptr);
        // Both window calls are made so the focus and key event reach this editor's window.
        shown->window()->activateWindow();
        QApplication::setActiveWindow(shown->window());
        shown->noteTextView()->setFocus(Qt::MouseFocusReason);
        shown->noteTextView()->selectAll();
        QTest::keyClick(shown->noteTextView(), Qt::Key_Backspace);
    };
    // Each card lives in its own column, so each is cleared through the column that shows it.
    clear(first, column(0));
    EXPECT_TRUE(first->tags().isEmpty());
    EXPECT_EQ(boardTagNames(), QStringList {"home"}) << "the second card still writes it";
    clear(second, column(1));
    EXPECT_TRUE(second->tags().isEmpty());
    EXPECT_TRUE(boardTagNames().isEmpty());
}

TEST_F(CardHashtags, ALoneHashSignMakesNoTag)
{
    ListItem* card = addCard(stage(0), QString());
    show();
    // A hash sign followed by a space starts no hashtag.
    type(edit(card), QStringLiteral("Price # 5"));
    EXPECT_TRUE(boardTagNames().isEmpty());
    EXPECT_TRUE(card->tags().isEmpty());
}

TEST_F(CardHashtags, CompletionOffersUsedTagsBeginningWithWhatIsTyped)
{
    ListItem* user = addCard(stage(0), QStringLiteral("#Project #pro #home"));
    ListItem* card = addCard(stage(0), QString());
    // "Project", "pro" and "home" are used by a card, and "proto" is used by none.
    boardTag(QStringLiteral("Project"), 0, user);
    boardTag(QStringLiteral("proto"), 1);
    boardTag(QStringLiteral("pro"), 2, user);
    boardTag(QStringLiteral("home"), 3, user);
    show();
    NotesTextView* editor = edit(card);

    type(editor, QStringLiteral("Plan #"));
    // The list starts with an empty entry, then the tags in use, each with a trailing space. The
    // unused "proto" is left out, and "Project" sorts before the lower-case names.
    EXPECT_EQ(offered(editor), (QStringList {"", "Project ", "home ", "pro "}))
        << "a hash sign alone offers every tag in use";
    type(editor, QStringLiteral("pro"));
    // After "pro" only "Project " is offered: "pro" is already typed in full and "proto" is
    // unused, so the prefix match ignores case.
    EXPECT_EQ(offered(editor), (QStringList {"", "Project "}));
    EXPECT_TRUE(editor->isTypingHashTag());
    EXPECT_EQ(editor->partialHashTag(), std::optional<QString>("pro"));

    // Row 1 is "Project "; picking it replaces the partial "pro" and ends the hashtag.
    pick(editor, 1);
    EXPECT_EQ(editor->string(), QStringLiteral("Plan #Project "));
    EXPECT_EQ(names(card->tags()), QStringList {"Project"});
    EXPECT_FALSE(editor->isTypingHashTag());
}

TEST_F(CardHashtags, TheEmptyFirstEntryInsertsNothing)
{
    ListItem* card = emptyCardBesideTag(QStringLiteral("Project"));
    NotesTextView* editor = edit(card);
    type(editor, QStringLiteral("#P"));
    ASSERT_FALSE(offered(editor).isEmpty());
    // Row 0 is the empty entry, so picking it leaves the text as typed.
    pick(editor, 0);
    EXPECT_EQ(editor->string(), QStringLiteral("#P"));
}

// Undo takes the partial tag away: its list of completions goes with it.
TEST_F(CardHashtags, UndoWhileCompletingHidesTheCompletions)
{
    ListItem* card = emptyCardBesideTag(QStringLiteral("Project"));
    NotesTextView* editor = edit(card);
    // All of "Plan #P" is one typing step, so one undo clears it.
    type(editor, QStringLiteral("Plan #P"));
    ASSERT_FALSE(offered(editor).isEmpty());
    undo.undo();
    EXPECT_EQ(editor->string(), QString());
    EXPECT_TRUE(offered(editor).isEmpty());
    // The editor keeps focus after the undo.
    EXPECT_TRUE(editor->isFirstResponder());
}

TEST_F(CardHashtags, ACompletionAtTheStartOfTheTextKeepsTheHashSign)
{
    ListItem* card = emptyCardBesideTag(QStringLiteral("Project"));
    NotesTextView* editor = edit(card);
    // A hash sign alone at offset 0 already offers completions.
    type(editor, QStringLiteral("#"));
    ASSERT_EQ(offered(editor), (QStringList {"", "Project "}));
    pick(editor, 1);
    EXPECT_EQ(editor->string(), QStringLiteral("#Project "));

    // The range the platform proposes for a hash sign alone at the start is moved after it.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    type(editor, QStringLiteral("#"));
    // A range of {0, 1} covers the hash sign itself, but the text must still start with it.
    editor->insertCompletion(QStringLiteral("Project "), {0, 1}, true);
    EXPECT_EQ(editor->string(), QStringLiteral("#Project "));
}

TEST_F(CardHashtags, AFullWidthHashSignMakesTagsButStartsNoCompletion)
{
    ListItem* card = emptyCardBesideTag(QStringLiteral("urgent"));
    NotesTextView* editor = edit(card);
    // A key press whose text is the full-width hash sign, sent straight to the editor.
    QKeyEvent fullWidthHash(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("＃"));
    QApplication::sendEvent(editor, &fullWidthHash);
    type(editor, QStringLiteral("ur"));
    EXPECT_FALSE(editor->isTypingHashTag());
    EXPECT_TRUE(offered(editor).isEmpty());
    // The full-width sign still makes a tag from the letters after it.
    EXPECT_EQ(names(card->tags()), QStringList {"ur"});

    type(editor, QStringLiteral(" a #b c"));
    EXPECT_FALSE(editor->isTypingHashTag()) << "a space after the hash sign ends the hashtag";
}

TEST_F(CardHashtags, ManyTagsAreStyledInOneChangeAndAKeystrokeRestylesOnlyItsLine)
{
    Tag* big = boardTag(QStringLiteral("big"), 3);
    QString lines;
    for (int i = 0; i < 40; ++i)
        lines += QStringLiteral("line %1 #big\n").arg(i, 2, 10, QLatin1Char('0'));
    const AttributedString plain(lines, normalAttributes());
    ListItem* card = addCard(stage(0));
    card->setAttributedNotes(plain);
    card->setNotesExpanded(true);
    card->setTags({big});
    show();
    NotesTextView* editor = cell(card)->noteTextView();
    QList<TextRange> changes;
    // Records the start and the number of added characters of each change to the document.
    QObject::connect(editor->document(), &QTextDocument::contentsChange, editor, [&](int from, int, int added) {
        changes.append(TextRange {from, added});
    });

    // The plain text goes back in as a programmatic change before recording starts, so only the
    // styling is counted.
    editor->runProgrammaticChange([&] { editor->storage().setAttributedString(plain); });
    changes.clear();
    editor->styleTags();
    // Forty tags take one document change in total.
    EXPECT_EQ(changes.size(), 1) << "the document is changed, and laid out, once for every tag";
    AttributedString expected = plain;
    // The expected text is built by the free styleTags function over the board's tags.
    styleTags(expected, kanban->tags());
    EXPECT_EQ(editor->storage().attributedString(), expected);
    changes.clear();
    editor->styleTags();
    EXPECT_TRUE(changes.isEmpty()) << "styled tags are left as they are";

    // A tag of line 30 loses its look behind the editor's back; typing in line 0 leaves it so.
    const int line30 = int(lines.indexOf(QStringLiteral("line 30"))) + 8;
    // The tag's four characters are set back to the normal look as a programmatic change.
    editor->runProgrammaticChange([&] { editor->storage().addAttributes(normalAttributes(), {line30, 4}); });
    editor = edit(card);
    editor->setSelectedRanges({{0, 0}});
    changes.clear();
    type(editor, QStringLiteral("x"));
    EXPECT_EQ(notes(card).left(8), QStringLiteral("xline 00"));
    for (const TextRange& change : std::as_const(changes))
        EXPECT_LE(change.end(), int(lines.indexOf('\n')) + 2) << "a change outside the typed line";
    EXPECT_EQ(editor->storage().attribute(AttributeKey::foregroundColor, line30 + 2), normalTypingColour());
}

// The tags drawn over in a readable colour stay on their tags through changes of the text above
// them and the rest of the text going in after them, drawn where the tags are.
TEST_F(CardHashtags, TagsDrawnOverStayOnTheirTagsThroughChangesOfTheText)
{
    // Tags at offsets 2 and 10, both "#mine".
    ListItem* card = addCard(stage(0), QStringLiteral("a #mine b #mine"));
    card->setTags({boardTag(QStringLiteral("mine"), 0)});
    show();
    NotesTextView* editor = cell(card)->noteTextView();
    editor->styleTags();
    // The card's background is the tag's own colour, so both tags are drawn over.
    editor->setTextBackground(tagColour(0));
    const auto drawnOver = [editor] {
        QStringList texts;
        for (const QTextEdit::ExtraSelection& selection : editor->tagsDrawnOver())
            texts.append(selection.cursor.selectedText());
        return texts;
    };
    ASSERT_EQ(drawnOver(), QStringList({QStringLiteral("#mine"), QStringLiteral("#mine")}));
    editor->runProgrammaticChange([&] {
        editor->storage().insert(AttributedString(QStringLiteral("zz "), normalAttributes()), 0);
        // Text goes in before and after both tags; the drawn-over ranges must move with them.
        editor->storage().insert(AttributedString(QStringLiteral(" end"), normalAttributes()),
            editor->storage().length());
    });
    EXPECT_EQ(drawnOver(), QStringList({QStringLiteral("#mine"), QStringLiteral("#mine")}));
    // In "zz a #mine b #mine end" the first tag runs from 5 for 5 characters, so this removes it.
    editor->runProgrammaticChange([&] { editor->storage().replaceCharacters({5, 5}, AttributedString()); });
    EXPECT_EQ(drawnOver(), QStringList({QStringLiteral("#mine")})) << "a tag taken away is drawn no more";
}

// A tag hard to read on the card is drawn over in a readable colour: the colour follows the tag's
// own as it changes, through search highlights that come and go meanwhile.
TEST_F(CardHashtags, ATagDrawnReadableFollowsItsColourThroughSearchHighlights)
{
    ListItem* card = addCard(stage(0), QStringLiteral("a #mine b"));
    card->setTags({boardTag(QStringLiteral("mine"), 0)});
    show();
    NotesTextView* editor = cell(card)->noteTextView();
    editor->styleTags();
    const QColor cardColour = tagColour(0);
    // The tag's own colour is unreadable on a card of that colour.
    editor->setTextBackground(cardColour);
    // Reads the foreground colour of each drawn-over tag, skipping selections that set no colour.
    const auto drawnOver = [editor] {
        QList<QColor> colours;
        for (const QTextEdit::ExtraSelection& selection : editor->tagsDrawnOver())
            if (selection.format.hasProperty(QTextFormat::ForegroundBrush))
                colours.append(selection.format.foreground().color());
        return colours;
    };
    // Nothing is drawn over when the readable colour equals the tag's own colour. Otherwise one
    // tag is drawn over, in the readable colour.
    const auto drawnFor = [&](const QColor& held) {
        const QColor readable = readableOn(held, cardColour);
        return readable == held ? QList<QColor> {} : QList<QColor> {readable};
    };
    ASSERT_EQ(drawnOver(), drawnFor(tagColour(0)));
    // Ensures the tag colour on a card of that colour needs drawing over, so the check above is
    // not empty on both sides.
    ASSERT_FALSE(drawnOver().isEmpty());
    editor->setSearchHighlights({{0, 1}});
    EXPECT_EQ(drawnOver(), drawnFor(tagColour(0)));

    for (const int colour : {3, 0}) {
        editor->runProgrammaticChange([&] {
            // Recolours "#mine", at 2 for 5 characters, to the tag colour for this round.
            editor->storage().addAttributes({{AttributeKey::foregroundColor, tagColour(colour)}}, {2, 5});
        });
        // Changes the highlight along with the colour: one character for colour 3, none for 0.
        editor->setSearchHighlights({{0, colour == 3 ? 1 : 0}});
        EXPECT_EQ(drawnOver(), drawnFor(tagColour(colour))) << colour;
    }
}
