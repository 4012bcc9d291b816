#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/NotesLayoutMetrics.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QtMath>
#include <algorithm>
#include <limits>
#include <private/qtextdocument_p.h>
#include <private/qtextengine_p.h>

using NotesLayoutMetrics::fixed;
using NotesLayoutMetrics::Fixed;
using NotesLayoutMetrics::Frame;
using NotesLayoutMetrics::laidOutLength;
using NotesLayoutMetrics::real;
using NotesLayoutMetrics::rootFrame;
using NotesLayoutMetrics::rounded;

namespace {

Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

Fixed blockIndent(const QTextDocument& document, const QTextBlockFormat& format)
{
    qreal indent = format.indent();
    if (const QTextObject* list = document.objectForFormat(format))
        indent += list->format().toListFormat().indent();
    return qIsNull(indent) ? 0 : fixed(indent * document.indentWidth());
}

// How far a line reaches down, and how far the next one starts below it.
struct LineHeights
{
    Fixed adjustment = 0;
    Fixed step = 0;
    Fixed bottom = 0;
};

// A block's rule for the height of its lines, read from its format once for all of them: a
// paragraph of thousands of lines read it for each of them, a few times.
struct LineSpacing
{
    int type = QTextBlockFormat::SingleHeight;
    qreal height = 0;
};

LineSpacing lineSpacing(const QTextBlockFormat& format)
{
    return LineSpacing {format.lineHeightType(), format.lineHeight()};
}

// The height of a line of `natural` height, as the block format gives it.
qreal spaced(const LineSpacing& spacing, qreal natural)
{
    switch (spacing.type) {
    case QTextBlockFormat::SingleHeight:
        return natural;
    case QTextBlockFormat::ProportionalHeight:
        return natural * spacing.height / 100.0;
    case QTextBlockFormat::FixedHeight:
        return spacing.height;
    case QTextBlockFormat::MinimumHeight:
        return std::max(natural, spacing.height);
    case QTextBlockFormat::LineDistanceHeight:
        return natural + spacing.height;
    }
    return 0;
}

LineHeights lineHeights(const LineSpacing& spacing, const QTextLine& line)
{
    const qreal natural = qCeil(line.ascent() + line.descent() + line.leading());
    LineHeights heights;
    heights.step = fixed(spaced(spacing, natural));
    heights.bottom = fixed(spaced(spacing, line.height()));
    if (spacing.type == QTextBlockFormat::FixedHeight)
        heights.adjustment = fixed(line.ascent() + std::max(line.leading(), qreal(0))) - heights.step * 4 / 5;
    else if (spacing.type == QTextBlockFormat::MinimumHeight)
        heights.adjustment = fixed(line.height()) - heights.step;
    return heights;
}

// One block's place across: its margins, the indent of its list and its direction.
struct BlockBox
{
    Fixed left = 0;
    Fixed right = 0;
    Fixed rightMargin = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

BlockBox blockBox(
    const QTextDocument& document, const QTextBlock& block, const QTextBlockFormat& format, const Frame& frame)
{
    BlockBox box;
    box.direction = block.textDirection();
    const bool rightToLeft = box.direction == Qt::RightToLeft;
    const Fixed indent = blockIndent(document, format);
    const Fixed leftMargin = fixed(format.leftMargin()) + (rightToLeft ? 0 : indent);
    box.rightMargin = fixed(format.rightMargin()) + (rightToLeft ? indent : 0);
    box.left = std::max(frame.left, frame.left + leftMargin);
    box.right = std::min(frame.right, frame.right - box.rightMargin);
    return box;
}

// How far down a block's lines are to go: as far as lines start above `height` below the top of
// its line `from` (the one it is shown from), and at least through the line holding the character
// `through` and `height` below that one's top.
struct Reach
{
    qreal height = std::numeric_limits<qreal>::infinity();
    int from = 0;
    int through = -1;
};

// Characters that decide how a line that ends there breaks: the grapheme, the shaping of the
// glyphs before it and whether a line may break there read this far past it.
constexpr int lineEndContext = 8;
// A word of more characters than this is longer than any line: its lines are broken anywhere
// at once, without measuring the whole of it first for each of them.
constexpr int longWordLength = 1024;

// A word of at least `longWordLength` characters near the start of a line: where it starts, and
// whether only white space lies before it on the line.
struct LongWord
{
    int start = -1;
    bool first = false;
};

// The first word of at least `longWordLength` characters starting within as many characters of
// `from`, as a line measures words: up to a place where a line may break or to white space. Such a
// word holds one of the places every half of its length from `from` on: only the words there are
// read, so that a line of short words reads a few dozen characters for it. `read` holds how far the
// word the last line found goes on, so that each line of a word of thousands of lines reads only
// its own characters.
LongWord longWordAhead(const QTextLayout& lines, int from, std::pair<int, int>& read)
{
    const QCharAttributes* attributes = lines.engine()->attributes();
    if (!attributes)
        return {};
    const QString& text = lines.engine()->layoutData->string;
    const int size = int(text.size());
    const auto endsWord = [attributes](int i) { return attributes[i].lineBreak || attributes[i].whiteSpace; };
    // A line starting inside that word.
    if (auto& [wordStart, readTo] = read; wordStart <= from && from < readTo) {
        while (readTo < size && readTo - from < longWordLength && !endsWord(readTo))
            ++readTo;
        if (readTo - from >= longWordLength)
            return {from, true};
    }
    // Spaces that a line leaves at its end; tabs and other white space take their place as words.
    const auto space = [attributes, &text](int i) {
        const QChar c = text.at(i);
        return attributes[i].whiteSpace && c != u'\t' && c != QChar::LineSeparator
            && c.decompositionTag() != QChar::NoBreak;
    };
    for (int place = from; place < size && place <= from + 3 * longWordLength / 2; place += longWordLength / 2) {
        if (attributes[place].whiteSpace)
            continue;
        int start = place;
        while (start > from && !endsWord(start) && !attributes[start - 1].whiteSpace)
            --start;
        if (start > from + longWordLength)
            return {};
        int end = place + 1;
        while (end < size && end - start < longWordLength && !endsWord(end))
            ++end;
        if (end - start < longWordLength)
            continue;
        int before = from;
        while (before < start && space(before))
            ++before;
        read = {start, end};
        return {start, before == start};
    }
    return {};
}

// Lays the line out as Qt does, without measuring the whole of the long word `word` after the words
// it starts with: Qt measures a word to its end before it finds that it does not fit, so that the
// line before a word of 200,000 characters measured all of them. A line may break, for this line
// only, where the word is wider than any line; should the line take the word that far (characters
// of no width), it is laid out again as Qt lays it out.
void setWidthBeforeLongWord(QTextLine& line, QTextLayout& lines, int word, qreal width)
{
    const QCharAttributes* attributes = lines.engine()->attributes();
    const int size = int(lines.engine()->layoutData->string.size());
    int cut = word + longWordLength - 1;
    while (cut < size && !attributes[cut].graphemeBoundary)
        ++cut;
    if (cut >= size) {
        line.setLineWidth(width);
        return;
    }
    // Shaping may move the attributes: they are read again.
    const auto breakAtCut = [&lines, cut](bool allowed) {
        const_cast<QCharAttributes*>(lines.engine()->attributes())[cut].lineBreak = allowed;
    };
    const bool breaksAtCut = attributes[cut].lineBreak;
    breakAtCut(true);
    line.setLineWidth(width);
    breakAtCut(breaksAtCut);
    if (line.textStart() + line.textLength() >= cut)
        line.setLineWidth(width);
}

// Starts laying out `lines` anew with `option`. Qt analyses the whole paragraph again for it (its
// scripts and directions, and then where its lines may break) and shapes each piece of it again as
// lines reach it, which in a paragraph of 200,000 characters cost more than the few lines a caret
// lays out at its end. What it analysed and shaped last is kept where it reads the text in the same
// direction, flags and metrics: none of it depends on the lines or their width, and it is
// dropped as the text or its formats change (by Qt, or by documentChanged() for a change told of it
// alone). Not for justified text, whose lines spread the glyphs they keep.
void beginLines(QTextLayout& lines, const QTextOption& option)
{
    QTextEngine& engine = *lines.engine();
    const QTextOption was = lines.textOption();
    const bool kept = engine.layoutData && !engine.layoutData->items.isEmpty()
        && engine.layoutData->layoutState == QTextEngine::LayoutEmpty && was.textDirection() == option.textDirection()
        && was.flags() == option.flags() && was.useDesignMetrics() == option.useDesignMetrics()
        && (option.alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignJustify;
    lines.setTextOption(option);
    if (!kept) {
        lines.beginLayout();
        return;
    }
    engine.lines.clear();
    engine.minWidth = 0;
    engine.maxWidth = 0;
    engine.layoutData->layoutState = QTextEngine::InLayout;
}

// Breaks the block into lines from `y` down, as far as `reach` asks; the y below them. `shown` is
// how far below `y` the top of line `reach.from` is (the last line's when there are fewer).
// `widest` grows to the widest line. A paragraph of thousands of lines costs what its lines above
// the height cost: the rest of it has no lines.
// Lines in `kept` are taken as they are, without breaking the text again: Qt shapes and breaks a
// paragraph from its start, and lines it broke before are what it would break again.
Fixed layOutLines(const QTextDocument& document, const QTextBlock& block, const QTextBlockFormat& format,
    const Frame& frame, Fixed y, const Reach& reach, Fixed& widest, Fixed* shown = nullptr,
    const QList<QScriptLine>& kept = {})
{
    const BlockBox box = blockBox(document, block, format, frame);
    QTextLayout* lines = block.layout();
    QTextOption option = document.defaultTextOption();
    option.setTextDirection(box.direction);
    option.setTabs(format.tabPositions());
    option.setAlignment(visualAlignment(box.direction,
        format.hasProperty(QTextFormat::BlockAlignment) ? format.alignment()
                                                        : document.defaultTextOption().alignment()));
    if (format.nonBreakableLines() || document.pageSize().width() < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    beginLines(*lines, option);
    const bool wrapsAnywhereToo = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;

    const Fixed top = y;
    Fixed bottom = 0;
    // The height counts from the top as the block is shown, its line `from` at `y`; then from the
    // line through which the lines go.
    Fixed counted = 0;
    int laidOut = 0;
    std::pair longWordRead {0, 0};
    QList<QScriptLine>& laidOutLines = lines->engine()->lines;
    const LineSpacing spacing = lineSpacing(format);
    for (int number = 0;; ++number) {
        const bool throughReached = reach.through < 0 || laidOut > reach.through;
        if (number > reach.from && throughReached && real(y - counted) > reach.height)
            break;
        const bool keptLine = number < kept.size();
        if (keptLine) {
            // Its glyphs are shaped anew: spread for justified text anew too.
            laidOutLines.append(kept.at(number));
            laidOutLines.last().justified = 0;
            laidOutLines.last().gridfitted = 0;
        }
        QTextLine line = keptLine ? lines->lineAt(number) : lines->createLine();
        if (!line.isValid())
            break;
        if (number <= reach.from || !throughReached)
            counted = y - top;
        if (number <= reach.from && shown)
            *shown = y - top;
        if (keptLine) {
            const LineHeights heights = lineHeights(spacing, line);
            bottom = y + heights.bottom;
            y += heights.step;
            widest = std::max(widest, fixed(line.x() + line.naturalTextWidth()) + box.rightMargin);
            laidOut = line.textStart() + line.textLength();
            continue;
        }
        line.setLeadingIncluded(true);
        const Fixed indent = number == 0 ? fixed(format.textIndent()) : 0;
        const Fixed left = box.left + (box.direction == Qt::RightToLeft ? 0 : indent);
        const Fixed right = box.right - (box.direction == Qt::RightToLeft ? indent : 0);
        // Qt measures the whole word a line starts with before it breaks a word too long for the
        // line anywhere, so that each line of one unbroken word of 200,000 characters measured the
        // rest of it. Broken anywhere at once, the line is the one Qt makes as long as it ends inside
        // the word: the word did not fit.
        const int from = line.textStart();
        const LongWord word = wrapsAnywhereToo ? longWordAhead(*lines, from, longWordRead) : LongWord {};
        if (word.first) {
            option.setWrapMode(QTextOption::WrapAnywhere);
            lines->setTextOption(option);
            line.setLineWidth(real(right - left));
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            lines->setTextOption(option);
            if (line.textStart() + line.textLength() >= word.start + longWordLength)
                line.setLineWidth(real(right - left));
        } else if (word.start >= 0) {
            setWidthBeforeLongWord(line, *lines, word.start, real(right - left));
        } else {
            line.setLineWidth(real(right - left));
        }
        // A line that cannot break narrower (a long word, a wide picture) takes the width it needs.
        if (fixed(line.naturalTextWidth()) > right - left) {
            if (wrapsAnywhereToo) {
                option.setWrapMode(QTextOption::WrapAnywhere);
                lines->setTextOption(option);
            }
            line.setLineWidth(std::max(line.naturalTextWidth(), real(right - left)));
            if (wrapsAnywhereToo) {
                option.setWrapMode(QTextOption::WordWrap);
                lines->setTextOption(option);
            }
        }
        const LineHeights heights = lineHeights(spacing, line);
        line.setPosition(QPointF(real(left - frame.left), real(y - top - heights.adjustment)));
        bottom = y + heights.bottom;
        y += heights.step;
        widest = std::max(widest, fixed(line.x() + line.naturalTextWidth()) + box.rightMargin);
        laidOut = line.textStart() + line.textLength();
    }
    lines->endLayout();
    return std::max(y, bottom);
}

// The y below the block's lines as they are laid out already.
Fixed linesBottom(const QTextDocument& document, const QTextBlock& block, const QTextBlockFormat& format,
    const Frame& frame, Fixed y, Fixed& widest)
{
    const Fixed rightMargin = blockBox(document, block, format, frame).rightMargin;
    const LineSpacing spacing = lineSpacing(format);
    const QTextLayout* lines = block.layout();
    Fixed bottom = 0;
    for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        widest = std::max(widest, fixed(line.x() + line.naturalTextWidth()) + rightMargin);
        const LineHeights heights = lineHeights(spacing, line);
        bottom = y + heights.bottom;
        y += heights.step;
    }
    return std::max(y, bottom);
}

// How far below the block's top the top of its line `number` is, or that of its last line.
Fixed lineTop(const QTextBlockFormat& format, const QTextLayout& lines, int number)
{
    const LineSpacing spacing = lineSpacing(format);
    Fixed top = 0;
    for (int i = 0; i < std::min(number, lines.lineCount() - 1); ++i)
        top += lineHeights(spacing, lines.lineAt(i)).step;
    return top;
}

// Drops what the block's layout, where it has one, found of its text: Qt drops it as the text or
// its formats change, but not for a change told of it alone (a new default font); a layout is
// made for no block here.
void forgetAnalysis(const QTextBlock& block)
{
    if (QTextLayout* lines = QTextDocumentPrivate::get(block)->blockMap().fragment(block.fragmentIndex())->layout)
        lines->engine()->invalidate();
}

// Characters before a place that the rules for breaking lines read back over to decide whether a
// line may break there (spaces after an opening bracket, say).
constexpr int breakReadBack = 64;

// The last place at or before `at` where a line of the text may break, read in the `reach`
// characters before it; none there is -1.
int lastBreakBefore(const QString& text, int at, int end, int reach)
{
    const int windowStart = std::max(0, at - reach - breakReadBack);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text.constData() + windowStart, end - windowStart);
    breaks.setPosition(at - windowStart);
    const qsizetype found = breaks.isAtBoundary() ? breaks.position() : breaks.toPreviousBoundary();
    // The start of the window is no place to break unless it is the text's, and those just after it
    // were read without what comes before them.
    if (found <= 0 || (windowStart > 0 && found < breakReadBack))
        return -1;
    return windowStart + int(found);
}

// Whether a line may not break at `at` of the text: a line ending there was broken inside a word.
bool insideAWord(const QString& text, int at)
{
    const int windowStart = std::max(0, at - breakReadBack);
    const int windowEnd = std::min(int(text.size()), at + lineEndContext);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text.constData() + windowStart, windowEnd - windowStart);
    breaks.setPosition(at - windowStart);
    return at > 0 && at < text.size() && !breaks.isAtBoundary();
}

// The lines of a paragraph before a change at `position` of it that breaking its new text again
// would give as they are. A line ends where the word after it no longer fits, so each one depends
// on the text through the first place after it where a line may break: lines are kept up to one
// whose first such place lies clear of the change, its line-breaking context included. A line
// broken inside a word too long for it ends where the next character no longer fit: it depends on
// the text only so far, and so do the lines before it, which end where that word did not fit.
QList<QScriptLine> linesBefore(const QList<QScriptLine>& laidOut, const QString& text, int position)
{
    // Read once, not for each line: in one word of 200,000 characters there is no such place, and
    // each line read on to the change.
    constexpr int lastBreakReach = 4096;
    const int clear = position - lineEndContext;
    const int lastBreak = clear > 0 ? lastBreakBefore(text, clear, position, lastBreakReach) : -1;
    // From the line holding the change up.
    int kept = int(std::upper_bound(laidOut.cbegin(), laidOut.cend(), position,
                       [](int at, const QScriptLine& line) { return at < line.from; })
                   - laidOut.cbegin())
        - 1;
    for (; kept > 0; --kept) {
        const int start = laidOut.at(kept).from;
        if (start >= position || start > clear)
            continue;
        if (start < lastBreak || insideAWord(text, start))
            break;
    }
    return laidOut.mid(0, std::max(kept, 0));
}

enum class Hit { before, after, inside, exact };

// Where `point` falls in a block's lines, and the position there.
Hit hitBlock(const QTextBlock& block, QPointF point, Qt::HitTestAccuracy accuracy, int* position)
{
    const QTextLayout* lines = block.layout();
    const QRectF box = lines->boundingRect().translated(lines->position());
    *position = block.position();
    if (point.y() < box.top() - block.blockFormat().topMargin())
        return Hit::before;
    if (point.y() > box.bottom()) {
        *position += block.length();
        return Hit::after;
    }
    const QPointF inLines = point - lines->position();
    Hit hit = Hit::inside;
    int offset = 0;
    for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        const QRectF drawn = line.naturalTextRect();
        if (drawn.top() > inLines.y()) {
            offset = std::min(offset, line.textStart());
        } else if (drawn.bottom() <= inLines.y()) {
            offset = std::max(offset, line.textStart() + line.textLength());
        } else {
            if (drawn.left() <= inLines.x() && drawn.right() >= inLines.x())
                hit = Hit::exact;
            // An anchor is hit over the whole of its characters, not only their left halves.
            offset = line.xToCursor(inLines.x(),
                accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
            break;
        }
    }
    *position += offset;
    return hit;
}

// Paragraphs of fewer lines are laid out again whole: what keeping their lines would save is less
// than what it costs.
constexpr int longParagraphLines = 64;

} // namespace

