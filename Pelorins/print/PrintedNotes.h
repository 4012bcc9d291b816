#pragma once

#include "Pelorins/print/PrintedNotesMeasure.h"
#include "PelorinsKit/notes/AttributedString.h"

#include <QBrush>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QTextLine>
#include <memory>
#include <optional>

class QPainter;
class QTextBlock;
class QTextDocument;
class QThread;
class QThreadPool;

// A card's notes, or a part of long ones, laid out for paper as the notes editor lays them out,
// in a document of their own: with the styles of their hash tags, their link cards and pictures,
// and where the box of each checklist line goes. They may be laid out on any thread, from notes
// and tag colours read on the main thread, and are then used on the thread named only.
class PrintedNotes
{
public:
    struct CheckBox
    {
        // From the top left of the notes.
        QRect frame;
        bool checked = false;
        bool operator==(const CheckBox&) const = default;
    };

    // `tagColours` are the colour numbers of the board's tags by name. With a zoom, pictures are
    // decoded here for drawing at that zoom.
    PrintedNotes(const AttributedString& notes, const QHash<QString, int>& tagColours, int width, QThread* usedOn,
        std::optional<double> pictureZoom = std::nullopt);
    ~PrintedNotes();
    PrintedNotes(const PrintedNotes&) = delete;
    PrintedNotes& operator=(const PrintedNotes&) = delete;

    // Where the lines of notes lie when laid out as the constructor lays them out, without
    // keeping anything drawn: measuring a board's notes on several threads at once.
    static PrintedNotesMeasure::PartLayout measure(
        const AttributedString& notes, const QHash<QString, int>& tagColours, int width);

    // Takes the notes down on one of the pool's threads once nothing else holds them: a laid-out
    // document costs about as much to take down as its lines cost to draw.
    static void releaseOn(QThreadPool& pool, std::shared_ptr<const PrintedNotes> notes);

    const QList<CheckBox>& checkBoxes() const { return m_checkBoxes; }
    // Draws the lines that lie between `top` and `bottom` (from the top of the notes) with the
    // painter's origin at the top left of the notes: a line cut at either edge is left to the
    // part beyond it.
    void drawLines(QPainter& painter, double top, double bottom) const;

private:
    // A line of text in the glyphs its layout shaped, each run with the pen its format asks for.
    // Drawn so, a line asks nothing more of its layout on the thread that draws it; a line with an
    // attachment, a decoration, a link or a background is drawn by its layout.
    struct Run
    {
        QGlyphRun glyphs;
        std::optional<QBrush> foreground;
    };
    struct Line
    {
        QTextLine line;
        // The top left of its block, from the top left of the notes.
        QPointF block;
        double top = 0;
        double bottom = 0;
        bool byLayout = false;
        QList<Run> runs;
    };
    static Line lineOf(const QTextBlock& block, const QTextLine& line);
    // Links of longer addresses are printed as their text alone, with no link to follow: what a
    // browser takes, many times over.
    static constexpr int longestPrintedLink = 8192;
    static void withoutLongLinks(QTextDocument& document);
    static std::unique_ptr<QTextDocument> layOut(
        const AttributedString& notes, const QHash<QString, int>& tagColours, int width);

    std::unique_ptr<QTextDocument> m_document;
    QList<CheckBox> m_checkBoxes;
    QList<Line> m_lines;
};
