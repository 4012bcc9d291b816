/*
 * Answers a sectioned list's queries for one board column: row kinds, stable identities,
 * accessibility text, sizes and widget setup. Each query reads a snapshot that the controller
 * builds lazily from its delegate's board and drops in invalidateSnapshot. A snapshot holds one of
 * three things, chosen by m_showAllSections and m_specifiedSection: every stage followed by the
 * done days, the done days alone, or a single stage. Card rows are sized by measuredHeight once
 * laid out and by estimatedHeight before that; estimatedHeight prefers the delegate's height
 * cache. Both are scaled by the list's magnification. itemHeightChanged drops a card's cached
 * height and invalidates its row so the row is sized again.
 */
#include "Pelorins/column/MacKanbanColumnController.h"

#include "Pelorins/card/CardAccessibleText.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnAddButtonItem.h"
#include "Pelorins/column/KanbanColumnCollectionViewFlowLayout.h"
#include "Pelorins/column/KanbanColumnEmptySpacerViewItem.h"
#include "Pelorins/column/KanbanColumnListItem.h"
#include "Pelorins/column/ListItemAddItemButtonCell.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnControllerListAdapter.h"
#include "Pelorins/column/MacKanbanColumnControllerSnapshot.h"
#include "Pelorins/column/MacKanbanColumnDelegate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/notes/AttributedString.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/TextMeasures.h"

#include <algorithm>
#include <cmath>

namespace {

// The fallback height of a card at full size; usableHeight multiplies it by the zoom.
constexpr qreal heightWithoutNotes = 108.0;

// Identities of the rows that are not cards: one of each kind per section. Cards are told by
// their address, which is never odd.
constexpr quint64 addButtonIdentity = 1;

constexpr quint64 emptySpacerIdentity = 3;

// Puts the section above the low three bits and the kind in them, so each section and kind pair
// gets its own odd value: section 2's spacer gives (2 << 3) | 3 = 19, and section 0's add button
// gives 1. Going through quint32 first keeps a negative section from sign-extending.
quint64 rowIdentity(int section, quint64 kind)
{
    return (quint64(quint32(section)) << 3) | kind;
}

// The height of a card as a list can use it: a broken measure takes the card's fixed height.
qreal usableHeight(qreal height, qreal zoom)
{
    // NaN, infinity and negative heights fail the test; at zoom 1.5 such a card takes 108 × 1.5 =
    // 162.
    return std::isfinite(height) && height >= 0 ? height : heightWithoutNotes * zoom;
}

// The text height of one line of body text, which the estimate of an unmeasured card adds to the
// fixed part of a card.
qreal oneLineHeight()
{
    // Measured on the first call and kept for the life of the process. It is unzoomed, so
    // estimatedHeight scales it together with the fixed part.
    static const qreal height = heightToFit(AttributedString(QStringLiteral("M"), normalAttributes()), 300.0 - 2 * 8.0);
    return height;
}

} // namespace

// The adapter holds a reference to its column and must not outlive it; every query reads the
// column's current snapshot.
MacKanbanColumnController::ListAdapter::ListAdapter(MacKanbanColumnController& column)
    : m_column(column)
{
}

// The add button is tested before the spacer, and any other row is reported as a card row, even
// one the snapshot has no card for.
QString MacKanbanColumnController::ListAdapter::itemKind(const IndexPath& path) const
{
    const Snapshot& snapshot = m_column.snapshot();
    if (snapshot.isAddButton(path))
        return KanbanColumnAddButtonItem::identifier;
    if (snapshot.isEmptySpacer(path))
        return KanbanColumnEmptySpacerViewItem::identifier;
    return KanbanColumnListItem::identifier;
}

// A card row takes the card's address, so a card keeps its identity as it moves between rows or
// sections, while the add button and spacer are tied to their section.
quint64 MacKanbanColumnController::ListAdapter::itemIdentity(const IndexPath& path) const
{
    const Snapshot& snapshot = m_column.snapshot();
    if (snapshot.isAddButton(path))
        return rowIdentity(path.section, addButtonIdentity);
    if (snapshot.isEmptySpacer(path))
        return rowIdentity(path.section, emptySpacerIdentity);
    return quint64(quintptr(snapshot.card(path)));
}

