/*
 * Exercises checklist lines in a card's notes editor: Return inside and after items, a checklist
 * made on an empty line or in an empty note, a reused cell dropping boxes, keys sent to a box, a
 * box click with undo and redo, a box whose line is gone, and printed boxes. The fixture speeds up
 * box animation for each test and builds items from the checklist attributes plus a checked flag.
 * It reads results back two ways: lines() pairs each line with its checked state, and boxStates()
 * lists the state of each ChecklistButton in order.
 */
#include "Pelorins/card/AnimatedCheckButton.h"
#include "Pelorins/card/ChecklistButton.h"
#include "Pelorins/card/PrintableCheckButton.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "PelorinsKit/notes/TextAttachment.h"
#include "support/CardCellFixture.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTextBlock>

namespace {

class NotesChecklist : public CardCellFixture
{
protected:
    void SetUp() override
    {
        CardCellFixture::SetUp();
        // Shortens the box animation so that a click reports back to its line sooner.
        AnimatedCheckButton::setTimeScale(0.05);
    }
    // Puts the normal animation speed back so later tests see normal timing.
    void TearDown() override { AnimatedCheckButton::setTimeScale(1.0); }

    static AttributedString item(const QString& text, bool done)
    {
        QVariantMap attributes = checkListAttributes();
        attributes.insert(AttributeKey::isChecklistChecked, done);
        return AttributedString(text, attributes);
    }

    ListItem* cardWith(const AttributedString& notes)
    {
        ListItem* card = addCard(stage(0));
        card->setAttributedNotes(notes);
        card->setNotesExpanded(true);
        return card;
    }

    // Each line of the editor's text: "text:open", "text:done" or "text" for a line that is no
    // checklist line.
    static QStringList lines(NotesTextView* editor)
    {
        QStringList shown;
        const QString text = editor->string();
        int start = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            // Lines are walked by offset, each start moving on by the line's length plus one for
            // its line feed. For "a\n", starts are 0 and 2; the empty piece after a final line
            // feed starts at the text's size, so no attribute is read for it and it shows as plain
            // text.
            const QVariant state = start < text.size()
                ? editor->storage().attribute(AttributeKey::isChecklistChecked, start)
                : QVariant();
            shown.append(state.isValid() ? line + (state.toBool() ? ":done" : ":open") : line);
            start += int(line.size()) + 1;
        }
        return shown;
    }

    static QList<int> boxStates(NotesTextView* editor)
    {
        QList<int> states;
        // Buttons that are not ChecklistButton are skipped, so printable boxes never show up here.
        for (QAbstractButton* button : editor->checkButtons())
            if (auto* box = qobject_cast<ChecklistButton*>(button))
                states.append(box->state());
        return states;
    }