// A run of a paragraph's characters in one format, from the paragraph's start.
struct FormatRun
{
    int start = 0;
    int end = 0;
    QTextCharFormat format;
};

struct NotesDocumentLayout::LongBlock
{
    const QTextLayout* lines = nullptr;
    int position = 0;
    QString text;
    // The formats of its text when its lines were laid out.
    QList<FormatRun> formats;
    // What the last change left of its lines, for its next layout.
    QList<QScriptLine> kept;
    // Its lines from its start as far as they are known, laid out or found ahead of those: they
    // hold for `text` at the width laid out in.
    QList<QScriptLine> found;
};

namespace {

// Characters of a long paragraph whose lines are found at each idle turn: a piece Qt shapes in a
// few milliseconds.
constexpr int linesAheadPiece = 4096;

// How many characters of a paragraph the lines hold, from its start.
int lengthOf(const QList<QScriptLine>& lines)
{
    return lines.isEmpty() ? 0 : lines.last().from + lines.last().length + lines.last().trailingSpaces;
}

QList<FormatRun> formatRuns(const QTextBlock& block)
{
    QList<FormatRun> runs;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        runs.append({start, start + fragment.length(), fragment.charFormat()});
    }
    return runs;
}

// Whether text in one format breaks into the lines it breaks into in the other. Where a link
// leads and what the notes keep beside their formats are not read by the lines (an attachment's
// size is, from what it keeps).
bool sameForLines(const QTextCharFormat& one, const QTextCharFormat& other)
{
    if (one == other)
        return true;
    if (one.objectType() != QTextFormat::NoObject || other.objectType() != QTextFormat::NoObject)
        return false;
    const auto linesRead = [](QTextCharFormat format) {
        const QMap<int, QVariant> properties = format.properties();
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            if (it.key() >= QTextFormat::UserProperty || it.key() == QTextFormat::AnchorHref
                || it.key() == QTextFormat::AnchorName || it.key() == QTextFormat::IsAnchor)
                format.clearProperty(it.key());
        return format;
    };
    return linesRead(one) == linesRead(other);
}

