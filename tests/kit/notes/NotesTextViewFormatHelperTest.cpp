/*
 * Drives NotesTextViewFormatHelper through FakeEditor, a delegate that holds a text storage, a
 * selection, typing attributes and an UndoManager, and logs each callback by name.
 * INSTANTIATE_TEST_SUITE_P runs every test twice: once over AttributedStringTextStorage and once
 * over TextDocumentTextStorage on a QTextDocument. The tests cover how selections map to whole
 * lines, how format() restyles those lines and picks the typing style, and the order of the editor
 * callbacks. They also cover undo and redo of a style change, behaviour with no storage or no undo
 * manager, and how attachments get lines of their own.
 */
#include "PelorinsKit/notes/NotesTextViewFormatHelper.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/AttributedStringTextStorage.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelperDelegate.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"
#include "Platform/core/UndoManager.h"
#include "support/AttributedStringPrinting.h"

#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

// Lets gtest print a TextRange as {location, length} in failure messages instead of as raw bytes.
inline void PrintTo(const TextRange& range, std::ostream* out)
{
    *out << "{" << range.location << ", " << range.length << "}";
}

namespace {

// The notes editor as the helper sees it, over either form of text; it records what it is asked.
class FakeEditor : public NotesTextViewFormatHelperDelegate
{
public:
    // true wraps m_document in a TextDocumentTextStorage. m_document is declared before m_storage,
    // so it is built first and destroyed after the storage that points to it.
    explicit FakeEditor(bool overDocument)
    {
        if (overDocument)
            m_storage = std::make_unique<TextDocumentTextStorage>(&m_document);
        else
            m_storage = std::make_unique<AttributedStringTextStorage>();
    }

    NoteTextStorage* textStorage() const override { return m_storage.get(); }
    // Reads through the storage, and gives an empty string once a test has reset m_storage.
    QString string() const override { return m_storage ? m_storage->string() : QString(); }
    // Null once a test resets m_undoManager, as NoUndoManager_StylesWithoutRegistering does.
    UndoManager* undoManager() const override { return m_undoManager.get(); }
    QList<TextRange> selectedRanges() const override { return m_selection; }
    // Each setter records its name before storing the value, so m_calls gives the order in which
    // the helper called back.
    void setSelectedRanges(const QList<TextRange>& ranges) override
    {
        m_calls.append(QStringLiteral("setSelectedRanges"));
        m_selection = ranges;
    }
    QVariantMap typingAttributes() const override { return m_typing; }
    void setTypingAttributes(const QVariantMap& attributes) override
    {
        m_calls.append(QStringLiteral("setTypingAttributes"));
        m_typing = attributes;
    }
    // These three only record that they were called; they leave the text alone.
    void styleTags() override { m_calls.append(QStringLiteral("styleTags")); }
    void updateCellHeight() override { m_calls.append(QStringLiteral("updateCellHeight")); }
    void layoutCheckButtons() override { m_calls.append(QStringLiteral("layoutCheckButtons")); }

    // Copies the whole text with its attributes, for comparison with expected AttributedStrings.
    AttributedString text() const { return m_storage->attributedSubstring(TextRange {0, m_storage->length()}); }
    void setText(const AttributedString& text)
    {
        // Replaces everything in the storage directly, as test setup, without going through the
        // helper.
        m_storage->replaceCharacters(TextRange {0, m_storage->length()}, text);
    }

