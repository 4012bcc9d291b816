/*
 * Tests a card's notes editor: line styles in new and existing notes, the checked and mixed states
 * of the style items, and commands the text passes to its column. It also covers text typed over a
 * selection, the editor's height, repainting after edits, and typed web addresses made into links.
 * Inside namespace cards, NotesTextView is an alias for the CardCellFixture so the test names read
 * as the editor's, and the editor class itself is written ::NotesTextView. Each test adds a card
 * to the first stage, shows the board, opens the editor with edit() and checks the editor's
 * storage and the card's stored notes.
 */
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/TextMeasures.h"
#include "Platform/widgets/ActionResponder.h"
#include "support/CardCellFixture.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>

namespace cards {

using NotesTextView = CardCellFixture;

namespace {

// An empty string means that position has no style name.
QString styleOfLine(::NotesTextView* editor, int position)
{
    return editor->storage().attribute(AttributeKey::noteStyleName, position).toString();
}

} // namespace

TEST_F(NotesTextView, AnEmptyNoteStartsAsATitleAndReturnGoesOnInBody)
{
    ListItem* card = addCard(stage(0), QString());
    // The notes are set to none, so typing starts from a card with no stored notes at all.
    card->setAttributedNotes(std::nullopt);
    card->setNotesExpanded(true);
    show();
    ::NotesTextView* editor = edit(card);
    QTest::keyClicks(editor, "Shopping");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "Milk");
    EXPECT_EQ(notes(card), QStringLiteral("Shopping\nMilk"));
    EXPECT_EQ(styleOfLine(editor, 0), QStringLiteral("title"));
    // "Shopping\n" is 9 characters, so position 9 is the "M" of the line after the return.
    EXPECT_EQ(styleOfLine(editor, 9), QStringLiteral("body"));
    const AttributedString stored = *card->getAttributedNotes();
    EXPECT_EQ(stored.attribute(AttributeKey::noteStyleName, 0).toString(), QStringLiteral("title"));
    // The stored title carries the title font, not only the style name.
    EXPECT_EQ(stored.attribute(AttributeKey::font, 0), titleAttributes().value(AttributeKey::font));
}

TEST_F(NotesTextView, StyleItemsShowOnMixedOrOffForTheSelectedLines)
{
    AttributedString text(QStringLiteral("Title\n"), titleAttributes());
    text.append(AttributedString(QStringLiteral("one\ntwo"), normalAttributes()));
    // The text is "Title\none\ntwo", 13 characters long, with the title line ending at position 5.
    ListItem* card = addCard(stage(0));
    card->setAttributedNotes(text);
    card->setNotesExpanded(true);
    show();
    ::NotesTextView* editor = edit(card);
    editor->setSelectedRanges({{0, text.length()}});
    // Validates the action against a fresh QAction with the item's identifier as its object name.
    // A true "mixedState" property wins over a checked state, and anything else reads "off".
    const auto state = [&](const QString& identifier, const QString& action) {
        QAction item;
        item.setObjectName(identifier);
        editor->validate(action, &item);
        return item.property("mixedState").toBool() ? QStringLiteral("mixed")
            : item.isChecked()                      ? QStringLiteral("on")
                                                    : QStringLiteral("off");
    };
    // Selecting everything touches the title and both body lines, so title and body are mixed and
    // header is off.
    EXPECT_EQ(state(::NotesTextView::formatAsTitleIdentifier, ::NotesTextView::formatAsTitleAction), "mixed");
    EXPECT_EQ(state(::NotesTextView::formatAsBodyIdentifier, ::NotesTextView::formatAsBodyAction), "mixed");
    EXPECT_EQ(state(::NotesTextView::formatAsHeaderIdentifier, ::NotesTextView::formatAsHeaderAction), "off");
    editor->setSelectedRanges({{8, 0}});
    // Position 8 is the "e" of "one", inside a body line only.
    EXPECT_EQ(state(::NotesTextView::formatAsBodyIdentifier, ::NotesTextView::formatAsBodyAction), "on");
    // A selection touches the line starting at its end, and the line its start is in.
    editor->setSelectedRanges({{0, 6}});
    EXPECT_EQ(state(::NotesTextView::formatAsTitleIdentifier, ::NotesTextView::formatAsTitleAction), "mixed");
    // {3, 2} covers "le", inside the title line, so title is on.
    editor->setSelectedRanges({{3, 2}});
    EXPECT_EQ(state(::NotesTextView::formatAsTitleIdentifier, ::NotesTextView::formatAsTitleAction), "on");
    // {5, 2} starts at the title's line break and ends inside "one", so it touches both lines and
    // body is mixed.
    editor->setSelectedRanges({{5, 2}});
    EXPECT_EQ(state(::NotesTextView::formatAsBodyIdentifier, ::NotesTextView::formatAsBodyAction), "mixed");

    // A style name of the wrong type says nothing about its line.
    editor->runProgrammaticChange([&] { editor->storage().addAttributes({{AttributeKey::noteStyleName, 7}}, {0, 6}); });
    editor->setSelectedRanges({{0, 0}});
    EXPECT_EQ(state(::NotesTextView::formatAsTitleIdentifier, ::NotesTextView::formatAsTitleAction), "off");
}

