/*
 * Draws the blocks laid out, from the first one laid out up to the first left out, and finds where
 * marked ranges fall on their lines. draw walks those blocks down the page, skipping any that end
 * above the clip and stopping at the first that starts below it. drawBlock paints each block in
 * layers: its background, then the marked ranges, then the text with the context's selections,
 * then the caret. Filling, linesHolding and rangesDrawn all measure a range on a line through
 * rangeOnLine, and they rely on the marked ranges being ascending and apart.
 */
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/NotesLayoutMetrics.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>

using NotesLayoutMetrics::Frame;
using NotesLayoutMetrics::laidOutLength;
using NotesLayoutMetrics::real;
using NotesLayoutMetrics::rootFrame;

void NotesDocumentLayout::draw(QPainter* painter, const PaintContext& context)
{
    QTextDocument& document = *this->document();
    if (document.pageSize().isNull())
        return;
    // Restarting a running timer pushes finding lines ahead back by the whole pause, so each draw
    // delays it again; a timer that is off stays off.
    if (m_findingAhead.isActive())
        m_findingAhead.start(linesAheadPause);
    // Lines are drawn inside the frame's margins.
    const Frame frame = rootFrame(document);
    // The margins are kept in 64ths and converted here; the area keeps the full height and loses
    // only the left and right margins.
    const QRectF inside = QRectF(QPointF(), m_size).adjusted(real(frame.leftMargin), 0, -real(frame.rightMargin), 0);
    const QRectF clip = context.clip.isValid() ? context.clip & inside : inside;
    QTextBlock block = document.findBlockByNumber(m_begin);
    for (int number = m_begin; block.isValid() && number < m_end; block = block.next(), ++number) {
        const QTextLayout* lines = block.layout();
        const QRectF box = lines->boundingRect().translated(lines->position());
        // Blocks laid out lie top to bottom, so none after one starting below the clip can show.
        if (context.clip.isValid() && box.top() > context.clip.bottom())
            break;
        if (!context.clip.isValid() || box.bottom() >= context.clip.y())
            drawBlock(painter, context, block, clip);
    }
}

void NotesDocumentLayout::drawBlock(
    QPainter* painter, const PaintContext& context, const QTextBlock& block, const QRectF& clip) const
{
    const QTextLayout* lines = block.layout();
    // The brush origin at the block's corner makes a patterned background start at the block
    // rather than at the page.
    if (const QBrush background = block.blockFormat().background(); background != Qt::NoBrush) {
        const QRectF box = lines->boundingRect().translated(lines->position());
        painter->save();
        painter->setBrushOrigin(box.topLeft());
        painter->fillRect(box, background);
        painter->restore();
    }
    // Filled before the text so that the text is drawn over the fills.
    fillMarkedRanges(painter, block, clip);
    const int start = block.position();
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection& selection : context.selections) {
        // Positions become relative to the block, and only selections meeting it are kept: a block
        // at 100 of length 10 and a selection 95–103 give -5 to 3, which is kept.
        const int selectionStart = selection.cursor.selectionStart() - start;
        const int selectionEnd = selection.cursor.selectionEnd() - start;
        if (selectionStart < length && selectionEnd > 0 && selectionEnd > selectionStart)
            selections.append({selectionStart, selectionEnd - selectionStart, selection.format});
    }
    const QPen pen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    lines->draw(painter, QPointF(), selections, clip);
    const int caret = context.cursorPosition;
    // A cursor position below -1 points into the preedit text: -5 is drawn at the preedit's
    // position plus -(-5 + 2) = 3.
    const bool preediting = caret < -1 && !lines->preeditAreaText().isEmpty();
    // A caret past the lines of a paragraph laid out only partly is below what is shown; Qt would
    // draw it on the first line.
    const int laidOut = laidOutLength(*lines);
    // A block whose lines reach all but its last character counts as fully laid out: 10 characters
    // plus the block's end give length 11, and 10 laid out is enough.
    const bool caretLaidOut = caret - start < laidOut || laidOut >= length - 1;
    if ((caret >= start && caret < start + length && caretLaidOut) || preediting) {
        // The editor gives its caret's width as a property of the layout.
        const QVariant width = property("cursorWidth");
        lines->drawCursor(painter, QPointF(), preediting ? lines->preeditAreaPosition() - (caret + 2) : caret - start,
            width.isValid() ? width.toInt() : 1);
    }
    painter->setPen(pen);
}

