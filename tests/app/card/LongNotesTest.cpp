#include "app/card/LongNotesFixture.h"
#include "Pelorins/card/ChecklistButton.h"
#include "Pelorins/card/DeferredSave.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/ParagraphStyle.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "PelorinsKit/notes/TextMeasures.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/widgets/SectionedListView.h"
#include "support/TextShapes.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>
#include <QUrl>
#include <functional>
#include <private/qtextengine_p.h>

namespace cards {

// Typed text in long notes reaches the card with the save that follows; the bytes stored are
// those a whole write of the notes as typed gives, and the typing is one step to undo.
TEST_F(LongNotes, TypingIsStoredAsAWholeWriteStoresItAndUndoneInOneStep)
{
    const auto [card, editor] = editLongCard();
    const QByteArray before = card->attributedNotesData();
    ASSERT_GT(editor->storage().length(), ::ListItemCellView::notesWrittenAtOnce);
    type(editor, QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Return);
    type(editor, QStringLiteral("new words"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    const int saves = board.saves;
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.saves > saves; }, 3000));

    ListItem* rewritten = addCard(stage(1));
    rewritten->setAttributedNotesNewNote(editor->storage().attributedString());
    EXPECT_EQ(card->attributedNotesData(), rewritten->attributedNotesData()) << "byte for byte";
    EXPECT_TRUE(notes(card).startsWith(QStringLiteral("Longabc\nnew word notes\n")));
    EXPECT_EQ(tagNames(card), QStringList {QStringLiteral("big")});

    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
    undo.undo();
    EXPECT_EQ(notes(card).left(20), QStringLiteral("Long notes\nline 0 of")) << "one step undoes all of the typing";
    EXPECT_EQ(card->attributedNotesData(), before);
}

// The save that follows typing in long notes makes them ready for the store on another thread
// and saves them as they were when it began: the event loop runs meanwhile, keys typed then go
// with the next save, and nothing typed is lost or stored in part.
TEST_F(LongNotes, TheTypingSaveEncodesElsewhereAndKeysTypedMeanwhileGoWithTheNext)
{
    const auto [card, editor] = editLongCard();
    const QByteArray before = card->attributedNotesData();
    type(editor, QStringLiteral("abc"));
    const int saves = board.saves;
    // The pause ends: the save begins, and the event loop turns before it ends.
    beginTypingSave(cell(card));
    EXPECT_EQ(board.saves, saves) << "nothing saved before the notes are encoded";
    EXPECT_EQ(card->attributedNotesData(), before);
    QTest::keyClicks(editor, QStringLiteral("def"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return board.saves > saves; }, 3000));
    EXPECT_TRUE(notes(card).startsWith(QStringLiteral("Longabc notes\n"))) << "saved as typed when the save began";
    EXPECT_TRUE(cell(card)->hasUnwrittenNotes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cell(card)->hasUnwrittenNotes() && board.saves > saves + 1; }, 3000));
    ListItem* rewritten = addCard(stage(1));
    rewritten->setAttributedNotesNewNote(editor->storage().attributedString());
    EXPECT_EQ(card->attributedNotesData(), rewritten->attributedNotesData());
    EXPECT_TRUE(notes(card).startsWith(QStringLiteral("Longabcdef notes\n")));
}