    // The box tells its line once its tick has been drawn: a while after the click, longer under load.
    void click(QAbstractButton* box)
    {
        auto* checklist = qobject_cast<ChecklistButton*>(box);
        ASSERT_NE(checklist, nullptr);
        // The spy is made before the click, so an early signal is not missed.
        QSignalSpy told(checklist, &ChecklistButton::checkUncheckLine);
        QTest::mouseClick(box, Qt::LeftButton);
        // Up to ten seconds for the animation to finish and the line to be told.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 10000));
        // Lets the undo group of the toggle close before the next keys, as a pause of the user does.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(NotesChecklist, ReturnGoesOnEndsOrLeavesTheChecklist)
{
    AttributedString titled(QStringLiteral("Plan"), titleAttributes());
    AttributedString twoItems = item(QStringLiteral("a\n"), false);
    twoItems.append(item(QStringLiteral("\n"), false));
    AttributedString linked = AttributedString::withAttachment(TextAttachment {AttributeKey::link,
        RichTextCodec::encodeDictionary({{QStringLiteral("URL"), QUrl(QStringLiteral("https://example.org"))},
            {QStringLiteral("title"), QStringLiteral("t")}, {QStringLiteral("body"), QStringLiteral("b")}}),
        std::nullopt});
    struct Case
    {
        const char* name;
        AttributedString notes;
        int caret;
        QStringList expected;
        QList<int> boxes;
        int caretAfter;
    };
    // A worked case: "milk" with the caret at 4 becomes "milk\n\n", so lines() gives a new open
    // item and then the empty piece past the last line feed, and the caret lands at 5.
    const QList<Case> cases {
        {"end of a last item without a line feed", item(QStringLiteral("milk"), false), 4, {"milk:open", ":open", ""},
            {0, 0}, 5},
        {"end of a done item's text", item(QStringLiteral("milk\n"), true), 4, {"milk:done", ":open", ""}, {1, 0}, 5},
        {"middle of a done item", item(QStringLiteral("milk\n"), true), 2, {"mi:done", "lk:done", ""}, {1, 1}, 3},
        {"an empty item", twoItems, 2, {"a:open", "", ""}, {0}, 2},
        {"after a title", titled, 4, {"Plan", ""}, {}, 5},
        {"after a link card", linked, 1, {QString(AttributedString::attachmentCharacter), ""}, {}, 2},
    };
    // An empty item, the second line of "a\n\n", ends the checklist on Return: its line turns
    // plain and only the first box is left.
    for (const Case& each : cases) {
        ListItem* card = cardWith(each.notes);
        // Removing the columns before show gives each case fresh views.
        board.removeColumns();
        show();
        NotesTextView* editor = edit(card);
        editor->setSelectedRanges({{each.caret, 0}});
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(lines(editor), each.expected) << each.name;
        EXPECT_EQ(boxStates(editor), each.boxes) << each.name;
        EXPECT_EQ(editor->textCursor().position(), each.caretAfter) << each.name;
        // Only the title and link-card cases go on to check that text typed on the new line is
        // body text.
        if (QString(each.name).startsWith("after")) {
            QTest::keyClicks(editor, "x");
            EXPECT_EQ(editor->storage().attribute(AttributeKey::noteStyleName, each.caretAfter).toString(),
                QStringLiteral("body"))
                << each.name;
        }
        EXPECT_EQ(card->getAttributedNotes()->string(), editor->string()) << each.name;
        // Ending the edit writes the notes back before the next case.
        endEditing(card);
    }
}

TEST_F(NotesChecklist, AChecklistMadeOnTheEmptyLastLineOrInAnEmptyNoteGetsItsBox)
{
    ListItem* card = cardWith(AttributedString(QStringLiteral("Buy\n"), normalAttributes()));
    ListItem* empty = addCard(stage(0), QString());
    // No notes at all, not an empty string.
    empty->setAttributedNotes(std::nullopt);
    empty->setNotesExpanded(true);
    show();
    NotesTextView* editor = edit(card);
    // Position 4 is the empty last line after "Buy\n".
    editor->setSelectedRanges({{4, 0}});
    editor->makeChecklist();
    // The new item needs a line feed after it, so the text becomes "Buy\n\n" while the caret stays
    // at 4.
    EXPECT_EQ(lines(editor), (QStringList {"Buy", ":open", ""}));
    EXPECT_EQ(boxStates(editor), QList<int> {0});
    EXPECT_EQ(editor->textCursor().position(), 4) << "the caret stays on the new item";
    QTest::keyClicks(editor, "eggs");
    EXPECT_EQ(lines(editor), (QStringList {"Buy", "eggs:open", ""}));
    endEditing(card);

    editor = edit(empty);
    editor->makeChecklist();
    // In an empty note the box appears without a line feed being added.
    EXPECT_EQ(editor->string(), QString()) << "no line feed is added";
    EXPECT_EQ(boxStates(editor), QList<int> {0});
    QTest::keyClicks(editor, "first");
    EXPECT_EQ(lines(editor), QStringList {"first:open"});
    // The item made in the first card must keep its unchecked state after another card was edited.
    EXPECT_EQ(card->getAttributedNotes()->attribute(AttributeKey::isChecklistChecked, 4), QVariant(false))
        << "made on the line of an earlier card stays";
    EXPECT_EQ(empty->getAttributedNotes()->attribute(AttributeKey::isChecklistChecked, 0), QVariant(false));
}

// A cell that showed notes ending in a checklist item shows whatever it shows next without a box
// or an indent on its empty line: a new card, notes ending in a line break, or notes undone to
// nothing. A new card showed an empty box until its first letter.
TEST_F(NotesChecklist, ACellShowingNotesAfterAChecklistDrawsNoBoxOnTheirEmptyLine)
{
    AttributedString list(QStringLiteral("List\n"), titleAttributes());
    list.append(item(QStringLiteral("Milk"), true));
    ListItem* checklist = cardWith(list);
    ListItem* fresh = addCard(stage(0), QString());
    fresh->setAttributedNotes(std::nullopt);
    ListItem* endsInBreak = cardWith(AttributedString(QStringLiteral("Buy\n"), normalAttributes()));
    show();
    ::ListItemCellView* shown = cell(checklist);
    NotesTextView* editor = shown->noteTextView();
    const struct
    {
        const char* name;
        std::function<void()> show;
    } nexts[] {
        {"a new card", [&] { shown->setObjectValue(fresh); }},
        {"notes ending in a line break", [&] { shown->setObjectValue(endsInBreak); }},
        {"its notes undone to nothing", [&] { shown->restoreNotes(AttributedString()); }},
    };
    for (const auto& next : nexts) {
        SCOPED_TRACE(next.name);
        shown->setObjectValue(checklist);
        // The done Milk item gives one box in state 1 before each switch.
        ASSERT_EQ(boxStates(editor), QList<int> {1});
        next.show();
        editor->setFocus(Qt::MouseFocusReason);
        // Focusing and laying out the boxes would bring back any box left over from the checklist.
        editor->layoutCheckButtons();
        EXPECT_TRUE(editor->checkButtons().isEmpty());
        // The last line keeps no checklist indent.
        EXPECT_EQ(editor->document()->lastBlock().blockFormat().leftMargin(), 0);
        // Moving focus to the cell ends the edit, so the next round starts from a shown card.
        shown->setFocus(Qt::OtherFocusReason);
    }
}

// Keys a checklist box holding the keyboard does not take pass up to the notes, which show no
// caret: they never reach the text (they reached its last line). The box answers Space alone.
TEST_F(NotesChecklist, KeysABoxDoesNotTakeNeverReachTheNotes)
{
    AttributedString notes(QStringLiteral("List\n"), titleAttributes());
    notes.append(item(QStringLiteral("Drag the card"), false));
    ListItem* card = cardWith(notes);
    show();
    NotesTextView* editor = cell(card)->noteTextView();
    QAbstractButton* box = editor->checkButtons().value(0);
    ASSERT_NE(box, nullptr);
    // The box is never a Tab stop of the window.
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus) << "no Tab stop of the window";
    // The box can still be given focus directly, which is what the keys below need.
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(box, "AGAIN");
    QTest::keyClick(box, Qt::Key_Return);
    // Letters and Return sent to the box leave the text as it was.
    EXPECT_EQ(this->notes(card), QStringLiteral("List\nDrag the card"));
    EXPECT_FALSE(editor->isFirstResponder());
}

TEST_F(NotesChecklist, ClickingABoxTicksItsLineOnlyWithUndoAndRedo)
{
    AttributedString notes = item(QStringLiteral("one\ntwo\nthree"), false);
    ListItem* card = cardWith(notes);
    show();
    NotesTextView* editor = edit(card);
    editor->setSelectedRanges({{0, 0}});
    // After typing "Top ", the text reads "Top one\ntwo\nthree" and the second line starts at
    // index 8.
    type(editor, "Top ");
    ASSERT_EQ(editor->checkButtons().size(), 3);
    click(editor->checkButtons().at(1));
    EXPECT_EQ(lines(editor), (QStringList {"Top one:open", "two:done", "three:open"}));
    EXPECT_EQ(boxStates(editor), (QList<int> {0, 1, 0}));
    EXPECT_EQ(undo.undoActionName(), NotesTextView::toggleChecklistActionName);
    EXPECT_EQ(card->getAttributedNotes()->attribute(AttributeKey::isChecklistChecked, 8), QVariant(true))
        << "written into the card";

    editor->setSelectedRanges({{0, 0}});
    type(editor, "A");
    // The first undo removes the typed "A", leaving the toggle on top of the stack; the second
    // undo unticks the line.
    undo.undo();
    EXPECT_EQ(undo.undoActionName(), NotesTextView::toggleChecklistActionName);
    undo.undo();
    EXPECT_EQ(lines(editor), (QStringList {"Top one:open", "two:open", "three:open"}));
    EXPECT_EQ(boxStates(editor), (QList<int> {0, 0, 0}));
    // Redo ticks the second line again and brings its box back to state 1.
    undo.redo();
    EXPECT_EQ(lines(editor), (QStringList {"Top one:open", "two:done", "three:open"}));
    EXPECT_EQ(boxStates(editor), (QList<int> {0, 1, 0}));
}

TEST_F(NotesChecklist, ABoxWhoseLineIsGoneTogglesAndRecordsNothing)
{
    ListItem* card = cardWith(item(QStringLiteral("one\ntwo"), false));
    show();
    NotesTextView* editor = edit(card);
    auto* second = qobject_cast<ChecklistButton*>(editor->checkButtons().at(1));
    ASSERT_NE(second, nullptr);
    // The text changes under the box before it tells its line.
    editor->runProgrammaticChange([&] { editor->storage().replaceCharacters({3, 4}, AttributedString()); });
    const AttributedString before = editor->storage().attributedString();
    const bool couldUndo = undo.canUndo();
    // Called directly with the stale box, as if its animation had just ended.
    editor->checkUncheckLine(second);
    EXPECT_EQ(editor->storage().attributedString(), before);
    // The undo stack is left as it was before the call.
    EXPECT_EQ(undo.canUndo(), couldUndo);
}

TEST_F(NotesChecklist, PrintedNotesShowPlainBoxesWithTheLinesStates)
{
    ::NotesTextView printed;
    // A standalone editor with no card, set up and sized by hand.
    printed.setup();
    printed.resize(284, 200);
    AttributedString notes = item(QStringLiteral("one\n"), true);
    notes.append(AttributedString(QStringLiteral("plain\n"), normalAttributes()));
    notes.append(item(QStringLiteral("two"), false));
    printed.runProgrammaticChange([&] { printed.storage().setAttributedString(notes); });
    // Laying out boxes builds them without the view being shown.
    printed.layoutCheckButtons();
    // Two checklist lines give two boxes; the plain line gets none.
    ASSERT_EQ(printed.checkButtons().size(), 2);
    QList<bool> states;
    for (QAbstractButton* button : printed.checkButtons()) {
        auto* box = qobject_cast<PrintableCheckButton*>(button);
        ASSERT_NE(box, nullptr);
        states.append(box->isChecked());
    }
    EXPECT_EQ(states, (QList<bool> {true, false}));
    printed.show();
    // Clicking a printed box leaves the notes unchanged.
    QTest::mouseClick(printed.checkButtons().at(1), Qt::LeftButton);
    EXPECT_EQ(printed.storage().attributedString(), notes) << "a printed box has no action";
}