namespace {

// The column's side of cut, copy and paste.
class ColumnCommands : public ActionResponder
{
public:
    bool respondsTo(const QString& action) const override
    {
        return action == "copy:" || action == "paste:" || action == "cut:";
    }
    void perform(const QString& action, QObject*) override { performed.append(action); }
    QStringList performed;
};

} // namespace

TEST_F(NotesTextView, CopyWithoutSelectionAndPasteOfCardsGoToTheColumn)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Some text"));
    show();
    ::NotesTextView* editor = edit(card);
    // The column controller hosts the cell; here a stand-in records what reaches it.
    struct Column : public ListItemCellDelegate, public ColumnCommands
    {
        explicit Column(ListItemCellDelegate* real)
            : real(real)
        {
        }
        CardBoard* delegate() const override { return real->delegate(); }
        void selectItem(ListItem* item) override { real->selectItem(item); }
        void itemHeightChanged(ListItem* item, bool skip) override { real->itemHeightChanged(item, skip); }
        void scrollToShow(const QWidget* view, const QRect& rect) override { real->scrollToShow(view, rect); }
        std::optional<IndexPath> indexPathFor(const ListItem* item) override { return real->indexPathFor(item); }
        void addNewItem(const IndexPath& at) override { real->addNewItem(at); }
        bool canAddNewItem(const IndexPath& at) const override { return real->canAddNewItem(at); }
        void deleteSelectedItems() override { real->deleteSelectedItems(); }
        QColor colourBehindItems() const override { return real->colourBehindItems(); }
        ListItemCellDelegate* real;
    } fake(&column(0));
    // The fake column replaces the cell's delegate until the end of the test, when the real column
    // is put back.
    cell(card)->setDelegate(&fake);

    // With only a caret and nothing selected, Ctrl+C has no text to copy and goes to the column.
    editor->setSelectedRanges({{2, 0}});
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fake.performed, QStringList {"copy:"});
    // With "Some" selected, the copy stays in the editor and the column's list is unchanged.
    editor->setSelectedRanges({{0, 4}});
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fake.performed, QStringList {"copy:"}) << "selected text is copied as text";
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Some"));

    // The clipboard holds only the card type, so the paste item validates and the paste is handed
    // to the column.
    auto* cards = new QMimeData;
    cards->setData(::NotesTextView::cardDataType, "[]");
    QApplication::clipboard()->setMimeData(cards);
    QAction pasteItem;
    pasteItem.setObjectName(::NotesTextView::pasteIdentifier);
    EXPECT_TRUE(editor->validate(::NotesTextView::pasteAction, &pasteItem));
    editor->perform(::NotesTextView::pasteAction, &pasteItem);
    EXPECT_EQ(fake.performed, (QStringList {"copy:", "paste:"}));
    EXPECT_EQ(notes(card), QStringLiteral("Some text")) << "nothing pasted into the text";
    cell(card)->setDelegate(&column(0));
}

TEST_F(NotesTextView, ModifierKeysLeaveASelectionAsItIsAndTextTypedOverItIsBodyText)
{
    AttributedString text(QStringLiteral("Title\n"), titleAttributes());
    text.append(AttributedString(QStringLiteral("body #tag"), normalAttributes()));
    ListItem* card = addCard(stage(0));
    card->setAttributedNotes(text);
    card->setNotesExpanded(true);
    // The tag exists on the board, so "#tag" in the text is shown as a tag.
    builder.addTag(kanban, QStringLiteral("tag"));
    show();
    ::NotesTextView* editor = edit(card);
    const AttributedString shown = editor->storage().attributedString();
    editor->setSelectedRanges({{0, shown.length()}});
    // Pressing and releasing each modifier alone must not alter the selected text or its
    // attributes.
    for (const Qt::Key modifier : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt}) {
        QTest::keyPress(editor, modifier);
        QTest::keyRelease(editor, modifier);
    }
    EXPECT_EQ(editor->storage().attributedString(), shown);

    // The bold hash tag selected and typed over: the letter is body text, as typed at its start.
    editor->setSelectedRanges({{11, 4}});
    QTest::keyClick(editor, Qt::Key_X);
    EXPECT_EQ(notes(card), QStringLiteral("Title\nbody x"));
    EXPECT_EQ(editor->storage().attribute(AttributeKey::font, 11), normalAttributes().value(AttributeKey::font));
}