    QTextDocument m_document;
    std::unique_ptr<NoteTextStorage> m_storage;
    // Every test starts with an undo manager; a test resets it to run without one.
    std::unique_ptr<UndoManager> m_undoManager = std::make_unique<UndoManager>();
    QList<TextRange> m_selection;
    QVariantMap m_typing;
    // Delegate calls in the order they arrived, compared whole by Title_RestylesOnlyTheCaretsLine.
    QStringList m_calls;
};

// Appends runs, each in its own attributes. Callers end a line's text with its line feed, so the
// line feed takes that line's style.
AttributedString lines(const QList<std::pair<QString, QVariantMap>>& styledLines)
{
    AttributedString text;
    for (const auto& [line, attributes] : styledLines)
        text.append(AttributedString(line, attributes));
    return text;
}

// A one-character attachment whose link contents are a dictionary encoded by RichTextCodec: a link
// card as the notes hold it.
AttributedString linkCard()
{
    const QVariantMap link {{QStringLiteral("URL"), QUrl(QStringLiteral("https://example.org"))},
        {QStringLiteral("title"), QStringLiteral("Example")}, {QStringLiteral("body"), QString()}};
    return AttributedString::withAttachment(
        TextAttachment {AttributeKey::link, RichTextCodec::encodeDictionary(link), std::nullopt});
}

// True when any run in the range carries a key from knownAttributeNames(). It shows that
// attachment lines lose every note style key.
bool hasNoteStyleKey(const AttributedString& text, TextRange range)
{
    bool found = false;
    text.enumerateAttributes(range, [&found](const QVariantMap& attributes, TextRange) {
        // Once found is true it stays true, so later runs cannot clear it.
        for (const QString& key : knownAttributeNames())
            found = found || attributes.contains(key);
    });
    return found;
}

// Every behaviour runs over rich text and over the editor's document alike.
class NotesTextViewFormatHelperTest : public ::testing::TestWithParam<bool>
{
protected:
    // m_editor is declared before m_helper, so the editor already exists when the helper takes a
    // reference to it, and it outlives the helper.
    FakeEditor m_editor {GetParam()};
    NotesTextViewFormatHelper m_helper {m_editor};
};

TEST_P(NotesTextViewFormatHelperTest, LinesInSelection_FollowTheLineRules)
{
    const QString text = QStringLiteral("one\ntwo\nthree");
    struct Case
    {
        const char* name;
        QString text;
        QList<TextRange> ranges;
        QList<TextRange> lines;
    };
    // In "one\ntwo\nthree" the lines are {0,4}, {4,4} and {8,5}, each counting its line feed. A
    // range that ends exactly at a line start, such as {0,4}, leaves that next line out, but a
    // caret at a line start, {4,0}, picks the line {4,4}. A caret after a final line feed gets the
    // empty line {4,0}. With carets at 5 and 9, each new start line goes in front, giving {8,5}
    // then {4,4}.
    const QList<Case> cases {
        {"caret mid-line", text, {{5, 0}}, {{4, 4}}},
        {"caret at a line start", text, {{4, 0}}, {{4, 4}}},
        {"from inside a line to the next line's start", text, {{1, 3}}, {{0, 4}, {4, 4}}},
        {"from a line's start to the next line's start", text, {{0, 4}}, {{0, 4}}},
        {"from line 1 to line 3", text, {{1, 9}}, {{0, 4}, {4, 4}, {8, 5}}},
        {"caret in the last line", text, {{13, 0}}, {{8, 5}}},
        {"caret after the final line feed", QStringLiteral("one\n"), {{4, 0}}, {{4, 0}}},
        {"empty text", QString(), {{0, 0}}, {{0, 0}}},
        {"two carets: each start line goes to the front", text, {{5, 0}, {9, 0}}, {{8, 5}, {4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_helper.getLinesInSelection(c.ranges, c.text), c.lines);
    }
    m_editor.setText(AttributedString(text));
    m_editor.m_selection = {{9, 2}};
    // The no-argument overload reads the selection and text from the editor. {9,2} lies inside
    // "three", whose line is {8,5}.
    EXPECT_EQ(m_helper.getLinesInSelection(), QList<TextRange>({{8, 5}}));
}

TEST_P(NotesTextViewFormatHelperTest, Title_RestylesOnlyTheCaretsLine)
{
    m_editor.setText(
        lines({{QStringLiteral("first\n"), normalAttributes()}, {QStringLiteral("second"), normalAttributes()}}));
    // "second" starts at 6, so a caret at 8 puts only that line in play, and "first\n" keeps the
    // body style.
    m_editor.m_selection = {{8, 0}};

    m_helper.format(titleAttributes());

    EXPECT_EQ(m_editor.text(),
        lines({{QStringLiteral("first\n"), normalAttributes()}, {QStringLiteral("second"), titleAttributes()}}));
    EXPECT_EQ(m_editor.m_typing, titleAttributes());
    EXPECT_EQ(m_editor.m_selection, QList<TextRange>({{8, 0}}));
    // The test fixes the order of callbacks: typing attributes, cell height, selection restore,
    // check buttons, then tag styling.
    EXPECT_EQ(m_editor.m_calls,
        QStringList({QStringLiteral("setTypingAttributes"), QStringLiteral("updateCellHeight"),
            QStringLiteral("setSelectedRanges"), QStringLiteral("layoutCheckButtons"), QStringLiteral("styleTags")}));
}

TEST_P(NotesTextViewFormatHelperTest, Checklist_TogglesEachLineAndChoosesTheTypingStyle)
{
    for (const bool typingChecklist : {false, true}) {
        SCOPED_TRACE(typingChecklist);
        QVariantMap ticked = checkListAttributes();
        ticked.insert(AttributeKey::isChecklistChecked, true);
        m_editor.setText(lines({{QStringLiteral("done\n"), ticked}, {QStringLiteral("todo"), normalAttributes()}}));
        m_editor.m_selection = {{1, 6}};
        m_editor.m_typing = typingChecklist ? checkListAttributes() : normalAttributes();

        // A checklist format toggles each line on its own. The ticked checklist line turns to body
        // and loses its checked flag; the body line becomes an unticked checklist line.
        m_helper.format(checkListAttributes());

        EXPECT_EQ(m_editor.text(),
            lines({{QStringLiteral("done\n"), normalAttributes()}, {QStringLiteral("todo"), checkListAttributes()}}));
        // The typing style follows the typing style before the format, not the lines: from a
        // checklist it goes to body, and from body it goes to checklist.
        EXPECT_EQ(m_editor.m_typing, typingChecklist ? normalAttributes() : checkListAttributes());
    }
}

// Thousands of lines restyle as the few stretches of lines that end alike, not a change of the
// document a line, and each line still ends as it would alone.
TEST_P(NotesTextViewFormatHelperTest, Checklist_OfThousandsOfLinesRestylesStretchesOfLinesAtOnce)
{
    // Three stretches of 1000 lines each: body, then checklist, then body again, and every line
    // flips to the other style.
    constexpr int stretch = 1000;
    AttributedString before;
    AttributedString expected;
    for (int i = 0; i < 3 * stretch; ++i) {
        const QString line = QStringLiteral("task %1\n").arg(i);
        const bool checklist = i >= stretch && i < 2 * stretch;
        before.append(AttributedString(line, checklist ? checkListAttributes() : normalAttributes()));
        expected.append(AttributedString(line, checklist ? normalAttributes() : checkListAttributes()));
    }
    m_editor.setText(before);
    m_editor.m_selection = {{0, m_editor.m_storage->length()}};
    int changes = 0;
    // Counts contentsChange signals of m_document. Over rich text the document is never written,
    // so changes stays 0 in that form.
    QObject::connect(&m_editor.m_document, &QTextDocument::contentsChange, [&changes] { ++changes; });

    m_helper.format(checkListAttributes());

    EXPECT_EQ(m_editor.text(), expected);
    // At most 100 changes for 3000 lines shows the restyle works in stretches; one change per line
    // would give 3000.
    EXPECT_LE(changes, 100);
    // One undo restores all 3000 lines, so the whole format went in as a single step.
    m_editor.m_undoManager->undo();
    EXPECT_EQ(m_editor.text(), before);
}

TEST_P(NotesTextViewFormatHelperTest, Checklist_OnTheEmptyLastLineOnlySwitchesTypingBackToBody)
{
    const AttributedString text(QStringLiteral("item\n"), checkListAttributes());
    m_editor.setText(text);
    // 5 is after the final line feed, on the empty last line.
    m_editor.m_selection = {{5, 0}};
    m_editor.m_typing = checkListAttributes();

    m_helper.format(checkListAttributes());

    // The item line keeps its checklist style; only the typing style returns to body.
    EXPECT_EQ(m_editor.text(), text);
    EXPECT_EQ(m_editor.m_typing, normalAttributes());
}

TEST_P(NotesTextViewFormatHelperTest, Header_OnAChecklistLineDropsIndentAndCheckState)
{
    m_editor.setText(AttributedString(QStringLiteral("buy milk"), checkListAttributes()));
    m_editor.m_selection = {{3, 0}};

    m_helper.format(headerAttributes());

    // The header style replaces the line's whole attribute map instead of merging into it, so the
    // checklist's paragraph style (its indent) and the checked flag are gone.
    const QVariantMap attributes = m_editor.text().attributes(0);
    EXPECT_EQ(attributes, headerAttributes());
    EXPECT_FALSE(attributes.contains(AttributeKey::paragraphStyle));
    EXPECT_FALSE(attributes.contains(AttributeKey::isChecklistChecked));
}

TEST_P(NotesTextViewFormatHelperTest, StyleChange_UndoRestoresTheExactTextAndRedoStylesAgain)
{
    // A tag with its own colour and a struck-through run inside a title line.
    QVariantMap tag = titleAttributes();
    // The tag run adds a colour and a strike on top of the title style, so undo must restore
    // attributes that a style name alone would not give back.
    tag.insert(AttributeKey::foregroundColor, QColor(52, 199, 89));
    tag.insert(AttributeKey::strikethroughStyle, 1);
    const AttributedString before
        = lines({{QStringLiteral("Plan "), titleAttributes()}, {QStringLiteral("#work\n"), tag},
            {QStringLiteral("call Ann\n"), checkListAttributes()}, {QStringLiteral("rest"), normalAttributes()}});
    m_editor.setText(before);
    // "Plan #work\n" is 0 to 10 and the checklist line is 11 to 19, so {2,10} touches both lines
    // but not "rest".
    m_editor.m_selection = {{2, 10}};

    m_helper.format(headerAttributes());
    const AttributedString styled = m_editor.text();
    ASSERT_NE(styled, before);
    UndoManager& undo = *m_editor.m_undoManager;
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Style Change"));

    // Typing is cleared first. After undo it is the header style, which shows that undo sets it
    // itself rather than leaving it as it was.
    m_editor.m_typing = QVariantMap();
    undo.undo();
    EXPECT_EQ(m_editor.text(), before);
    EXPECT_EQ(m_editor.m_typing, headerAttributes());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Style Change"));

    // Redo gives back the styled text exactly, and the step can then be undone again.
    undo.redo();
    EXPECT_EQ(m_editor.text(), styled);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Style Change"));
    undo.undo();
    EXPECT_EQ(m_editor.text(), before);
}

// Lines from two carets come in no text order; undo still puts back exactly what was there.
TEST_P(NotesTextViewFormatHelperTest, StyleChange_OfSeveralSelectionsUndoesExactly)
{
    const AttributedString before = lines({{QStringLiteral("a\n"), normalAttributes()},
        {QStringLiteral("b\n"), checkListAttributes()}, {QStringLiteral("c"), normalAttributes()}});
    m_editor.setText(before);
    // The caret at 0 picks {0,2}; the caret at 5, after "c", picks {4,1}. getLinesInSelection
    // gives the later line first.
    m_editor.m_selection = {{0, 0}, {5, 0}};

    m_helper.format(titleAttributes());
    EXPECT_EQ(m_editor.text().attributes(4), titleAttributes());
    EXPECT_EQ(m_editor.text().attributes(0), titleAttributes());
    m_editor.m_undoManager->undo();
    EXPECT_EQ(m_editor.text(), before);
}

// The editor outlives a helper it replaces: the helper's steps go with it, and an undo then
// leaves the text alone.
TEST_P(NotesTextViewFormatHelperTest, StyleChanges_GoWithTheirHelper)
{
    m_editor.setText(AttributedString(QStringLiteral("line"), normalAttributes()));
    m_editor.m_selection = {{0, 0}};
    auto helper = std::make_unique<NotesTextViewFormatHelper>(m_editor);
    helper->format(titleAttributes());
    const AttributedString styled = m_editor.text();
    ASSERT_TRUE(m_editor.m_undoManager->canUndo());

    // Destroying the helper takes its steps out of the shared undo manager, so canUndo turns false
    // and a later undo leaves the styled text.
    helper.reset();
    EXPECT_FALSE(m_editor.m_undoManager->canUndo());
    m_editor.m_undoManager->undo();
    EXPECT_EQ(m_editor.text(), styled);
}

TEST_P(NotesTextViewFormatHelperTest, NoLinesOrLinesOutsideTheText_ChangeNothingAndNeverCrash)
{
    const AttributedString before(QStringLiteral("short"), normalAttributes());
    m_editor.setText(before);

    // With no lines there is no text change, no undo step and no delegate call at all, not even
    // for the typing attributes.
    m_helper.format(titleAttributes(), QList<TextRange>());
    EXPECT_EQ(m_editor.text(), before);
    EXPECT_FALSE(m_editor.m_undoManager->canUndo());
    EXPECT_TRUE(m_editor.m_calls.isEmpty());

    // A range starting at 40, past the five units of "short", changes nothing and does not crash;
    // an undo afterwards still leaves the text as it was.
    m_helper.format(titleAttributes(), QList<TextRange>({{40, 10}}));
    EXPECT_EQ(m_editor.text(), before);
    m_editor.m_undoManager->undo();
    EXPECT_EQ(m_editor.text(), before);
}

TEST_P(NotesTextViewFormatHelperTest, NoUndoManager_StylesWithoutRegistering)
{
    m_editor.m_undoManager.reset();
    m_editor.setText(AttributedString(QStringLiteral("line"), normalAttributes()));
    m_editor.m_selection = {{0, 0}};
    // With no undo manager the line is still restyled; there is simply nothing to register the
    // step with.
    m_helper.format(titleAttributes());
    EXPECT_EQ(m_editor.text().attributes(0), titleAttributes());
}

TEST_P(NotesTextViewFormatHelperTest, NoTextStorage_OnlySetsTheTypingStyle)
{
    m_editor.m_storage.reset();
    m_editor.m_selection = {{0, 0}};
    // With no storage there are no lines in the selection.
    EXPECT_TRUE(m_helper.getLinesInSelection().isEmpty());

    // format still sets the typing style but registers no undo step, since there is no text to
    // restyle.
    m_helper.format(titleAttributes(), QList<TextRange>({{0, 4}}));
    EXPECT_EQ(m_editor.m_typing, titleAttributes());
    EXPECT_FALSE(m_editor.m_undoManager->canUndo());
    // Called only to show that it returns without a storage.
    m_helper.ensureAttachmensOnItsOwnLine();
}

TEST_P(NotesTextViewFormatHelperTest, Format_LeavesNoStyleKeysOnAttachmentLines)
{
    AttributedString text(QStringLiteral("above\n"), normalAttributes());
    text.append(linkCard());
    text.append(AttributedString(QStringLiteral("\nbelow"), normalAttributes()));
    m_editor.setText(text);
    // The selection takes in all three lines: above, the attachment's line, and below.
    m_editor.m_selection = {{0, m_editor.m_storage->length()}};

    m_helper.format(titleAttributes());

    const AttributedString result = m_editor.text();
    // "above\n" ends at 5, so the attachment at 6 and its line feed at 7 form the line {6,2}.
    // format keeps every note style key off that line while the lines on either side take the
    // title style.
    EXPECT_FALSE(hasNoteStyleKey(result, TextRange {6, 2}));
    EXPECT_EQ(result.attributes(0), titleAttributes());
    EXPECT_EQ(result.attributes(8), titleAttributes());
    EXPECT_TRUE(result.attributes(6).contains(AttributeKey::attachment));
}

TEST_P(NotesTextViewFormatHelperTest, Attachments_GetLinesOfTheirOwn)
{
    const QString card(AttributedString::attachmentCharacter);
    struct Case
    {
        const char* name;
        AttributedString text;
        QString result;
    };
    AttributedString between(QStringLiteral("x"));
    between.append(linkCard());
    between.append(AttributedString(QStringLiteral("y")));
    AttributedString last(QStringLiteral("x\n"));
    last.append(linkCard());
    // A line feed goes in only on a side where the attachment lacks one: after "x" before it, and
    // after it before "y" or at the end of the text. Text with no attachment stays as it is.
    const QList<Case> cases {
        {"a character, an attachment and a character", between, QStringLiteral("x\n") + card + QStringLiteral("\ny")},
        {"an attachment ending the text", last, QStringLiteral("x\n") + card + QStringLiteral("\n")},
        {"no attachment", AttributedString(QStringLiteral("x y")), QStringLiteral("x y")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_editor.setText(c.text);
        m_helper.ensureAttachmensOnItsOwnLine();
        EXPECT_EQ(m_editor.m_storage->string(), c.result);
        // The attachment character keeps its own attributes wherever the line feeds moved it to.
        EXPECT_EQ(m_editor.text().attributes(int(c.result.indexOf(card))),
            c.text.attributes(int(c.text.string().indexOf(card))));
    }
}

// Given the lines a change touched, only their attachments are looked at: one off its line
// elsewhere stays as it is, and the lines grow by the line feeds put in.
TEST_P(NotesTextViewFormatHelperTest, Attachments_GetLinesOfTheirOwnInTheLinesGivenOnly)
{
    const QString card(AttributedString::attachmentCharacter);
    AttributedString text(QStringLiteral("a"));
    text.append(linkCard());
    text.append(AttributedString(QStringLiteral("b\nc")));
    text.append(linkCard());
    text.append(AttributedString(QStringLiteral("d")));
    m_editor.setText(text);
    // The units are a 0, card 1, b 2, line feed 3, c 4, card 5, d 6. {4,3} covers c, the second
    // card and d, so only the second card gets line feeds on both sides, and the first stays
    // between a and b.
    m_helper.ensureAttachmensOnItsOwnLine(TextRange {4, 3});
    EXPECT_EQ(m_editor.m_storage->string(),
        QStringLiteral("a") + card + QStringLiteral("b\nc\n") + card + QStringLiteral("\nd"));
}

// Names the two instances RichText (false) and Document (true) in test output.
INSTANTIATE_TEST_SUITE_P(BothForms, NotesTextViewFormatHelperTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Document" : "RichText"; });

} // namespace