// Notes encoded for a save that come back after the card was written another way (editing ended,
// typing undone, the cell given another card) are dropped: what was written then stays.
TEST_F(LongNotes, NotesEncodedForASaveNeverOverwriteNotesWrittenMeanwhile)
{
    struct Case
    {
        const char* name;
        std::function<void(ListItem* card)> meanwhile;
        QString expected;
    };
    const QList<Case> cases {
        {"editing ended", [this](ListItem* card) { endEditing(card); }, QStringLiteral("Longabcdef notes\n")},
        {"typing undone", [this](ListItem*) { undo.undo(); }, QStringLiteral("Long notes\n")},
        {"the cell given another card", [this](ListItem* card) { cell(card)->setObjectValue(addCard(stage(1))); },
            QStringLiteral("Longabcdef notes\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [card, editor] = editLongCard();
        type(editor, QStringLiteral("abc"));
        beginTypingSave(cell(card));
        QTest::keyClicks(editor, QStringLiteral("def"));
        c.meanwhile(card);
        const QByteArray written = card->attributedNotesData();
        // Long enough for the encoded notes to come back.
        QTest::qWait(300);
        EXPECT_EQ(card->attributedNotesData(), written);
        EXPECT_TRUE(notes(card).startsWith(c.expected)) << notes(card).left(20).toStdString();
        board.removeColumns();
        undo.removeAllActions();
        for (KanbanColumn* each : kanban->column()) {
            for (ListItem* left : each->item())
                store.context().deleteObject(left);
        }
    }
}

// Ending editing, or any action of the card, writes what was typed at once.
TEST_F(LongNotes, WhatIsTypedReachesTheCardWhenEditingEnds)
{
    ListItem* card = showExpanded(longNotes(3000));
    ::NotesTextView* editor = edit(card);
    placeCaret(editor, 0);
    type(editor, QStringLiteral("Very "));
    EXPECT_TRUE(cell(card)->hasUnwrittenNotes());
    endEditing(card);
    EXPECT_FALSE(cell(card)->hasUnwrittenNotes());
    EXPECT_TRUE(notes(card).startsWith(QStringLiteral("Very Long notes\n")));
}

// Nothing the cell tells or saves, nor the end of a typing step or a copy of all of the notes,
// costs the next keystroke the whole notes: it reads nothing whole and moves only its piece. The
// card is still named by its first line as typed, and the copy keeps the notes as they were.
TEST_F(LongNotes, WhatIsHeldElsewhereCostsTheNextKeyOnlyItsPiece)
{
    const auto [card, editor] = editLongCard();
    ASSERT_FALSE(QAccessible::isActive());
    const TextDocumentTextStorage& storage = editor->storage();
    const auto keyTouchesItsPiece = [&](Qt::Key key) {
        const int readWhole = storage.timesReadWhole();
        QTest::keyClick(editor, key);
        return storage.timesReadWhole() == readWhole
            && storage.pieces().charactersTouchedByLastEdit() <= 2 * ChunkedAttributedString::pieceLength;
    };
    type(editor, QStringLiteral("abc"));
    EXPECT_EQ(cell(card)->accessibleName(), QStringLiteral("Longabc notes"));
    const int saves = board.saves;
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.saves > saves && !cell(card)->hasUnwrittenNotes(); }, 3000));
    EXPECT_TRUE(keyTouchesItsPiece(Qt::Key_D)) << "after the save";
    // Moving the caret ends the typing step: the next starts from the notes as they are.
    QTest::keyClick(editor, Qt::Key_Right);
    EXPECT_TRUE(keyTouchesItsPiece(Qt::Key_E)) << "after the caret moved";
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(keyTouchesItsPiece(Qt::Key_F)) << "after Select All and Copy";
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Longabcd enotes\n")));
    // Read when asked for, as typed.
    EXPECT_TRUE(cell(card)->accessibleNotes().startsWith(QStringLiteral("fLongabcd enotes\nline 0 of text #big\n")));
}

// A keystroke in long notes changes the piece of the text its line is in, and what follows it
// (links, tags, the chevron, the card's name) reads the lines it changed:
// nothing puts the whole notes together or moves the text behind the line.
TEST_F(LongNotes, AKeystrokeTouchesItsLinesNotTheWholeNotes)
{
    const auto [card, editor] = editLongCard();
    const TextDocumentTextStorage& storage = editor->storage();
    ASSERT_GT(storage.length(), 8 * ChunkedAttributedString::pieceLength);
    // The first key of an editing session brings the card's tags in line with all of the notes.
    type(editor, QStringLiteral("a"));
    const int readWhole = storage.timesReadWhole();
    const std::function<void()> keys[] = {
        [&] { type(editor, QStringLiteral("b")); },
        [&] { QTest::keyClick(editor, Qt::Key_Return); },
        [&] { type(editor, QStringLiteral("www.example.com  ")); },
        [&] { QTest::keyClick(editor, Qt::Key_Backspace); },
    };
    for (const auto& key : keys) {
        key();
        EXPECT_LE(storage.pieces().charactersTouchedByLastEdit(), 2 * ChunkedAttributedString::pieceLength);
        EXPECT_EQ(storage.timesReadWhole(), readWhole);
    }
    EXPECT_EQ(storage.substring({0, 29}), QStringLiteral("Longab\nwww.example.com  notes"));
    EXPECT_EQ(storage.attribute(AttributeKey::link, 10), QUrl(QStringLiteral("https://www.example.com")));
    EXPECT_EQ(cell(card)->accessibleName(), QStringLiteral("Longab"));
    EXPECT_EQ(storage.pieces().attributedString(), storage.attributedString());
}