QString MacKanbanColumnController::ListAdapter::accessibleName() const
{
    // Named as the user knows it: the stage, the done column, or the board in a single list.
    const Snapshot& snapshot = m_column.snapshot();
    if (m_column.m_showAllSections)
        return m_column.m_delegate && m_column.m_delegate->kanban() ? m_column.m_delegate->kanban()->title()
                                                                    : QString();
    if (snapshot.doneColumnAlone)
        return local(QStringLiteral("Done"));
    // Only the single-stage case reaches here; with no section shown, or one without a stage, the
    // name is empty.
    const Snapshot::Section* shown = snapshot.section(0);
    return shown && shown->stage ? shown->stage->title() : QString();
}

QAccessible::Role MacKanbanColumnController::ListAdapter::accessibleItemRole(const IndexPath& path) const
{
    const Snapshot& snapshot = m_column.snapshot();
    if (snapshot.isAddButton(path))
        return QAccessible::Button;
    // Spacers report Client, and every other non-button row reports ListItem, even one whose card
    // is missing.
    return snapshot.isEmptySpacer(path) ? QAccessible::Client : QAccessible::ListItem;
}

QString MacKanbanColumnController::ListAdapter::accessibleItemName(const IndexPath& path) const
{
    const Snapshot& snapshot = m_column.snapshot();
    if (snapshot.isAddButton(path))
        return ListItemAddItemButtonCell::buttonName();
    // Any row the snapshot gives no card for gets an empty name.
    ListItem* card = snapshot.card(path);
    return card ? CardAccessibleText::nameOf(*card) : QString();
}

QString MacKanbanColumnController::ListAdapter::accessibleItemDescription(const IndexPath& path) const
{
    ListItem* card = m_column.snapshot().card(path);
    // The description is built against the column's now(), so a card's state text can change over
    // time while the card stays the same.
    return card ? CardAccessibleText::stateOf(*card, m_column.now()) : QString();
}

QString MacKanbanColumnController::ListAdapter::accessibleItemText(const IndexPath& path) const
{
    ListItem* card = m_column.snapshot().card(path);
    return card ? CardAccessibleText::textOf(*card) : QString();
}

QSize MacKanbanColumnController::ListAdapter::sizeForItem(const IndexPath& path, int) const
{
    const Snapshot& snapshot = m_column.snapshot();
    // Without a delegate, the add button and spacer are zero wide; card rows report width 0 in
    // every case, so only their heights vary.
    const int columnWidth = m_column.m_delegate ? int(m_column.m_delegate->columnWidth()) : 0;
    if (snapshot.isAddButton(path))
        return QSize(columnWidth, m_column.scaled(addButtonHeight));
    if (snapshot.isEmptySpacer(path))
        return QSize(columnWidth, m_column.scaled(emptySpacerHeight));
    ListItem* card = snapshot.card(path);
    // A path the snapshot has no card for still gets a zoomed, nonzero height.
    if (!card)
        return QSize(0, m_column.scaled(missingCardHeight));
    return QSize(0, m_column.measuredHeight(card));
}

std::optional<QSize> MacKanbanColumnController::ListAdapter::estimatedSizeForItem(const IndexPath& path, int) const
{
    ListItem* card = m_column.snapshot().card(path);
    // Only card rows get an estimate, and only while a delegate exists to supply the height cache.
    if (!card || !m_column.m_delegate)
        return std::nullopt;
    return QSize(0, m_column.estimatedHeight(card));
}

QWidget* MacKanbanColumnController::ListAdapter::createItemWidget(const QString& kind)
{
    // The add button is built only while a delegate supplies its defaults and notification center;
    // without one, that kind falls through to an empty spacer, as does any unknown kind.
    if (kind == KanbanColumnAddButtonItem::identifier && m_column.m_delegate)
        return new KanbanColumnAddButtonItem(
            m_column.m_delegate->userDefaults(), m_column.m_delegate->notificationCenter());
    if (kind == KanbanColumnListItem::identifier)
        return new KanbanColumnListItem;
    return new KanbanColumnEmptySpacerViewItem;
}

