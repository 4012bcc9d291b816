#pragma once

#include "Pelorins/card/DeferredSave.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/widgets/SectionedListView.h"
#include "support/CardCellFixture.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>

namespace cards {

// A title, then numbered body lines with a hashtag each: far longer than a card shows, and than
// the notes written into the card at every keystroke.
inline AttributedString longNotes(int lines)
{
    AttributedString notes(QStringLiteral("Long notes\n"), titleAttributes());
    QString body;
    for (int i = 0; i < lines; ++i)
        body += QStringLiteral("line %1 of text #big\n").arg(i);
    notes.append(AttributedString(body, normalAttributes()));
    return notes;
}

inline void placeCaret(::NotesTextView* editor, int position)
{
    QTextCursor caret(editor->document());
    caret.setPosition(position);
    editor->setTextCursor(caret);
}

inline QStringList tagNames(ListItem* card)
{
    QStringList names;
    for (const Tag* tag : card->tags())
        names.append(tag->name());
    names.sort();
    return names;
}

// Lets the event loop turn, one turn at a time, until the save that follows typing begins: it can
// end only at a later turn.
inline void beginTypingSave(::ListItemCellView* cell)
{
    QElapsedTimer waited;
    waited.start();
    while (cell->deferredSave()->isPending() && waited.elapsed() < 3000) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(cell->deferredSave()->isPending());
}


// Where the caret of the notes being edited is: inside the card, inside what the column shows
// clear of the header laid over its top, on a line laid out whose text is drawn there.
inline void expectCaretShown(::NotesTextView* editor, SectionedListView* list, const QString& when)
{
    QCoreApplication::processEvents();
    const QRect caret = editor->cursorRect();
    EXPECT_TRUE(editor->viewport()->rect().contains(caret))
        << qPrintable(when) << ": " << caret.y() << " in a card of " << editor->viewport()->height();
    const QRect inList(list->viewport()->mapFromGlobal(editor->viewport()->mapToGlobal(caret.topLeft())), caret.size());
    const QRect band = list->uncoveredBand();
    EXPECT_TRUE(band.contains(inList)) << qPrintable(when) << ": " << inList.y() << " in a column showing "
                                       << band.top() << " to " << band.bottom();
    const QTextCursor cursor = editor->textCursor();
    EXPECT_TRUE(cursor.block().layout()->lineForTextPosition(cursor.positionInBlock()).isValid()) << qPrintable(when);
    const int drawn = editor->document()->documentLayout()->hitTest(QPointF(caret.center()), Qt::FuzzyHit);
    EXPECT_EQ(editor->document()->findBlock(drawn).blockNumber(), cursor.blockNumber()) << qPrintable(when);
}

class LongNotes : public CardCellFixture
{
protected:
    // The board's window shows, and the user clicks into the card's first line and waits for the
    // notes below what the card showed to go in.
    ::NotesTextView* clickInto(ListItem* card)
    {
        column(0).collectionView()->window()->show();
        QCoreApplication::processEvents();
        ::NotesTextView* editor = cell(card)->noteTextView();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_TRUE(QTest::qWaitFor(
            [editor] { return editor->isFirstResponder() && !editor->isPuttingInRestOfNotes(); }, 5000));
        return editor;
    }

    // A card of these notes at the top of the first stage, expanded, and the board shown.
    ListItem* showExpanded(const AttributedString& notes)
    {
        ListItem* card = addCard(stage(0));
        card->setAttributedNotesNewNote(notes);
        card->setNotesExpanded(true);
        show();
        return card;
    }

    void moveCaretPastTheLinesShown(const AttributedString& text);
    void typeFarDownALongParagraph(const QString& text, bool atEnd);

    // A card of 3,000 lines of notes, expanded and shown, its notes edited with the caret after
    // their first word.
    std::pair<ListItem*, ::NotesTextView*> editLongCard()
    {
        ListItem* card = showExpanded(longNotes(3000));
        ::NotesTextView* editor = edit(card);
        placeCaret(editor, 4);
        return {card, editor};
    }
};

} // namespace cards
