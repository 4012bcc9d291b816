#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "Platform/widgets/SectionedListView.h"
#include "support/CardCellFixture.h"
#include "support/TextShapes.h"

#include <QClipboard>
#include <QMimeData>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

namespace cards {

namespace {

// Pixels of the selection's colour on the screen, where the editor shows: what the window has put
// on the screen, not what a paint would draw now.
int selectionPixelsShown(::NotesTextView* editor)
{
    QWidget* window = editor->window();
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    const QRect shown
        = editor->viewport()->visibleRegion().boundingRect().translated(editor->viewport()->mapTo(window, QPoint()));
    const QRgb highlight = editor->palette().color(QPalette::Highlight).rgb();
    int pixels = 0;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x)
            pixels += screen.pixel(x, y) == highlight;
    return pixels;
}

// The rest of long notes goes in at idle turns, which qWaitFor's sleeps hold apart.
bool waitForRestOfNotes(::NotesTextView* editor)
{
    for (int waited = 0; editor->isPuttingInRestOfNotes() && waited < 30000; waited += 20)
        QTest::qWait(20);
    return !editor->isPuttingInRestOfNotes();
}

// Pixels of the text the editor paints where the card shows it, its boxes left out: none when the
// card shows blank.
int textPixelsShown(::NotesTextView* editor)
{
    QWidget* viewport = editor->viewport();
    const QRect shown = viewport->visibleRegion().boundingRect();
    QImage painted(viewport->size(), QImage::Format_ARGB32);
    painted.fill(Qt::white);
    viewport->render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
    int pixels = 0;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x)
            pixels += qGray(painted.pixel(x, y)) < 128;
    return pixels;
}

bool caretLineLaidOut(::NotesTextView* editor)
{
    const auto* layout = static_cast<const NotesDocumentLayout*>(editor->document()->documentLayout());
    const int caretBlock = editor->textCursor().block().blockNumber();
    return caretBlock >= layout->firstLaidOutBlock() && caretBlock < layout->endOfLaidOutBlocks();
}

} // namespace

// Cards of the shapes of text long notes come in, as a user reaches them.
class NotesOfEveryShape : public CardCellFixture
{
protected:
    // A card of these notes as stored, expanded, on a board shown as after a restart: nothing of
    // the notes decoded.
    ListItem* showStoredCard(const QString& text)
    {
        ListItem* card = addCard(stage(0));
        card->setAttributedNotesNewNote(AttributedString(text, normalAttributes()));
        card->setNotesExpanded(true);
        card->releaseDecodedNotes();
        show();
        QWidget* window = cell(card)->window();
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
        return card;
    }

    // A card of these notes as stored, expanded, nothing of them decoded; shown with the others
    // by showStored().
    ListItem* storedCard(const AttributedString& notes, int stageIndex = 0)
    {
        ListItem* card = addCard(stage(stageIndex));
        card->setAttributedNotesNewNote(notes);
        card->setNotesExpanded(true);
        card->releaseDecodedNotes();
        return card;
    }

    void showStored()
    {
        show();
        QWidget* window = column(0).collectionView()->window();
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
    }

    // Clicks into the card's notes, and waits for the rest of them to go in.
    ::NotesTextView* clickInto(ListItem* card)
    {
        ::NotesTextView* editor = shownCell(card)->noteTextView();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_TRUE(waitForRestOfNotes(editor));
        return editor;
    }

    // The board's tags of the hashtags of linesOfEveryStyle(), in colours of their own.
    void addTagsOfEveryStyle()
    {
        for (int n = 0; n < 5; ++n)
            builder.addTag(kanban, QStringLiteral("t%1").arg(n))->setColour(n);
    }

    ListItemCellView* shownCell(ListItem* card)
    {
        ListItemCellView* shown = column(0).cellShowing(card);
        return shown ? shown : column(1).cellShowing(card);
    }

