/*
 * Builds a menu of checkable swatch items, one per palette colour, in an exclusive action group,
 * and reports a triggered item as its colour number together with the row held in m_pos. The
 * static swatch and colourName helpers need no menu, so the button that shows the current colour
 * draws and names it with them.
 */
#include "Pelorins/board/ColourPopupButtonMenu.h"

#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/notes/NoteTextConventions.h"

#include <QActionGroup>
#include <QPainter>
#include <QPixmap>

namespace {
constexpr int swatchSize = 16;
}

ColourPopupButtonMenu::ColourPopupButtonMenu(int pos, QWidget* parent)
    : QMenu(parent)
    , m_pos(pos)
{
    auto* group = new QActionGroup(this);
    for (int colour = 0; colour < tagColourPalette().size(); ++colour) {
        QAction* item = addAction(swatch(colour), QString());
        // The swatch is all a sighted user needs; a listener hears the colour's name.
        item->setToolTip(colourName(colour));
        item->setData(colour);
        item->setCheckable(true);
        group->addAction(item);
    }
    // m_pos is read when an item is triggered, not when connecting, so a later setPos retargets
    // every item.
    connect(this, &QMenu::triggered, this, [this](QAction* item) { emit colourChosen(m_pos, item->data().toInt()); });
}

void ColourPopupButtonMenu::selectItem(int colour)
{
    // Every item is set or cleared, so a colour with no item, such as -1, leaves all of them
    // unchecked.
    for (QAction* item : actions())
        item->setChecked(item->data().toInt() == colour);
}

std::optional<int> ColourPopupButtonMenu::selectedColour() const
{
    for (const QAction* item : actions())
        if (item->isChecked())
            return item->data().toInt();
    return std::nullopt;
}

QString ColourPopupButtonMenu::colourName(int colour)
{
    const QStringList names {local(QStringLiteral("Red")), local(QStringLiteral("Orange")),
        local(QStringLiteral("Yellow")), local(QStringLiteral("Green")), local(QStringLiteral("Blue")),
        local(QStringLiteral("Purple")), local(QStringLiteral("Grey"))};
    // A negative or too-large number falls back to the last name; e.g. colour 9 gives the local
    // "Grey".
    return colour >= 0 && colour < names.size() ? names.at(colour) : names.last();
}

QIcon ColourPopupButtonMenu::swatch(int colour)
{
    QPixmap pixmap(swatchSize, swatchSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is the fill darkened by a factor of 1.3, so a light swatch still has a visible
    // edge.
    painter.setPen(QPen(tagColour(colour).darker(130), 1));
    painter.setBrush(tagColour(colour));
    // Inset by half a pixel so the 1-pixel outline lies on pixel centres and is not cut at the
    // pixmap's edge.
    painter.drawRoundedRect(QRectF(0.5, 0.5, swatchSize - 1, swatchSize - 1), 3, 3);
    return QIcon(pixmap);
}
