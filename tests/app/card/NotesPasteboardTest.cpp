/*
 * Tests how a card's notes editor moves styled text through the clipboard and through drags. It
 * covers pasting the app's own attributed-string type, pasting plain text, dropping mail files and
 * copying by keys, menus and drags. The fixture makes cards with expanded notes. It puts a JSON
 * payload of the own type on the clipboard beside the plain text "plain", and it reads a
 * character's style name. Each test opens the editor with edit(), acts through the clipboard or
 * sent events, then checks the editor's text and attributes, the card's stored notes, the undo
 * stack and the captured console lines.
 */
#include "Pelorins/card/ChecklistButton.h"
#include "Pelorins/card/NotesMimeData.h"
#include "PelorinsKit/archive/AttributedStringDictionary.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/core/ConsoleLog.h"
#include "support/AttributedStringPrinting.h"
#include "support/CardCellFixture.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTimer>

namespace {

class NotesPasteboard : public CardCellFixture
{
protected:
    // Every card made here has its notes expanded, since each test opens its editor.
    ListItem* cardWith(const AttributedString& notes)
    {
        ListItem* card = addCard(stage(0));
        card->setAttributedNotes(notes);
        card->setNotesExpanded(true);
        return card;
    }

    // The clipboard takes ownership of the QMimeData. The text "plain" is what a paste falls back
    // to when the own type is refused, which is why the malformed cases expect "x" plus "plain".
    static void putOnClipboard(const QByteArray& payload)
    {
        auto* data = new QMimeData;
        data->setData(NotesTextView::attributedStringType, payload);
        data->setText(QStringLiteral("plain"));
        QApplication::clipboard()->setMimeData(data);
    }

    // Gives indented JSON of the dictionary representation. The copy test builds its expected
    // bytes from pasteboardRepresentation in compact form instead.
    static QByteArray payload(const AttributedString& text)
    {
        return QJsonDocument(AttributedStringDictionary::dictionaryRepresentation(text)).toJson();
    }

    // An empty string means the character has no style name, since an invalid QVariant converts to
    // an empty string.
    static QString style(NotesTextView* editor, int position)
    {
        return editor->storage().attribute(AttributeKey::noteStyleName, position).toString();
    }
};

} // namespace

TEST_F(NotesPasteboard, PastedLinesTakeTheStylesAroundTheCaretAndUndoExactly)
{
    // The card holds only "Title" styled as a title, so the caret sits inside a title line.
    ListItem* card = cardWith(AttributedString(QStringLiteral("Title"), titleAttributes()));
    show();
    NotesTextView* editor = edit(card);
    AttributedString pasted(QStringLiteral("one\n"), normalAttributes());
    pasted.append(AttributedString(QStringLiteral("two\n"), headerAttributes()));
    pasted.append(AttributedString(QStringLiteral("three"), normalAttributes()));
    putOnClipboard(payload(pasted));
    // A zero-length selection at 2 puts the caret between "Ti" and "tle".
    editor->setSelectedRanges({{2, 0}});
    // Snapshot taken before the paste, so the undo below can be compared with it attribute for
    // attribute.
    const AttributedString before = editor->storage().attributedString();
    editor->paste();
    // The three pasted lines land between "Ti" and "tle". Position 3 is the "n" of "one", 6 is the
    // "t" of "two", and 11 is the "h" of "three".
    EXPECT_EQ(editor->string(), QStringLiteral("Tione\ntwo\nthreetle"));
    EXPECT_EQ(style(editor, 3), QStringLiteral("title")) << "the first line goes on as the title";
    EXPECT_EQ(style(editor, 6), QStringLiteral("header")) << "a line between keeps its style";
    EXPECT_EQ(style(editor, 11), QStringLiteral("title")) << "the last line takes the style after the caret";
    const AttributedString after = editor->storage().attributedString();
    // The card's stored notes follow the editor at once, without leaving the editor.
    EXPECT_EQ(*card->getAttributedNotes(), after);
    EXPECT_EQ(undo.undoActionName(), NotesTextView::pasteTextActionName);
    // The whole paste is one undo step: one undo restores the editor and the card's notes to the
    // snapshot, and one redo brings the pasted state back.
    undo.undo();
    EXPECT_EQ(editor->storage().attributedString(), before);
    EXPECT_EQ(*card->getAttributedNotes(), before);
    undo.redo();
    EXPECT_EQ(editor->storage().attributedString(), after);
}

