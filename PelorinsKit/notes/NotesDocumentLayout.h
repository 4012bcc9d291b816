#pragma once

#include "PelorinsKit/notes/TextRange.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QList>
#include <QSizeF>
#include <QTimer>
#include <functional>
#include <limits>
#include <memory>

// The layout of a notes editor's document. It puts the lines where Qt's own document layout puts
// the lines of notes (the space between paragraphs, indents, alignment, tab stops, attachments at
// the size their handler gives), from the first block laid out (the first of the document unless
// told otherwise) down to the first hidden line or the first line starting below the height it is
// given: a card shows its notes only so far, and everything from there on is left out, within a
// paragraph too. Blocks above the first one laid out are left out as well, and the first one
// starts at the top: a card being edited far down its notes shows the lines around its caret.
// Qt's layout went through every line of the document after each change, hidden ones too, so that
// a keystroke in a note of 110,000 lines, or in one paragraph of 200,000 characters, cost what all
// of them cost; here it costs what the lines shown cost. Tables and floating frames, which notes
// never hold, are laid out as plain lines.
class QTextLine;

class NotesDocumentLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT

public:
    explicit NotesDocumentLayout(QTextDocument* document);
    ~NotesDocumentLayout() override;

    // Lines starting below this height are left out; none are without one. Given before the
    // document holds any text.
    void setLaidOutHeight(qreal height) { m_laidOutHeight = height; }
    qreal laidOutHeight() const { return m_laidOutHeight; }
    // The number of the first block laid out, and its line at the top (the lines above it are laid
    // out too, above the top: a paragraph lays its lines out from its start); the blocks laid out
    // from there on.
    int firstLaidOutBlock() const { return m_begin; }
    int firstShownLine() const { return m_beginLine; }
    int endOfLaidOutBlocks() const { return m_end; }
    // Lays the lines out from this block on, shown from its line `line`; those laid out already keep
    // their lines, and lines shown since the last change are laid out. The block keeps the line
    // number through edits, as long as it stays first.
    void setFirstLaidOutBlock(int number, int line = 0);
    // How far down the block's lines reach below its top, laid out as they would be, at most as far
    // as `height`, or as far as `height` below the line holding the character `through` of the
    // block: lines not laid out yet are laid out for it, and kept.
    qreal blockHeight(const QTextBlock& block, qreal height, int through = -1);

    // Whether the lines of a long paragraph laid out only partly are found on ahead of those shown,
    // a piece at each idle turn of the event loop, and kept while its text and the width stay: a
    // caret put far down it (Ctrl+End) then lays out only the lines around it, where it shaped the
    // whole paragraph before them. On while the notes are edited.
    void setFindsLinesAhead(bool finds);
    // Finds the next piece of those lines; whether any are left to find.
    bool findLinesAhead();
    // Whether finding them waits out the pause after lines were last laid out or drawn.
    bool isPausedBeforeFindingAhead() const
    {
        return m_findingAhead.isActive() && m_findingAhead.interval() == linesAheadPause;
    }
    // For a change from `from` told before the layout takes it in: the first position whose lines
    // may break otherwise than they did. Past `from` where a change of formats alone leaves the
    // long paragraph's lines as they were (a link given its new address over the whole of it).
    int firstPositionBreakingOtherwise(int from) const;

    // Ranges filled with `fill` under their text, ascending and apart (a search's finds). Drawn with
    // the lines, the text once over them: as selections, each range drew its lines again.
    void setMarkedRanges(const QList<TextRange>& ranges, const QBrush& fill);
    const QList<TextRange>& markedRanges() const { return m_marked; }
    // The lines laid out that hold a character of the ranges, at the lines' full width, lines that
    // meet made one rectangle.
    QList<QRectF> linesHolding(const QList<TextRange>& ranges) const;
    // Where the ranges are filled on the lines laid out: a rectangle for each line a range meets,
    // from its first character's edge to its last one's, at the line's height.
    QList<QRectF> rangesDrawn(const QList<TextRange>& ranges) const;

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct LongBlock;

    // Before a change at `from` clears the lines of the blocks it touches: the lines of a long
    // paragraph that its new text leaves as they were.
    void keepLinesBefore(int from);
    // How far into the block, from `position` on, its text and formats still break into the
    // lines of the long paragraph laid out; none when it is not that paragraph or its text before
    // `position` changed.
    std::optional<int> sameForLinesFrom(const QTextBlock& block, int position) const;
    // After the block's lines were laid out: a long paragraph's, to keep some of them through the
    // next change.
    void rememberLines(const QTextBlock& block);
    void findLinesAheadLater();
    void drawBlock(QPainter* painter, const PaintContext& context, const QTextBlock& block, const QRectF& clip) const;
    void fillMarkedRanges(QPainter* painter, const QTextBlock& block, const QRectF& clip) const;
    // Each line laid out holding a character of the range, block by block.
    void forEachLineHolding(
        const TextRange& range, const std::function<void(const QTextBlock&, const QTextLine&)>& visit) const;
    // Where the characters from `from` to `to` of the line (document positions) are filled: from the
    // first one's edge to the last one's, at the line's height. Painting and repainting marked
    // ranges both take it from here.
    static QRectF rangeOnLine(const QTextBlock& block, const QTextLine& line, int from, int to);

    qreal m_laidOutHeight = std::numeric_limits<qreal>::infinity();
    QSizeF m_size;
    // The first block laid out, the first block left out below, where it would start, and the blocks
    // there were when it was found: the blocks left out hold no lines.
    int m_begin = 0;
    int m_beginLine = 0;
    int m_end = 0;
    qreal m_endTop = 0;
    int m_blockCount = 0;
    // The width the lines were laid out in: another one lays every line out anew.
    qreal m_contentsWidth = -1;
    // The last long paragraph laid out, its text then and the lines of it a change leaves as they
    // were: a keystroke lays out only from the line before it.
    std::unique_ptr<LongBlock> m_long;
    bool m_findsLinesAhead = false;
    // A pause after the lines were last drawn before they are found on: what the user did is shown
    // first, and keys typed in a row are not held up.
    static constexpr int linesAheadPause = 50;
    QTimer m_findingAhead;
    QList<TextRange> m_marked;
    QBrush m_markedFill;
};
