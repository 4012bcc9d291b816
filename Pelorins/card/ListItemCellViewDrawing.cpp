// The card cell's parts and how they are drawn: made, laid out at the column's zoom, the card's
// fill and frame, and the looks of its chevron, flag, due-date badge and selection.

#include "Pelorins/card/ListItemCellView.h"

#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DueDateTextField.h"
#include "Pelorins/card/ListItemCellDelegate.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/common/ColourHelpers.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/PaintBands.h"
#include "Platform/widgets/AccessibleNames.h"
#include "Platform/widgets/FocusFrame.h"

#include <QAccessible>
#include <QFontInfo>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolButton>

const QRect ListItemCellView::hoverRectangle(0, 12, 40, 29);

namespace {

// Full-size places of the card's parts; the bottom row is measured from the card's bottom.
constexpr qreal panelInsetX = 4;
constexpr qreal panelInsetY = 3;
constexpr qreal panelRadius = 12;
constexpr int notesLeft = 8;
constexpr int topRowY = 12;
constexpr int bottomRowHeight = ListItemCellView::fixedHeight - ListItemCellView::notesTop;

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// The named card fills of an open and of a done card, each with a variant for dark palettes.
QColor sharedColourTransparentWhite(const QPalette& palette)
{
    return isDark(palette) ? QColor(58, 58, 60, 220) : QColor(255, 255, 255, 204);
}

QColor sharedColourTransparentWhiteDone(const QPalette& palette)
{
    return isDark(palette) ? QColor(58, 58, 60, 90) : QColor(255, 255, 255, 61);
}

QPixmap flagPixmap(bool on, const QColor& ink)
{
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath flag;
    flag.moveTo(5, 3);
    flag.lineTo(14, 3);
    flag.lineTo(11.5, 7);
    flag.lineTo(14, 11);
    flag.lineTo(5, 11);
    flag.closeSubpath();
    painter.setPen(QPen(on ? QColor(255, 59, 48) : ink, 1.2));
    painter.setBrush(on ? QColor(255, 59, 48) : QColor(Qt::transparent));
    painter.drawPath(flag);
    painter.drawLine(QPointF(5, 3), QPointF(5, 16));
    return pixmap;
}

// The full-size icon of the card's small buttons; the chevron's arrow is drawn in it too.
constexpr int toolIconSize = 16;

// The expand chevron as an icon, so that it shrinks with a zoomed card as the other icons do: a
// tool button's own arrow keeps one size whatever the button's.
QPixmap chevronPixmap(bool up, QColor ink)
{
    QPixmap pixmap(2 * toolIconSize, 2 * toolIconSize);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    ink.setAlpha(160);
    painter.setBrush(ink);
    const qreal middle = toolIconSize / 2.0;
    const qreal halfWidth = 4;
    const qreal halfHeight = up ? -2.25 : 2.25;
    painter.drawPolygon(QPolygonF({QPointF(middle - halfWidth, middle - halfHeight),
        QPointF(middle + halfWidth, middle - halfHeight), QPointF(middle, middle + halfHeight)}));
    return pixmap;
}

QToolButton* makeToolButton(QWidget* parent, const QString& text, const QString& toolTip)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(text);
    AccessibleNames::setToolTip(button, toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(toolIconSize, toolIconSize));
    return button;
}

QFont fontAtScale(const QFont& fullSize, qreal scale)
{
    QFont font(fullSize);
    font.setPixelSize(std::max(1, qRound(QFontInfo(fullSize).pixelSize() * scale)));
    return font;
}

} // namespace

