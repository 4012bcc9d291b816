/*
 * Keeps the list's selection as a set of index paths and changes it in two ways. Direct setters
 * change it without asking anyone, while proposals let the delegate narrow what is asked and then
 * tell it what changed. Mouse handlers choose the proposals: a plain press replaces the selection,
 * Shift or Control toggles one item, and a press on an item already selected narrows to it only at
 * release. Every change ends in setSelection, so selectionChanged fires once per real change.
 */
#include "Platform/widgets/SectionedListView.h"

#include "Platform/widgets/SectionedListViewDelegate.h"

#include <QApplication>
#include <QMouseEvent>

// Counts, per identity, how many of its items were selected under the old starts, then hands those
// counts to the first items of that identity in new flat order. Example: three items share
// identity X and two were selected; after reading, the first two X items in the new order are
// selected, wherever they now stand. Paths outside the old structure are dropped.
QSet<IndexPath> SectionedListView::selectionAfterReading(const QSet<IndexPath>& oldSelection,
    const std::vector<quint64>& oldIdentities, const std::vector<int>& oldStarts) const
{
    // Each selected identity selects as many of its items, the first ones, as it did before.
    QHash<quint64, int> selected;
    for (const IndexPath& path : oldSelection)
        if (const int o = flatIndex(oldStarts, path); o >= 0)
            ++selected[oldIdentities[o]];
    QSet<IndexPath> selection;
    // Stops early once every count is used up, so a small selection in a long list ends the scan
    // soon.
    for (int n = 0; n < int(m_identities.size()) && !selected.isEmpty(); ++n) {
        const auto wanted = selected.find(m_identities[n]);
        if (wanted == selected.end())
            continue;
        selection.insert(pathOfFlatIndex(m_sectionStarts, n));
        if (--wanted.value() == 0)
            selected.erase(wanted);
    }
    return selection;
}

void SectionedListView::setSelectionIndexPaths(const QSet<IndexPath>& paths)
{
    QSet<IndexPath> selection = paths;
    // Paths the layout no longer holds are dropped; the delegate is not consulted here.
    selection.removeIf([this](const IndexPath& path) { return !m_layout.contains(path); });
    setSelection(selection);
}

void SectionedListView::selectItems(const QSet<IndexPath>& paths)
{
    setSelectionIndexPaths(m_selection + paths);
}

void SectionedListView::deselectItems(const QSet<IndexPath>& paths)
{
    // Paths that were not selected have no effect, and no delegate is asked.
    setSelection(m_selection - paths);
}

void SectionedListView::deselectAll()
{
    setSelection({});
}

// The only writer of m_selection; an equal set emits nothing, so repeated calls stay silent.
void SectionedListView::setSelection(const QSet<IndexPath>& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

// The two ends are ordered with IndexPath's operator<, then walked section by section, clamped to
// existing sections and items. With sections of 3 and 4 items, if (0,1) orders first, (0,1) to
// (1,2) gives (0,1), (0,2), (1,0), (1,1) and (1,2).
QSet<IndexPath> SectionedListView::indexPathsBetween(const IndexPath& first, const IndexPath& second) const
{
    const IndexPath low = std::min(first, second);
    const IndexPath high = std::max(first, second);
    QSet<IndexPath> paths;
    for (int s = std::max(low.section, 0); s <= high.section && s < numberOfSections(); ++s) {
        const int from = s == low.section ? std::max(low.item, 0) : 0;
        const int to = s == high.section ? std::min(high.item, numberOfItems(s) - 1) : numberOfItems(s) - 1;
        for (int item = from; item <= to; ++item)
            paths.insert(IndexPath {s, item});
    }
    return paths;
}

void SectionedListView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons and presses on a header keep the base behaviour.
    if (event->button() != Qt::LeftButton || isOnHeader(event->position().toPoint())) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    event->accept();
    // A narrowing left from an earlier press is cleared, so it cannot apply to this one.
    m_narrowSelectionOnRelease.reset();
    m_pressPoint = event->position().toPoint();
    const std::optional<IndexPath> path = indexPathAt(contentPointFromViewport(m_pressPoint));
    // Remembered for a drag in mouseMoveEvent and for the click test at release.
    m_pressedPath = path;
    // The keyboard comes to the list, unless it is in the item pressed already (a card being
    // edited keeps it); selecting an item may pass it on to the item.
    const QWidget* pressed = path ? itemWidget(*path) : nullptr;
    if (!pressed || !pressed->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::MouseFocusReason);
    // Only a plain press can become a click on release.
    m_pressWasPlain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    if (!path) {
        // A press on empty space proposes clearing the whole selection, which the delegate may
        // only partly allow.
        proposeDeselection(m_selection);
        if (m_delegate)
            m_delegate->emptySpacePressed();
        return;
    }
    // Shift and Control toggle the clicked item; a delegate may widen that into a range.
    if (!m_pressWasPlain) {
        if (m_selection.contains(*path))
            proposeDeselection({*path});
        else
            proposeSelection({*path});
        return;
    }
    // The other selected items stay until release, where they are deselected.
    if (m_selection.contains(*path)) {
        m_narrowSelectionOnRelease = path;
        return;
    }
    // The others go first, so that a delegate sees the clicked item last.
    proposeDeselection(m_selection - QSet<IndexPath> {*path});
    proposeSelection({*path});
}

