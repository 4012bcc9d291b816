#pragma once

#include "Pelorins/print/PrintedNotes.h"
#include "Pelorins/print/PrintedNotesMeasure.h"
#include "PelorinsKit/notes/AttributedString.h"

#include <QHash>
#include <QWidget>
#include <memory>
#include <optional>

class DateDisplayButton;
class ListItem;
class QPainter;

// A card as it is printed: its notes laid out as the notes editor lays them out, with plain
// boxes on checklist lines, and its due-date badge. It is never shown; the page renderer
// configures it for a card and draws it, so that the card looks as the board draws it. Long
// notes are laid out only in the parts a page shows.
class PrintableItemCellView : public QWidget
{
    Q_OBJECT

public:
    // The card's width on the board, less the column's padding on both sides.
    static constexpr int cardWidth = 284;
    // The card's rows below its notes.
    static constexpr int fixedHeight = 58;

    explicit PrintableItemCellView(QWidget* parent = nullptr);
    ~PrintableItemCellView() override;

    ListItem* objectValue() const { return m_objectValue; }
    // What laying out a card's notes for paper takes, read from the card: its notes as printed
    // and its board's tag colours; none for a card without notes.
    struct NotesSource
    {
        AttributedString text;
        QHash<QString, int> tagColours;
    };
    // The card and its notes as the pagination measured them, with the notes it measured; none
    // for a card without notes. Without those notes, the card's own are laid out.
    void setObjectValue(ListItem* card, std::optional<PrintedNotesMeasure> notes,
        std::optional<NotesSource> source = std::nullopt);
    static std::optional<NotesSource> notesSource(ListItem* card);
    // Lays out the part of the notes in `range` at the card's width, on any thread, to be drawn
    // on `usedOn`; with a zoom, their pictures are decoded for it.
    static std::shared_ptr<const PrintedNotes> layOutNotes(
        const NotesSource& source, TextRange range, QThread* usedOn, std::optional<double> pictureZoom = std::nullopt);
    // Where the lines of a part of the notes lie, laid out as layOutNotes() lays it out; on any
    // thread.
    static PrintedNotesMeasure::PartLayout measureNotesPart(
        const AttributedString& part, const QHash<QString, int>& tagColours);
    // The notes of these parts so laid out, measured as a card shows its notes.
    static PrintedNotesMeasure composeNotes(
        const QList<TextRange>& parts, const QList<PrintedNotesMeasure::PartLayout>& layouts);
    // Measures the notes here, part after part.
    static PrintedNotesMeasure measureNotes(
        const NotesSource& source, int partLength = PrintedNotesMeasure::defaultPartLength);
    // Sizes the card and puts its due date in; its notes are laid out as its parts are drawn.
    void configure();
    // The board's badge colours, with text that stands out from them.
    void updateDueDate();
    static QColor badgeTextColour(const QColor& fill);

    // The parts of the notes with lines between `top` and `bottom` (from the card's top).
    QList<int> notesPartsBetween(double top, double bottom) const;
    bool holdsNotesPart(int part) const;
    // Part `part` of the notes, laid out on another thread.
    void adoptNotesPart(int part, std::shared_ptr<const PrintedNotes> notes);
    // Draws the part of the card from `top` to `bottom` (from its top) with the painter's origin
    // at the card's top left: of its notes only the lines that lie in that part, so that a line
    // cut at a page's edge is printed on neither side of it. The parts of the notes it shows are
    // laid out here when no other thread did.
    void print(QPainter& painter, double top, double bottom);
    // The boxes of the checklist lines laid out so far, from the card's top left.
    QList<PrintedNotes::CheckBox> checkBoxes() const;

    // Hands over the parts of the notes drawn longest ago beyond the last `kept`, or all of them.
    QList<std::shared_ptr<const PrintedNotes>> takeNotes(qsizetype kept = 0);
    DateDisplayButton* showDateButton() const { return m_showDateButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A part of the notes laid out, with where it came from.
    struct NotesPart
    {
        int part = 0;
        std::shared_ptr<const PrintedNotes> notes;
        // Laid out on another thread: drawn on paper only, since drawing to the screen keeps
        // pictures of glyphs in the fonts the layout used.
        bool elsewhere = false;
    };
    // The card's sheet, as a light card on the page.
    void drawSheet(QPainter& painter) const;
    // Lays out here the parts between `top` and `bottom` that are not laid out yet, and those
    // laid out elsewhere when not drawn on paper; the ones drawn come last.
    void prepareNotes(double top, double bottom, bool onPaper);
    qsizetype indexOfPart(int part) const;

    ListItem* m_objectValue = nullptr;
    std::optional<PrintedNotesMeasure> m_measure;
    std::optional<NotesSource> m_source;
    // Drawn longest ago first.
    QList<NotesPart> m_notes;
    DateDisplayButton* m_showDateButton = nullptr;
};