ListItemCellView::ListItemCellView(QWidget* parent)
    : QWidget(parent)
    , m_noteTextView(new NotesTextView(this))
    , m_checkButton(new CheckedButton(this))
    , m_showDateButton(new DateDisplayButton(this))
    , m_doneDateField(new DueDateTextField(this))
    , m_noteButton(makeToolButton(this, QString(), QString()))
    , m_flagButton(makeToolButton(this, QString(), local(QStringLiteral("Flag"))))
    , m_editingBar(new QWidget(this))
    , m_styleButton(makeToolButton(m_editingBar, QStringLiteral("Aa"), local(QStringLiteral("Text Style"))))
    , m_checklistButton(makeToolButton(m_editingBar, QStringLiteral("☑"), local(QStringLiteral("Checklist"))))
    , m_attachmentButton(makeToolButton(m_editingBar, QStringLiteral("+"), local(QStringLiteral("Add Attachment"))))
    , m_notes(*m_noteTextView, [this] { return board(); })
{
    // The keyboard reaches a card only when the card is chosen (selected, or Tab into its column)
    // and comes back to it when editing ends by Escape. Nothing inside a card is a Tab stop: Tab
    // leaves the card, whose done box and due date Space would otherwise set, for the next stop
    // past its column. A right click leaves it where it is.
    setFocusPolicy(Qt::NoFocus);
    m_showDateButton->setFocusPolicy(Qt::NoFocus);
    AccessibleNames::setToolTip(m_checkButton, local(QStringLiteral("Mark Done")));
    m_checkButton->installEventFilter(this);
    connect(m_checkButton, &CheckedButton::checkButtonTapped, this, &ListItemCellView::checkButtonTapped);
    m_noteButton->setIcon(chevronPixmap(false, palette().color(QPalette::WindowText)));
    connect(m_noteButton, &QToolButton::clicked, this, &ListItemCellView::noteButtonTapped);
    m_flagButton->setCheckable(true);
    connect(m_flagButton, &QToolButton::clicked, this, &ListItemCellView::flagButtonTapped);
    connect(m_showDateButton, &DateDisplayButton::clicked, this, &ListItemCellView::showPicker);
    auto* styles = new QMenu(m_styleButton);
    styles->addAction(local(QStringLiteral("Title")), m_noteTextView, &NotesTextView::formatSelectionAsTitle);
    styles->addAction(local(QStringLiteral("Header")), m_noteTextView, &NotesTextView::formatSelectionAsHeader);
    styles->addAction(local(QStringLiteral("Body")), m_noteTextView, &NotesTextView::formatSelectionAsBody);
    m_styleButton->setMenu(styles);
    m_styleButton->setPopupMode(QToolButton::InstantPopup);
    connect(m_checklistButton, &QToolButton::clicked, m_noteTextView, &NotesTextView::makeChecklist);
    connect(m_attachmentButton, &QToolButton::clicked, m_noteTextView, &NotesTextView::addAttachment);
    // A click on a button that edits the notes leaves the focus with the notes: the click finds
    // that their bar passes the focus to them, which hold it already, and stops there; without it
    // the focus went to the cell, and editing ended. The buttons take no focus themselves, so
    // that only the notes read as focused.
    m_editingBar->setFocusProxy(m_noteTextView);
    m_doneDateField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setupNotesView();
    setEditingButtonsVisible(false);
    m_doneDateField->hide();
    layOut();
}

void ListItemCellView::setScale(qreal scale)
{
    if (scale == m_scale || !(scale > 0))
        return;
    m_scale = scale;
    m_showDateButton->setScale(scale);
    m_noteTextView->setScale(scale);
    // Every control of the card is drawn at the zoom, as its text is, so none covers another.
    const QSize iconSize = QSizeF(toolIconSize * scale, toolIconSize * scale).toSize();
    for (QToolButton* button : {m_noteButton, m_flagButton, m_styleButton, m_checklistButton, m_attachmentButton}) {
        button->setIconSize(iconSize);
        button->setFont(fontAtScale(font(), scale));
    }
    m_doneDateField->setFont(fontAtScale(font(), scale));
    layOut();
    update();
}

void ListItemCellView::layOut()
{
    const qreal m = m_scale;
    const int width = qRound(this->width() / m);
    const int height = qRound(this->height() / m);
    const auto place = [m](QWidget* widget, qreal x, qreal y, qreal w, qreal h) {
        widget->setGeometry(QRectF(x * m, y * m, w * m, h * m).toRect());
    };
    // The box stays round: one side, whatever the rounding of its corners.
    const int box = qRound(CheckedButton::defaultWidth * m);
    m_checkButton->setGeometry(qRound(14 * m), qRound((topRowY + 4) * m), box, box);
    place(m_flagButton, width - 36, topRowY + 2, 22, 22);
    const QSize badge = m_showDateButton->sizeHint() / m;
    place(m_showDateButton, width - 40 - badge.width(), topRowY + 4 + (18 - badge.height()) / 2.0, badge.width(),
        badge.height());
    // The notes keep their full-size layout; the editor draws them at the zoom.
    m_noteTextView->setGeometry(qRound(notesLeft * m), qRound(notesTop * m) + m_notesTopOffset, qRound(notesWidth * m),
        std::max(0, qRound((height - fixedHeight) * m)));
    const int bottom = height - bottomRowHeight;
    place(m_editingBar, 14, bottom + 9, 28 * editingButtons().size() - 4, 22);
    int x = 0;
    for (QToolButton* button : editingButtons()) {
        button->setGeometry(QRectF(x * m, 0, 24 * m, 22 * m).toRect());
        x += 28;
    }
    place(m_doneDateField, width - 150, bottom + 11, 104, 18);
    place(m_noteButton, width - 36, bottom + 10, 20, 20);
    updateTagLook();
}

void ListItemCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void ListItemCellView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_scale, m_scale);
    const QSizeF size = QSizeF(width(), height()) / m_scale;
    const QRectF panel(panelInsetX, panelInsetY, size.width() - 2 * panelInsetX, size.height() - 2 * panelInsetY);
    painter.setBrush(backdropColour());
    painter.setPen(Qt::NoPen);
    const QRectF repainted = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
    const QRectF shown = QRectF(repainted.topLeft() / m_scale, repainted.size() / m_scale);
    PaintBands::paintStretched(
        painter, panel, shown, panelRadius, PaintBands::edgedFillLines,
        [&](const QRectF& cut) { painter.drawRoundedRect(cut, panelRadius, panelRadius); },
        [&](const QRectF& middle) { painter.drawRect(middle); });
    // The frame keeps its width at every zoom, its blue ring just outside the card's edge.
    const QRectF frame = QRectF(panel.topLeft() * m_scale, panel.size() * m_scale).adjusted(-2, -2, 2, 2);
    const qreal frameRadius = panelRadius * m_scale + 2;
    if (isSelected() && FocusFrame::reaches(frame, frameRadius, event->rect())) {
        painter.resetTransform();
        PaintBands::paintStretched(
            painter, frame, repainted, frameRadius, PaintBands::edgedFillLines,
            [&](const QRectF& cut) { FocusFrame::paint(painter, cut, frameRadius); },
            [&](const QRectF& sides) { FocusFrame::paintSides(painter, sides); });
    }
    m_notes.shownPainted();
}

QColor ListItemCellView::backdropColour() const
{
    return m_done ? sharedColourTransparentWhiteDone(palette()) : sharedColourTransparentWhite(palette());
}

void ListItemCellView::updateTagLook()
{
    // Hashtags stand out from whatever shows behind the card's text.
    const QColor behind = m_delegate ? m_delegate->colourBehindItems() : palette().color(QPalette::Window);
    m_noteTextView->setTextBackground(composited(backdropColour(), behind));
    // A done card's notes fade; its hashtags stay whole, so that they can still be read.
    m_noteTextView->setFaded(m_notesOpacity,
        m_notesOpacity < 1.0 && !m_noteTextView->size().isEmpty() ? m_noteTextView->hashtagRegion() : QRegion());
}

void ListItemCellView::updateChevronVisibility()
{
    // Every line feed of the notes ends a line of the editor's document.
    m_noteButton->setVisible(m_noteTextView->document()->blockCount() > 1);
}

void ListItemCellView::updateExpandButton(bool expanded)
{
    m_noteButton->setIcon(chevronPixmap(expanded, palette().color(QPalette::WindowText)));
    AccessibleNames::setToolTip(
        m_noteButton, expanded ? local(QStringLiteral("Collapse")) : local(QStringLiteral("Expand")));
    QAccessible::State expansion;
    expansion.expanded = true;
    expansion.collapsed = true;
    announceState(expansion);
}

void ListItemCellView::showFlag(bool flagged)
{
    m_flagButton->setChecked(flagged);
    m_flagButton->setIcon(flagPixmap(flagged, palette().color(QPalette::Text)));
}

void ListItemCellView::updateSelectionAppearance()
{
    // Notes being edited keep their caret: a step that chooses other cards (a stage inserted)
    // only borrows the keyboard from them, and gives it back to that caret.
    if (!isSelected() && !m_noteTextView->isFirstResponder()) {
        m_noteTextView->highlightAttachmentCells(m_noteTextView->selectedCellRange().value_or(TextRange {}));
        dropTextSelection();
    }
    QAccessible::State selection;
    selection.selected = true;
    announceState(selection);
    update();
}

void ListItemCellView::updateDueDateColour()
{
    if (!m_item)
        return;
    if (!m_item->done() && !m_showDateButton->dateValue())
        m_showDateButton->setBackgroundColour(sharedColourTransparentWhite(palette()));
    else
        m_showDateButton->setBackgroundColour(DateDisplayButton::badgeColour(*m_item, now(), userDefaults()));
    // Overdue follows the clock.
    updateAccessibleCard();
}

void ListItemCellView::updateDueDate()
{
    if (!m_item)
        return;
    // The words change with the colour: a deadline passed reads "Today" as it turns red.
    m_showDateButton->updateDateDisplay(now());
    updateDueDateColour();
    layOut();
}

void ListItemCellView::setEditingButtonsVisible(bool visible)
{
    for (QToolButton* button : editingButtons())
        button->setVisible(visible);
    m_editingBar->setVisible(visible);
}

void ListItemCellView::relayoutNotesTextView()
{
    ConsoleLog::write(QStringLiteral("relayout called"));
    // Bounded: the editor either reaches the top or stays where two passes put it.
    for (int pass = 0; pass < 2 && m_noteTextView->y() != qRound(notesTop * m_scale); ++pass) {
        m_notesTopOffset = 1;
        layOut();
        m_notesTopOffset = 0;
        layOut();
    }
}
