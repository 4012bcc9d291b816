/*
 * Exposes a card's notes editor to assistive technology as multi-line editable text, answering
 * Qt's text and editable-text interfaces from the editor's QTextDocument and text cursor. Every
 * offset a caller passes goes through clamped or cursorFor, so reads, selections and edits all
 * work on a range cut to 0..characterCount. Line boundaries come from the document's layout
 * through lineRange and line; the other boundary types go to QAccessibleTextInterface's own
 * handling with the offset already clamped. Rectangles and points convert between global screen
 * coordinates and the editor's unscaled text coordinates through the viewport and the editor's
 * scale.
 */
#include "Pelorins/card/NotesTextViewAccessible.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <algorithm>

namespace {

// The document's paragraph separators as the line feeds a screen reader reads.
QString readable(QString text)
{
    // QTextCursor::selectedText returns paragraph breaks as U+2029, so a two-paragraph selection
    // "a", "b" reads as "a\nb" here.
    return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

} // namespace

NotesTextViewAccessible::NotesTextViewAccessible(NotesTextView* editor)
    : WidgetAccessible(editor, QAccessible::EditableText)
{
}

NotesTextView* NotesTextViewAccessible::editor() const
{
    // The constructor only ever receives a NotesTextView, so the downcast of widget() holds.
    return static_cast<NotesTextView*>(widget());
}

QString NotesTextViewAccessible::text(QAccessible::Text t) const
{
    // The whole note as plain text; every other text role is left to the widget's own answer.
    if (t == QAccessible::Value)
        return editor()->toPlainText();
    return WidgetAccessible::text(t);
}

QAccessible::State NotesTextViewAccessible::state() const
{
    QAccessible::State state = WidgetAccessible::state();
    state.selectableText = true;
    state.multiLine = true;
    // readOnly and editable are kept opposite, both following the editor's current flag at each
    // query.
    state.readOnly = editor()->isReadOnly();
    state.editable = !state.readOnly;
    return state;
}

void* NotesTextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Both interfaces are implemented by this object itself, so the cast only adjusts the pointer
    // to the matching base.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return WidgetAccessible::interface_cast(type);
}

int NotesTextViewAccessible::characterCount() const
{
    // QTextDocument counts the final paragraph separator, so an empty note reports 1 and this
    // gives 0; a note "abc" gives 3.
    return std::max(0, editor()->document()->characterCount() - 1);
}

int NotesTextViewAccessible::clamped(int offset) const
{
    // The end offset itself is allowed, so a caret after the last character, or an empty range
    // there, stays reachable.
    return std::clamp(offset, 0, characterCount());
}

QTextCursor NotesTextViewAccessible::cursorFor(int startOffset, int endOffset) const
{
    QTextCursor cursor(editor()->document());
    cursor.setPosition(clamped(startOffset));
    // A negative end selects to the end of the text, so (3, -1) on "abcdef" selects "def".
    cursor.setPosition(endOffset < 0 ? characterCount() : clamped(endOffset), QTextCursor::KeepAnchor);
    return cursor;
}

void NotesTextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    const QTextCursor cursor = editor()->textCursor();
    // The editor has one cursor, so only index 0 can have a selection; any other index, or no
    // selection, reports the empty range (0, 0).
    const bool selected = selectionIndex == 0 && cursor.hasSelection();
    *startOffset = selected ? cursor.selectionStart() : 0;
    *endOffset = selected ? cursor.selectionEnd() : 0;
}

int NotesTextViewAccessible::selectionCount() const
{
    // At most one selection, matching selection() answering only index 0.
    return editor()->textCursor().hasSelection() ? 1 : 0;
}

void NotesTextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // The editor holds one selection, so adding one replaces whatever was selected.
    setSelection(0, startOffset, endOffset);
}

void NotesTextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = editor()->textCursor();
    // The cursor is a copy; setting it back is what changes the editor's selection, and the caret
    // stays where it was.
    cursor.clearSelection();
    editor()->setTextCursor(cursor);
}

void NotesTextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // Indexes other than 0 are ignored, since no second selection exists.
    if (selectionIndex == 0)
        editor()->setTextCursor(cursorFor(startOffset, endOffset));
}

int NotesTextViewAccessible::cursorPosition() const
{
    return editor()->textCursor().position();
}

void NotesTextViewAccessible::setCursorPosition(int position)
{
    // A collapsed range puts the caret at the clamped position, so -5 moves it to 0 and a position
    // past the end moves it to the end.
    editor()->setTextCursor(cursorFor(position, position));
}

QString NotesTextViewAccessible::text(int startOffset, int endOffset) const
{
    // An inverted range still works: the cursor selects between anchor and position whichever
    // comes first.
    return readable(cursorFor(startOffset, endOffset).selectedText());
}

std::pair<int, int> NotesTextViewAccessible::lineRange(int offset) const
{
    const int at = clamped(offset);
    // clamped keeps the position inside the document, so findBlock always returns a block, the
    // last one when offset is at the end.
    const QTextBlock block = editor()->document()->findBlock(at);
    // A paragraph's last line ends with its break; the text's last line at the text's end.
    const int paragraphEnd = std::min(block.position() + block.length(), characterCount());
    const QTextLayout* layout = block.layout();
    // A block with no layout or no line at that position gives an invalid line, and the whole
    // paragraph is treated as one line.
    const QTextLine line = layout ? layout->lineForTextPosition(at - block.position()) : QTextLine();
    if (!line.isValid())
        return {block.position(), paragraphEnd};
    const int start = block.position() + line.textStart();
    // Only the last laid-out line runs to the paragraph end: a paragraph at 10 of length 21, laid
    // out as 12 and 8 characters, gives offset 25 the range (22, 31), its break included.
    if (line.lineNumber() == layout->lineCount() - 1)
        return {start, paragraphEnd};
    // Wrapped lines other than the last end at their own length, without a break character.
    return {start, start + line.textLength()};
}

