/*
 * Draws and edits the sidebar's rows as a Qt item delegate. `paint` clears the style option's text
 * and icon so the style draws only the row's background and selection, then draws the icon, the
 * optional count badge at the right edge and the elided title between them. The folder and board
 * icons are rendered once when the delegate is made, and a selected board's icon is cached for one
 * ink colour at a time. Editing measures the row the same way painting does, so the line edit
 * covers the drawn title and stops short of the badge. On commit the text goes back through the
 * model, then the save action runs and a title-change notice is posted.
 */
#include "Pelorins/sidebar/SourceOutlineViewCell.h"

#include "Pelorins/common/ColorCountButtonCell.h"
#include "Pelorins/sidebar/SourceTreeModel.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/NotificationName.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/widgets/SingleLineValidator.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// Gap in pixels between the row's left edge and the icon, and between the badge and the row's
// right edge; `updateEditorGeometry` uses the same value so the editor lines up with the painted
// title.
constexpr int horizontalMargin = 6;
// Gap in pixels between the icon and the title, and between the title and the badge.
constexpr int spacing = 5;

// Renders one `iconSize`-square icon at the given pixel ratio: the pixmap holds iconSize × ratio
// device pixels (16 × 2 = 32 at ratio 2) but carries the ratio, so `draw` still works in 16-point
// logical coordinates and the icon stays 16 points on screen.
QPixmap makeIcon(qreal devicePixelRatio, const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(QSize(SourceOutlineViewCell::iconSize, SourceOutlineViewCell::iconSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A fresh pixmap's contents are undefined, so it is cleared first to keep the corners outside
    // the drawing see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

// "Folder-icon": a tabbed folder in the sidebar's blue.
void drawFolderIcon(QPainter& painter)
{
    const QColor blue(64, 156, 255);
    QPainterPath tab;
    // The tab is drawn first and the body after it, overlapping from y 4.5, so the body covers the
    // tab's lower edge; the half-point offsets centre the 1-point pen on pixel lines.
    tab.addRoundedRect(QRectF(1.5, 2.5, 6, 3), 1, 1);
    painter.setPen(QPen(blue.darker(115), 1));
    painter.setBrush(blue.lighter(115));
    painter.drawPath(tab);
    painter.setBrush(blue);
    painter.drawRoundedRect(QRectF(1.5, 4.5, 13, 9.5), 1.5, 1.5);
}

// "kanban-icon": a board of three stage columns with cards, in `ink`.
void drawKanbanIcon(QPainter& painter, const QColor& ink)
{
    painter.setPen(QPen(ink, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // Cards per column, left to right; columns step 3.5 points across and cards 3 points down.
    const int cards[] = {3, 2, 1};
    for (int column = 0; column < 3; ++column)
        for (int card = 0; card < cards[column]; ++card)
            painter.drawRect(QRectF(3.5 + column * 3.5, 4.5 + card * 3, 2.5, 2));
}

} // namespace

SourceOutlineViewCell::SourceOutlineViewCell(std::function<void()> saveAction, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_saveAction(std::move(saveAction))
{
    // Without an application object the ratio falls back to 1. Rendering here means `paint` never
    // renders the two fixed icons, only the selected board icon when its ink changes.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    m_folderIcon = folderIcon(ratio);
    m_kanbanIcon = kanbanIcon(ratio);
}

QPixmap SourceOutlineViewCell::folderIcon(qreal devicePixelRatio)
{
    return makeIcon(devicePixelRatio, drawFolderIcon);
}

QPixmap SourceOutlineViewCell::kanbanIcon(qreal devicePixelRatio, const QColor& ink)
{
    return makeIcon(devicePixelRatio, [&ink](QPainter& painter) { drawKanbanIcon(painter, ink); });
}

// Renders at the ratio of the cached board icon. The result lives in mutable members so this const
// method can cache it, and the returned reference is replaced on the next call with a different
// ink.
const QPixmap& SourceOutlineViewCell::selectedKanbanIcon(const QColor& ink) const
{
    // Made again only when the selection's text colour changes.
    if (m_selectedKanbanIcon.isNull() || m_selectedKanbanInk != ink) {
        m_selectedKanbanInk = ink;
        m_selectedKanbanIcon = kanbanIcon(m_kanbanIcon.devicePixelRatio(), ink);
    }
    return m_selectedKanbanIcon;
}

QRectF SourceOutlineViewCell::badgeFrame(const QRect& rowRect, const QSizeF& badgeSize)
{
    // `QRect::right()` is left + width − 1, so right() + 1 is the row's true right edge. Example:
    // a row at x 0, 200 wide and 22 high, with a badge 24 × 15, gives x = 200 − 6 − 24 = 170 and y
    // = (22 − 15) / 2 = 3.5.
    return {rowRect.right() + 1 - horizontalMargin - badgeSize.width(),
        rowRect.top() + (rowRect.height() - badgeSize.height()) / 2, badgeSize.width(), badgeSize.height()};
}

void SourceOutlineViewCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A copy filled by `initStyleOption` supplies the palette, font, font metrics and state used
    // below without changing the caller's option.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The row's background and selection only; the rest is drawn here.
    opt.text.clear();
    opt.icon = QIcon();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    // A null or non-board item makes the `dynamic_cast` give null, so anything that is not a board
    // gets the folder icon.
    auto* item = index.data(SourceTreeModel::ItemRole).value<DisplayItem*>();
    const bool isKanban = dynamic_cast<Kanban*>(item);
    const QRect rect = option.rect;
    int left = rect.left() + horizontalMargin;
    int right = rect.right() - horizontalMargin;
    const bool selected = option.state & QStyle::State_Selected;
    // A disabled row takes its colours from the palette's disabled group, for both the selected
    // board icon and the title.
    const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;

    // A board's icon is drawn in the row's text colour when selected, to stand out on the selection.
    const QPixmap& icon = !isKanban ? m_folderIcon
        : selected                  ? selectedKanbanIcon(opt.palette.color(group, QPalette::HighlightedText))
                                    : m_kanbanIcon;
    // Centred in height: a 22-pixel row puts the 16-pixel icon 3 pixels below its top.
    painter->drawPixmap(QPoint(left, rect.top() + (rect.height() - iconSize) / 2), icon);
    left += iconSize + spacing;

    // Only boards have a count; an invalid value means no badge, and the title then runs to the
    // right margin.
    const QVariant count = index.data(SourceTreeModel::BadgeCountRole);
    if (count.isValid()) {
        ColorCountButtonCell badge(QString::number(count.toInt()));
        badge.setBackgroundColor(index.data(SourceTreeModel::BadgeColourRole).value<QColor>());
        badge.setEmphasized(selected);
        const QRectF frame = badgeFrame(rect, badge.sizeThatFits(badgeHeight));
        badge.draw(*painter, frame);
        // The title's right limit moves to the badge's left edge less `spacing`, so elision stops
        // before the badge.
        right = int(frame.left()) - spacing;
    }

    const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
    // `max(0, …)` keeps the width from going negative in a row too narrow for icon and badge; the
    // title then elides to nothing.
    const QRect textRect(left, rect.top(), std::max(0, right - left), rect.height());
    const QString title
        = opt.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    // The painter is shared with the view, so font and pen are restored after the title.
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, textRole));
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    painter->restore();
}

QSize SourceOutlineViewCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 22 pixels high, the larger of the icon with 3 pixels above and below (16 +
    // 6) and the badge with its room (15 + 7), or taller if the style asks for more.
    size.setHeight(std::max({size.height(), iconSize + 6, badgeHeight + 7}));
    return size;
}

QWidget* SourceOutlineViewCell::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only a line edit gets the single-line validator, parented to it so it goes with the field;
    // other editors pass through unchanged.
    if (auto* field = qobject_cast<QLineEdit*>(editor))
        field->setValidator(new SingleLineValidator(field));
    return editor;
}

void SourceOutlineViewCell::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The title's place: after the icon, before the badge.
    QRect rect = option.rect;
    // The field starts 3 pixels before where `paint` puts the title, 6 + 16 + 5 = 27 pixels from
    // the row's left, so at 24.
    rect.setLeft(rect.left() + horizontalMargin + iconSize + spacing - 3);
    const QVariant count = index.data(SourceTreeModel::BadgeCountRole);
    if (count.isValid()) {
        const ColorCountButtonCell badge(QString::number(count.toInt()));
        // The badge is measured exactly as `paint` measures it, so the field ends where the drawn
        // title ended.
        rect.setRight(int(badgeFrame(option.rect, badge.sizeThatFits(badgeHeight)).left()) - spacing);
    }
    editor->setGeometry(rect);
}

void SourceOutlineViewCell::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The view hands every change of the row to its editor, badge recounts included.
    auto* field = qobject_cast<QLineEdit*>(editor);
    // `isModified` turns true once the user edits the field, so from then on later pushes leave
    // the typed text and cursor alone.
    if (field && field->isModified())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
    // Typing replaces the whole title, as a new or copied item's title is meant to be.
    if (field)
        field->selectAll();
}

void SourceOutlineViewCell::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Only a line edit writes back. The save action runs after `setData` whatever `setData`
    // returned.
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, field->text(), Qt::EditRole);
        if (m_saveAction)
            m_saveAction();
    }
    // Posted on every commit, for any editor type and whether or not the model took the text, with
    // this delegate as sender.
    NotificationCenter::shared().post(NotificationName::projectTitleChanged, this);
}
