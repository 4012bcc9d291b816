/*
 * Shows the built-in background pictures as a fixed-size grid of icons that never scrolls. Each
 * picture number gets one row in a QStandardItemModel, drawn by an InfoBGPictCollectionViewItem
 * widget set on its index. A click emits `pictureChosen` with the picture's name, which is kept in
 * Qt::UserRole. `selectPicture` moves the current index to a name given from outside, and the
 * `selectionChanged` override passes the list's selection on to every item widget so each can draw
 * itself selected or not.
 */
#include "Pelorins/board/BackgroundPictureCollection.h"

#include "Pelorins/board/BackgroundArtwork.h"
#include "Pelorins/board/InfoBGPictCollectionViewItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "Platform/widgets/CurrentItemKeeper.h"

#include <QStandardItemModel>

BackgroundPictureCollection::BackgroundPictureCollection(int count, int columns, QWidget* parent)
    : QListView(parent)
    , m_model(new QStandardItemModel(this))
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Each cell is the item size plus one spacing; the fixed size set below is counted in these
    // cells.
    const QSize grid = itemSize + QSize(itemSpacing, itemSpacing);
    setGridSize(grid);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setModel(m_model);
    CurrentItemKeeper::attach(this);
    // Picture numbers run from 1 to `count` inclusive. A picture is identified by the name stored
    // in its row, not by the row number.
    for (int number = 1; number <= count; ++number) {
        const QString name = BackgroundArtwork::pictureName(number);
        auto* row = new QStandardItem;
        row->setData(name, Qt::UserRole);
        row->setData(local(QStringLiteral("Background %1")).arg(number), Qt::AccessibleTextRole);
        row->setSizeHint(itemSize);
        row->setEditable(false);
        m_model->appendRow(row);
        const std::optional<BuiltInBackground> background = builtInBackground(name);
        // Without the artwork the place stays, empty and not selectable.
        if (!background)
            row->setEnabled(false);
        // A row without artwork gets a null pixmap, so its widget still holds the place in the
        // grid.
        const QPixmap thumbnail = background ? QPixmap(background->thumbnail) : QPixmap();
        setIndexWidget(row->index(), new InfoBGPictCollectionViewItem(thumbnail));
    }
    // The row count is rounded up: 10 pictures in 4 columns give (10 + 3) / 4 = 3 rows. The fixed
    // size fits every cell, the frame on both sides and one extra spacing, so every picture shows
    // with the scroll bars off.
    const int rows = (count + columns - 1) / columns;
    setFixedSize(
        columns * grid.width() + 2 * frameWidth() + itemSpacing, rows * grid.height() + 2 * frameWidth() + itemSpacing);
    // A click on empty space gives an invalid index, and no picture is chosen.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit pictureChosen(index.data(Qt::UserRole).toString());
    });
}

int BackgroundPictureCollection::count() const
{
    return m_model->rowCount();
}

InfoBGPictCollectionViewItem* BackgroundPictureCollection::item(int index) const
{
    return qobject_cast<InfoBGPictCollectionViewItem*>(indexWidget(m_model->index(index, 0)));
}

void BackgroundPictureCollection::selectPicture(const QString& name)
{
    // Searches by name, one row at a time. A name that matches no row clears the selection, so no
    // picture is marked.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(Qt::UserRole).toString() == name) {
            setCurrentIndex(index);
            return;
        }
    }
    clearSelection();
}

void BackgroundPictureCollection::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The base class updates the selection model first, so the loop below reads the new state.
    QListView::selectionChanged(selected, deselected);
    // Every widget is visited, so rows that were just deselected also stop drawing as selected.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (InfoBGPictCollectionViewItem* view = item(row))
            view->setSelected(selectionModel()->isRowSelected(row));
    }
}