// The first character, up to `end`, whose format in one run list breaks into other lines than in
// the other; `end` when there is none.
int firstFormatDifference(const QList<FormatRun>& one, const QList<FormatRun>& other, int end)
{
    qsizetype i = 0;
    qsizetype j = 0;
    int at = 0;
    while (at < end) {
        while (i < one.size() && one.at(i).end <= at)
            ++i;
        while (j < other.size() && other.at(j).end <= at)
            ++j;
        if (i == one.size() || j == other.size() || !sameForLines(one.at(i).format, other.at(j).format))
            return at;
        at = std::min(one.at(i).end, other.at(j).end);
    }
    return end;
}

} // namespace

NotesDocumentLayout::NotesDocumentLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document)
{
    m_findingAhead.setSingleShot(true);
    connect(&m_findingAhead, &QTimer::timeout, this, [this] {
        if (m_findsLinesAhead && findLinesAhead())
            m_findingAhead.start(0);
    });
}

NotesDocumentLayout::~NotesDocumentLayout() = default;

std::optional<int> NotesDocumentLayout::sameForLinesFrom(const QTextBlock& block, int position) const
{
    // Only lines laid out for the text the block still holds up to the change: Qt hands a block's
    // lines to another one as blocks are split and joined, and text typed in with an input method
    // lies among the block's own.
    if (!m_long || !block.isValid() || block.layout() != m_long->lines || block.position() != m_long->position
        || !block.layout()->preeditAreaText().isEmpty() || position > m_long->text.size())
        return std::nullopt;
    const QString text = block.text();
    if (QStringView(text).left(position) != QStringView(m_long->text).left(position))
        return std::nullopt;
    // A change of formats alone (a link typed on given its new address over the whole of it)
    // leaves the lines as they were up to the first character that now breaks otherwise, text or
    // format.
    const auto [textEnd, laidOutTextEnd]
        = std::mismatch(text.cbegin() + position, text.cend(), m_long->text.cbegin() + position, m_long->text.cend());
    return firstFormatDifference(formatRuns(block), m_long->formats, int(textEnd - text.cbegin()));
}