    // A new card being edited, its title typed and T pasted below it.
    ListItem* pasteTBelowATitle()
    {
        ListItem* card = addCard(stage(0), QString());
        show();
        cell(card)->window()->show();
        ::NotesTextView* editor = edit(card);
        type(editor, QStringLiteral("Title"));
        QTest::keyClick(editor, Qt::Key_Return);
        auto* data = new QMimeData;
        data->setText(TextShapes::T());
        QApplication::clipboard()->setMimeData(data);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        return card;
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
};

// Select All at once after the first click into long notes selects the rest still going in; an
// arrow then lets go of the selection with the caret at its end or its start, in the turn of the
// key, none of the rest put in for it: nothing of the selection stays drawn, and the rest goes on
// going in at idle turns. Right leaves the caret at the end of the notes once all of them are in,
// its line shown; a key typed at once lands there. Right put the whole rest in and laid it out in
// its turn (more than a second for T), and left the caret unshown, the selection drawn over the
// card, until the next key.
TEST_F(NotesOfEveryShape, AnArrowAfterSelectAllAtOnceLetsGoOfTheSelectionWithoutTheRest)
{
    struct Case
    {
        const char* name;
        QString text;
        Qt::Key key;
    };
    const QList<Case> cases {
        {"T, Right", TextShapes::T(), Qt::Key_Right},
        {"H, Right", TextShapes::H(), Qt::Key_Right},
        {"T, Left", TextShapes::T(), Qt::Key_Left},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ListItem* card = showStoredCard(each.text);
        ::NotesTextView* editor = cell(card)->noteTextView();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        ASSERT_TRUE(editor->isPuttingInRestOfNotes());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::qWait(50);
        ASSERT_GT(selectionPixelsShown(editor), 1000);
        int putIn = 0;
        const QMetaObject::Connection counting = QObject::connect(editor->document(), &QTextDocument::contentsChange,
            editor, [&putIn](int, int, int added) { putIn += added; });
        QTest::keyClick(editor, each.key);
        QObject::disconnect(counting);

        EXPECT_EQ(putIn, 0) << "characters put in by the key";
        EXPECT_FALSE(editor->textCursor().hasSelection());
        QTest::qWait(50);
        EXPECT_EQ(selectionPixelsShown(editor), 0);
        if (each.key == Qt::Key_Right)
            QTest::keyClicks(editor, QStringLiteral("z"));
        // The rest goes in at idle turns, which qWaitFor's sleeps hold apart.
        for (int waited = 0; editor->isPuttingInRestOfNotes() && waited < 20000; waited += 50)
            QTest::qWait(50);
        QTest::qWait(50);
        const QString typed = each.key == Qt::Key_Right ? QStringLiteral("z") : QString();
        EXPECT_EQ(editor->string(), each.text + typed);
        EXPECT_FALSE(editor->textCursor().hasSelection());
        EXPECT_EQ(editor->textCursor().position(), each.key == Qt::Key_Right ? editor->storage().length() : 0);
        EXPECT_TRUE(caretLineLaidOut(editor));
        endEditing(card);
        EXPECT_EQ(notes(card), each.text + typed);
        clearBoard();
    }
}

// The same without a key typed: the caret Right left at the end of the text held is at the end of
// the notes once the rest is in, and the column shows its line.
TEST_F(NotesOfEveryShape, RightAfterSelectAllAtOnceShowsTheCaretAtTheEndOnceTheRestIsIn)
{
    ListItem* card = showStoredCard(TextShapes::T());
    ::NotesTextView* editor = cell(card)->noteTextView();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Right);
    for (int waited = 0; editor->isPuttingInRestOfNotes() && waited < 20000; waited += 50)
        QTest::qWait(50);
    QTest::qWait(50);

    EXPECT_EQ(editor->textCursor().position(), TextShapes::T().size());
    EXPECT_TRUE(caretLineLaidOut(editor));
    const QRect caret = editor->cursorRect();
    EXPECT_TRUE(editor->viewport()->rect().contains(caret))
        << caret.y() << " in a card of " << editor->viewport()->height();
    SectionedListView* list = column(0).collectionView();
    const QRect inList(list->viewport()->mapFromGlobal(editor->viewport()->mapToGlobal(caret.topLeft())), caret.size());
    EXPECT_TRUE(list->uncoveredBand().contains(inList))
        << inList.y() << " in a column showing " << list->uncoveredBand().top() << " to "
        << list->uncoveredBand().bottom();
}