// The column measures a card whose typing has not reached it yet by the notes typed: its height
// is the one a fresh measure of the written card gives.
TEST_F(LongNotes, ACardKeepsTheHeightAFreshMeasureGives)
{
    struct Case
    {
        const char* name;
        bool expanded;
    };
    for (const Case& each : {Case {"collapsed", false}, Case {"expanded", true}}) {
        ListItem* card = addCard(stage(0));
        card->setAttributedNotesNewNote(longNotes(3000));
        card->setNotesExpanded(each.expanded);
        show();
        ::NotesTextView* editor = edit(card);
        const int before = cell(card)->height();
        placeCaret(editor, 10);
        // The first line grows long enough to wrap twice.
        type(editor, QStringLiteral(" and a great many more words besides, enough to wrap the title of the card"));
        QCoreApplication::processEvents();
        const int shown = cell(card)->height();
        if (!each.expanded) {
            EXPECT_GT(shown, before) << "the first line wraps";
        }
        // Written, and measured afresh.
        endEditing(card);
        board.setItemHeightCache({});
        cell(card)->updateCellHeight(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, cell(card)->height()) << each.name;
        board.removeColumns();
    }
}

// The card's tags follow the lines changed: a tag named elsewhere stays, one named nowhere else
// goes, from the card and the board.
TEST_F(LongNotes, TagsFollowTheChangedLinesAgainstTheRestOfTheNotes)
{
    ListItem* card = addCard(stage(0));
    card->setAttributedNotesNewNote(AttributedString(QStringLiteral("#a first\n#b second\nthird\n")
            + QStringLiteral("filler line\n").repeated(40) + QStringLiteral("#a last"),
        normalAttributes()));
    card->setNotesExpanded(true);
    show();
    ::NotesTextView* editor = edit(card);
    editor->updateCardTags();
    const auto boardNames = [this] {
        QStringList names;
        for (const Tag* tag : kanban->tags())
            if (!tag->isDeleted())
                names.append(tag->name());
        names.sort();
        return names;
    };
    struct Step
    {
        const char* name;
        std::function<void()> edit;
        QStringList cardTags;
    };
    const auto erase = [editor](int from, int count) {
        QTextCursor selection(editor->document());
        selection.setPosition(from);
        selection.setPosition(from + count, QTextCursor::KeepAnchor);
        editor->setTextCursor(selection);
        QTest::keyClick(editor, Qt::Key_Backspace);
    };
    const QList<Step> steps {
        {"one of two #a goes", [&] { erase(0, 3); }, {QStringLiteral("a"), QStringLiteral("b")}},
        {"the other #a goes",
            [&] {
                const int at = int(editor->string().lastIndexOf(QStringLiteral("#a")));
                erase(at, 2);
            },
            {QStringLiteral("b")}},
        {"#b grows into #bx",
            [&] {
                placeCaret(editor, int(editor->string().indexOf(QStringLiteral("#b"))) + 2);
                type(editor, QStringLiteral("x"));
            },
            {QStringLiteral("bx")}},
        {"#c typed",
            [&] {
                placeCaret(editor, int(editor->string().indexOf(QStringLiteral("third"))));
                type(editor, QStringLiteral("#c "));
            },
            {QStringLiteral("bx"), QStringLiteral("c")}},
    };
    for (const Step& step : steps) {
        step.edit();
        EXPECT_EQ(tagNames(card), step.cardTags) << step.name;
        EXPECT_EQ(boardNames(), step.cardTags) << step.name << ": the board keeps the tags in use only";
    }
}