int NotesDocumentLayout::firstPositionBreakingOtherwise(int from) const
{
    const QTextBlock block = document()->findBlock(from);
    const std::optional<int> same = sameForLinesFrom(block, from - block.position());
    return same ? block.position() + *same : from;
}

void NotesDocumentLayout::keepLinesBefore(int from)
{
    if (!m_long)
        return;
    const QTextBlock block = document()->findBlock(from);
    const std::optional<int> same = sameForLinesFrom(block, from - block.position());
    if (!same) {
        m_long.reset();
        return;
    }
    const QString text = block.text();
    const QList<QScriptLine>& laidOut = block.layout()->engine()->lines;
    const QList<QScriptLine>& lines = m_long->found.size() > laidOut.size() ? m_long->found : laidOut;
    const bool unchanged = *same == text.size() && text.size() == m_long->text.size();
    m_long->kept = unchanged ? lines : linesBefore(lines, text, *same);
    m_long->found = m_long->kept;
    // The lines kept hold for the text and formats there are now: those found on are too.
    m_long->text = text;
    m_long->formats = formatRuns(block);
}

void NotesDocumentLayout::rememberLines(const QTextBlock& block)
{
    const QTextLayout* lines = block.layout();
    const bool remembered = m_long && m_long->lines == lines;
    // One laid out only partly is long too, however few lines a card shows of it.
    if (!remembered && lines->lineCount() < longParagraphLines && laidOutLength(*lines) >= block.length() - 1)
        return;
    if (!lines->preeditAreaText().isEmpty()) {
        if (remembered)
            m_long.reset();
        return;
    }
    if (!m_long)
        m_long = std::make_unique<LongBlock>();
    if (!remembered)
        m_long->found.clear();
    m_long->lines = lines;
    m_long->position = block.position();
    m_long->text = block.text();
    m_long->formats = formatRuns(block);
    // Both are its lines from its start: the longer holds the other.
    if (lines->engine()->lines.size() > m_long->found.size())
        m_long->found = lines->engine()->lines;
    // Lines laid out for a change or a caret hold the finding back for a pause, even while pieces
    // were being found one after another: what the user did is drawn before any more are found.
    if (m_findsLinesAhead && lengthOf(m_long->found) < m_long->text.size())
        m_findingAhead.start(linesAheadPause);
}