// The title typed into a new card, a paste of plain text and the keys typed after it are three
// steps: each undo takes back one of them.
TEST_F(NotesPasteboard, APasteOfPlainTextIsAStepApartFromTheTypingAroundIt)
{
    ListItem* card = cardWith(AttributedString());
    show();
    NotesTextView* editor = edit(card);
    QTest::keyClicks(editor, QStringLiteral("Title"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Posted events from the typing run before the paste, as they would between two separate user
    // actions.
    QCoreApplication::processEvents();
    auto* data = new QMimeData;
    data->setText(QStringLiteral("pasted line"));
    // Only plain text is on the clipboard here, with no attributed-string type.
    QApplication::clipboard()->setMimeData(data);
    editor->paste();
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.undoActionName(), NotesTextView::pasteTextActionName);
    type(editor, QStringLiteral(" and more"));
    ASSERT_EQ(editor->string(), QStringLiteral("Title\npasted line and more"));
    undo.undo();
    // The first undo takes back only the typing after the paste, and the paste is then the next
    // step to undo.
    EXPECT_EQ(editor->string(), QStringLiteral("Title\npasted line"));
    EXPECT_EQ(undo.undoActionName(), NotesTextView::pasteTextActionName);
    undo.undo();
    // The second undo removes the paste and leaves the title and its line break.
    EXPECT_EQ(editor->string(), QStringLiteral("Title\n"));
    undo.undo();
    EXPECT_EQ(editor->string(), QString());
    // Two redos stop just after the paste. The card's stored notes match the editor.
    undo.redo();
    undo.redo();
    EXPECT_EQ(editor->string(), QStringLiteral("Title\npasted line"));
    EXPECT_EQ(card->getAttributedNotes()->string(), QStringLiteral("Title\npasted line"));
}

TEST_F(NotesPasteboard, ADoneChecklistLineCopiedToAnotherCardKeepsItsTickAndBox)
{
    // Checklist attributes plus the checked flag make a done item.
    QVariantMap done = checkListAttributes();
    done.insert(AttributeKey::isChecklistChecked, true);
    AttributedString notes(QStringLiteral("Errands\n"), titleAttributes());
    notes.append(AttributedString(QStringLiteral("post office\n"), done));
    ListItem* from = cardWith(notes);
    ListItem* to = cardWith(AttributedString(QStringLiteral("Other\n"), normalAttributes()));
    show();
    NotesTextView* editor = edit(from);
    // "Errands\n" is 8 characters, so {8, 12} selects "post office" (11 characters) and its line
    // break.
    editor->setSelectedRanges({{8, 12}});
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    // On failure the message lists the clipboard's formats and the selected text, to show what the
    // copy did write.
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(NotesTextView::attributedStringType))
        << QApplication::clipboard()->mimeData()->formats().join(",").toStdString() << " "
        << editor->textCursor().selectedText().toStdString();
    // A plain-text form is written beside the own type.
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasText());
    endEditing(from);

    editor = edit(to);
    // The caret goes at 6, just after "Other\n", the start of the line that follows it.
    editor->setSelectedRanges({{6, 0}});
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->string(), QStringLiteral("Other\npost office\n"));
    // Position 6 is the first pasted character, so the checked flag came through the clipboard.
    EXPECT_EQ(editor->storage().attribute(AttributeKey::isChecklistChecked, 6), QVariant(true));
    // The pasted item gets exactly one checklist button in the receiving editor.
    ASSERT_EQ(editor->checkButtons().size(), 1);
    EXPECT_EQ(qobject_cast<ChecklistButton*>(editor->checkButtons().first())->state(), 1);
}

