#include "Pelorins/print/PrintableItemCellView.h"

#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/card/PrintableCheckButton.h"
#include "Pelorins/common/ColourHelpers.h"
#include "Pelorins/print/PrintedNotes.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/UserDefaults.h"

#include <QApplication>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

// The badge sits in the middle of the rows below the notes.
constexpr int badgeLeft = 10;
constexpr int badgeTop = 20;
// As the board measures a card's notes.
constexpr double minimumNotesHeight = 30;

} // namespace

PrintableItemCellView::PrintableItemCellView(QWidget* parent)
    : QWidget(parent)
    , m_showDateButton(new DateDisplayButton(this))
{
    m_showDateButton->hide();
    resize(cardWidth, fixedHeight);
}

PrintableItemCellView::~PrintableItemCellView() = default;

void PrintableItemCellView::setObjectValue(
    ListItem* card, std::optional<PrintedNotesMeasure> notes, std::optional<NotesSource> source)
{
    m_objectValue = card;
    m_measure = std::move(notes);
    m_source = std::move(source);
}

std::optional<PrintableItemCellView::NotesSource> PrintableItemCellView::notesSource(ListItem* card)
{
    // Link cards and pictures printed as the editor shows them, not their stored stand-ins.
    std::optional<AttributedString> text = card ? card->getAttributedNotes() : std::nullopt;
    if (!text || text->isEmpty())
        return std::nullopt;
    NotesSource source {std::move(*text), {}};
    Kanban* board = card->board();
    // The first tag of a name gives it its colour.
    for (const Tag* tag : board ? board->tags() : QList<Tag*>()) {
        if (!source.tagColours.contains(tag->name()))
            source.tagColours.insert(tag->name(), int(tag->colour()));
    }
    return source;
}

std::shared_ptr<const PrintedNotes> PrintableItemCellView::layOutNotes(
    const NotesSource& source, TextRange range, QThread* usedOn, std::optional<double> pictureZoom)
{
    return std::make_shared<const PrintedNotes>(
        source.text.attributedSubstring(range), source.tagColours, cardWidth, usedOn, pictureZoom);
}

PrintedNotesMeasure::PartLayout PrintableItemCellView::measureNotesPart(
    const AttributedString& part, const QHash<QString, int>& tagColours)
{
    return PrintedNotes::measure(part, tagColours, cardWidth);
}

PrintedNotesMeasure PrintableItemCellView::composeNotes(
    const QList<TextRange>& parts, const QList<PrintedNotesMeasure::PartLayout>& layouts)
{
    // As the editor's notes in a card: the inset below the last line as above the first.
    return PrintedNotesMeasure::compose(parts, layouts, NotesTextView::verticalInset, minimumNotesHeight);
}

PrintedNotesMeasure PrintableItemCellView::measureNotes(const NotesSource& source, int partLength)
{
    const QList<TextRange> parts = PrintedNotesMeasure::partsOf(source.text.string(), partLength);
    QList<PrintedNotesMeasure::PartLayout> layouts;
    for (const AttributedString& part : PrintedNotesMeasure::split(source.text, parts))
        layouts.append(measureNotesPart(part, source.tagColours));
    return composeNotes(parts, layouts);
}

void PrintableItemCellView::configure()
{
    const int height = int(std::ceil(m_measure ? m_measure->height() : 0));
    resize(cardWidth, height + fixedHeight);
    m_notes.clear();
    updateDueDate();
}

void PrintableItemCellView::updateDueDate()
{
    if (!m_objectValue)
        return;
    const std::optional<QDateTime> due = m_objectValue->dueDate();
    m_showDateButton->setVisible(due.has_value());
    if (!due)
        return;
    m_showDateButton->setDateValue(due);
    // Printed now, by the due-soon setting of the preferences.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QColor fill = DateDisplayButton::badgeColour(*m_objectValue, now, UserDefaults::standard());
    m_showDateButton->setBackgroundColour(fill);
    m_showDateButton->setTextColour(badgeTextColour(fill));
    m_showDateButton->updateDateDisplay(now);
    m_showDateButton->resize(m_showDateButton->sizeHint());
    m_showDateButton->move(badgeLeft, int(std::ceil(m_measure ? m_measure->height() : 0)) + badgeTop);
}

