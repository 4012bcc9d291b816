/*
 * Drives one column of the board: it builds the container and list views, feeds the list through
 * its adapter, and turns model changes (insertions, removals, moves, filters) into batched list
 * updates. A column shows one of three things: a single stage at m_specifiedSection, the done days
 * past the last stage, or, with m_showAllSections, every section as the single list. In
 * single-list mode, a stage column that is not the list on screen does not animate its changes. It
 * hands them to the column showing all sections, which reselects the affected cards by card rather
 * than by path. Every change to what the list reads first drops the snapshot. Commands arrive as
 * named actions in m_actions, and perform routes each one through commandTarget to the column
 * whose cards are chosen.
 */
#include "Pelorins/column/MacKanbanColumnController.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnAddButtonItem.h"
#include "Pelorins/column/KanbanColumnCollectionViewFlowLayout.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/KanbanColumnEmptySpacerViewItem.h"
#include "Pelorins/column/KanbanColumnListItem.h"
#include "Pelorins/column/ListItemAddItemButtonCell.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnControllerListAdapter.h"
#include "Pelorins/column/MacKanbanColumnControllerSnapshot.h"
#include "Pelorins/common/ColourHelpers.h"
#include "PelorinsKit/board/KanbanColumnListItemsMover.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/NotificationName.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UndoManager.h"
#include "Platform/services/SystemEventMonitor.h"
#include "Platform/widgets/SectionedListViewDataSource.h"

#include <QCursor>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace {

// Full-size measures of a column.
constexpr qreal scrollerBand = 40.0;

// Where a card's hover controls are, in the card.
const QRectF hoverRectangle(0, 12, 40, 29);