void NotesDocumentLayout::setFindsLinesAhead(bool finds)
{
    m_findsLinesAhead = finds;
    if (!finds)
        m_findingAhead.stop();
    else if (m_long && lengthOf(m_long->found) < m_long->text.size())
        m_findingAhead.start(linesAheadPause);
}

bool NotesDocumentLayout::findLinesAhead()
{
    QTextDocument& document = *this->document();
    if (!m_long || document.pageSize().isNull())
        return false;
    const QTextBlock block = document.findBlock(m_long->position);
    const Frame frame = rootFrame(document);
    // Found for the text and the width the paragraph was laid out with, without what an input
    // method holds.
    if (!block.isValid() || block.layout() != m_long->lines || block.position() != m_long->position
        || block.length() - 1 != m_long->text.size() || !block.layout()->preeditAreaText().isEmpty()
        || real(frame.contentsWidth) != m_contentsWidth)
        return false;
    const int foundTo = lengthOf(m_long->found);
    if (foundTo >= m_long->text.size())
        return false;
    // In the block's own layout, which keeps what it found of the text and the shapes of it for the
    // next piece and for the lines laid out (a layout of their own analysed the whole paragraph
    // again for each piece, after the block's had just done so); then it holds the lines shown
    // again.
    QTextLayout& lines = *block.layout();
    lines.setCacheEnabled(true);
    const QList<QScriptLine> shown = lines.engine()->lines;
    Fixed widest = 0;
    layOutLines(document, block, block.blockFormat(), frame, 0, Reach {0, 0, foundTo + linesAheadPiece}, widest,
        nullptr, m_long->found);
    m_long->found = lines.engine()->lines;
    lines.engine()->lines = shown;
    // Shaped again where the text was analysed anew (justified text), and spread anew.
    for (QScriptLine& line : lines.engine()->lines) {
        line.justified = 0;
        line.gridfitted = 0;
    }
    return lengthOf(m_long->found) < m_long->text.size();
}

void NotesDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument& document = *this->document();
    // Nothing removed and nothing added: the lines are only placed again, from the first block.
    const bool changed = charsRemoved > 0 || charsAdded > 0;
    if (changed)
        keepLinesBefore(from);
    QTextBlock end = document.findBlock(std::max(0, from + charsAdded - 1));
    if (end.isValid())
        end = end.next();
    for (QTextBlock block = document.findBlock(from); changed && block.isValid() && block != end;
         block = block.next()) {
        block.clearLayout();
        forgetAnalysis(block);
    }
    if (document.pageSize().isNull())
        return;

    const Frame frame = rootFrame(document);
    const bool newWidth = real(frame.contentsWidth) != m_contentsWidth;
    m_contentsWidth = real(frame.contentsWidth);
    if (newWidth)
        m_long.reset();
    const int changedTo = from + charsAdded;
    Fixed y = frame.top;
    Fixed widest = 0;
    qreal updateTop = std::numeric_limits<qreal>::max();
    qreal updateBottom = std::numeric_limits<qreal>::lowest();
    bool moved = false;
    QTextBlockFormat previous;
    // Blocks taken away from above the first one laid out leave another one there.
    if (const int begin = std::clamp(m_begin, 0, document.blockCount() - 1); begin != m_begin) {
        m_begin = begin;
        m_beginLine = 0;
    }
    int number = m_begin;
    QTextBlock block = document.findBlockByNumber(m_begin);
    for (; block.isValid() && block.isVisible(); block = block.next(), ++number) {
        const QTextBlockFormat format = block.blockFormat();
        if (number > m_begin)
            y += fixed(std::max(format.topMargin(), previous.bottomMargin()));
        if (real(y) > m_laidOutHeight)
            break;
        previous = format;
        QTextLayout* lines = block.layout();
        const QPointF was = lines->position();
        // The first block may be shown from a line far down it, the lines above that one above the
        // top.
        const bool first = number == m_begin;
        const Fixed shift = first && m_beginLine > 0 ? lineTop(format, *lines, m_beginLine) : 0;
        lines->setPosition(QPointF(real(frame.left), real(y - shift)));
        const int position = block.position();
        // A paragraph laid out only partly ends its lines at the height: moved, it ends elsewhere;
        // one with lines starting below the height (laid out for a caret far down it) ends at the
        // height again. The first one, shown from another line, keeps its lines while they reach
        // the height and not far past it, so that the caret moving down it lays nothing out at
        // each line.
        const bool cutShort = laidOutLength(*lines) < block.length() - 1;
        Fixed laidOutWidest = 0;
        const qreal laidOutBottom = real(linesBottom(document, block, format, frame, y - shift, laidOutWidest));
        const int count = lines->lineCount();
        const qreal allowed = first && m_beginLine > 0 ? 3 * m_laidOutHeight : m_laidOutHeight;
        const bool laidOutTooFar = count > 1
            && real(y - shift) + lines->lineAt(count - 1).y()
                    + real(lineHeights(lineSpacing(format), lines->lineAt(count - 1)).adjustment)
                > allowed;
        const bool cutElsewhere
            = laidOutTooFar || (cutShort && (first ? laidOutBottom <= m_laidOutHeight : lines->position() != was));
        const bool textChanged = changed && position + block.length() > from && position <= changedTo;
        if (newWidth || count == 0 || textChanged || cutElsewhere) {
            // A block the change left alone keeps the lines it has; the one it changed, those
            // before the change.
            QList<QScriptLine> kept;
            if (!newWidth && !textChanged && count >= longParagraphLines)
                kept = lines->engine()->lines;
            if (!newWidth && !textChanged && m_long && m_long->lines == lines && m_long->found.size() > kept.size())
                kept = m_long->found;
            else if (!newWidth && textChanged && m_long && m_long->lines == lines)
                kept = m_long->kept;
            Reach reach {m_laidOutHeight, 0, -1};
            // Shown from a line down it, the block lays out a card further than it shows: the
            // caret moved down or typed on from the foot finds its line laid out.
            if (first && m_beginLine > 0)
                reach = Reach {2 * m_laidOutHeight, m_beginLine, -1};
            Fixed shown = 0;
            const Fixed top = y;
            y = layOutLines(document, block, format, frame, top, reach, widest, &shown, kept) - shown;
            lines->setPosition(QPointF(real(frame.left), real(top - shown)));
            rememberLines(block);
            moved = moved || (first && lines->position() != was);
            updateTop = std::min(updateTop, real(top));
            updateBottom = std::max(updateBottom, real(y));
        } else {
            moved = moved || lines->position() != was;
            widest = std::max(widest, laidOutWidest);
            y = fixed(laidOutBottom);
        }
    }

    // Lines that were laid out and are left out now lose their lines: they may come back at another
    // width. Those that were are below the last end, moved down by the blocks the change added.
    const int blocks = document.blockCount();
    const int stale = std::min(blocks, std::max(m_end, number) + std::max(0, blocks - m_blockCount));
    for (int left = number; block.isValid() && left < stale; block = block.next(), ++left)
        block.clearLayout();
    if (m_long)
        m_long->kept.clear();
    m_end = number;
    m_endTop = real(y);
    m_blockCount = blocks;

    const QSizeF size(real(std::max(frame.contentsWidth, widest) + frame.marginWidth), real(y + frame.bottom));
    const bool resized = size != m_size;
    m_size = size;
    if (resized)
        emit documentSizeChanged(size);
    // What moved or left the document needs drawing again to its foot; otherwise the lines laid out.
    if (moved || resized)
        updateBottom = std::numeric_limits<int>::max();
    if (updateTop <= updateBottom)
        emit update(QRectF(0, std::min(updateTop, updateBottom), std::numeric_limits<int>::max(),
            updateBottom - std::min(updateTop, updateBottom)));
}

int NotesDocumentLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    // Read in 64ths of a pixel, as Qt's layout reads it.
    const QPointF at(real(fixed(point.x())), real(fixed(point.y())));
    const QTextDocument& document = *this->document();
    int position = 0;
    Hit hit = Hit::before;
    const QTextLayout* inside = nullptr;
    QTextBlock block = document.findBlockByNumber(m_begin);
    for (int number = m_begin; block.isValid() && number < m_end; block = block.next(), ++number) {
        int found = 0;
        const Hit blockHit = hitBlock(block, at, accuracy, &found);
        if (blockHit >= Hit::inside) {
            hit = blockHit;
            position = found;
            inside = block.layout();
            break;
        }
        if ((blockHit == Hit::before && found < position) || (blockHit == Hit::after && found > position)) {
            hit = blockHit;
            position = found;
        }
    }
    if (accuracy == Qt::ExactHit && hit < Hit::exact)
        return -1;
    int last = document.rootFrame()->lastPosition();
    if (inside)
        last += int(inside->preeditAreaText().size());
    return std::clamp(position, 0, last);
}

void NotesDocumentLayout::setFirstLaidOutBlock(int number, int line)
{
    QTextDocument& document = *this->document();
    number = std::clamp(number, 0, document.blockCount() - 1);
    // The blocks above the new first one lose their lines; those below the old window, and those
    // without lines (shown since), gain theirs as they are reached.
    QTextBlock block = document.findBlockByNumber(m_begin);
    for (int left = m_begin; block.isValid() && left < std::min(m_end, number); block = block.next(), ++left)
        block.clearLayout();
    m_begin = number;
    m_beginLine = std::max(0, line);
    const int from = document.findBlockByNumber(number).position();
    documentChanged(from, 0, 0);
}