QColor PrintableItemCellView::badgeTextColour(const QColor& fill)
{
    // The badge's small, light text is read on paper in any light: white or black, whichever
    // stands out more from the fill. White on the board's mid greys and red reaches only a
    // little over 3:1, too little for text of its size.
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    return contrastRatio(fill, white) > contrastRatio(fill, black) ? white : black;
}

QList<int> PrintableItemCellView::notesPartsBetween(double top, double bottom) const
{
    return m_measure ? m_measure->partsBetween(top, bottom) : QList<int>();
}

qsizetype PrintableItemCellView::indexOfPart(int part) const
{
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        if (m_notes.at(i).part == part)
            return i;
    }
    return -1;
}

bool PrintableItemCellView::holdsNotesPart(int part) const
{
    return indexOfPart(part) >= 0;
}

void PrintableItemCellView::adoptNotesPart(int part, std::shared_ptr<const PrintedNotes> notes)
{
    if (!notes || holdsNotesPart(part))
        return;
    m_notes.append({part, std::move(notes), true});
}

void PrintableItemCellView::prepareNotes(double top, double bottom, bool onPaper)
{
    const QList<int> parts = notesPartsBetween(top, bottom);
    if (parts.isEmpty())
        return;
    std::optional<NotesSource> source;
    for (int part : parts) {
        const qsizetype held = indexOfPart(part);
        NotesPart notes = held >= 0 ? m_notes.takeAt(held) : NotesPart {part, nullptr, false};
        if (!notes.notes || (notes.elsewhere && !onPaper)) {
            if (!source)
                source = m_source ? m_source : notesSource(m_objectValue);
            if (!source)
                return;
            notes = {part, layOutNotes(*source, m_measure->parts().at(part).range, QThread::currentThread()), false};
        }
        m_notes.append(std::move(notes));
    }
}

void PrintableItemCellView::print(QPainter& painter, double top, double bottom)
{
    prepareNotes(top, bottom, painter.device()->devType() == QInternal::Printer);
    painter.save();
    // A part of a card, cut at a page's edge, draws nothing beyond it; a whole card draws nothing
    // beyond its sheet anyway.
    if (top > 0 || bottom < height())
        painter.setClipRect(QRectF(0, top, width(), bottom - top), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSheet(painter);
    // In the notes editor's text colour, as the pen a line sets for text of a colour: lines of
    // that colour then leave the pen as it is, which on paper writes nothing.
    painter.setPen(QPen(QApplication::palette("QTextEdit").color(QPalette::Text), 0));
    // The lines, the boxes of their checklist lines and the due badge, each part at its place.
    // A page draws thousands of boxes: the card's place is put back by hand rather than saved.
    const QTransform card = painter.transform();
    const auto drawPart = [&](const QRect& frame, const auto& draw) {
        if (frame.bottom() + 1 <= top || frame.top() >= bottom)
            return;
        painter.translate(frame.topLeft());
        draw();
        painter.setTransform(card);
    };
    for (const NotesPart& part : m_notes) {
        const double offset = m_measure->parts().at(part.part).offset;
        painter.translate(0, offset);
        part.notes->drawLines(painter, top - offset, bottom - offset);
        painter.setTransform(card);
    }
    for (const PrintedNotes::CheckBox& box : checkBoxes())
        drawPart(box.frame, [&] { PrintableCheckButton::draw(painter, box.frame.width(), box.checked); });
    if (!m_showDateButton->isHidden())
        drawPart(m_showDateButton->geometry(), [&] { m_showDateButton->draw(painter); });
    painter.restore();
}

QList<PrintedNotes::CheckBox> PrintableItemCellView::checkBoxes() const
{
    QList<PrintedNotes::CheckBox> boxes;
    for (const NotesPart& part : m_notes) {
        for (PrintedNotes::CheckBox box : part.notes->checkBoxes()) {
            box.frame.translate(0, int(std::lround(m_measure->parts().at(part.part).offset)));
            boxes.append(box);
        }
    }
    return boxes;
}

QList<std::shared_ptr<const PrintedNotes>> PrintableItemCellView::takeNotes(qsizetype kept)
{
    QList<std::shared_ptr<const PrintedNotes>> taken;
    while (m_notes.size() > kept)
        taken.append(m_notes.takeFirst().notes);
    return taken;
}

void PrintableItemCellView::drawSheet(QPainter& painter) const
{
    // Drawn first, in the state print() saved.
    painter.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void PrintableItemCellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    print(painter, 0, height());
}
