#include "Pelorins/print/PrintableItemCellView.h"

#include "Pelorins/card/DateDisplayButton.h"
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

} // namespace

PrintableItemCellView::PrintableItemCellView(QWidget* parent)
    : QWidget(parent)
    , m_showDateButton(new DateDisplayButton(this))
{
    m_showDateButton->hide();
    resize(cardWidth, fixedHeight);
}

PrintableItemCellView::~PrintableItemCellView() = default;

void PrintableItemCellView::setObjectValue(ListItem* card, std::optional<double> notesHeight)
{
    m_objectValue = card;
    m_notesHeight = notesHeight.value_or(0);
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
    const NotesSource& source, QThread* usedOn, std::optional<double> pictureZoom)
{
    return std::make_shared<const PrintedNotes>(source.text, source.tagColours, cardWidth, usedOn, pictureZoom);
}

void PrintableItemCellView::configure(std::shared_ptr<const PrintedNotes> notes)
{
    const int height = int(std::ceil(m_notesHeight));
    resize(cardWidth, height + fixedHeight);
    m_notes = nullptr;
    if (height > 0 && !notes) {
        if (const std::optional<NotesSource> source = notesSource(m_objectValue))
            notes = layOutNotes(*source, QThread::currentThread());
    }
    if (height > 0)
        m_notes = std::move(notes);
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
    m_showDateButton->move(badgeLeft, int(std::ceil(m_notesHeight)) + badgeTop);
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

QList<double> PrintableItemCellView::lineBottoms() const
{
    return m_notes ? m_notes->lineBottoms() : QList<double>();
}

void PrintableItemCellView::print(QPainter& painter, double top, double bottom) const
{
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
    if (m_notes) {
        m_notes->drawLines(painter, top, bottom);
        for (const PrintedNotes::CheckBox& box : m_notes->checkBoxes())
            drawPart(box.frame, [&] { PrintableCheckButton::draw(painter, box.frame.width(), box.checked); });
    }
    if (!m_showDateButton->isHidden())
        drawPart(m_showDateButton->geometry(), [&] { m_showDateButton->draw(painter); });
    painter.restore();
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