// The first change of an editing session brings the card's tags in line with all of its notes,
// their names read as the notes went in: a tag named far below is added, one the notes do not
// name leaves, and so does the name the change took from its line, named nowhere else.
TEST_F(LongNotes, TheFirstChangeBringsTheCardsTagsInLineWithAllOfTheNotes)
{
    ListItem* card = addCard(stage(0));
    AttributedString notes(QStringLiteral("#once first\n"), normalAttributes());
    notes.append(longNotes(3000));
    notes.append(AttributedString(QStringLiteral("\n#far below"), normalAttributes()));
    card->setAttributedNotesNewNote(notes);
    card->setNotesExpanded(true);
    card->setTags({builder.addTag(kanban, QStringLiteral("gone"))});
    show();
    ::NotesTextView* editor = edit(card);
    placeCaret(editor, 1);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_TRUE(editor->string().startsWith(QStringLiteral("#nce first\n")));
    // A tag the card carries without a hashtag stays with it.
    EXPECT_EQ(tagNames(card),
        (QStringList {QStringLiteral("big"), QStringLiteral("far"), QStringLiteral("gone"), QStringLiteral("nce")}));
}

// With the notes' tag names read while the user had not typed yet, the first change reads only
// the lines it changed, and the card's tags come out as a reading of the whole notes gives them.
TEST_F(LongNotes, TheFirstChangeAfterTheNamesWereReadReadsItsLinesAlone)
{
    ListItem* card = addCard(stage(0));
    AttributedString notes(QStringLiteral("#once first\n"), normalAttributes());
    notes.append(longNotes(3000));
    notes.append(AttributedString(QStringLiteral("\n#far below"), normalAttributes()));
    card->setAttributedNotesNewNote(notes);
    card->setNotesExpanded(true);
    card->setTags({builder.addTag(kanban, QStringLiteral("gone")), builder.addTag(kanban, QStringLiteral("far"))});
    show();
    ::NotesTextView* editor = edit(card);
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->tagNamesReadAhead(); }, 5000));
    placeCaret(editor, 1);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_LE(editor->charactersReadForTags(), int(QStringLiteral("#nce first\n").size()));
    QStringList names;
    for (const Tag* tag : card->tags())
        names.append(tag->name());
    EXPECT_EQ(names,
        (QStringList {QStringLiteral("gone"), QStringLiteral("far"), QStringLiteral("nce"), QStringLiteral("big")}))
        << "the card's tags kept, one without a hashtag too, then the new ones as the notes name them";
    // Later keys read their lines, as before.
    placeCaret(editor, 0);
    type(editor, QStringLiteral("#x "));
    EXPECT_EQ(tagNames(card),
        (QStringList {QStringLiteral("big"), QStringLiteral("far"), QStringLiteral("gone"), QStringLiteral("nce"),
            QStringLiteral("x")}));
}

// Text changed elsewhere than by the user after the names were read (here a tag far below given
// a new name) leaves them stale: the first change reads the whole notes and the card takes that tag.
TEST_F(LongNotes, NamesReadBeforeTheTextChangedElsewhereAreNotUsed)
{
    const auto [card, editor] = editLongCard();
    ASSERT_TRUE(QTest::qWaitFor([editor = editor] { return editor->tagNamesReadAhead(); }, 5000));
    const int far = int(editor->string().indexOf(QStringLiteral("line 2000 of text #big"))) + 19;
    editor->runProgrammaticChange([&] {
        QTextCursor tag(editor->document());
        tag.setPosition(far);
        tag.setPosition(far + 3, QTextCursor::KeepAnchor);
        tag.insertText(QStringLiteral("renamed"));
    });
    EXPECT_FALSE(editor->tagNamesReadAhead());
    type(editor, QStringLiteral("a"));
    EXPECT_EQ(tagNames(card), (QStringList {QStringLiteral("big"), QStringLiteral("renamed")}));
}

// Lines far below what a card shows are left out of its layout; those that come up when lines
// above go are laid out again, and the editor stays as high as its notes measure.
TEST_F(LongNotes, LinesComingUpIntoTheCardAreShown)
{
    ListItem* card = showExpanded(longNotes(3000));
    ::NotesTextView* editor = edit(card);
    QTextDocument* document = editor->document();
    EXPECT_FALSE(document->lastBlock().isVisible()) << "the foot of long notes is not laid out";
    const auto check = [&](const char* when) {
        EXPECT_NEAR(editor->intrinsicHeight(),
            heightToFit(editor->storage().attributedString(), ::ListItemCellView::notesWidth), 1)
            << when;
        // The first line below the card's foot is laid out, and every one above it.
        QAbstractTextDocumentLayout* layout = document->documentLayout();
        QTextBlock block = document->begin();
        for (; block.isValid() && layout->blockBoundingRect(block).top() <= heightToFitContainer; block = block.next())
            ASSERT_TRUE(block.isVisible()) << when << ", line " << block.blockNumber();
        EXPECT_TRUE(block.isVisible()) << when;
    };
    check("shown");
    // The first 2,000 lines go at once.
    QTextCursor selection(document);
    selection.setPosition(0);
    selection.setPosition(document->findBlockByNumber(2000).position(), QTextCursor::KeepAnchor);
    editor->setTextCursor(selection);
    QTest::keyClick(editor, Qt::Key_Backspace);
    check("after the first lines went");
    EXPECT_TRUE(editor->string().startsWith(QStringLiteral("line 1999 of text #big\n")));
    // Many lines come in at the top.
    placeCaret(editor, 0);
    for (int i = 0; i < 300; ++i)
        QTest::keyClick(editor, Qt::Key_Return);
    check("after lines were added above");
}