// Widgets that are neither add buttons nor card items, such as spacers, are left as they are.
void MacKanbanColumnController::ListAdapter::configureItem(QWidget* widget, const IndexPath& path)
{
    if (auto* add = qobject_cast<KanbanColumnAddButtonItem*>(widget)) {
        ListItemAddItemButtonCell* cell = add->view();
        cell->setKanbanColumnController(&m_column);
        cell->setSection(path.section);
        cell->setScale(m_column.zoom());
        return;
    }
    auto* item = qobject_cast<KanbanColumnListItem*>(widget);
    if (!item)
        return;
    ListItemCellView* card = item->view();
    card->setPresentedContext(ListItemCellViewPresentedInContext::kanbanColumn);
    card->setDelegate(&m_column);
    card->setScale(m_column.zoom());
    ListItem* shown = m_column.snapshot().card(path);
    // Selection is read from the collection view rather than from the card, so a reused widget
    // takes the selection of the row it now shows.
    const bool selected = m_column.m_collectionView->selectionIndexPaths().contains(path);
    // A filter that shows a card again, chosen or not as it was, leaves its look alone: drawn
    // again whole, every card on screen was repainted at each search keystroke, finds unchanged.
    const bool lookKept
        = m_column.m_reloadingFilteredItems && card->objectValue() == shown && card->isSelected() == selected;
    if (m_column.m_reloadingFilteredItems)
        card->showFiltered(shown);
    else
        card->setObjectValue(shown);
    // Selection is set in every case; lookKept only skips repainting the selection look.
    card->setSelected(selected);
    if (!lookKept)
        card->updateSelectionAppearance();
}

void MacKanbanColumnController::ListAdapter::itemClicked(const IndexPath& path, const QPoint& viewportPoint)
{
    // Only card rows forward clicks, with the point mapped from the list's viewport into the
    // card's own coordinates.
    auto* item = qobject_cast<KanbanColumnListItem*>(m_column.m_collectionView->itemWidget(path));
    if (!item)
        return;
    ListItemCellView* card = item->view();
    card->clicked(card->mapFrom(m_column.m_collectionView->viewport(), viewportPoint));
}

QList<ListItem*> MacKanbanColumnController::withoutDeleted(const QList<ListItem*>& cards)
{
    // Works on a copy, so the caller's list keeps its deleted cards.
    QList<ListItem*> kept = cards;
    kept.removeIf([](const ListItem* card) { return card->toBeDeleted(); });
    return kept;
}

int MacKanbanColumnController::numberOfItems(int inSection)
{
    // Reads the count from the collection view, not from the snapshot.
    return m_collectionView->numberOfItems(inSection);
}

void MacKanbanColumnController::itemHeightChanged(ListItem* item, bool skipLayout)
{
    // The cache is copied, trimmed and written back whole. This happens only when caching is on
    // and the card has an entry, so an uncached card causes no write.
    if (m_delegate && m_delegate->useItemHeightCache() && m_delegate->cachedItemHeight(item)) {
        QHash<ListItem*, qreal> cache = m_delegate->itemHeightCache();
        cache.remove(item);
        m_delegate->setItemHeightCache(cache);
    }
    // Whatever drag gap was open closes.
    if (skipLayout)
        setCollectionViewLayout(std::make_unique<KanbanColumnCollectionViewFlowLayout>(this));
    // Either way the card takes its new height at once: a collapsed card shrinks as the chevron
    // turns.
    if (const std::optional<IndexPath> path = snapshot().pathOf(item))
        m_collectionView->invalidateItemSize(*path);
}

void MacKanbanColumnController::scrollToShow(const QWidget* view, const QRect& rect)
{
    m_collectionView->scrollToShow(view, rect);
}

qreal MacKanbanColumnController::draggedItemsHeight()
{
    // This column is asked first. Otherwise the first column on the board that has dragged rows is
    // used, so any column can size a gap for cards dragged from another.
    MacKanbanColumnController* holder = m_draggingIndexPaths ? this : nullptr;
    if (!holder && m_delegate) {
        const QList<MacKanbanColumnController*> controllers = m_delegate->columnControllers();
        const auto found = std::find_if(controllers.cbegin(), controllers.cend(),
            [](const MacKanbanColumnController* controller) { return controller->m_draggingIndexPaths.has_value(); });
        holder = found == controllers.cend() ? nullptr : *found;
    }
    if (!holder)
        return 0.0;
    // Rows whose card is gone add nothing to the total.
    qreal height = 0;
    for (const IndexPath& path : *holder->m_draggingIndexPaths)
        if (ListItem* card = holder->itemFor(path))
            height += holder->heightForItem(card);
    return height;
}