// A paste of long notes undone and redone puts the caret back beside what it put in, in a body
// line: the next key typed there is body text, as the line is, and is stored so. The typing
// attributes stayed those of the caret before the undo (the title line), and the key came out as
// a title in the middle of the body.
TEST_F(NotesOfEveryShape, AKeyTypedAfterUndoAndRedoOfAPasteTakesTheStyleOfItsLine)
{
    ListItem* card = pasteTBelowATitle();
    ::NotesTextView* editor = cell(card)->noteTextView();
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QCoreApplication::processEvents();
    undo.undo();
    undo.redo();
    // The rest goes in at idle turns, which qWaitFor's sleeps hold apart.
    for (int waited = 0; editor->isPuttingInRestOfNotes() && waited < 20000; waited += 50)
        QTest::qWait(50);
    ASSERT_EQ(editor->storage().length(), 6 + TextShapes::T().size());

    const int at = editor->textCursor().position();
    const QString lineStyle = editor->storage().attribute(AttributeKey::noteStyleName, at - 1).toString();
    ASSERT_EQ(lineStyle, QStringLiteral("body"));
    type(editor, QStringLiteral("x"));
    EXPECT_EQ(editor->storage().attribute(AttributeKey::noteStyleName, at).toString(), lineStyle);
    endEditing(card);
    const AttributedString stored = card->getAttributedNotes().value_or(AttributedString());
    EXPECT_EQ(stored.string().mid(at, 1), QStringLiteral("x"));
    EXPECT_EQ(stored.attributes(at).value(AttributeKey::noteStyleName).toString(), lineStyle);
}

// A paste of long notes redone gives the window back at once: their first lines go in in the
// redo's turn, the rest at idle turns after it. The caret stands at the end of the notes, where a
// key typed before the rest is in lands, in the style of the line it ends; the notes come back
// exact. The redo put the whole notes into the editor in one turn, a second for T.
TEST_F(NotesOfEveryShape, ARedonePasteOfLongNotesGoesBackInPieces)
{
    ListItem* card = pasteTBelowATitle();
    ::NotesTextView* editor = cell(card)->noteTextView();
    const AttributedString pasted = editor->storage().attributedString();
    QCoreApplication::processEvents();
    undo.undo();
    undo.redo();

    EXPECT_LT(editor->storage().length(), pasted.length() / 10);
    EXPECT_EQ(card->getAttributedNotes().value_or(AttributedString()), pasted);
    type(editor, QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isPuttingInRestOfNotes(); }, 10000));
    AttributedString typed = pasted;
    typed.append(AttributedString(QStringLiteral("x"), pasted.attributes(pasted.length() - 1)));
    EXPECT_EQ(editor->storage().attributedString(), typed);
    endEditing(card);
    EXPECT_EQ(card->getAttributedNotes().value_or(AttributedString()), typed);
}

// Thousands of lines selected from the caret on down to the end (the card's lines following the
// end) and replaced by one letter leave a note of two lines: the card shows them from its title,
// as tall as they are. It kept showing the letter's line alone at its top, the title hidden above,
// until the caret moved up.
TEST_F(NotesOfEveryShape, ALongSelectionReplacedByALetterShowsTheNotesFromTheirTitle)
{
    AttributedString notes(QStringLiteral("Title\n"), titleAttributes());
    notes.append(AttributedString(TextShapes::CText(), normalAttributes()));
    ListItem* card = addCard(stage(0));
    card->setAttributedNotesNewNote(notes);
    card->setNotesExpanded(true);
    show();
    cell(card)->window()->show();
    ::NotesTextView* editor = edit(card);
    const int heightBefore = cell(card)->height();
    QTextCursor caret(editor->document());
    caret.setPosition(6);
    editor->setTextCursor(caret);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    const auto* layout = static_cast<const NotesDocumentLayout*>(editor->document()->documentLayout());
    ASSERT_GT(layout->firstLaidOutBlock(), 0) << "the lines shown follow the selection's end";

    type(editor, QStringLiteral("x"));
    EXPECT_EQ(editor->string(), QStringLiteral("Title\nx"));
    EXPECT_EQ(layout->firstLaidOutBlock(), 0);
    EXPECT_EQ(layout->firstShownLine(), 0);
    EXPECT_LT(cell(card)->height(), heightBefore / 10) << "as tall as two lines";
}

