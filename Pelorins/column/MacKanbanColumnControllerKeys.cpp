#include "Pelorins/column/MacKanbanColumnController.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/MacKanbanColumnControllerSnapshot.h"
#include "Pelorins/column/MacKanbanColumnDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <climits>
#include <cstdlib>

bool MacKanbanColumnController::moveByKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    const int key = event.key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End;
    const bool sideways = key == Qt::Key_Left || key == Qt::Key_Right;
    // Shift widens a selection within one list: across columns there is none to widen.
    if (!(vertical && (shift || modifiers == Qt::NoModifier)) && !(sideways && modifiers == Qt::NoModifier))
        return false;
    // Arrows that a card's notes or buttons let pass are theirs, not a move.
    const std::optional<IndexPath> at = keyboardPath();
    if (!at && QApplication::focusWidget() != m_collectionView)
        return false;
    if (sideways) {
        moveSideways(at, key == Qt::Key_Right);
        return true;
    }
    std::optional<IndexPath> to;
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        to = endCard(key == Qt::Key_End);
    } else if (at) {
        // At either end the card stays, alone chosen without Shift.
        to = cardBeside(*at, key == Qt::Key_Down);
        if (!to && !shift)
            to = at;
    } else {
        // Back to where the last card was chosen, which after a deletion is the card that
        // followed it.
        clampAnchors();
        const std::optional<IndexPath> anchor = m_lastNonShiftSelectedIndexPath;
        to = anchor && snapshot().card(*anchor) ? anchor : endCard(false);
    }
    if (!to)
        return true;
    if (shift && at)
        extendByKey(*at, *to);
    else
        chooseByKey(*to);
    return true;
}

std::optional<IndexPath> MacKanbanColumnController::keyboardPath()
{
    auto* cell = qobject_cast<ListItemCellView*>(QApplication::focusWidget());
    if (!cell || !cell->objectValue() || !m_collectionView->viewport()->isAncestorOf(cell))
        return std::nullopt;
    return snapshot().pathOf(cell->objectValue());
}

std::optional<IndexPath> MacKanbanColumnController::cardBeside(const IndexPath& path, bool after)
{
    const Snapshot& shown = snapshot();
    const int step = after ? 1 : -1;
    if (const Snapshot::Section* section = shown.section(path.section))
        if (const int item = path.item + step; item >= 0 && item < section->cards.size())
            return IndexPath {path.section, item};
    for (int s = path.section + step; s >= 0 && s < shown.sections.size(); s += step)
        if (const QList<ListItem*>& cards = shown.sections.at(s).cards; !cards.isEmpty())
            return IndexPath {s, after ? 0 : int(cards.size()) - 1};
    return std::nullopt;
}

std::optional<IndexPath> MacKanbanColumnController::endCard(bool last)
{
    const Snapshot& shown = snapshot();
    const int count = int(shown.sections.size());
    for (int i = 0; i < count; ++i) {
        const int s = last ? count - 1 - i : i;
        if (const QList<ListItem*>& cards = shown.sections.at(s).cards; !cards.isEmpty())
            return IndexPath {s, last ? int(cards.size()) - 1 : 0};
    }
    return std::nullopt;
}

void MacKanbanColumnController::chooseByKey(const IndexPath& path)
{
    m_lastNonShiftSelectedIndexPath = path;
    m_lastShiftSelectedIndexPath.reset();
    deselectOtherColumns();
    selectItems({path});
    focusCardAt(path);
}

void MacKanbanColumnController::extendByKey(const IndexPath& from, const IndexPath& to)
{
    // The range runs from the anchor, which stays where the last plain choice put it while it is
    // chosen still; the card moved to is its other end.
    std::optional<IndexPath> anchor = m_lastNonShiftSelectedIndexPath;
    if (!anchor || !m_collectionView->selectionIndexPaths().contains(*anchor) || !snapshot().card(*anchor))
        anchor = from;
    m_lastNonShiftSelectedIndexPath = anchor;
    m_lastShiftSelectedIndexPath = to;
    QSet<IndexPath> range;
    for (const IndexPath& path : m_collectionView->indexPathsBetween(*anchor, to))
        if (snapshot().card(path))
            range.insert(path);
    deselectOtherColumns();
    selectItems(range);
    focusCardAt(to);
}

void MacKanbanColumnController::moveSideways(const std::optional<IndexPath>& from, bool right)
{
    const int step = right ? 1 : -1;
    // At the board's edge the card stays, alone chosen, as at the end of a column.
    const auto stay = [&] {
        if (from)
            chooseByKey(*from);
    };
    if (m_showAllSections) {
        // Every stage and day is a section of the one list: the neighbouring one with cards.
        const Snapshot& shown = snapshot();
        int section = from ? from->section : (right ? -1 : int(shown.sections.size()));
        for (section += step; section >= 0 && section < shown.sections.size(); section += step)
            if (!shown.sections.at(section).cards.isEmpty()) {
                chooseByKey(IndexPath {section, 0});
                return;
            }
        stay();
        return;
    }
    MacKanbanColumnController* neighbour = nullptr;
    if (m_delegate)
        for (MacKanbanColumnController* column : m_delegate->columnControllers())
            if (column->specifiedSection() == m_specifiedSection + step && !column->containerView()->isHidden())
                neighbour = column;
    if (!neighbour) {
        stay();
        return;
    }
    // From the card's middle, or from the top of the list when no card has the keyboard.
    const int y = from ? m_collectionView->itemFrame(*from).center().y() - m_collectionView->contentOffset() : 0;
    neighbour->keyboardArrived(m_collectionView->viewport()->mapToGlobal(QPoint(0, y)).y());
}

void MacKanbanColumnController::keyboardArrived(int globalY)
{
    const int y
        = m_collectionView->viewport()->mapFromGlobal(QPoint(0, globalY)).y() + m_collectionView->contentOffset();
    const Snapshot& shown = snapshot();
    std::optional<IndexPath> nearest;
    int distance = INT_MAX;
    // Rows lie in the list's order from top to bottom: past the height, each is farther.
    bool past = false;
    for (int s = 0; s < shown.sections.size() && !past; ++s)
        for (int item = 0; item < shown.sections.at(s).cards.size() && !past; ++item) {
            const IndexPath path {s, item};
            const QRect frame = m_collectionView->itemFrame(path);
            if (const int d = std::abs(frame.center().y() - y); d < distance) {
                distance = d;
                nearest = path;
            } else {
                past = frame.top() > y;
            }
        }
    if (nearest)
        chooseByKey(*nearest);
    else
        keepKeyboardInList();
}

void MacKanbanColumnController::keyboardJumped(int section)
{
    const int s = m_showAllSections ? section : 0;
    const Snapshot::Section* shown = snapshot().section(s);
    if (shown && !shown->cards.isEmpty())
        chooseByKey(IndexPath {s, 0});
    else
        keepKeyboardInList();
}

void MacKanbanColumnController::keepKeyboardInList()
{
    deselectColumn();
    deselectOtherColumns();
    m_collectionView->setFocus(Qt::OtherFocusReason);
    if (m_delegate && m_delegate->scrollView())
        m_delegate->scrollView()->ensureWidgetVisible(m_containerView, 0, 0);
}

void MacKanbanColumnController::focusCardAt(const IndexPath& path)
{
    giveKeyboardTo({path}, false);
}
