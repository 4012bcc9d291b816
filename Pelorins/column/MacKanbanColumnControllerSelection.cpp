#include "Pelorins/column/MacKanbanColumnController.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnListItem.h"
#include "Pelorins/column/MacKanbanColumnControllerSnapshot.h"
#include "Pelorins/column/MacKanbanColumnDelegate.h"
#include "PelorinsKit/model/ListItem.h"

#include <QApplication>
#include <algorithm>

namespace {

// The anchor a click sets: the first path it proposes.
std::optional<IndexPath> firstOf(const QSet<IndexPath>& proposed)
{
    return proposed.isEmpty() ? std::nullopt : std::optional<IndexPath>(*proposed.cbegin());
}

} // namespace

ListItemCellView* MacKanbanColumnController::cellAt(const IndexPath& path) const
{
    auto* item = qobject_cast<KanbanColumnListItem*>(m_collectionView->itemWidget(path));
    return item ? item->view() : nullptr;
}

void MacKanbanColumnController::showSelection()
{
    // The list's selection is the one there is: each card on screen draws it, and tells
    // assistive technology, from there.
    const QSet<IndexPath> selection = m_collectionView->selectionIndexPaths();
    for (const IndexPath& path : m_collectionView->indexPathsWithWidgets()) {
        ListItemCellView* card = cellAt(path);
        const bool selected = selection.contains(path);
        if (!card || card->isSelected() == selected)
            continue;
        card->setSelected(selected);
        card->updateSelectionAppearance();
    }
}

void MacKanbanColumnController::deselectAllItems()
{
    m_collectionView->deselectAll();
}

void MacKanbanColumnController::selectItems(const QSet<IndexPath>& at)
{
    m_collectionView->setSelectionIndexPaths(at);
    setSelected(false);
}

QSet<IndexPath> MacKanbanColumnController::pathsOf(const QList<ListItem*>& cards)
{
    QSet<IndexPath> paths;
    for (ListItem* card : cards)
        if (const std::optional<IndexPath> path = snapshot().pathOf(card))
            paths.insert(*path);
    return paths;
}

void MacKanbanColumnController::selectCards(const QList<ListItem*>& cards)
{
    selectItems(pathsOf(cards));
}

void MacKanbanColumnController::selectArrived(const QSet<IndexPath>& paths, bool keepEarlierSelection)
{
    // Cards that came in become the column's selection, or join it, and the board's only one.
    if (keepEarlierSelection)
        m_collectionView->selectItems(paths);
    else
        m_collectionView->setSelectionIndexPaths(paths);
    setSelected(false);
    deselectOtherColumns();
}

void MacKanbanColumnController::selectItem(ListItem* item)
{
    deselectOtherColumns();
    selectCards({item});
}

void MacKanbanColumnController::keyboardEntered()
{
    if (m_delegate && m_delegate->returnLentKeyboard())
        return;
    // The first selected card keeps the keyboard; without one, the first card is selected.
    ListItem* card = nullptr;
    for (const IndexPath& path : sorted(m_collectionView->selectionIndexPaths()))
        if ((card = itemFor(path)))
            break;
    if (!card) {
        for (const Snapshot::Section& section : snapshot().sections)
            if (!section.cards.isEmpty() && (card = section.cards.first()))
                break;
        if (!card)
            return;
        selectItem(card);
    }
    if (ListItemCellView* cell = cellRevealing(card))
        cell->setFocus(Qt::TabFocusReason);
}

ListItemCellView* MacKanbanColumnController::cellRevealing(ListItem* card)
{
    const std::optional<IndexPath> path = snapshot().pathOf(card);
    if (!path)
        return nullptr;
    const QRect visible = m_collectionView->visibleRect().adjusted(0, int(headerHeight), 0, 0);
    if (!cellShowing(card) || !visible.contains(m_collectionView->itemFrame(*path)))
        m_collectionView->scrollToItem(*path, SectionedListView::ScrollPosition::Centre);
    return cellShowing(card);
}