qreal NotesDocumentLayout::blockHeight(const QTextBlock& block, qreal height, int through)
{
    const QTextDocument& document = *this->document();
    if (document.pageSize().isNull() || !block.isValid())
        return 0;
    const Frame frame = rootFrame(document);
    const QTextBlockFormat format = block.blockFormat();
    Fixed widest = 0;
    // Lines are placed within their block: laid out here, they serve wherever the block goes.
    const QTextLayout& lines = *block.layout();
    const int laidOut = laidOutLength(lines);
    const bool newWidth = real(frame.contentsWidth) != m_contentsWidth;
    if (lines.lineCount() == 0 || newWidth || (through >= laidOut && laidOut < block.length() - 1)) {
        // The lines there are stay: only those after them are laid out.
        QList<QScriptLine> kept
            = newWidth || lines.lineCount() < longParagraphLines ? QList<QScriptLine>() : lines.engine()->lines;
        if (!newWidth && m_long && m_long->lines == &lines && m_long->found.size() > kept.size())
            kept = m_long->found;
        const Fixed bottom
            = layOutLines(document, block, format, frame, 0, Reach {height, 0, through}, widest, nullptr, kept);
        // Lines found at another width no longer hold.
        if (!newWidth)
            rememberLines(block);
        else
            m_long.reset();
        return real(bottom);
    }
    return real(linesBottom(document, block, format, frame, 0, widest));
}

int NotesDocumentLayout::pageCount() const
{
    return 1;
}

QSizeF NotesDocumentLayout::documentSize() const
{
    return m_size;
}

QRectF NotesDocumentLayout::frameBoundingRect(QTextFrame* frame) const
{
    return frame == document()->rootFrame() ? QRectF(QPointF(), m_size) : QRectF();
}

QRectF NotesDocumentLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (document()->pageSize().isNull() || !block.isValid() || !block.isVisible())
        return QRectF();
    // A line left out below the height starts below it, as far down as the first one left out; one
    // left out above the first block laid out ends above the top.
    const int number = block.blockNumber();
    if (number >= m_end)
        return QRectF(0, m_endTop, 0, 0);
    if (number < m_begin)
        return QRectF();
    const QTextLayout* lines = block.layout();
    QRectF rect = lines->boundingRect();
    rect.moveTopLeft(lines->position());
    return rect;
}