void NotesDocumentLayout::fillMarkedRanges(QPainter* painter, const QTextBlock& block, const QRectF& clip) const
{
    const int start = block.position();
    const int end = start + block.length();
    // Because the ranges are ascending and apart, their ends ascend too; this finds the first
    // range ending after the block's start.
    auto first = std::lower_bound(m_marked.cbegin(), m_marked.cend(), start,
        [](const TextRange& range, int position) { return range.end() <= position; });
    if (first == m_marked.cend() || first->location >= end)
        return;
    const QTextLayout* lines = block.layout();
    const QPointF origin = lines->position();
    for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        const qreal top = origin.y() + line.y();
        if (top > clip.bottom())
            break;
        if (top + line.height() < clip.top())
            continue;
        const int lineStart = start + line.textStart();
        const int lineEnd = lineStart + line.textLength();
        // Lines go down the block, so this only moves forward; a range spanning several lines
        // stays current until a line starts past it.
        while (first != m_marked.cend() && first->end() <= lineStart)
            ++first;
        for (auto range = first; range != m_marked.cend() && range->location < lineEnd; ++range) {
            const int from = std::max(range->location, lineStart);
            const int to = std::min(range->end(), lineEnd);
            if (from >= to)
                continue;
            painter->fillRect(rangeOnLine(block, line, from, to), m_markedFill);
        }
    }
}

void NotesDocumentLayout::setMarkedRanges(const QList<TextRange>& ranges, const QBrush& fill)
{
    m_marked = ranges;
    m_markedFill = fill;
}

QRectF NotesDocumentLayout::rangeOnLine(const QTextBlock& block, const QTextLine& line, int from, int to)
{
    const QPointF origin = block.layout()->position();
    // The edges are taken relative to the block, and min and abs keep the width positive where the
    // text runs right to left.
    const qreal left = line.cursorToX(from - block.position());
    const qreal right = line.cursorToX(to - block.position());
    return QRectF(origin.x() + std::min(left, right), origin.y() + line.y(), std::abs(right - left), line.height());
}

void NotesDocumentLayout::forEachLineHolding(
    const TextRange& range, const std::function<void(const QTextBlock&, const QTextLine&)>& visit) const
{
    const QTextDocument& document = *this->document();
    // Starts at the block holding the range's start and stops at the first block starting at or
    // past its end.
    for (QTextBlock block = document.findBlock(range.location); block.isValid() && block.position() < range.end();
         block = block.next()) {
        if (block.blockNumber() < m_begin || block.blockNumber() >= m_end)
            continue;
        const QTextLayout* lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            if (lineStart >= range.end())
                break;
            if (lineStart + line.textLength() > range.location)
                visit(block, line);
        }
    }
}

QList<QRectF> NotesDocumentLayout::linesHolding(const QList<TextRange>& ranges) const
{
    QList<QRectF> rects;
    for (const TextRange& range : ranges) {
        forEachLineHolding(range, [&](const QTextBlock& block, const QTextLine& line) {
            const QRectF drawn(0, block.layout()->position().y() + line.y(), m_size.width(), line.height());
            // A line touching or overlapping the last rectangle, with a pixel of slack, is merged
            // into it: one ending at 20 and one starting at 20.5 become one.
            if (!rects.isEmpty() && drawn.top() <= rects.last().bottom() + 1 && drawn.bottom() >= rects.last().top())
                rects.last() |= drawn;
            else
                rects.append(drawn);
        });
    }
    return rects;
}

QList<QRectF> NotesDocumentLayout::rangesDrawn(const QList<TextRange>& ranges) const
{
    QList<QRectF> rects;
    for (const TextRange& range : ranges) {
        forEachLineHolding(range, [&](const QTextBlock& block, const QTextLine& line) {
            const int lineStart = block.position() + line.textStart();
            const int from = std::max(range.location, lineStart);
            const int to = std::min(range.end(), lineStart + line.textLength());
            if (from < to)
                rects.append(rangeOnLine(block, line, from, to));
        });
    }
    return rects;
}