TEST_F(NotesPasteboard, SelectAllAndCopyLeaveTheStoredNotesAsTheyWere)
{
    // Every kind of line a note holds, as the editor writes them.
    QVariantMap ticked = checkListAttributes();
    // The lines cover a title, a header, a ticked item, an unticked item and body text with a web
    // address and a hash tag.
    ticked.insert(AttributeKey::isChecklistChecked, true);
    AttributedString notes(QStringLiteral("Trip\n"), titleAttributes());
    notes.append(AttributedString(QStringLiteral("Packing\n"), headerAttributes()));
    notes.append(AttributedString(QStringLiteral("passport\n"), ticked));
    notes.append(AttributedString(QStringLiteral("tickets\n"), checkListAttributes()));
    notes.append(
        AttributedString(QStringLiteral("See https://example.org/trip for the plan #travel"), normalAttributes()));
    ListItem* card = cardWith(notes);
    // The tag exists on the board with a colour, so "#travel" in the text matches a real tag.
    Tag* tag = builder.addTag(kanban, QStringLiteral("travel"));
    tag->setColour(2);
    card->setTags({tag});
    show();
    // Opening and leaving the editor once writes the notes in the editor's own form.
    edit(card);
    endEditing(card);
    // The stored bytes are read only after that first round of editing, so the comparison at the
    // end is against the editor's own form.
    const QByteArray stored = card->attributedNotesData();

    NotesTextView* editor = edit(card);
    // The shown notes are captured before the keys, to check that select-all and copy change
    // nothing in the editor.
    const AttributedString shown = editor->storage().attributedString();
    // As a keyboard sends them: the Control key goes down on its own before each letter.
    QTest::keyPress(editor, Qt::Key_Control);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyRelease(editor, Qt::Key_Control);
    QTest::keyPress(editor, Qt::Key_Control);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    QTest::keyRelease(editor, Qt::Key_Control);
    // Neither the separate Control press nor the select-all may rewrite the text or its
    // attributes.
    EXPECT_EQ(editor->storage().attributedString(), shown) << "the editor shows the same notes";
    // Copying is no step, so nothing may be on the undo stack after it.
    EXPECT_FALSE(undo.canUndo()) << "copying is no step";
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(NotesTextView::attributedStringType));
    // Escape leaves the editor. The bytes are compared after it, so any write-back on leaving is
    // covered too.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(card->attributedNotesData(), stored) << "the stored notes are byte for byte the same";
}

TEST_F(NotesPasteboard, HostilePayloadsPasteClippedOrNothing)
{
    ListItem* card = cardWith(AttributedString(QStringLiteral("x"), normalAttributes()));
    show();
    NotesTextView* editor = edit(card);
    // Each case pairs a payload put under the own type with the text the notes should gain.
    // "plain" means the payload was refused and the paste fell back to the clipboard's text.
    struct Case
    {
        const char* name;
        QByteArray payload;
        QString pasted; // what the notes gain
    };
    // The run from 1 with length 500 over the two-character "ab" is cut at the end of the text, so
    // "ab" is still pasted. The picture case still pastes its single attachment character. The 20
    // MB string is refused.
    const QList<Case> cases {
        {"not an object", "[1, 2, 3]", QStringLiteral("plain")},
        {"not JSON", "{\"string\": ", QStringLiteral("plain")},
        {"runs past the text",
            R"({"string":"ab","runs":[{"range":{"location":1,"length":500},"NOTESTYLENAME":"title"}]})", "ab"},
        {"a picture outside its folder",
            R"({"string":"￼","runs":[{"range":{"location":0,"length":1},"fileFolderUUID":"../../etc","filename":"passwd"}]})",
            QString(AttributedString::attachmentCharacter)},
        {"a string of 20 MB", "{\"string\":\"" + QByteArray(20 * 1024 * 1024, 'a') + "\",\"runs\":[]}",
            QStringLiteral("plain")},
    };
    for (const Case& each : cases) {
        // A new capture for each case keeps one case's console lines out of the next case's
        // checks.
        ConsoleLog::Capture console;
        // The notes are reset to "x" through a programmatic change, and the caret is put after it,
        // so each case starts from the same state.
        editor->setSelectedRanges({{0, int(editor->string().size())}});
        editor->runProgrammaticChange(
            [&] { editor->storage().setAttributedString(AttributedString(QStringLiteral("x"), normalAttributes())); });
        editor->setSelectedRanges({{1, 0}});
        putOnClipboard(each.payload);
        editor->paste();
        EXPECT_EQ(editor->string(), QStringLiteral("x") + each.pasted) << each.name;
        // Each refused payload must log why it was refused.
        if (each.pasted == QStringLiteral("plain")) {
            EXPECT_FALSE(console.lines().isEmpty()) << each.name << ": the refusal is on the console";
        }
        if (QByteArrayView(each.name) == "runs past the text") {
            // The clipped case logs exactly this one line and no other.
            EXPECT_EQ(console.lines(),
                QStringList {
                    QStringLiteral("Pasted notes had styles past the end of their text: they were cut there")});
        }
    }
}

