#pragma once

#include "PelorinsKit/notes/AttributedString.h"

#include <QList>
#include <limits>

// A card's notes as measured for paper. Long notes are laid out in parts of a few hundred lines,
// each in a document of its own, so that measuring them runs on several threads at once and
// drawing a page lays out only the parts the page shows. Parts are cut between two lines of
// text, where a line laid out alone lies exactly as in the whole notes, and are put one below the
// other as the whole notes would be: with the larger of the two margins between them.
class PrintedNotesMeasure
{
public:
    // Long enough that a part costs much more than its document, short enough that a page of
    // notes lays out only a few hundred lines.
    static constexpr int defaultPartLength = 8192;
    // The whole notes, whatever their length.
    static constexpr TextRange wholeText {0, std::numeric_limits<int>::max()};

    // Where one part lies when laid out alone, from its own top.
    struct PartLayout
    {
        QList<double> lineBottoms;
        double firstBlockTop = 0;
        double firstBlockTopMargin = 0;
        double lastBlockBottom = 0;
        double lastBlockBottomMargin = 0;
    };
    struct Part
    {
        TextRange range;
        // Where the part's own top lies on the notes.
        double offset = 0;
        // Its first and last line, from the top of the notes.
        double top = 0;
        double bottom = 0;
    };

    PrintedNotesMeasure() = default;
    // Notes of a known height, laid out whole.
    explicit PrintedNotesMeasure(double height);

    // The parts a text is cut into: after at least `partLength` characters, at the first line
    // break between two lines that hold text.
    static QList<TextRange> partsOf(const QString& text, int partLength = defaultPartLength);
    // The parts' texts, in one pass over the runs.
    static QList<AttributedString> split(const AttributedString& text, const QList<TextRange>& parts);
    // The notes of these parts, laid out so. `bottomInset` lies below the last line, and the notes
    // are never less than `minimumHeight` tall.
    static PrintedNotesMeasure compose(
        const QList<TextRange>& parts, const QList<PartLayout>& layouts, double bottomInset, double minimumHeight);

    double height() const { return m_height; }
    // The bottom of each line, from the top of the notes, in order; none for notes of a given
    // height.
    const QList<double>& lineBottoms() const { return m_lineBottoms; }
    const QList<Part>& parts() const { return m_parts; }
    // The parts with lines between `top` and `bottom`, from the top of the notes.
    QList<int> partsBetween(double top, double bottom) const;

private:
    double m_height = 0;
    QList<double> m_lineBottoms;
    QList<Part> m_parts;
};