// Text typed over a selection, by any way of typing, lands on a line of the style of the
// selection's first character, in its font: the platform's text view types with the selection's
// first character's attributes. The line the selection ended in gave its style before.
TEST_F(NotesTextView, TextTypedOverASelectionTakesTheStyleOfItsFirstCharacter)
{
    AttributedString text(QStringLiteral("Title\n"), titleAttributes());
    text.append(AttributedString(QStringLiteral("Header\n"), headerAttributes()));
    QVariantMap ticked = checkListAttributes();
    ticked.insert(AttributeKey::isChecklistChecked, true);
    text.append(AttributedString(QStringLiteral("Item\n"), ticked));
    text.append(AttributedString(QStringLiteral("body one\nbody two"), normalAttributes()));
    // "Title\n" is 6 characters, "Header\n" 7 and "Item\n" 5, so the lines start at 6, 13 and 18.
    // The whole text is 35 characters long.
    const int header = 6;
    const int item = 13;
    const int body = 18;
    const int end = text.length();
    ListItem* card = addCard(stage(0));
    card->setNotesExpanded(true);
    show();

    struct Way
    {
        const char* name;
        std::function<void(::NotesTextView*)> type;
        QString typed;
    };
    const Way ways[] {
        {"a key", [](::NotesTextView* editor) { QTest::keyClick(editor, Qt::Key_X); }, QStringLiteral("x")},
        {"an input method",
            [](::NotesTextView* editor) {
                QInputMethodEvent commit;
                commit.setCommitString(QStringLiteral("é"));
                QApplication::sendEvent(editor, &commit);
            },
            QStringLiteral("é")},
        {"Return", [](::NotesTextView* editor) { QTest::keyClick(editor, Qt::Key_Return); }, QStringLiteral("\n")},
    };
    struct Selection
    {
        const char* name;
        // None: Ctrl+A with the caret at the end, which moves no caret.
        std::optional<TextRange> range;
        QVariantMap style;
    };
    // The ranges end at 21 inside "body one", at 35 from the header's middle, at 22 from the
    // ticked item, and at 30 inside "body two". Each one ends on a line of another style than its
    // first character.
    const Selection selections[] {
        {"everything by Ctrl+A", std::nullopt, titleAttributes()},
        {"from the title into the body", TextRange {0, body + 3}, titleAttributes()},
        {"from the header's middle on", TextRange {header + 2, end - header - 2}, headerAttributes()},
        {"from a ticked item into the body", TextRange {item, body + 4 - item}, ticked},
        {"from a body line's middle into the next", TextRange {body + 4, 8}, normalAttributes()},
    };
    for (const Way& way : ways) {
        for (const Selection& selection : selections) {
            SCOPED_TRACE(std::string(way.name) + " over " + selection.name);
            // The notes are reset and the cell reconfigured each round, since the previous way of
            // typing changed them.
            card->setAttributedNotes(text);
            cell(card)->configure();
            ::NotesTextView* editor = edit(card);
            // Ctrl+A selects from 0, so the typed text starts there.
            const int start = selection.range ? selection.range->location : 0;
            if (selection.range) {
                editor->setSelectedRanges({*selection.range});
            } else {
                // The caret is put at the end first, so Ctrl+A starts from a known place.
                editor->setSelectedRanges({{end, 0}});
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            }
            way.type(editor);
            // The expected text is the part before the selection, then the typed text, then the
            // part after it. For Ctrl+A the part after is empty.
            const QString expected = text.string().left(start) + way.typed
                + text.string().mid(selection.range ? selection.range->end() : end);
            ASSERT_EQ(notes(card), expected);
            const AttributedString stored = *card->getAttributedNotes();
            // The style name and the checked flag at the first typed character must match the
            // style of the selection's first character.
            for (const QString& key : {AttributeKey::noteStyleName, AttributeKey::isChecklistChecked})
                EXPECT_EQ(stored.attribute(key, start), selection.style.value(key)) << key.toStdString();
            // A line break typed ends its line in the style of the line it starts.
            if (way.typed != QStringLiteral("\n")) {
                EXPECT_EQ(stored.attribute(AttributeKey::font, start), selection.style.value(AttributeKey::font));
            }
            // Editing ends before the next round sets the notes anew.
            endEditing(card);
        }
    }
}