TEST_F(NotesPasteboard, DroppedMailFilesBecomeMailCardsInOrderAndABadOneIsSkipped)
{
    ListItem* card = cardWith(AttributedString(QString(), normalAttributes()));
    // The notes are set to none, not to an empty string, so the drop lands in a card with no
    // stored notes.
    card->setAttributedNotes(std::nullopt);
    show();
    NotesTextView* editor = edit(card);
    QTemporaryDir folder;
    // Writes a file into the temporary folder and returns its local file URL. A failed open is
    // recorded as a test failure, not an abort.
    const auto mail = [&](const QString& name, const QByteArray& text) {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return QUrl::fromLocalFile(out.fileName());
    };
    auto* data = new QMimeData;
    // The order is kept: first, a broken file with no sender and no message id, then a third file
    // whose subject is a MIME encoded-word.
    data->setUrls({mail("first.eml", "From: Ann <ann@x>\nSubject: First\nMessage-ID: <1@x>\n\nbody"),
        mail("broken.eml", "Subject: no sender or id\n\n"),
        mail("third.eml", "From: bob@x\nSubject: =?UTF-8?Q?Third_=E2=9C=93?=\nMessage-ID: <3@x>\n\n")});
    ConsoleLog::Capture console;
    const QPoint inside = editor->viewport()->rect().center();
    // The drag-enter and the drop are sent to the viewport with the same data. The events do not
    // take ownership of it, which is why it is deleted at the end.
    QDragEnterEvent enter(inside, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &enter);
    QDropEvent drop(inside, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &drop);

    QList<QVariantMap> links;
    const AttributedString notes = editor->storage().attributedString();
    // Every position is scanned for link data, collecting the maps in text order.
    for (int i = 0; i < notes.length(); ++i)
        if (notes.attribute(AttributeKey::attachmentLinkData, i).isValid())
            links.append(notes.attribute(AttributeKey::attachmentLinkData, i).toMap());
    // Only two links are made: the broken file is skipped and the other two keep their order.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links.at(0).value("title").toString(), QStringLiteral("First"));
    // The body is the sender's display name when it has one, and the bare address when it does
    // not, as in the third file. The encoded subject is decoded for the title.
    EXPECT_EQ(links.at(0).value("body").toString(), QStringLiteral("Ann"));
    EXPECT_EQ(links.at(0).value("URL").toUrl().scheme(), QStringLiteral("message"));
    EXPECT_EQ(links.at(1).value("title").toString(), QStringLiteral("Third ✓"));
    EXPECT_EQ(links.at(1).value("body").toString(), QStringLiteral("bob@x"));
    // The captured log holds exactly one "automatorPlist: " line and three "plistDictionary: "
    // lines.
    EXPECT_EQ(console.lines().filter(QStringLiteral("automatorPlist: ")).size(), 1);
    EXPECT_EQ(console.lines().filter(QStringLiteral("plistDictionary: ")).size(), 3);
    delete data;
}