// Long notes pasted into a new card reach the card only when saved: meanwhile the column measures
// the card by its editor, which it found among the cards whose frames meet the lines shown. Measured
// again after the paste, the card had the frame of its estimate, above the lines shown scrolled to
// the caret: it took the height of no notes, three lines, its title and caret gone, until a key.
TEST_F(NotesOfEveryShape, ALongPasteIntoANewCardKeepsItAsTallAsItsNotesThroughTheNextKeys)
{
    ListItem* card = addCard(stage(0), QString());
    show();
    cell(card)->window()->show();
    ::NotesTextView* editor = edit(card);
    const int emptyHeight = cell(card)->height();
    auto* data = new QMimeData;
    data->setText(TextShapes::P());
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const int pastedHeight = cell(card)->height();
    ASSERT_GT(pastedHeight, 10 * emptyHeight);
    ASSERT_TRUE(cell(card)->hasUnwrittenNotes()) << "the notes reach the card when saved";

    for (const QString& key : {QStringLiteral("a"), QStringLiteral("b")}) {
        type(editor, key);
        QCoreApplication::processEvents();
        EXPECT_EQ(cell(card)->height(), pastedHeight) << key.toStdString();
        EXPECT_TRUE(caretLineLaidOut(editor)) << key.toStdString();
    }
    EXPECT_TRUE(editor->string().endsWith(QStringLiteral("\nab")));
}

// The text and its runs of attributes, neighbours of equal attributes as one: how the notes read,
// however they were put together.
std::pair<QString, QList<std::pair<TextRange, QVariantMap>>> runsOf(const AttributedString& text)
{
    QList<std::pair<TextRange, QVariantMap>> runs;
    text.enumerateAttributes(TextRange {0, text.length()}, [&](const QVariantMap& attributes, TextRange range) {
        if (!runs.isEmpty() && runs.last().second == attributes)
            runs.last().first.length += range.length;
        else
            runs.append({range, attributes});
    });
    return {text.string(), runs};
}

// Lines of every style notes hold: a title, a header, body lines with hashtags and checklist
// lines ticked and not, 3,000 of them, more than a style is given in place.
AttributedString linesOfEveryStyle()
{
    AttributedString notes(QStringLiteral("Plans\n"), titleAttributes());
    notes.append(AttributedString(QStringLiteral("This week\n"), headerAttributes()));
    for (int n = 1; n <= 3000; ++n) {
        const QString line = QStringLiteral("task %1 #t%2\n").arg(n).arg(n % 5);
        QVariantMap attributes = n % 3 == 0 ? checkListAttributes() : normalAttributes();
        if (n % 3 == 0)
            attributes.insert(AttributeKey::isChecklistChecked, n % 7 == 0);
        notes.append(AttributedString(line, attributes));
    }
    return notes;
}