// One paragraph far longer than a card shows: the card holds only its start and lays out only the
// lines it shows as it is shown, and at each keystroke no further than a card or two past the
// caret's line, and stays as high as its notes measure; a click into it holds it whole.
TEST_F(LongNotes, AParagraphFarLongerThanTheCardIsLaidOutOnlyAsFarAsItShows)
{
    const AttributedString paragraph(
        QStringLiteral("words in one paragraph far longer than a card shows ").repeated(800), normalAttributes());
    ListItem* card = showExpanded(paragraph);
    ::NotesTextView* editor = cell(card)->noteTextView();
    // About 130 lines show of some 900.
    const auto linesLaidOut = [editor] { return editor->document()->begin().layout()->lineCount(); };
    const int shown = linesLaidOut();
    EXPECT_LT(shown, 200) << "shown";
    EXPECT_LT(editor->storage().length(), paragraph.length()) << "shown";
    EXPECT_NEAR(editor->intrinsicHeight(), heightToFit(paragraph, ::ListItemCellView::notesWidth), 1);
    EXPECT_NEAR(cell(card)->height(),
        ::ListItemCellView::fixedHeight + heightToFit(paragraph, ::ListItemCellView::notesWidth), 1);
    clickInto(card);
    EXPECT_EQ(editor->storage().attributedString(), paragraph) << "edited";
    for (const int position : {0, paragraph.length() / 2, paragraph.length()}) {
        placeCaret(editor, position);
        type(editor, QStringLiteral("x"));
        const QTextCursor caret = editor->textCursor();
        const QTextLine line = caret.block().layout()->lineForTextPosition(caret.positionInBlock());
        ASSERT_TRUE(line.isValid()) << "typed at " << position;
        EXPECT_LT(linesLaidOut(), std::max(shown, line.lineNumber() + 2 * shown)) << "typed at " << position;
    }
    EXPECT_NEAR(editor->intrinsicHeight(),
        heightToFit(editor->storage().attributedString(), ::ListItemCellView::notesWidth), 1);
}

// Keys typed far down a paragraph far longer than the card leave its first lines as they were:
// the card keeps the height its first lines gave it, read off them, not measured afresh from the
// whole text at every key.
void LongNotes::typeFarDownALongParagraph(const QString& text, bool atEnd)
{
    const AttributedString paragraph(text, normalAttributes());
    ListItem* card = showExpanded(paragraph);
    ::NotesTextView* editor = clickInto(card);
    const qreal measured = heightToFit(paragraph, ::ListItemCellView::notesWidth);
    if (atEnd)
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    else
        placeCaret(editor, paragraph.length() / 2);
    for (const QString& key : {QStringLiteral("x"), QStringLiteral("y")}) {
        type(editor, key);
        const std::optional<qreal> laidOut = cell(card)->laidOutNotesHeight(::ListItemCellView::notesWidth);
        ASSERT_TRUE(laidOut) << "typed " << qPrintable(key);
        EXPECT_DOUBLE_EQ(*laidOut, measured) << "typed " << qPrintable(key);
    }
}

TEST_F(LongNotes, KeysTypedFarDownALongParagraphKeepTheCardMeasuredOffItsFirstLines)
{
    typeFarDownALongParagraph(QStringLiteral("words in one paragraph far longer than a card shows ").repeated(800), false);
}