// Writes paths for the log as nested brackets: paths {0,2} and {1,0} give "[[0, 2], [1, 0]]", and
// no paths give "[]".
QString pathsDescription(const QList<IndexPath>& paths)
{
    QStringList parts;
    for (const IndexPath& path : paths)
        parts.append(QStringLiteral("[%1, %2]").arg(path.section).arg(path.item));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// The mover is made before the views, and setupCollectionView must run before observeBoard, which
// connects to the list's scroll bar. Both read m_delegate, which the initialiser has already set.
MacKanbanColumnController::MacKanbanColumnController(int section, MacKanbanColumnDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_specifiedSection(section)
    , m_layout(std::make_unique<KanbanColumnCollectionViewFlowLayout>(this))
    , m_adapter(std::make_unique<ListAdapter>(*this))
{
    m_itemsMover = std::make_unique<KanbanColumnListItemsMover>(this);
    setupCollectionView();
    observeBoard();
    registerActions();
    // Once started, the timer calls autoscrollSourceList every 50 ms until it is stopped.
    m_dragAutoscroll.setInterval(50);
    connect(&m_dragAutoscroll, &QTimer::timeout, this, &MacKanbanColumnController::autoscrollSourceList);
}

MacKanbanColumnController::~MacKanbanColumnController()
{
    // The list reads this controller: it goes first.
    delete m_containerView.data();
}

// Puts paths in IndexPath's operator< order, so batched deletes and inserts follow a fixed order
// rather than a hash set's. The input is a set, so the result holds no duplicates.
QList<IndexPath> MacKanbanColumnController::sorted(const QSet<IndexPath>& paths)
{
    QList<IndexPath> list(paths.cbegin(), paths.cend());
    std::sort(list.begin(), list.end());
    return list;
}

KanbanColumnContainerView* MacKanbanColumnController::containerView() const
{
    return m_containerView;
}

KanbanColumnScrollview* MacKanbanColumnController::scrollView() const
{
    return m_collectionView;
}

ColumnCollectionView* MacKanbanColumnController::collectionView() const
{
    return m_collectionView;
}

SectionedListViewDataSource& MacKanbanColumnController::dataSource() const
{
    return *m_adapter;
}

// A null layout is ignored. The new layout first takes the old one's header height, so the band
// chosen by applyModeGeometry survives the swap; the move assignment destroys the old layout.
void MacKanbanColumnController::setCollectionViewLayout(std::unique_ptr<KanbanColumnCollectionViewFlowLayout> layout)
{
    if (!layout)
        return;
    layout->setHeaderHeight(m_layout->headerHeight());
    m_layout = std::move(layout);
    m_layout->applyTo(*m_collectionView);
}

// Changing the section reloads the whole list; setting the same section does nothing.
void MacKanbanColumnController::setSpecifiedSection(int section)
{
    if (section == m_specifiedSection)
        return;
    m_specifiedSection = section;
    reloadData();
}

// The pinned header is told only when one is showing; a column without one updates only its list
// and container.
void MacKanbanColumnController::setSelected(bool selected)
{
    m_selected = selected;
    m_collectionView->setSelected(selected);
    if (ListItemHeaderCellView* header = topHeaderView())
        header->updateSelectionAppearance();
    m_containerView->setSelected(selected);
}

KanbanColumnDelegate* MacKanbanColumnController::kanbanColumnDelegate() const
{
    return m_delegate;
}

void MacKanbanColumnController::setKanbanColumnDelegate(KanbanColumnDelegate* delegate)
{
    // The board is set at creation and stays: only the board itself may be written back.
    if (delegate == m_delegate)
        return;
    // A delegate that is not a MacKanbanColumnDelegate becomes null through the cast, and the list
    // then reloads with no board.
    m_delegate = dynamic_cast<MacKanbanColumnDelegate*>(delegate);
    reloadData();
}

// Storing margins only asks the board to lay out its document again; without a board, nothing is
// laid out.
void MacKanbanColumnController::setMargins(const std::optional<Margins>& margins)
{
    m_margins = margins;
    if (m_delegate)
        m_delegate->setNeedsDocumentLayout();
}

void MacKanbanColumnController::setShowAllSections(bool showAllSections)
{
    if (showAllSections == m_showAllSections)
        return;
    m_showAllSections = showAllSections;
    reloadData();
}

UndoManager* MacKanbanColumnController::undoManager() const
{
    return m_delegate ? m_delegate->undoManager() : nullptr;
}

// Needs both a board and margins already set. The left edge is column width × (section + pushed
// offset): with width 280, section 2 and an offset of 1, that gives 840. The move animates only
// when the column's position in the document actually changed.
void MacKanbanColumnController::updateColumnPosition()
{
    if (!m_delegate || !m_margins)
        return;
    const int before = sectionPositionInDocument();
    Margins place = *m_margins;
    place.left
        = m_delegate->columnWidth() * (m_specifiedSection + m_delegate->offsetForPushedColumns(m_specifiedSection));
    setMargins(place);
    if (sectionPositionInDocument() != before)
        m_delegate->animateLayoutChanges();
}

// m_headerCountsShownCards is true only for the header update at the end, and returns to its
// previous value when the method returns.
void MacKanbanColumnController::reloadData()
{
    // The snapshot is dropped before the list reads its rows, so the reload reads the model as it
    // is now.
    invalidateSnapshot();
    // A filter changes which cards show, not what they hold: their heights stay.
    if (m_reloadingFilteredItems)
        m_collectionView->reloadShownItems();
    else
        m_collectionView->reloadData();
    // The top header counts the cards the list has just read: filtering the stage's cards again
    // for the count was a tenth of a search keystroke on a board of thousands of cards.
    const QScopedValueRollback counting(m_headerCountsShownCards, true);
    // A filter leaves the column's mode as it was: its insets and headers stay, only the count
    // follows. Set again, each of them placed the column's rows anew.
    if (m_reloadingFilteredItems)
        updateTopHeader();
    else
        applyModeGeometry();
}

// Marks this reload as a filter's for its duration, so reloadData keeps row heights and mode
// geometry and renews only the header count.
void MacKanbanColumnController::reloadFilteredItems()
{
    const QScopedValueRollback reloading(m_reloadingFilteredItems, true);
    reloadData();
}

// Follows the same pattern as the other model updates: drop the snapshot, then either hand the
// change to the single list or delete the rows in sorted order.
void MacKanbanColumnController::deleteItems(const QSet<IndexPath>& at)
{
    invalidateSnapshot();
    // When another column shows all sections, this list only reloads and the single list catches
    // up with the model; nothing is deleted here.
    if (handedToSingleList())
        return;
    m_collectionView->deleteItems(sorted(at));
}

void MacKanbanColumnController::animateInsertion(const QSet<IndexPath>& pathsToSelect, bool placeholderShown,
    const IndexPath& placeholderPath, bool newSection, int newSectionIndex, bool keepEarlierSelection,
    int numberOfCards)
{
    // Under the single list, the cards are looked up here by path before handing off: the first
    // numberOfCards rows of a new section, or each chosen path. Paths with no card are dropped,
    // and the single list then selects by card, because its own paths differ from this column's.
    if (MacKanbanColumnController* list = listShowingThis()) {
        invalidateSnapshot();
        QList<ListItem*> cards;
        if (newSection) {
            for (int item = 0; item < numberOfCards; ++item)
                cards.append(itemFor(IndexPath {newSectionIndex, item}));
        } else {
            for (const IndexPath& path : sorted(pathsToSelect))
                cards.append(itemFor(path));
        }
        cards.removeAll(nullptr);
        m_collectionView->reloadData();
        // While a filter is on, these cards are added to the single list's
        // m_itemsAddedWhenInFilteredMode.
        if (filterActive())
            list->addFilteredModeItems(cards);
        list->followModel(cards, keepEarlierSelection);
        return;
    }
    // The rows to insert, less the placeholder that becomes a card in place.
    QSet<IndexPath> inserted = pathsToSelect;
    if (placeholderShown)
        inserted.remove(placeholderPath);
    invalidateSnapshot();
    // Within one batch, the placeholder's row is reloaded and then either a whole section or the
    // remaining rows are inserted. The second callable handles headers, selection and keyboard
    // focus for the cards that arrived.
    m_collectionView->performBatchUpdates(
        [&] {
            if (placeholderShown)
                m_collectionView->reloadItems({placeholderPath});
            if (newSection) {
                m_collectionView->insertSections({newSectionIndex});
            } else {
                ConsoleLog::write(QStringLiteral("ipOfInserted ") + pathsDescription(sorted(inserted)));
                m_collectionView->insertItems(sorted(inserted));
            }
        },
        [this, pathsToSelect, newSection, newSectionIndex, keepEarlierSelection, numberOfCards] {
            updateSectionHeaders(pathsToSelect);
            // Every card that came in, the one that took the placeholder's row too.
            QSet<IndexPath> arrived;
            if (newSection) {
                for (int item = 0; item < numberOfCards; ++item)
                    arrived.insert(IndexPath {newSectionIndex, item});
            } else {
                // Only paths that hold a card now are counted, so a path past the model's end is
                // left out.
                for (const IndexPath& path : pathsToSelect)
                    if (itemFor(path))
                        arrived.insert(path);
            }
            // For a new section, the cards are selected but the keyboard stays put. Otherwise the
            // first arrived card in path order is revealed and given the keyboard.
            selectArrived(arrived, keepEarlierSelection);
            if (newSection)
                return;
            if (!arrived.isEmpty())
                giveKeyboardTo(sorted(arrived));
        });
}

void MacKanbanColumnController::revealItem(const IndexPath& path, bool animated)
{
    // A path that the layout does not hold is left alone.
    if (!m_collectionView->listLayout().contains(path))
        return;
    const QRect visible = m_collectionView->visibleRect();
    const QRect frame = m_collectionView->itemFrame(path);
    // Shown only when wholly clear of the pinned header and of the buttons at the column's foot:
    // a card half below them has its editing buttons cut off.
    const int top = visible.top() + int(headerHeight);
    const int bottom = visible.top() + visible.height() - m_collectionView->bottomContentInset();
    // A card taller than the room shows its top, the title: shown already when its top is in the
    // room, else scrolled as one starting above it.
    const bool tall = frame.height() > bottom - top;
    // Example: visible 0..600, header 30 and bottom inset 60 give a room of 30..540. A 200-high
    // card at 400 ends at 600, past 540, so it scrolls to the bottom. A 700-high card is tall, and
    // counts as shown if its top lies within 30..539.
    const bool shown = qobject_cast<KanbanColumnListItem*>(m_collectionView->itemWidget(path)) && frame.top() >= top
        && (tall ? frame.top() < bottom : frame.top() + frame.height() <= bottom);
    if (shown)
        return;
    // Tall cards and cards above the room are scrolled so that two header heights lie above their
    // top, matching the top of the list in scrollToTop.
    if (tall || frame.top() < top)
        m_collectionView->setContentOffset(frame.top() - int(2 * headerHeight));
    else
        m_collectionView->scrollToItem(path, SectionedListView::ScrollPosition::Bottom, animated);
}

void MacKanbanColumnController::giveKeyboardTo(const QList<IndexPath>& chosen, bool animated)
{
    // With nothing chosen, the list itself takes the keyboard.
    if (chosen.isEmpty()) {
        m_collectionView->setFocus(Qt::OtherFocusReason);
        return;
    }
    revealItem(chosen.first(), animated);
    // The board scrolls too, with no margin, so that the whole column lies in its view.
    if (m_delegate && m_delegate->scrollView())
        m_delegate->scrollView()->ensureWidgetVisible(m_containerView, 0, 0);
    // It is typed into only where editing had begun (a new card's): a card dropped, pasted or
    // ticked is not.
    ListItemCellView* first = cellAt(chosen.first());
    // A card far from the rows shown has no view until the sliding reaches it: the list jumps
    // there, or it would take the keyboard itself and read as focused with no card chosen.
    if (!first && animated) {
        revealItem(chosen.first(), false);
        first = cellAt(chosen.first());
    }
    // A note view that is already first responder is mid-edit, so focus is left with it; otherwise
    // only the cell takes focus.
    if (!first)
        m_collectionView->setFocus(Qt::OtherFocusReason);
    else if (!first->noteTextView()->isFirstResponder())
        first->setFocus(Qt::OtherFocusReason);
}

// Only a card in a visible row is found, so a card scrolled out of view gets no focus.
void MacKanbanColumnController::beginEditingNewCard(ListItem* card)
{
    if (ListItemCellView* cell = cellShowing(card))
        cell->noteTextView()->setFocus(Qt::OtherFocusReason);
}

void MacKanbanColumnController::animateRemoval(
    const QList<int>& sections, const QSet<IndexPath>& rows, bool reload, const IndexPath& reloadPath)
{
    invalidateSnapshot();
    if (handedToSingleList())
        return;
    // Sections are deleted before rows within the batch. Afterwards, every touched path, the
    // reloaded one included, has its section header renewed.
    m_collectionView->performBatchUpdates(
        [&] {
            m_collectionView->deleteSections(sections);
            m_collectionView->deleteItems(sorted(rows));
            if (reload)
                m_collectionView->reloadItems({reloadPath});
        },
        [this, rows, reload, reloadPath] {
            QSet<IndexPath> removed = rows;
            if (reload)
                removed.insert(reloadPath);
            updateSectionHeaders(removed);
        });
}

// Replaces the whole list of cards kept for the filtered mode; the add, remove and clear methods
// below edit that same list.
void MacKanbanColumnController::setItemsAddedWhenInFilteredMode(const QList<ListItem*>& items)
{
    m_itemsAddedWhenInFilteredMode = items;
}

void MacKanbanColumnController::updateColumnHeight(int section, bool animated)
{
    if (!m_margins || !m_delegate)
        return;
    Margins place = *m_margins;
    place.width = m_delegate->columnWidth();
    // Side by side, each column's left edge is the gap (done column only) + width × section + left
    // inset: width 280, section 1, inset 20 and no gap give 300.
    if (m_delegate->viewAsMultiColumn()) {
        const qreal gap = isDoneColumn() ? m_delegate->columnGap() : 0.0;
        place.top = 0;
        place.left = gap + m_delegate->columnWidth() * m_specifiedSection + m_delegate->columnsLeftInset();
    } else {
        // In single-list mode the columns are stacked. The target section sits at 0, and when
        // animated it is the section the single list shows. A column before the target sits one
        // list height above per section: section 1, target 3, height 700 gives -1400. A column
        // after the target sits below the sum of the section heights from the target up to it.
        const int target = animated ? singleListSection() : section;
        place.left = m_delegate->columnsLeftInset();
        if (m_specifiedSection == target) {
            place.top = 0;
        } else if (m_specifiedSection < target) {
            place.top = -(target - m_specifiedSection) * scrollViewHeight();
        } else {
            qreal top = 0;
            for (int stage = target; stage < m_specifiedSection; ++stage)
                top += heightOfSection(stage);
            place.top = top;
        }
    }
    setMargins(place);
}

void MacKanbanColumnController::clearFilteredModeItems()
{
    m_itemsAddedWhenInFilteredMode.clear();
}

// removeOne drops only the first occurrence of the card.
void MacKanbanColumnController::removeFilteredModeItem(ListItem* item)
{
    m_itemsAddedWhenInFilteredMode.removeOne(item);
}

void MacKanbanColumnController::addFilteredModeItems(const QList<ListItem*>& items)
{
    m_itemsAddedWhenInFilteredMode.append(items);
}

qreal MacKanbanColumnController::scrollViewHeight() const
{
    return m_collectionView->height();
}

qreal MacKanbanColumnController::scrollViewWidth() const
{
    return m_collectionView->width();
}

void MacKanbanColumnController::setDoneItemsOnDateCached(const QHash<QDateTime, QList<ListItem*>>& cached)
{
    m_doneItemsOnDateCached = cached;
}

// Follows the same snapshot-then-hand-off pattern as deleteItems.
void MacKanbanColumnController::moveItem(const IndexPath& at, const IndexPath& to)
{
    invalidateSnapshot();
    if (handedToSingleList())
        return;
    m_collectionView->moveItem(at, to);
}

// Reports whether this column knows the action name, not whether the action is enabled right now;
// validate decides that.
bool MacKanbanColumnController::respondsTo(const QString& action) const
{
    return m_actions.contains(action);
}

// Runs the action on commandTarget's column, which may be a different column; an action that
// column lacks does nothing. The sender is passed through, and the header actions use it.
void MacKanbanColumnController::perform(const QString& action, QObject* sender)
{
    MacKanbanColumnController* target = commandTarget(action);
    if (const auto found = target->m_actions.constFind(action); found != target->m_actions.cend())
        (*found)(sender);
}

MacKanbanColumnController* MacKanbanColumnController::commandTarget(const QString& action) const
{
    // Cards are chosen in one column of the board at a time, and the commands on them act there,
    // wherever the keys are: on the cards drawn as chosen, as Delete does.
    static const QSet<QString> onChosenCards {insertNewCardAboveAction, insertNewCardBelowAction,
        flipDoneStatesOfSelectedItemsAction, copyAction, cutAction, pasteAction};
    auto* self = const_cast<MacKanbanColumnController*>(this);
    // Actions not on chosen cards, a missing board, or cards chosen here all keep this column.
    // Otherwise the first column in the board's order that has chosen cards wins, and if none has
    // any, this column is used.
    if (!m_delegate || !onChosenCards.contains(action) || !m_collectionView->selectionIndexPaths().isEmpty())
        return self;
    for (MacKanbanColumnController* column : m_delegate->columnControllers())
        if (!column->collectionView()->selectionIndexPaths().isEmpty())
            return column;
    return self;
}

// Scrolls to the top content inset: with a header height of 30, that is -30, or -60 when the
// stage's own header is pinned, matching the insets set in applyModeGeometry.
void MacKanbanColumnController::scrollToTop()
{
    m_collectionView->setContentOffset(-int(headerHeight));
    if (showsTopHeader())
        m_collectionView->setContentOffset(-int(2 * headerHeight));
}

// Hover is judged only inside a card's control area, 0,12 with size 40×29 at full size, scaled by
// zoom: at zoom 0.5 it becomes 0,6 with size 20×14.5.
void MacKanbanColumnController::refreshHoverStates()
{
    const QPoint pointer = QCursor::pos();
    const QRectF hover(hoverRectangle.topLeft() * zoom(), hoverRectangle.size() * zoom());
    for (ListItemCellView* card : visibleCardViews()) {
        if (!card->window())
            continue;
        if (hover.contains(card->mapFromGlobal(pointer)))
            card->mouseEntered();
        else
            card->mouseExited();
    }
}

void MacKanbanColumnController::updateDueDateColours()
{
    for (ListItemCellView* card : visibleCardViews())
        card->updateDueDate();
}

void MacKanbanColumnController::updateTagLooks()
{
    for (ListItemCellView* card : visibleCardViews())
        card->updateTagLook();
}

// Example: if the stage's header sits at 900 in the full list and m_lastClipViewOffset is 40, the
// list scrolls to 940.
void MacKanbanColumnController::expandToAllSections()
{
    setShowAllSections(true);
    // The stage's place in the list as the list lays it out, shown cards only, so that the same
    // cards stay in view also while a filter hides some above.
    const int stageTop = m_collectionView->listLayout().headerFrame(m_specifiedSection).top();
    m_collectionView->setContentOffset(stageTop + qRound(m_lastClipViewOffset));
}

// The offset and the stage's top are read while all sections still show, before collapsing, so the
// same cards stay in view: offset 940 with stage top 900 gives 40.
void MacKanbanColumnController::collapseToSpecifiedSection()
{
    const int offset = m_collectionView->contentOffset();
    const int stageTop = m_collectionView->listLayout().headerFrame(m_specifiedSection).top();
    setShowAllSections(false);
    m_collectionView->setContentOffset(offset - stageTop);
}

// Uses the board's clock when there is a board, otherwise the current UTC time.
QDateTime MacKanbanColumnController::now() const
{
    return m_delegate ? m_delegate->now() : QDateTime::currentDateTimeUtc();
}

// Reads the board without checking it, so it requires a board.
int MacKanbanColumnController::singleListSection() const
{
    // The list on screen decides; a bookmark moved inside it must not push it away.
    for (const MacKanbanColumnController* column : m_delegate->columnControllers())
        if (column->showAllSections())
            return column->specifiedSection();
    // When no column shows all sections, the bookmarked stage is used.
    return m_delegate->bookmarkedColumnIndex();
}

// Sections past the last stage belong to the done column; without a board, no column is the done
// column.
bool MacKanbanColumnController::isDoneColumn() const
{
    return m_delegate && m_specifiedSection >= m_delegate->kanbanColumns().size();
}

// Only a single stage column pins its own header; the done column and the single list do not.
bool MacKanbanColumnController::showsTopHeader() const
{
    return !m_showAllSections && m_delegate && m_specifiedSection >= 0
        && m_specifiedSection < m_delegate->kanbanColumns().size();
}

void MacKanbanColumnController::setupCollectionView()
{
    // The list is placed in the container before the adapter becomes its data source and delegate.
    // applyModeGeometry and scrollToTop need both views in place, so they come last.
    m_containerView = new KanbanColumnContainerView;
    m_containerView->setMediumResponder(this);
    m_containerView->setActionRouter(m_delegate ? m_delegate->actionRouter() : nullptr);
    m_collectionView = new ColumnCollectionView;
    m_collectionView->setDragAndDropDelegate(this);
    m_containerView->setContentView(m_collectionView);
    if (m_delegate)
        m_collectionView->setMagnification(m_delegate->storedMagnification());
    // Any change of magnification reloads the whole list.
    connect(m_collectionView, &RFOverlayScrollView::magnificationChanged, this, [this] { reloadData(); });
    m_collectionView->setDataSource(m_adapter.get());
    m_collectionView->setDelegate(m_adapter.get());
    m_collectionView->setDragDelegate(this);
    connect(m_collectionView, &SectionedListView::selectionChanged, this, &MacKanbanColumnController::showSelection);
    applyModeGeometry();
    scrollToTop();
}

void MacKanbanColumnController::applyModeGeometry()
{
    // What the column shows on top of its list follows what it is now: a stage column in
    // separate columns pins its own header and hides the section headers, every other list pins
    // its section headers.
    const bool topHeader = showsTopHeader();
    // With a pinned stage header, the section header band is 0 and the top inset is two header
    // heights (header 30 gives 0 and 60). Otherwise both the band and the inset are 30.
    const int headers = topHeader ? 0 : int(headerHeight);
    m_layout->setHeaderHeight(headers);
    m_collectionView->setHeaderHeight(headers);
    m_collectionView->setPinsHeaders(true);
    m_collectionView->setTopContentInset(int(topHeader ? 2 * headerHeight : headerHeight));
    // The board's corner buttons lie over the single list wherever it is scrolled: it keeps their
    // band clear. Every other list only lets its end scroll clear of them.
    const int bottomInset = m_delegate ? m_delegate->columnsBottomInset() : 0;
    m_collectionView->setBottomContentInset(bottomInset);
    // Only the single list clips its bottom inset and keeps its scroller clear of it.
    m_collectionView->setClipsBottomInset(m_showAllSections);
    m_collectionView->setHeaderOffset(int(scrollerBand));
    m_collectionView->setScrollerTopInset(int(headerHeight));
    m_collectionView->setScrollerBottomInset(m_showAllSections ? bottomInset : 0);
    // The done column's translucent fill shows only outside the single list.
    m_containerView->setShowsTranslucentFill(isDoneColumn() && !m_showAllSections);
    // setupTopHeaderView makes or reuses the header, which is then scaled to the zoom, set into
    // the container at header height, coloured and counted. Leaving the mode only detaches and
    // hides it, so it is kept for reuse.
    if (topHeader) {
        setupTopHeaderView();
        m_topHeaderView->setScale(zoom());
        m_containerView->setTopHeaderView(m_topHeaderView, int(headerHeight), int(headerHeight));
        m_topHeaderView->updateSelectionAppearance();
        updateTopHeader();
    } else if (m_topHeaderView) {
        m_containerView->setTopHeaderView(nullptr, 0, 0);
        m_topHeaderView->hide();
    }
}

// Searches visible rows only, matching the card by the view's objectValue.
ListItemCellView* MacKanbanColumnController::cellShowing(ListItem* item) const
{
    for (ListItemCellView* cell : visibleCardViews())
        if (cell->objectValue() == item)
            return cell;
    return nullptr;
}

ListItemCellView* MacKanbanColumnController::cellHolding(ListItem* card) const
{
    // Without a snapshot the list has read no rows, and holds no views.
    const std::optional<IndexPath> path = m_snapshot ? m_snapshot->pathOf(card) : std::nullopt;
    // A view is accepted only if it still shows this card, because the row at the snapshot's path
    // may have been reused.
    auto* item = path ? qobject_cast<KanbanColumnListItem*>(m_collectionView->itemWidget(*path)) : nullptr;
    return item && item->view()->objectValue() == card ? item->view() : nullptr;
}

// Visible rows whose widget is not a KanbanColumnListItem are skipped.
QList<ListItemCellView*> MacKanbanColumnController::visibleCardViews() const
{
    QList<ListItemCellView*> cards;
    for (const IndexPath& path : m_collectionView->indexPathsForVisibleItems())
        if (auto* item = qobject_cast<KanbanColumnListItem*>(m_collectionView->itemWidget(path)))
            cards.append(item->view());
    return cards;
}

void MacKanbanColumnController::observeBoard()
{
    if (!m_delegate)
        return;
    // Tag colours and names show on cards; whatever the notice says, the column shows them anew.
    m_delegate->notificationCenter().addObserver(
        this, NotificationName::tagValueChanged, [this](const NotificationCenter::Notification&) { reloadData(); });
    // didWake runs updateDoneColumnHeaders.
    if (SystemEventMonitor* monitor = m_delegate->systemEventMonitor())
        connect(monitor, &SystemEventMonitor::didWake, this, &MacKanbanColumnController::updateDoneColumnHeaders);
    // Scrolling a column with a pinned header refreshes hover states, because cards move under a
    // pointer that has not moved.
    connect(m_collectionView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (showsTopHeader())
            refreshHoverStates();
    });
}

// These names are the keys of m_actions; the three section actions and the rename action come from
// ListItemHeaderCellView.
const QString MacKanbanColumnController::insertNewCardAboveAction = QStringLiteral("insertNewCardAbove:");

const QString MacKanbanColumnController::insertNewCardBelowAction = QStringLiteral("insertNewCardBelow:");

const QString MacKanbanColumnController::flipDoneStatesOfSelectedItemsAction
    = QStringLiteral("flipDoneStatesOfSelectedItems:");

const QString MacKanbanColumnController::getColumnUniqueIdentifierAction = QStringLiteral("getColumnUniqueIdentifier:");

const QString MacKanbanColumnController::showItemsLastHistoryAction = QStringLiteral("showItemsLastHistory:");

// The editor's own names, spelled here: a static of another file may not be made yet when these are.
const QString MacKanbanColumnController::copyAction = QStringLiteral("copy:");

const QString MacKanbanColumnController::cutAction = QStringLiteral("cut:");

const QString MacKanbanColumnController::pasteAction = QStringLiteral("paste:");

// Each name maps to a callable that takes the sender; only the four header actions pass it on.
void MacKanbanColumnController::registerActions()
{
    m_actions.insert(insertNewCardAboveAction, [this](QObject*) { insertNewCardAbove(); });
    m_actions.insert(insertNewCardBelowAction, [this](QObject*) { insertNewCardBelow(); });
    m_actions.insert(flipDoneStatesOfSelectedItemsAction, [this](QObject*) { flipDoneStatesOfSelectedItems(); });
    m_actions.insert(getColumnUniqueIdentifierAction, [this](QObject*) { getColumnUniqueIdentifier(); });
    m_actions.insert(showItemsLastHistoryAction, [this](QObject*) { showItemsLastHistory(); });
    m_actions.insert(ListItemHeaderCellView::addSectionBeforeAction, [this](QObject* s) { addSectionBefore(s); });
    m_actions.insert(ListItemHeaderCellView::addSectionAfterAction, [this](QObject* s) { addSectionAfter(s); });
    m_actions.insert(
        ListItemHeaderCellView::deleteSelectedSectionsAction, [this](QObject* s) { deleteSelectedSections(s); });
    m_actions.insert(ListItemHeaderCellView::editTitleAction, [this](QObject* s) { editTitle(s); });
    m_actions.insert(copyAction, [this](QObject*) { copy(); });
    m_actions.insert(cutAction, [this](QObject*) { cut(); });
    m_actions.insert(pasteAction, [this](QObject*) { paste(); });
}

// Without a board or kanban, every action is disabled. Insert above and below need a stage at the
// first or last chosen path, or at 0,0 when nothing is chosen. Flipping needs at least one chosen
// path that holds a card. Any other action is enabled.
bool MacKanbanColumnController::validate(const QString& action, QAction*) const
{
    if (!m_delegate || !m_delegate->kanban())
        return false;
    MacKanbanColumnController* self = commandTarget(action);
    const QList<IndexPath> selection = sorted(self->m_collectionView->selectionIndexPaths());
    if (action == insertNewCardAboveAction)
        return self->stageAt(selection.isEmpty() ? IndexPath {0, 0} : selection.first());
    if (action == insertNewCardBelowAction)
        return self->stageAt(selection.isEmpty() ? IndexPath {0, 0} : selection.last());
    if (action == flipDoneStatesOfSelectedItemsAction)
        return std::any_of(
            selection.cbegin(), selection.cend(), [self](const IndexPath& path) { return self->itemFor(path); });
    return true;
}

// A filter is active with a tag filter or a non-empty search; an empty search string counts as
// none.
bool MacKanbanColumnController::filterActive() const
{
    if (!m_delegate)
        return false;
    const std::optional<QString> search = m_delegate->searchTerm();
    return m_delegate->tagFilter() || (search && !search->isEmpty());
}

// In the single list, the path's section picks the stage; otherwise this column's own section
// does. An index out of range, such as the done column's, gives null.
KanbanColumn* MacKanbanColumnController::stageAt(const IndexPath& path) const
{
    if (!m_delegate || !m_delegate->kanban())
        return nullptr;
    const QList<KanbanColumn*> stages = m_delegate->kanbanColumns();
    const int index = m_showAllSections ? path.section : m_specifiedSection;
    return index >= 0 && index < stages.size() ? stages.at(index) : nullptr;
}

// In the single list, each section maps to the column that shows it alone. Sections past the
// stages all map to the done column, at the stage count: with 4 stages, section 6 goes to the
// column whose section is 4.
MacKanbanColumnController* MacKanbanColumnController::ownerOf(const IndexPath& path) const
{
    if (!m_showAllSections || !m_delegate)
        return const_cast<MacKanbanColumnController*>(this);
    const int stages = int(m_delegate->kanbanColumns().size());
    const int section = std::min(path.section, stages);
    for (MacKanbanColumnController* column : m_delegate->columnControllers())
        if (column->specifiedSection() == section)
            return column;
    return const_cast<MacKanbanColumnController*>(this);
}

// With 4 stages, path {2,5} becomes {0,5} in stage column 2, and {6,1} becomes {2,1} in the done
// column.
IndexPath MacKanbanColumnController::pathInOwner(const IndexPath& path) const
{
    const MacKanbanColumnController* owner = ownerOf(path);
    if (owner == this || !m_delegate)
        return path;
    const int stages = int(m_delegate->kanbanColumns().size());
    return path.section < stages ? IndexPath {0, path.item} : IndexPath {path.section - stages, path.item};
}

// Applies only in single-list mode, and only for a column that is not itself the single list.
MacKanbanColumnController* MacKanbanColumnController::listShowingThis() const
{
    if (!m_delegate || m_showAllSections || m_delegate->viewAsMultiColumn())
        return nullptr;
    for (MacKanbanColumnController* column : m_delegate->columnControllers())
        if (column->showAllSections())
            return column;
    return nullptr;
}

// Returns true when the change was handed over; the single list then selects nothing new and keeps
// its earlier selection.
bool MacKanbanColumnController::handedToSingleList()
{
    MacKanbanColumnController* list = listShowingThis();
    if (!list)
        return false;
    m_collectionView->reloadData();
    list->followModel(std::nullopt, true);
    return true;
}

// An empty batch whose completion reselects the given cards at their new paths and focuses the
// first one; with nullopt, nothing is selected.
void MacKanbanColumnController::followModel(const std::optional<QList<ListItem*>>& select, bool keepEarlierSelection)
{
    invalidateSnapshot();
    m_collectionView->performBatchUpdates({}, [this, select, keepEarlierSelection] {
        if (!select)
            return;
        const QSet<IndexPath> paths = pathsOf(*select);
        selectArrived(paths, keepEarlierSelection);
        if (!paths.isEmpty())
            giveKeyboardTo(sorted(paths));
    });
}

// Uses the board's colour, blended under the container's translucent fill when that fill shows.
QColor MacKanbanColumnController::colourBehindItems() const
{
    const QColor board
        = m_delegate ? m_delegate->colourBehindColumns() : m_containerView->palette().color(QPalette::Window);
    return m_containerView->showsTranslucentFill() ? composited(m_containerView->translucentFill(), board) : board;
}

// Logs the stage's identifier; a column with no stage, such as the done column, logs the kanban's
// main column identifier instead.
void MacKanbanColumnController::getColumnUniqueIdentifier()
{
    if (KanbanColumn* stage = stageAt(IndexPath {m_specifiedSection, 0}))
        ConsoleLog::write(QStringLiteral("unique identifier ") + stage->uniqueIdentifier());
    else if (m_delegate && m_delegate->kanban() && m_delegate->kanban()->mainColumn())
        ConsoleLog::write(
            QStringLiteral("unique identifier ") + m_delegate->kanban()->mainColumn()->uniqueIdentifier());
}

// For each card in the stage, logs the column identifier of its newest history entry, counting the
// card as in when that identifier is this stage's and out otherwise. A card with no history logs
// an empty identifier.
void MacKanbanColumnController::showItemsLastHistory()
{
    getColumnUniqueIdentifier();
    KanbanColumn* stage = stageAt(IndexPath {m_specifiedSection, 0});
    if (!stage)
        return;
    int in = 0;
    int out = 0;
    for (ListItem* card : stage->item()) {
        const QList<ListItemHistory*> history = card->history();
        const auto newest = std::max_element(history.cbegin(), history.cend(),
            [](const ListItemHistory* a, const ListItemHistory* b) { return a->date() < b->date(); });
        const QString identifier = newest == history.cend() ? QString() : (*newest)->kanbanColumnUniqueIdentifier();
        ConsoleLog::write(QStringLiteral("lastEntryUUID :") + identifier);
        ++(identifier == stage->uniqueIdentifier() ? in : out);
    }
    ConsoleLog::write(QStringLiteral("Total In: %1 out: %2").arg(in).arg(out));
}