// Many lines given a style at once (all of them selected) are stored as when they are given it a
// few at a time, in place, and a key typed at once after the command, before the notes are all
// back in the editor, lands where it is typed: after the style. The command's own turn puts only
// the notes' first lines into the editor, whose document it leaves alone until then.
TEST_F(NotesOfEveryShape, ManyLinesStyledAtOnceAreStoredAsStyledAFewAtATime)
{
    const std::function<void(::NotesTextView*, ListItem*)> checklist
        = [this](::NotesTextView*, ListItem* card) {
              QTest::mouseClick(shownCell(card)->editingButtons().at(1), Qt::LeftButton);
          };
    const std::function<void(::NotesTextView*, ListItem*)> title
        = [](::NotesTextView* editor, ListItem*) { editor->perform(::NotesTextView::formatAsTitleAction, editor); };
    for (const auto& [name, command] : {std::pair {"checklist", checklist}, std::pair {"title", title}}) {
        SCOPED_TRACE(name);
        addTagsOfEveryStyle();
        ListItem* fewAtATime = storedCard(linesOfEveryStyle());
        ListItem* atOnce = storedCard(linesOfEveryStyle(), 1);
        showStored();

        ::NotesTextView* editor = clickInto(fewAtATime);
        const QString text = editor->string();
        for (qsizetype start = 0; start < text.size();) {
            qsizetype end = start;
            for (int line = 0; line < 200 && end < text.size(); ++line)
                end = text.indexOf(QLatin1Char('\n'), end) + 1;
            QTextCursor lines(editor->document());
            lines.setPosition(int(start));
            lines.setPosition(int(end) - 1, QTextCursor::KeepAnchor);
            editor->setTextCursor(lines);
            command(editor, fewAtATime);
            start = end;
        }
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        type(editor, QStringLiteral("x"));
        endEditing(fewAtATime);

        editor = clickInto(atOnce);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        command(editor, atOnce);
        EXPECT_LT(editor->storage().length(), text.size() / 4) << "the first lines go in at once";
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        type(editor, QStringLiteral("x"));
        ASSERT_TRUE(waitForRestOfNotes(editor));
        shownCell(atOnce)->setFocus(Qt::OtherFocusReason);

        EXPECT_EQ(atOnce->getAttributedNotes(), fewAtATime->getAttributedNotes());
        clearBoard();
    }
}

// Many lines given a style at once are one "Style Change" step, undone and redone whole, also
// while the notes go back into the editor.
TEST_F(NotesOfEveryShape, ManyLinesStyledAtOnceAreOneStep)
{
    addTagsOfEveryStyle();
    ListItem* card = storedCard(linesOfEveryStyle());
    showStored();
    ::NotesTextView* editor = clickInto(card);
    const AttributedString before = editor->storage().attributedString();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(cell(card)->editingButtons().at(1), Qt::LeftButton);
    ASSERT_TRUE(editor->isPuttingInRestOfNotes());
    const AttributedString after = card->getAttributedNotes().value_or(AttributedString());
    ASSERT_NE(after, before);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Style Change"));

    undo.undo();
    EXPECT_EQ(runsOf(card->getAttributedNotes().value_or(AttributedString())), runsOf(before));
    undo.redo();
    ASSERT_TRUE(waitForRestOfNotes(editor));
    EXPECT_EQ(runsOf(editor->storage().attributedString()), runsOf(after));
    undo.undo();
    ASSERT_TRUE(waitForRestOfNotes(editor));
    EXPECT_EQ(runsOf(editor->storage().attributedString()), runsOf(before));
    EXPECT_FALSE(undo.canUndo());
}

// All of long notes selected and made a checklist, or made body lines again from one: the card
// goes on showing lines of the notes. Shown from a line far down a long paragraph, it showed
// nothing at all once the style left the paragraph fewer lines, until the caret moved.
TEST_F(NotesOfEveryShape, LongNotesSelectedWholeAndStyledStayShown)
{
    QVariantMap checklist = checkListAttributes();
    for (const auto& [row, notes] : {std::pair {"T", AttributedString(TextShapes::T(), normalAttributes())},
             std::pair {"Lw as a checklist line", AttributedString(TextShapes::Lw(), checklist)}}) {
        SCOPED_TRACE(row);
        ListItem* card = storedCard(notes);
        showStored();
        ::NotesTextView* editor = clickInto(card);
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::mouseClick(cell(card)->editingButtons().at(1), Qt::LeftButton);
        ASSERT_TRUE(waitForRestOfNotes(editor));
        QTest::qWait(50);

        EXPECT_GT(textPixelsShown(editor), 1000) << "the card shows lines of its notes";
        EXPECT_TRUE(caretLineLaidOut(editor));
        clearBoard();
    }
}

} // namespace cards