// So too at the end of a web address, which each key gives its new link over the whole of it.
TEST_F(LongNotes, KeysTypedAtTheEndOfALongAddressKeepTheCardMeasuredOffItsFirstLines)
{
    QString address = QStringLiteral("https://example.org/");
    for (int n = 1; address.size() < 20000; ++n)
        address += QStringLiteral("segment-%1/").arg(n);
    typeFarDownALongParagraph(address, true);
    EXPECT_EQ(cell(stage(0)->item().constFirst())->noteTextView()->storage().attribute(AttributeKey::link, 0),
        QVariant(QUrl(address + QStringLiteral("xy"))))
        << "the address typed on is the link";
}

// Long notes in a type so small that their first lines end far above the card's foot: the card
// shows them whole, as high as a fresh measure of them gives.
TEST_F(LongNotes, FirstLinesEndingAboveTheCardsFootShowAllTheNotes)
{
    QVariantMap tiny = normalAttributes();
    tiny.insert(AttributeKey::font, systemFontOfSize(2, QFont::Normal));
    tiny.insert(AttributeKey::paragraphStyle, QVariant::fromValue(ParagraphStyle()));
    const AttributedString notes(
        QStringLiteral("a line in a tiny type, long enough for a hundred characters of it to take a line\n")
            .repeated(3000),
        tiny);
    ListItem* card = showExpanded(notes);
    ::NotesTextView* editor = cell(card)->noteTextView();
    EXPECT_TRUE(cell(card)->fullTextSet());
    EXPECT_EQ(editor->string(), notes.string());
    const qreal measured = heightToFit(notes, ::ListItemCellView::notesWidth);
    EXPECT_GT(measured, 2000) << "the notes reach past the card's foot";
    EXPECT_NEAR(editor->intrinsicHeight(), measured, 1);
    EXPECT_EQ(cell(card)->height(), qRound(::ListItemCellView::fixedHeight + measured));
}

// Keys typed into a long card scrolled far into reach the card where they are typed, and the
// column stays where it is.
TEST_F(LongNotes, KeysTypedFarDownALongCardReachItAndTheColumnStays)
{
    for (int i = 0; i < 3; ++i)
        addCard(stage(0), QStringLiteral("Card %1\nsecond line").arg(i));
    ListItem* card = showExpanded(longNotes(3000));
    SectionedListView* list = column(0).collectionView();
    list->window()->show();
    QCoreApplication::processEvents();
    list->verticalScrollBar()->setValue(1200);
    QCoreApplication::processEvents();
    ListItemCellView* shown = cell(card);
    ASSERT_NE(shown, nullptr);
    ASSERT_LT(shown->mapTo(list, QPoint()).y(), -500) << "the card's top is far above the column";
    ::NotesTextView* editor = shown->noteTextView();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, editor->viewport()->mapFrom(list, QPoint(100, 200)));
    QCoreApplication::processEvents();
    ASSERT_TRUE(editor->isFirstResponder());
    type(editor, QStringLiteral("typed"));
    EXPECT_EQ(list->verticalScrollBar()->value(), 1200);
    EXPECT_EQ(cell(card), shown);
    endEditing(card);
    EXPECT_TRUE(notes(card).contains(QStringLiteral("typed")));
}
// A long card not being edited holds its first lines only; a box ticked there ticks the line in
// the whole notes, and editing holds them whole.
TEST_F(LongNotes, ACardShowingItsFirstLinesChangesTheWholeNotes)
{
    ListItem* card = addCard(stage(0));
    AttributedString checklist(QStringLiteral("first item\nsecond item\n"), checkListAttributes());
    checklist.append(longNotes(3000));
    card->setAttributedNotesNewNote(checklist);
    card->setNotesExpanded(true);
    show();
    ::NotesTextView* editor = cell(card)->noteTextView();
    EXPECT_FALSE(cell(card)->fullTextSet());
    EXPECT_LT(editor->storage().length(), checklist.length());
    ASSERT_GE(editor->checkButtons().size(), 2);
    // As the box does when it is ticked.
    editor->checkUncheckLine(qobject_cast<ChecklistButton*>(editor->checkButtons().at(1)));
    const AttributedString stored = *card->getAttributedNotes();
    EXPECT_EQ(stored.string(), checklist.string()) << "nothing of the notes is lost";
    EXPECT_EQ(stored.attribute(AttributeKey::isChecklistChecked, 12), QVariant(true));

    edit(card);
    EXPECT_TRUE(cell(card)->fullTextSet());
    EXPECT_EQ(cell(card)->noteTextView()->string(), checklist.string());
}