void MacKanbanColumnController::deselectColumn()
{
    deselectAllItems();
    setSelected(false);
}

void MacKanbanColumnController::deselectOtherColumns()
{
    if (!m_delegate)
        return;
    for (MacKanbanColumnController* column : m_delegate->columnControllers())
        if (column != this)
            column->deselectColumn();
}

void MacKanbanColumnController::clampAnchors()
{
    // Deletions may have left an end past the list: it moves to the list's last row.
    const auto clamp = [this](std::optional<IndexPath>& path) {
        if (!path)
            return;
        const int sections = m_collectionView->numberOfSections();
        int section = std::clamp(path->section, 0, std::max(sections - 1, 0));
        while (section > 0 && m_collectionView->numberOfItems(section) == 0)
            --section;
        const int items = sections > 0 ? m_collectionView->numberOfItems(section) : 0;
        if (items == 0) {
            path.reset();
            return;
        }
        const bool past = path->section > section || path->item >= items;
        path = IndexPath {section, past ? items - 1 : std::max(path->item, 0)};
    };
    clamp(m_lastNonShiftSelectedIndexPath);
    clamp(m_lastShiftSelectedIndexPath);
}

bool MacKanbanColumnController::shiftExtends(const std::optional<IndexPath>& first)
{
    // Shift as the click has it, whichever widget had the focus before.
    if (!QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)) {
        m_lastNonShiftSelectedIndexPath = first;
        return false;
    }
    clampAnchors();
    return true;
}

QSet<IndexPath> MacKanbanColumnController::shouldSelectItems(const QSet<IndexPath>& proposed)
{
    const std::optional<IndexPath> first = firstOf(proposed);
    if (!shiftExtends(first))
        return proposed;
    QSet<IndexPath> extended = proposed;
    if (m_lastShiftSelectedIndexPath && m_lastNonShiftSelectedIndexPath) {
        // The previous range goes, all but its anchor.
        QSet<IndexPath> previous
            = m_collectionView->indexPathsBetween(*m_lastNonShiftSelectedIndexPath, *m_lastShiftSelectedIndexPath);
        previous.remove(*m_lastNonShiftSelectedIndexPath);
        m_collectionView->deselectItems(previous);
    }
    if (first && m_lastNonShiftSelectedIndexPath) {
        QSet<IndexPath> between = m_collectionView->indexPathsBetween(*first, *m_lastNonShiftSelectedIndexPath);
        between.remove(*m_lastNonShiftSelectedIndexPath);
        extended += between;
    }
    m_lastShiftSelectedIndexPath = first;
    return extended;
}

QSet<IndexPath> MacKanbanColumnController::shouldDeselectItems(const QSet<IndexPath>& proposed)
{
    const std::optional<IndexPath> first = firstOf(proposed);
    if (!shiftExtends(first))
        return proposed;
    if (!first || !m_lastShiftSelectedIndexPath)
        return proposed;
    // The range shrinks back to the card clicked inside it.
    QSet<IndexPath> shrunk = m_collectionView->indexPathsBetween(*first, *m_lastShiftSelectedIndexPath);
    shrunk.remove(*first);
    m_lastShiftSelectedIndexPath = first;
    return shrunk;
}

void MacKanbanColumnController::didSelectItems(const QSet<IndexPath>& paths)
{
    ListItemCellView* focus = nullptr;
    for (const IndexPath& path : sorted(paths))
        if ((focus = cellAt(path)))
            break;
    // Keys reach the selected card; an editor already inside it keeps the focus.
    if (focus && !focus->isAncestorOf(QApplication::focusWidget()))
        focus->setFocus(Qt::MouseFocusReason);
    deselectOtherColumns();
    setSelected(false);
}

void MacKanbanColumnController::emptySpacePressed()
{
    // A click on nothing chooses nothing, on the whole board: what stays drawn as chosen
    // elsewhere would be what Delete acts on, while the keys and Copy come here.
    deselectColumn();
    deselectOtherColumns();
}