QString NotesTextViewAccessible::line(int offset, int step, int* startOffset, int* endOffset) const
{
    std::pair<int, int> range = lineRange(offset);
    // Before the first line the answer is the empty range (0, 0); after the last it is
    // (characterCount, characterCount); otherwise the neighbour is found from one character before
    // this line's start or at its end.
    if (step < 0)
        range = range.first > 0 ? lineRange(range.first - 1) : std::pair(0, 0);
    else if (step > 0)
        range
            = range.second < characterCount() ? lineRange(range.second) : std::pair(characterCount(), characterCount());
    *startOffset = range.first;
    *endOffset = range.second;
    // Reading through text() clamps the range again and turns paragraph breaks into line feeds.
    return text(range.first, range.second);
}

QString NotesTextViewAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    // Line boundaries use the laid-out lines; Qt's own handling would split only at line feeds in
    // the text.
    if (boundaryType == QAccessible::LineBoundary)
        return line(offset, -1, startOffset, endOffset);
    // The offset is clamped first, so the base handling never receives a position outside the
    // text.
    return QAccessibleTextInterface::textBeforeOffset(clamped(offset), boundaryType, startOffset, endOffset);
}

QString NotesTextViewAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    if (boundaryType == QAccessible::LineBoundary)
        return line(offset, 1, startOffset, endOffset);
    return QAccessibleTextInterface::textAfterOffset(clamped(offset), boundaryType, startOffset, endOffset);
}

QString NotesTextViewAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    if (boundaryType == QAccessible::LineBoundary)
        return line(offset, 0, startOffset, endOffset);
    return QAccessibleTextInterface::textAtOffset(clamped(offset), boundaryType, startOffset, endOffset);
}

QRect NotesTextViewAccessible::characterRect(int offset) const
{
    // The caret's place before the character and after it, at the zoom the notes are drawn at.
    const QRect before = editor()->cursorRect(cursorFor(offset, offset));
    // The caret after the character gives its width; at the last offset cursorFor clamps it onto
    // the same position, so the width falls to 1.
    const QRect after = editor()->cursorRect(cursorFor(offset + 1, offset + 1));
    const qreal scale = editor()->scale();
    // When the next caret is on another line, the character wraps and the width is 1; otherwise it
    // is the caret distance, at least 1.
    const QRect fullSize(before.topLeft(),
        QSize(after.top() == before.top() ? std::max(1, after.left() - before.left()) : 1, before.height()));
    // Each edge is scaled and rounded separately: at scale 1.5 a rectangle at (10, 20) sized 7 by
    // 14 becomes (15, 30) sized 11 by 21.
    const QRect shown(QPoint(qRound(fullSize.left() * scale), qRound(fullSize.top() * scale)),
        QSize(qRound(fullSize.width() * scale), qRound(fullSize.height() * scale)));
    // Text coordinates are relative to the viewport, so the viewport's global origin moves the
    // rectangle to the screen.
    return shown.translated(editor()->viewport()->mapToGlobal(QPoint(0, 0)));
}

int NotesTextViewAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPointF shown = editor()->viewport()->mapFromGlobal(point);
    // The reverse of characterRect: screen to viewport, then divided by the scale back to unscaled
    // text coordinates.
    return editor()->cursorForPosition((shown / editor()->scale()).toPoint()).position();
}

void NotesTextViewAccessible::scrollToSubstring(int, int)
{
    // The notes never scroll inside the card; the column does, and shows the card whole.
}

QString NotesTextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // The run of one character format that holds the offset.
    const int at = clamped(offset);
    *startOffset = at;
    *endOffset = at;
    const QTextBlock block = editor()->document()->findBlock(at);
    // Only the fragments of the block that holds the offset are searched; a fragment is a run of
    // text sharing one character format.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // An offset at a fragment's end also matches, so the caret at the end of the text reports
        // the last run's format.
        if (!fragment.contains(at) && fragment.position() + fragment.length() != at)
            continue;
        *startOffset = fragment.position();
        *endOffset = fragment.position() + fragment.length();
        const QTextCharFormat format = fragment.charFormat();
        // Size and weight are always reported; italic, strikeout and underline only when set,
        // joined by semicolons.
        QStringList said {QStringLiteral("font-size:%1pt").arg(format.font().pointSizeF()),
            QStringLiteral("font-weight:%1")
                .arg(format.font().bold() ? QStringLiteral("bold") : QStringLiteral("normal"))};
        if (format.fontItalic())
            said << QStringLiteral("font-style:italic");
        if (format.fontStrikeOut())
            said << QStringLiteral("text-line-through-type:single");
        if (format.fontUnderline())
            said << QStringLiteral("text-underline-style:solid");
        return said.join(QLatin1Char(';'));
    }
    // No fragment matched (an empty block): the range stays empty at the offset and no attributes
    // are reported.
    return {};
}

void NotesTextViewAccessible::deleteText(int startOffset, int endOffset)
{
    // Edits go through a document cursor, not the editor's own cursor, so the caret and selection
    // are left to the document's adjustment.
    cursorFor(startOffset, endOffset).removeSelectedText();
}

void NotesTextViewAccessible::insertText(int offset, const QString& text)
{
    // Inserting at a collapsed, clamped position: an offset past the end appends.
    cursorFor(offset, offset).insertText(text);
}

void NotesTextViewAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    // Inserting over a selection replaces it; an inverted range is handled the same way.
    cursorFor(startOffset, endOffset).insertText(text);
}