// Many hashtag lines pasted into a new card, then typed on at their end: the notes stored are the
// editor's text as a fresh reading of it gives, every tag styled; one undo takes the typing away,
// and the next the paste whole.
TEST_F(LongNotes, APasteOfManyTagsIsStoredAsTheEditorShowsIt)
{
    ListItem* card = addCard(stage(0), QString());
    show();
    ::NotesTextView* editor = edit(card);
    QString pasted;
    for (int i = 0; i < 3000; ++i)
        pasted += QStringLiteral("line %1 of text #big\n").arg(i);
    auto* data = new QMimeData;
    data->setText(pasted);
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    type(editor, QStringLiteral("the end #late "));
    // The list of completions shown for "#" took the window's place as the active one here.
    QApplication::setActiveWindow(editor->window());
    endEditing(card);

    const AttributedString stored = *card->getAttributedNotes();
    const TextDocumentTextStorage fresh(editor->document());
    EXPECT_EQ(stored, fresh.attributedString());
    EXPECT_EQ(stored.string(), pasted + QStringLiteral("the end #late "));
    const QColor tagColour
        = stored.attribute(AttributeKey::foregroundColor, pasted.indexOf(QLatin1Char('#'))).value<QColor>();
    EXPECT_TRUE(tagColour.isValid());
    int styled = 0;
    for (qsizetype at = pasted.indexOf(QLatin1Char('#')); at >= 0; at = pasted.indexOf(QLatin1Char('#'), at + 1))
        styled += stored.attribute(AttributeKey::foregroundColor, int(at) + 3).value<QColor>() == tagColour;
    EXPECT_EQ(styled, 3000);
    EXPECT_EQ(tagNames(card), (QStringList {QStringLiteral("big"), QStringLiteral("late")}));

    undo.undo();
    EXPECT_EQ(notes(card), pasted);
    undo.undo();
    EXPECT_EQ(notes(card), QString());
}

// Clicked into, a card of one paragraph of 200,000 characters finds its lines while the user reads,
// in the paragraph's own layout: Ctrl+End then shapes none of its text, and analyses none of it
// again, where it shaped all of it.
TEST_F(LongNotes, CtrlEndIntoOneLongParagraphShapesNoneOfItOnceTheCardWasClickedInto)
{
    ListItem* card = showExpanded(AttributedString(TextShapes::Lw(), normalAttributes()));
    SectionedListView* list = column(0).collectionView();
    ::NotesTextView* editor = clickInto(card);
    // The idle turns of a user reading what the click showed.
    QTest::qWait(2000);
    const QTextBlock block = editor->document()->begin();
    const QTextEngine* engine = block.layout()->engine();
    const auto shaped = [engine] {
        int characters = 0;
        for (int i = 0; engine->layoutData && i < engine->layoutData->items.size(); ++i)
            characters += engine->layoutData->items.at(i).num_glyphs > 0 ? engine->length(i) : 0;
        return characters;
    };
    const int shapedBefore = shaped();
    const QTextEngine::LayoutData* analysed = engine->layoutData;
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(shaped(), shapedBefore) << "characters shaped again, or their shapes dropped";
    EXPECT_EQ(engine->layoutData, analysed) << "the paragraph analysed again";
    expectCaretShown(editor, list, QStringLiteral("at the end"));
    const QTextLayout* lines = block.layout();
    EXPECT_EQ(lines->lineForTextPosition(block.length() - 1).lineNumber(), lines->lineCount() - 1);
    type(editor, QStringLiteral("Z"));
    expectCaretShown(editor, list, QStringLiteral("typed at the end"));
    endEditing(card);
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes(card).endsWith(QStringLiteral("Z")));
}

// Many short lines, under the length that makes notes long, show their first lines at rest as long
// notes do, at the height the whole notes give, and open whole.
TEST_F(LongNotes, ManyShortLinesShowTheirFirstLinesAtTheHeightOfTheWholeNotes)
{
    const AttributedString notes = longNotes(700);
    ASSERT_LT(notes.length(), ListItem::notesShownInPart);
    for (const bool expanded : {false, true}) {
        ListItem* card = addCard(stage(0));
        card->setAttributedNotesNewNote(notes);
        card->setNotesExpanded(expanded);
        show();
        EXPECT_FALSE(cell(card)->fullTextSet()) << expanded;
        EXPECT_LT(cell(card)->noteTextView()->storage().length(), notes.length()) << expanded;
        const int atRest = cell(card)->height();

        ::NotesTextView* editor = edit(card);
        EXPECT_TRUE(cell(card)->fullTextSet()) << expanded;
        EXPECT_EQ(editor->string(), notes.string()) << expanded;
        EXPECT_EQ(cell(card)->height(), atRest) << expanded;
        endEditing(card);
        EXPECT_EQ(*card->getAttributedNotes(), notes) << "nothing changed by opening";
        board.removeColumns();
    }
}

