/*
 * Serves a board's tags as a two-column table model sorted by name, and fills a table view with
 * one editing widget per cell: a name cell and a colour cell. Rows are computed afresh from the
 * board's tag list on each call, so every reset (a new board, or a tagValueChanged notification)
 * is followed by installCells building new cell widgets. A colour edit is applied to the tag,
 * saved through the save callback and then broadcast. A name edit is handed to the delegate.
 * setKanban and setTagTableView may come in either order, since both end by installing cells.
 */
#include "Pelorins/board/TagsManagerController.h"

#include "Pelorins/board/ColourPopupButtonMenu.h"
#include "Pelorins/board/TagColourTableCell.h"
#include "Pelorins/board/TagFiltersDelegate.h"
#include "Pelorins/board/TagNameTableCell.h"
#include "PelorinsKit/board/TagRenaming.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/widgets/CurrentItemKeeper.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

TagsManagerController::TagsManagerController(
    NotificationCenter& notificationCenter, std::function<void()> save, QObject* parent)
    : QAbstractTableModel(parent)
    , m_notificationCenter(notificationCenter)
    , m_save(std::move(save))
{
    // Any tagValueChanged post resets the model and rebuilds every cell widget; colourChanged
    // posts one itself.
    m_notificationCenter.addObserver(
        this, NotificationName::tagValueChanged, [this](const NotificationCenter::Notification&) { reload(); });
}

void TagsManagerController::setKanban(Kanban* kanban)
{
    m_kanban = kanban;
    reload();
}

void TagsManagerController::setTagTableView(QTableView* view)
{
    m_tagTableView = view;
    if (!view)
        return;
    view->setModel(this);
    CurrentItemKeeper::attach(view);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    installCells();
}

QList<Tag*> TagsManagerController::sortedTags() const
{
    QList<Tag*> tags = m_kanban ? m_kanban->tags() : QList<Tag*>();
    // A stable sort, so tags with equal names keep the board's order. Example: tags B, A, C become
    // rows A, B, C.
    std::stable_sort(tags.begin(), tags.end(), [](const Tag* a, const Tag* b) { return a->name() < b->name(); });
    return tags;
}

Tag* TagsManagerController::tagAt(int row) const
{
    // The list is sorted again on every lookup, so installCells sorts once per cell. A row outside
    // the list gives nullptr.
    const QList<Tag*> tags = sortedTags();
    return row >= 0 && row < tags.size() ? tags.at(row) : nullptr;
}

// Gives the identifiers that viewFor compares against; any other column gives an empty string, for
// which viewFor returns nullptr.
QString TagsManagerController::columnIdentifier(int column)
{
    switch (column) {
    case 0:
        return nameColumn;
    case 1:
        return colourColumn;
    default:
        return {};
    }
}

QWidget* TagsManagerController::viewFor(const QString& columnIdentifier, int row)
{
    Tag* tag = tagAt(row);
    if (columnIdentifier == nameColumn) {
        // Each call creates a new widget; installCells hands it to the view with setIndexWidget,
        // and the view replaces whatever widget that index had.
        auto* cell = new TagNameTableCell;
        cell->setObjectValue(tag);
        connect(cell, &TagNameTableCell::tagNameChanged, this, &TagsManagerController::tagNameChanged);
        return cell;
    }
    if (columnIdentifier == colourColumn) {
        auto* cell = new TagColourTableCell;
        cell->setObjectValue(tag);
        connect(cell, &TagColourTableCell::colourChanged, this, &TagsManagerController::colourChanged);
        return cell;
    }
    return nullptr;
}

void TagsManagerController::colourChanged(Tag* tag, int colour)
{
    // The tag is changed first, then saved if a save callback was given, and only then posted, so
    // observers see the saved value.
    tag->setColour(colour);
    if (m_save)
        m_save();
    m_notificationCenter.post(NotificationName::tagValueChanged, nullptr, TagRenaming::tagValueChange(tag));
}

void TagsManagerController::tagNameChanged(Tag* tag, const QString& name)
{
    // Without a delegate the typed name is not applied to the tag.
    if (m_delegate)
        m_delegate->renameTag(tag, name);
}

int TagsManagerController::rowCount(const QModelIndex& parent) const
{
    // Counts the board's list directly; this matches sortedTags, because sorting keeps every
    // element.
    return parent.isValid() || !m_kanban ? 0 : int(m_kanban->tags().size());
}

int TagsManagerController::columnCount(const QModelIndex& parent) const
{
    // Always two columns, name and colour, matching columnIdentifier.
    return parent.isValid() ? 0 : 2;
}

QVariant TagsManagerController::data(const QModelIndex& index, int role) const
{
    const Tag* tag = index.isValid() ? tagAt(index.row()) : nullptr;
    if (!tag)
        return {};
    // Only the name column gives display and edit text; the colour column is shown by its cell
    // widget.
    if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
        return tag->name();
    // The colour cell shows a swatch: a listener hears the colour's name.
    if (index.column() == 1 && role == Qt::AccessibleTextRole)
        return ColourPopupButtonMenu::colourName(tag->colour());
    return {};
}

QVariant TagsManagerController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return local(QStringLiteral("Tag"));
    if (section == 1)
        return local(QStringLiteral("Colour"));
    return {};
}

void TagsManagerController::reload()
{
    // An empty reset: the rows live in the board, so the reset only makes the view ask again for
    // counts and data, and cells are then installed for the new rows.
    beginResetModel();
    endResetModel();
    installCells();
}

void TagsManagerController::installCells()
{
    if (!m_tagTableView)
        return;
    // With n tags this creates 2n new widgets.
    for (int row = 0; row < rowCount(); ++row)
        for (int column = 0; column < columnCount(); ++column)
            m_tagTableView->setIndexWidget(index(row, column), viewFor(columnIdentifier(column), row));
}
