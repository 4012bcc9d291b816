// The notes below the part a card shows, put in once their editing has begun: the card's
// EditedNotes cuts them in pieces, the editor takes each in and selects and copies them whole.

#include "Pelorins/card/NotesTextView.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesMimeData.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/notes/AttributeKey.h"

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>

void NotesTextView::putInRestOfNotes()
{
    if (m_notes)
        m_notes->putInRest();
}

std::function<AttributedString()> NotesTextView::wholeNotesLater()
{
    if (m_notes)
        return m_notes->wholeNotesLater();
    return [held = m_storage.pieces()] { return held.attributedString(); };
}

void NotesTextView::readRestBeforeChange()
{
    if (m_notes)
        m_notes->readRestBeforeChange();
}

void NotesTextView::insertPieceOfRest(const AttributedString& piece)
{
    const int at = m_storage.length();
    const QTextBlock head = document()->findBlock(at);
    // A piece that starts a line has its hashtags styled before it goes in, as the lines it makes
    // will have them (each line takes the style of its first character): one insertion, and no
    // reading the lines back from the document to style them there, which cost as much as the
    // insertion. One that goes on a line held is styled in the document with that line.
    const bool startsLine = head.position() == at;
    AttributedString styled = piece;
    if (startsLine)
        styleLinesOfPiece(styled);
    // A caret at the end of the text (editing begun from the keyboard) stays at the end of the
    // notes: a move nobody made, told to no one. So does the end of a selection of all of them.
    m_puttingInPiece = true;
    runProgrammaticChange([&] { m_storage.insert(styled, at); });
    m_puttingInPiece = false;
    // Their hashtags show as those above them do, from the line the piece goes on. Only those in
    // the lines shown are drawn in a colour of their own: the pieces after the first go in far
    // below them, and reading the lines shown again for each would cost more than the piece.
    const int lineStart = head.isValid() ? std::min(head.position(), at) : at;
    if (!startsLine)
        styleTagsOf(TextRange {lineStart, m_storage.length() - lineStart});
    if (lineStart <= shownRange().end())
        applyExtraSelections();
}

void NotesTextView::styleLinesOfPiece(AttributedString& piece) const
{
    const QString& text = piece.string();
    const QHash<QString, int> colours = tagColours();
    // Tags come in text order: the text is read once, up to each, for the lines it starts (every
    // separator the document makes a line of starts one).
    int lineStart = 0;
    int read = 0;
    // The style names are read off the runs once, in text order, as the lines are met: asked of
    // the piece at each line, each answer walked its runs from the start.
    QList<std::pair<TextRange, QVariant>> styles;
    piece.enumerateAttribute(AttributeKey::noteStyleName, TextRange {0, piece.length()},
        [&styles](const QVariant& value, TextRange range) { styles.append({range, value}); });
    qsizetype styleRun = 0;
    const auto styleAt = [&](int position) {
        while (styleRun + 1 < styles.size() && styles.at(styleRun).first.end() <= position)
            ++styleRun;
        return styles.isEmpty() ? QVariant() : styles.at(styleRun).second;
    };
    QVariant lineStyle = styleAt(0);
    styleHashtagsOnLines(
        piece,
        [&](int position) {
            int start = lineStart;
            for (; read < position; ++read) {
                const QChar character = text.at(read);
                if (character == QLatin1Char('\n') || character == QLatin1Char('\r')
                    || character == QChar::ParagraphSeparator)
                    start = read + 1;
            }
            if (start != lineStart) {
                lineStart = start;
                lineStyle = styleAt(start);
            }
            return lineStyle;
        },
        [&colours](const QString& name) -> std::optional<int> {
            const auto found = colours.constFind(name);
            return found == colours.cend() ? std::nullopt : std::optional<int>(*found);
        },
        TextRange {});
}

void NotesTextView::restRead()
{
    if (std::exchange(m_cardTagsAwaitRest, false))
        updateCardTags(TextRange {});
}

void NotesTextView::restIn()
{
    readTagNamesAhead();
    showLinesAfterFormat();
    // The caret the user put at the end of the notes is there now: it types as their end does,
    // not as the end of the lines held then, and the column scrolls to it.
    if (std::exchange(m_caretAtEndOfRest, false) && !textCursor().hasSelection()
        && textCursor().position() == m_storage.length()) {
        takeTypingAttributesAtCaret();
        keepCaretShown();
    }
}

void NotesTextView::restDropped()
{
    m_cardTagsAwaitRest = false;
    m_selectsRest = false;
}

void NotesTextView::selectAllOfNotes()
{
    if (m_notes)
        m_notes->readRest();
    selectAll();
    m_selectsRest = isPuttingInRestOfNotes();
}

bool NotesTextView::dropSelectionOfRestOfNotes(const QKeyEvent* event)
{
    if (!m_selectsRest)
        return false;
    const bool toEnd
        = event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::MoveToEndOfDocument);
    if (!toEnd && !event->matches(QKeySequence::MoveToPreviousChar)
        && !event->matches(QKeySequence::MoveToStartOfDocument))
        return false;
    // Put in, the rest was laid out and the whole selection painted again only to be dropped. A
    // caret at the end of the text held stays at the end of the notes as the rest goes in.
    QTextCursor caret(document());
    caret.setPosition(toEnd ? m_storage.length() : 0);
    setTextCursor(caret);
    m_caretAtEndOfRest = toEnd;
    return true;
}

void NotesTextView::takeSelectedRestOfNotesAway()
{
    if (m_selectsRest && m_notes)
        m_notes->restReplaced();
}

void NotesTextView::copyWholeNotes(bool cut)
{
    // What is left of the rest has its hashtags styled only once a paste asks for a type that
    // holds styles, in the tags' colours as they are now: the plain text another program takes
    // needs none of it, and styling it cost more than the rest of the copy.
    std::function<AttributedString()> whole = wholeNotesLater();
    QString text = m_storage.pieces().substring(TextRange {0, m_storage.length()});
    if (isRestRead())
        text.append(m_notes->restTextNotIn());
    const TextRange all {0, int(text.size())};
    QApplication::clipboard()->setMimeData(new NotesMimeData(text, std::move(whole), all));
    if (!cut)
        return;
    // One change of the user's, all of the notes gone: undone as one step, the rest with it.
    takeSelectedRestOfNotesAway();
    textCursor().removeSelectedText();
}