// Every way of copying from the notes (the keys, the Edit menu's commands, the editor's own menu,
// a drag) gives the same data: the selection as it was when copied, however the notes change
// afterwards, in the platform's text types as a text edit writes them and in our own, each type
// written only once something asks for it.
TEST_F(NotesPasteboard, EveryWayOfCopyingHoldsTheSelectionAsCopiedInEveryType)
{
    // Every copy method reads what it wrote from the system clipboard; the editor argument is
    // unused here.
    const auto clipboard = [](NotesTextView*) { return QApplication::clipboard()->mimeData(); };
    // Builds a copy method that presses the key with Control held.
    const auto keys = [clipboard](Qt::Key key) {
        return [clipboard, key](NotesTextView* editor) {
            QTest::keyClick(editor, key, Qt::ControlModifier);
            return clipboard(editor);
        };
    };
    // Builds a copy method that performs the named Edit command with no sender.
    const auto menuCommand = [clipboard](const QString& action) {
        return [clipboard, action](NotesTextView* editor) {
            editor->perform(action, nullptr);
            return clipboard(editor);
        };
    };
    const auto editorMenu = [clipboard](const QString& title) {
        return [clipboard, title](NotesTextView* editor) {
            // The timer is set before the menu is opened, since showing the menu runs its own
            // loop. The timer fires inside that loop, triggers each item whose text matches and
            // closes the menu. If no popup is active, it does nothing.
            QTimer::singleShot(0, [title] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                for (QAction* item : menu->actions())
                    if (item->text() == title)
                        item->trigger();
                menu->close();
            });
            const QPoint at = editor->viewport()->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
            QApplication::sendEvent(editor->viewport(), &event);
            return clipboard(editor);
        };
    };
    // Pressed on the selected text and moved away, as a drag out starts.
    const auto drag = [](NotesTextView* editor) -> const QMimeData* {
        // cursorRect is at the caret, the selection's end. Pressing 4 pixels to its left lands on
        // selected text, and a move 40 pixels down with the button held starts the drag.
        const QRect start = editor->cursorRect();
        const QPoint from = start.center() - QPoint(4, 0);
        QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, from + QPoint(0, 40), editor->viewport()->mapToGlobal(from + QPoint(0, 40)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &move);
        const QList<QDrag*> drags = editor->findChildren<QDrag*>();
        // The drag is found as the editor's child. If no drag started there is no data, and the
        // ASSERT below fails.
        return drags.isEmpty() ? nullptr : drags.last()->mimeData();
    };
    struct Entry
    {
        const char* name;
        std::function<const QMimeData*(NotesTextView*)> copy;
        // Whether the method removes the selection from the notes.
        bool cuts;
    };
    const QList<Entry> entries {
        {"Ctrl+C", keys(Qt::Key_C), false},
        {"Ctrl+X", keys(Qt::Key_X), true},
        {"Edit > Copy", menuCommand(NotesTextView::copyAction), false},
        {"Edit > Cut", menuCommand(NotesTextView::cutAction), true},
        {"the editor's menu, Copy", editorMenu(QStringLiteral("Copy")), false},
        {"the editor's menu, Cut", editorMenu(QStringLiteral("Cut")), true},
        {"a drag", drag, false},
    };
    QVariantMap ticked = checkListAttributes();
    ticked.insert(AttributeKey::isChecklistChecked, true);
    AttributedString notes(QStringLiteral("Trip\n"), titleAttributes());
    // The no-break space and the line separator test how the plain-text and HTML forms write these
    // characters.
    notes.append(AttributedString(QStringLiteral("passport\u00a0and tickets #travel\n"), ticked));
    notes.append(AttributedString(QStringLiteral("one line\u2028broken in two\nlast"), normalAttributes()));
    // The notes are 61 characters long (5 + 29 + 27), so {2, 57} leaves "Tr" before and "st"
    // after. A cut therefore leaves "Trst".
    const TextRange selected {2, notes.length() - 4};
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        // Clearing the clipboard keeps one entry's data from passing for the next entry's.
        QApplication::clipboard()->clear();
        ListItem* card = cardWith(notes);
        show();
        NotesTextView* editor = edit(card);
        editor->setSelectedRanges({selected});
        // What a text edit writes for the selection, and our own type read afresh from the notes.
        const QTextDocumentFragment fragment(editor->textCursor());
        const TextDocumentTextStorage fresh(editor->document());
        const QByteArray own
            = QJsonDocument(AttributedStringDictionary::pasteboardRepresentation(fresh.attributedSubstring(selected)))
                  .toJson(QJsonDocument::Compact);

        const QMimeData* data = entry.copy(editor);
        ASSERT_NE(data, nullptr);
        EXPECT_NE(dynamic_cast<const NotesMimeData*>(data), nullptr) << "the types are written when asked for";
        // Cutting removes exactly the selection, and copying or dragging leaves the text whole.
        EXPECT_EQ(editor->string(), entry.cuts ? QStringLiteral("Trst") : notes.string());
        // The notes change before anything asks for the copy (the event loop kept still: a drag
        // that ends gives its data up).
        editor->setSelectedRanges({{0, 0}});
        QTest::keyClicks(editor, QStringLiteral("New "));
        // The platform's text types come first in this order, and the own type comes last.
        EXPECT_EQ(data->formats().mid(0, 2), (QStringList {QStringLiteral("text/plain"), QStringLiteral("text/html")}));
        EXPECT_EQ(data->formats().last(), NotesTextView::attributedStringType);
        // Each form must match the selection as it was before "New " was typed.
        EXPECT_EQ(data->text(), fragment.toPlainText());
        EXPECT_EQ(data->html(), fragment.toHtml());
        EXPECT_EQ(data->data(NotesTextView::attributedStringType), own);
        // The columns are removed and the card is deleted, so the next entry starts with a single
        // fresh card.
        board.removeColumns();
        store.context().deleteObject(card);
    }
}