TEST_F(NotesTextView, TheEditorIsAsHighAsTheMeasuredNotes)
{
    struct Case
    {
        const char* name;
        AttributedString text;
    };
    AttributedString titled(QStringLiteral("A title\n"), titleAttributes());
    titled.append(
        AttributedString(QStringLiteral("and a body line that is long enough to wrap around the card's width twice "
                                        "or more, to be sure of it"),
            normalAttributes()));
    const QList<Case> cases {
        {"one line", AttributedString(QStringLiteral("Milk"), normalAttributes())},
        {"title and wrapped body", titled},
        {"three lines", AttributedString(QStringLiteral("a\nb\nc"), normalAttributes())},
        // Longer than a card shows: measured only as far as it shows.
        {"lines past the card's foot",
            AttributedString(QStringLiteral("a line of the notes\n").repeated(400), normalAttributes())},
        {"one paragraph past the card's foot",
            AttributedString(QStringLiteral("words in one long paragraph ").repeated(2000), normalAttributes())},
        {"lines ended by CR LF", AttributedString(QStringLiteral("one line\r\n").repeated(300), normalAttributes())},
    };
    // One card at a time at the top of the stage, where it shows.
    for (const Case& each : cases) {
        ListItem* card = addCard(stage(0));
        card->setAttributedNotes(each.text);
        card->setNotesExpanded(true);
        show();
        ::NotesTextView* editor = cell(card)->noteTextView();
        // The height must match heightToFit for the stored notes at the card's notes width, within
        // one pixel.
        EXPECT_NEAR(
            editor->intrinsicHeight(), heightToFit(*card->getAttributedNotes(), ::ListItemCellView::notesWidth), 1)
            << each.name;
        // Removing the columns and moving the card to the second stage leaves the first stage
        // empty for the next case.
        board.removeColumns();
        card->setColumn(stage(1));
    }
}

// The lines a card paints keep their shaped glyphs between paints: after every change, a word
// typed over by one as long included, the card paints as it does once all of it is shaped anew.
TEST_F(NotesTextView, ACardPaintsEachChangeAsItsNotesShapedAnew)
{
    AttributedString text(QStringLiteral("Title\n"), titleAttributes());
    text.append(AttributedString(QStringLiteral("one #tag words\nsecond line\nthird"), normalAttributes()));
    ListItem* card = addCard(stage(0));
    card->setAttributedNotes(text);
    card->setNotesExpanded(true);
    show();
    ::NotesTextView* editor = edit(card);
    // Grabs the viewport as it paints now, with any glyph shaping kept from earlier paints.
    const auto painted = [&] { return editor->viewport()->grab().toImage(); };
    const auto paintsAsShapedAnew = [&](const char* after) {
        const QImage kept = painted();
        QTextDocument* document = editor->document();
        // Marking the whole document dirty makes every line lay out and shape again. The two
        // images must be pixel-equal.
        editor->runProgrammaticChange([&] { document->markContentsDirty(0, document->characterCount()); });
        EXPECT_TRUE(kept == painted()) << after;
    };
    // A first paint shapes the lines before any change, so later paints have kept glyphs to reuse.
    painted();
    // {6, 3} is "one", replaced by "two", which is a word of the same length.
    editor->setSelectedRanges({{6, 3}});
    type(editor, QStringLiteral("two"));
    paintsAsShapedAnew("a word typed over");
    // Position 15 is the "w" of "words", and 11 characters reach into "second line", so the title
    // format covers both lines.
    editor->setSelectedRanges({{15, 11}});
    editor->formatSelectionAsTitle();
    paintsAsShapedAnew("a line made a title");
    // "two" kept the length of the text, so the original length minus 5 is still the start of
    // "third".
    editor->setSelectedRanges({{text.length() - 5, 0}});
    type(editor, QStringLiteral("#late "));
    paintsAsShapedAnew("a tag typed");
    ASSERT_EQ(notes(card), QStringLiteral("Title\ntwo #tag words\nsecond line\n#late third"));
}

TEST_F(NotesTextView, TypedWebAddressesBecomeLinksOpenedThroughTheOpener)
{
    ListItem* card = addCard(stage(0), QString());
    card->setNotesExpanded(true);
    show();
    ::NotesTextView* editor = edit(card);
    QList<QUrl> opened;
    // The opener only records each URL, so a click's effect can be counted.
    editor->setUrlOpener([&](const QUrl& url) { opened.append(url); });
    QTest::keyClicks(editor, "see www.example.org now");
    const AttributedString stored = *card->getAttributedNotes();
    // The address was typed without a scheme and is stored as a link with https added. Position 6
    // is inside the address, while position 1, in "see", carries no link.
    EXPECT_EQ(stored.attribute(AttributeKey::link, 6).toUrl().toString(), QStringLiteral("https://www.example.org"));
    EXPECT_FALSE(stored.attribute(AttributeKey::link, 1).isValid());
    // Gets the caret rectangle at position 8, inside the address. A click there calls the opener
    // exactly once with the stored link.
    const QRect word = editor->cursorRect([&] {
        QTextCursor at(editor->document());
        at.setPosition(8);
        return at;
    }());
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, word.center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(), QStringLiteral("https://www.example.org"));
}

} // namespace cards