void SectionedListView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag needs the left button held, a press that hit an item and a drag delegate. Movement
    // under the platform's drag distance, measured as Manhattan length, stays with the base class.
    const bool dragging = (event->buttons() & Qt::LeftButton) && m_pressedPath && m_dragDelegate;
    if (!dragging
        || (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance()) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // Clearing the pressed path keeps the release from counting as a click.
    startDrag(*std::exchange(m_pressedPath, std::nullopt));
}

void SectionedListView::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and cleared for every button, so a stale press never carries over.
    const std::optional<IndexPath> pressed = std::exchange(m_pressedPath, std::nullopt);
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    bool handled = false;
    if (m_narrowSelectionOnRelease) {
        const IndexPath path = *std::exchange(m_narrowSelectionOnRelease, std::nullopt);
        proposeDeselection(m_selection - QSet<IndexPath> {path});
        handled = true;
    }
    // No drag started (it takes the pressed path): the press and release were a click.
    const QPoint point = event->position().toPoint();
    // A click needs a plain press and a delegate. The pressed item must still be in the layout
    // after any update during the press, and the release must land on that same item.
    if (pressed && m_pressWasPlain && m_delegate && m_layout.contains(*pressed)
        && indexPathAt(contentPointFromViewport(point)) == pressed) {
        m_delegate->itemClicked(*pressed, point);
        handled = true;
    }
    if (handled)
        event->accept();
    else
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void SectionedListView::proposeSelection(const QSet<IndexPath>& proposed)
{
    if (proposed.isEmpty())
        return;
    // What the delegate returns is filtered again: paths missing from the layout or already
    // selected drop out, so didSelectItems hears only of new ones. Proposing (0,1) and (0,2) with
    // (0,2) selected adds only (0,1).
    QSet<IndexPath> accepted = m_delegate ? m_delegate->shouldSelectItems(proposed) : proposed;
    accepted.removeIf([this](const IndexPath& path) { return !m_layout.contains(path) || m_selection.contains(path); });
    if (accepted.isEmpty())
        return;
    setSelection(m_selection + accepted);
    if (m_delegate)
        m_delegate->didSelectItems(accepted);
}

void SectionedListView::proposeDeselection(const QSet<IndexPath>& proposed)
{
    if (proposed.isEmpty())
        return;
    QSet<IndexPath> accepted = m_delegate ? m_delegate->shouldDeselectItems(proposed) : proposed;
    // Paths the delegate returns that are not selected are ignored.
    accepted.intersect(m_selection);
    if (accepted.isEmpty())
        return;
    setSelection(m_selection - accepted);
    if (m_delegate)
        m_delegate->didDeselectItems(accepted);
}

bool SectionedListView::isOnHeader(const QPoint& viewportPoint) const
{
    for (QWidget* header : m_shownHeaders) {
        // Only visible headers in m_shownHeaders count.
        if (header->isVisible() && header->geometry().contains(viewportPoint))
            return true;
    }
    return false;
}