// A card shows the first lines of long notes read from the start of their record and checks the
// rest on its own thread: damaged past those lines, it then shows and measures as no notes, as it
// opens with none; sound, it stays as it showed.
TEST_F(LongNotes, ACardDamagedPastItsFirstLinesEndsShowingNoNotes)
{
    const AttributedString notes = longNotes(3000);
    QByteArray damaged = RichTextCodec::encode(notes);
    damaged[damaged.size() - 40] = char(damaged.at(damaged.size() - 40) ^ 0x5a);
    ListItem* unreadable = addCard(stage(0));
    unreadable->setAttributedNotesData(QByteArray("garbage"));
    ListItem* card = addCard(stage(0));
    card->setAttributedNotesData(damaged);
    ListItem* sound = addCard(stage(1));
    sound->setAttributedNotesNewNote(notes);
    for (ListItem* each : {sound, card, unreadable})
        each->setNotesExpanded(true);
    ConsoleLog::Capture capture;
    show();
    column(0).collectionView()->window()->show();
    const auto cell = [this](ListItem* shown) { return column(shown->column() == stage(0) ? 0 : 1).cellShowing(shown); };
    ASSERT_TRUE(cell(unreadable) && cell(card) && cell(sound));
    const int soundHeight = cell(sound)->height();
    ASSERT_GT(soundHeight, 2 * cell(unreadable)->height());

    // The first lines show at once, as the sound card's do, and are painted: the rest is checked
    // only then.
    EXPECT_EQ(cell(card)->noteTextView()->string(), cell(sound)->noteTextView()->string());
    EXPECT_EQ(cell(card)->height(), soundHeight);
    for (const QString& line : capture.lines().filter(QStringLiteral("unreadable")))
        EXPECT_TRUE(line.contains(QStringLiteral("not a CBOR document"))) << "the garbage only: " << line.toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(card)->noteTextView()->string().isEmpty(); }, 5000));
    EXPECT_EQ(cell(card)->height(), cell(unreadable)->height());
    EXPECT_EQ(column(0).heightForItem(card), column(0).heightForItem(unreadable));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sound->shownNotes(false)->checked; }, 5000));
    EXPECT_EQ(cell(sound)->noteTextView()->string(), notes.string().left(cell(sound)->noteTextView()->string().size()));
    EXPECT_EQ(cell(sound)->height(), soundHeight);
    EXPECT_EQ(card->attributedNotesData(), damaged) << "the stored bytes are left as they are";
}

// A cell shown with card after card of long notes, each painted, as a column scrolling reuses it,
// checks one record at a time: the first, then only the latest of those painted meanwhile, and
// only while it shows them. Each card keeps its answer whatever the cell shows next.
TEST_F(LongNotes, ACellShownWithCardAfterCardChecksOneRecordAtATime)
{
    ListItem* first = showExpanded(longNotes(300));
    ::ListItemCellView* reused = cell(first);
    ASSERT_TRUE(reused);
    QList<ListItem*> cards;
    for (int i = 0; i < 5; ++i) {
        ListItem* card = addCard(stage(1));
        card->setAttributedNotesData(RichTextCodec::encode(longNotes(3000 + i)));
        card->setNotesExpanded(true);
        cards.append(card);
    }
    for (ListItem* card : std::as_const(cards)) {
        ASSERT_FALSE(card->shownNotes(false)->checked);
        reused->setObjectValue(card);
        reused->grab();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards.last()->shownNotes(false)->checked; }, 5000));
    EXPECT_TRUE(cards.first()->shownNotes(false)->checked) << "its answer kept, though the cell showed others";
    for (int i = 1; i < cards.size() - 1; ++i)
        EXPECT_FALSE(cards.at(i)->shownNotes(false)->checked) << "passed over while a check ran: " << i;
}

} // namespace cards