qreal MacKanbanColumnController::heightOfSection(int section)
{
    // An index outside the stages, or a missing delegate, gives no stage, and the section counts
    // only its header and add button. headerHeight is added as it is, while the add button height
    // is zoomed.
    KanbanColumn* stage = m_delegate ? m_delegate->kanbanColumns().value(section) : nullptr;
    qreal height = headerHeight + scaled(addButtonHeight);
    if (!stage)
        return height;
    // As the list lays the stage out: measured cards at their height, the others at their
    // estimate until the list measures them, so that no card is measured to place a column.
    const bool estimates = m_delegate->useItemHeightCache();
    // Cards marked for deletion are left out. Example: with caching on and three cards, one cached
    // at 120 and two never measured, zoom 1 gives 120 plus twice the fixed-part-and-one-line
    // estimate on top of header and button.
    for (ListItem* card : withoutDeleted(stage->item()))
        height += estimates ? estimatedHeight(card) : measuredHeight(card);
    return height;
}

std::optional<qreal> MacKanbanColumnController::laidOutNotesHeight(ListItem* item, qreal width) const
{
    // Gives nothing when no cell holds the card.
    const ListItemCellView* cell = cellHolding(item);
    return cell ? cell->laidOutNotesHeight(width) : std::nullopt;
}

int MacKanbanColumnController::measuredHeight(ListItem* card) const
{
    // What is typed into long notes reaches the card a little later: such a card is measured by
    // its notes as its editor holds them, also while the frame it has meanwhile is off the lines
    // shown (measured by the card, a long paste into a new card was as tall as no notes).
    if (ListItemCellView* cell = cellHolding(card); cell && cell->hasUnwrittenNotes())
        return qRound(usableHeight(
            heightForShownNotes(card, [cell] { return cell->noteTextView()->storage().attributedString(); }), zoom()));
    // Otherwise heightForItem measures the card. Either result passes through usableHeight, so a
    // broken measure yields the fixed height, and is then rounded to whole pixels.
    return qRound(usableHeight(heightForItem(card), zoom()));
}

int MacKanbanColumnController::estimatedHeight(ListItem* card) const
{
    // Cached heights are kept at full size and scaled here: 120 cached at zoom 1.25 gives 150.
    if (m_delegate && m_delegate->useItemHeightCache())
        if (const std::optional<qreal> cached = m_delegate->cachedItemHeight(card))
            return qRound(usableHeight(*cached * zoom(), zoom()));
    // With no cached value, a card is estimated as the fixed part plus one line of body text,
    // zoomed and rounded.
    return qRound((heightOfFixedItems() + oneLineHeight()) * zoom());
}

qreal MacKanbanColumnController::zoom() const
{
    // Before the collection view exists, sizes are computed at full size.
    return m_collectionView ? m_collectionView->magnification() : 1.0;
}

int MacKanbanColumnController::scaled(qreal fullSize) const
{
    // Rounds to the nearest pixel: 30 at zoom 1.25 is 37.5, which qRound makes 38.
    return qRound(fullSize * zoom());
}

void MacKanbanColumnController::invalidateSnapshot()
{
    // The next snapshot() call rebuilds from the board, and any reference taken from the old
    // snapshot dangles after this.
    m_snapshot.reset();
}

const MacKanbanColumnController::Snapshot& MacKanbanColumnController::snapshot()
{
    // Built at most once between invalidations, so every adapter query until the next
    // invalidateSnapshot sees the same sections.
    if (m_snapshot)
        return *m_snapshot;
    auto shown = std::make_unique<Snapshot>();
    // Without a delegate or a board, the snapshot stays empty: no sections and a stage count of 0.
    const Kanban* board = m_delegate ? m_delegate->kanban() : nullptr;
    if (board) {
        const QList<KanbanColumn*> stages = m_delegate->kanbanColumns();
        shown->stageCount = int(stages.size());
        // Each done day becomes a section with no stage, its cards moved out of what doneDays
        // returned.
        const auto addDays = [&] {
            for (auto& [day, cards] : doneDays())
                shown->sections.append({nullptr, day, std::move(cards)});
        };
        // Every stage is followed by the done days. An index at or past the stage count shows the
        // done column alone, and a stage index shows that one stage. A negative index shows
        // nothing.
        if (m_showAllSections) {
            for (KanbanColumn* stage : stages)
                shown->sections.append({stage, std::nullopt, filteredItemsFor(stage)});
            addDays();
        } else if (m_specifiedSection >= shown->stageCount) {
            shown->doneColumnAlone = true;
            addDays();
        } else if (m_specifiedSection >= 0) {
            // The branch above keeps this index below the stage count, so at() stays in range.
            KanbanColumn* stage = stages.at(m_specifiedSection);
            shown->sections.append({stage, std::nullopt, filteredItemsFor(stage)});
        }
    }
    m_snapshot = std::move(shown);
    return *m_snapshot;
}
