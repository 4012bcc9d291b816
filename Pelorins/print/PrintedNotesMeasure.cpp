#include "Pelorins/print/PrintedNotesMeasure.h"

#include <algorithm>

namespace {

// What the notes document makes a block of its own.
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

} // namespace

PrintedNotesMeasure::PrintedNotesMeasure(double height)
    : m_height(height)
    , m_parts {Part {wholeText, 0, 0, height}}
{
}

QList<TextRange> PrintedNotesMeasure::partsOf(const QString& text, int partLength)
{
    // An empty line takes the look of the break before it, which a part of its own would not
    // have: parts meet only between two lines that hold text.
    QList<TextRange> parts;
    const qsizetype size = text.size();
    const qsizetype length = std::max(partLength, 1);
    qsizetype start = 0;
    qsizetype i = length;
    while (i + 1 < size) {
        if (isLineBreak(text.at(i)) && !isLineBreak(text.at(i - 1)) && !isLineBreak(text.at(i + 1))) {
            parts.append(TextRange {int(start), int(i - start)});
            start = i + 1;
            i = start + length;
        } else {
            ++i;
        }
    }
    parts.append(TextRange {int(start), int(size - start)});
    return parts;
}

QList<AttributedString> PrintedNotesMeasure::split(const AttributedString& text, const QList<TextRange>& parts)
{
    QList<AttributedString> texts(parts.size());
    qsizetype part = 0;
    text.enumerateAttributes(TextRange {0, text.length()}, [&](const QVariantMap& attributes, TextRange run) {
        for (; part < parts.size(); ++part) {
            const TextRange range = parts.at(part);
            const int from = std::max(run.location, range.location);
            const int to = std::min(run.end(), range.end());
            if (from < to)
                texts[part].append(QStringView(text.string()).mid(from, to - from), attributes);
            // The part goes on in the next run.
            if (range.end() > run.end())
                return;
        }
    });
    return texts;
}

PrintedNotesMeasure PrintedNotesMeasure::compose(
    const QList<TextRange>& parts, const QList<PartLayout>& layouts, double bottomInset, double minimumHeight)
{
    PrintedNotesMeasure measure;
    double offset = 0;
    for (qsizetype i = 0; i < parts.size() && i < layouts.size(); ++i) {
        const PartLayout& layout = layouts.at(i);
        if (i > 0) {
            // Laid out alone, a part starts its first block at its top whatever that block's
            // margin; among the others, it starts below the larger of the two margins.
            const PartLayout& before = layouts.at(i - 1);
            offset += before.lastBlockBottom + std::max(before.lastBlockBottomMargin, layout.firstBlockTopMargin)
                - layout.firstBlockTop;
        }
        for (double bottom : layout.lineBottoms)
            measure.m_lineBottoms.append(offset + bottom);
        const double last = layout.lineBottoms.isEmpty() ? layout.lastBlockBottom : layout.lineBottoms.last();
        measure.m_parts.append(Part {parts.at(i), offset, offset + layout.firstBlockTop, offset + last});
    }
    const double end = measure.m_parts.isEmpty() ? 0 : measure.m_parts.last().bottom;
    measure.m_height = std::max(end + bottomInset, minimumHeight);
    return measure;
}

QList<int> PrintedNotesMeasure::partsBetween(double top, double bottom) const
{
    // Parts follow each other down the notes without overlapping: a page ahead of a card of
    // thousands of parts looks for its few by halves rather than reading them all.
    QList<int> found;
    const auto first = std::partition_point(
        m_parts.cbegin(), m_parts.cend(), [top](const Part& part) { return !(part.bottom > top); });
    for (auto part = first; part != m_parts.cend() && part->top < bottom; ++part)
        if (part->bottom > top)
            found.append(int(part - m_parts.cbegin()));
    return found;
}
