// Where the board view's columns go: the bookmark jump and sideways scrolling, the columns'
// places in the document, the zoom, and the switch between one column and separate columns,
// through which the card holding the keyboard keeps it.

#include "Pelorins/board/MacKanbanColumnsViewController.h"

#include "Pelorins/board/BoardHost.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/AddColumnButtonView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/KanbanColumnScrollview.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/widgets/KeyboardFocus.h"
#include "Platform/widgets/WindowPlacement.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace {

// Lays out the board's column views inside a horizontally scrolling document view and moves the
// board between a single list that shows every stage and one column per stage. Column positions
// come from each controller's margins, and document size and child geometry are applied together
// by a layout pass that is coalesced through a queued call. Layout switches and zoom changes first
// take the focused card, or its note selection, through takeKeyboard, then hand it back through
// giveKeyboardBack. When focus leaves a card for a widget outside the cards, keyboardMoved records
// where it was, so returnLentKeyboard can restore it later. Each switch writes the chosen layout
// to user defaults right away, then resizes the window through the animator.
constexpr double layoutChangeSeconds = 0.3;
// Duration for a horizontal scroll that brings a column into view, and for the window resize when
// the layout switches.
constexpr double scrollIntoViewSeconds = 0.7;
// The window widths for a board shown outside a split view.
constexpr int singleColumnWindowFallback = 500;
constexpr int separateColumnsWindowFallback = 1000;

} // namespace

// Bookmark and sideways scrolling

void MacKanbanColumnsViewController::jumpToBookmarkedSection(bool animated)
{
    // With no board loaded there is no bookmarked stage to jump to.
    if (!m_kanban)
        return;
    // In the single list, the bookmarked stage is a section of the one controller, so the jump is
    // a vertical scroll to that section's first item.
    if (!m_viewAsMultiColumn) {
        MacKanbanColumnController* controller = allSectionsController();
        if (!controller)
            return;
        const IndexPath path {bookmarkedColumnIndex(), 0};
        // A jump the user asked for (animated) takes along a keyboard that is among the cards.
        if (animated && keyboardIsAmongCards())
            controller->keyboardJumped(path.section);
        if (auto* header
            = qobject_cast<ListItemHeaderCellView*>(controller->collectionView()->headerWidget(path.section)))
            header->animateBookmarkButton();
        // The scroll is posted to the event queue, and the guard plus the contains check drop it
        // if the controller has been destroyed or removed from the board before the call runs.
        QPointer<MacKanbanColumnController> guard(controller);
        QMetaObject::invokeMethod(
            this,
            [this, guard, path, animated] {
                if (guard && m_columnControllers.contains(guard.data()))
                    scrollColumn(guard, path, animated);
            },
            Qt::QueuedConnection);
        return;
    }
    // With separate columns, the jump is a horizontal scroll to the bookmarked stage's own column,
    // and only if that column has been placed (has margins) and is a stage column.
    MacKanbanColumnController* controller = columnControllerFor(bookmarkedColumnIndex());
    if (!controller || !controller->margins() || !isStageColumn(controller))
        return;
    if (animated && keyboardIsAmongCards())
        controller->keyboardJumped(bookmarkedColumnIndex());
    scrollToController(controller);
    if (ListItemHeaderCellView* header = controller->topHeaderView())
        header->animateBookmarkButton();
}

// True when focus is on a column's list itself, or on a card cell inside one. A widget nested
// inside a cell, such as its note text view, is not itself a ListItemCellView, so it does not
// count here.
bool MacKanbanColumnsViewController::keyboardIsAmongCards() const
{
    QWidget* focus = QApplication::focusWidget();
    for (MacKanbanColumnController* controller : m_columnControllers) {
        SectionedListView* list = controller->collectionView();
        if (focus == list || (qobject_cast<ListItemCellView*>(focus) && list->isAncestorOf(focus)))
            return true;
    }
    return false;
}

void MacKanbanColumnsViewController::scrollColumn(
    MacKanbanColumnController* controller, const IndexPath& path, bool animated)
{
    SectionedListView* list = controller->collectionView();
    // Bounds check, so a stage with no cards (item 0 missing) or a stale section is ignored
    // instead of scrolling to an index that does not exist.
    if (path.section < 0 || path.section >= list->numberOfSections() || path.item < 0
        || path.item >= list->numberOfItems(path.section))
        return;
    list->scrollToItem(path, SectionedListView::ScrollPosition::Top, animated);
}

void MacKanbanColumnsViewController::scrollToController(KanbanColumnController* controller)
{
    if (!controller || !controller->margins())
        return;
    // Scrolls only as far as needed. Example: viewport 800, offset 200, column left 900, width 300
    // gives right 1200; 1200 - 200 = 1000 > 800, so the target is 1200 - 800 = 400, and the
    // column's right edge lands at the viewport's right edge. A column fully in view returns
    // early, and one cut off on the left is scrolled to its left edge.
    QScrollBar* bar = m_scrollView->horizontalScrollBar();
    const int visibleWidth = m_scrollView->viewport()->width();
    const int offset = bar->value();
    const qreal left = controller->margins()->left;
    const qreal right = left + columnWidth();
    qreal target = 0;
    if (visibleWidth < right - offset)
        target = right - visibleWidth;
    else if (left >= offset)
        return;
    else
        target = left;
    m_animator.run(scrollIntoViewSeconds, [&] { m_animator.setScrollValue(bar, qRound(target)); });
}

// Placing columns

KanbanColumnController::Margins MacKanbanColumnsViewController::addColumnView(QWidget* view, int at, bool atEnd)
{
    // Appending uses the current controller count as the slot. Example: width 300 and slot 2 give
    // left = 600 + leftPadding, and the width equals one column.
    const int slot = atEnd ? int(m_columnControllers.size()) : at;
    view->setParent(m_documentView);
    view->show();
    // Top is 0 because columns start at the top of the document; their height comes from the
    // document in layoutDocumentIfNeeded.
    const KanbanColumnController::Margins margins {columnWidth() * slot + leftPadding, 0, columnWidth()};
    updateDocumentWidth();
    return margins;
}

void MacKanbanColumnsViewController::updateDocumentWidth()
{
    // Separate columns make the document as wide as all columns plus the padding and the add
    // button. For example, 3 columns of 300 give 900 + leftPadding + addButtonWidth. The single
    // list is exactly one column wide, and with no board the width is 0.
    const qreal width = m_viewAsMultiColumn
        ? columnWidth() * qreal(m_columnControllers.size()) + leftPadding + addButtonWidth
        : columnWidth();
    m_documentWidth = m_kanban ? qRound(width) : 0;
    fitDocumentSize();
    // Tab goes through the columns from left to right, in whatever order their views came in
    // (a column kept from the board shown before, pooled ones placed anew).
    QList<MacKanbanColumnController*> columns = m_columnControllers;
    std::sort(columns.begin(), columns.end(),
        [](const auto* a, const auto* b) { return a->specifiedSection() < b->specifiedSection(); });
    // Chains each pair of neighbours, so Tab runs through the lists in ascending specifiedSection
    // order.
    for (qsizetype at = 1; at < columns.size(); ++at)
        QWidget::setTabOrder(columns.at(at - 1)->collectionView(), columns.at(at)->collectionView());
}

void MacKanbanColumnsViewController::fitDocumentSize()
{
    // The document is always as tall as the viewport, so the board never scrolls vertically; each
    // column scrolls its own cards.
    const QSize size(m_documentWidth, m_scrollView->viewport()->height());
    if (m_documentView->size() == size)
        return;
    // Only a height change needs a relayout, because column x and width come from margins and do
    // not depend on the document's width.
    const bool heightChanged = m_documentView->height() != size.height();
    m_documentView->resize(size);
    // Columns span the document's height.
    if (heightChanged)
        setNeedsDocumentLayout();
}

// Coalesces requests. Any number of calls before the event loop runs post a single queued layout.
void MacKanbanColumnsViewController::setNeedsDocumentLayout()
{
    m_needsDocumentLayout = true;
    if (m_documentLayoutPosted)
        return;
    m_documentLayoutPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The posted flag is cleared before laying out, so a request made during the layout
            // posts a fresh pass instead of being lost.
            m_documentLayoutPosted = false;
            layoutDocumentIfNeeded();
        },
        Qt::QueuedConnection);
}

void MacKanbanColumnsViewController::layoutDocumentIfNeeded()
{
    // Lets direct callers skip work when no request is pending, including the queued call after
    // someone else already ran the layout.
    if (!m_needsDocumentLayout)
        return;
    m_needsDocumentLayout = false;
    const int height = m_documentView->height();
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers)) {
        const std::optional<KanbanColumnController::Margins> margins = controller->margins();
        QWidget* container = controller->containerView();
        // Skips columns not yet placed, and containers that are not children of the document view,
        // so the geometry of views parented elsewhere is left alone.
        if (!margins || container->parentWidget() != m_documentView)
            continue;
        m_animator.setGeometry(
            container, QRect(qRound(margins->left), qRound(margins->top), qRound(margins->width), height));
    }
    // The add button is a square of side addButtonWidth, at margins it keeps itself, updated
    // through updatePosition.
    if (m_addColumnButton)
        m_animator.setGeometry(m_addColumnButton,
            QRect(m_addColumnButton->leftMargin(), m_addColumnButton->topMargin(), int(addButtonWidth),
                int(addButtonWidth)));
}

void MacKanbanColumnsViewController::animateLayoutChanges()
{
    // Forces the flag so a full pass runs inside the animator's run even when no layout request is
    // pending.
    m_animator.run(layoutChangeSeconds, [this] {
        m_needsDocumentLayout = true;
        layoutDocumentIfNeeded();
    });
}

// Layout and zoom

void MacKanbanColumnsViewController::setStoredMagnification(qreal storedMagnification)
{
    // The zoom is persisted first, so it is stored even if re-laying the columns changes focus.
    m_storedMagnification = storedMagnification;
    m_services.defaults->setValue(magnificationKey, storedMagnification);
    // The columns show their cards anew at the zoom.
    const std::optional<KeyboardPlace> keyboard = takeKeyboard();
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers)) {
        // Columns already at this magnification are skipped, avoiding a needless height
        // recalculation.
        if (controller->scrollView()->magnification() == storedMagnification)
            continue;
        controller->scrollView()->setMagnification(storedMagnification);
        controller->updateColumnHeight(0, true);
    }
    giveKeyboardBack(keyboard);
    if (m_addColumnButton)
        m_addColumnButton->updatePosition();
    updateDocumentWidth();
    // Re-applies the current width constraint, so a fixed single-column width is set again from
    // the current columnWidth().
    setViewWidthConstraintInstalled(m_viewWidthConstraintInstalled);
    // The one column's window follows the column's width: zoomed in, the column's right side and
    // the corner buttons would be outside it.
    QWidget* window = mainWindow();
    if (m_viewWidthConstraintInstalled && window && !window->isFullScreen())
        setWindowFrame(window, singleColumnWindowFrame(window));
}

void MacKanbanColumnsViewController::toggleColumnLayout()
{
    // A selection of columns means nothing in the other layout, where the single list hides them.
    m_lastSelectedController = nullptr;
    // Column-level selection is cleared before the card selection is read, so only cards carry
    // over to the other layout.
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
        if (controller->isSelected())
            controller->setSelected(false);
    const QList<ListItem*> chosen = selectedCards();
    if (m_viewAsMultiColumn)
        switchToSingleColumn(chosen);
    else
        switchToSeparateColumns(chosen);
}

// Cards come column by column in m_columnControllers order, and within a column in sorted index
// path order. Paths that resolve to no card are skipped.
QList<ListItem*> MacKanbanColumnsViewController::selectedCards() const
{
    QList<ListItem*> cards;
    for (MacKanbanColumnController* controller : m_columnControllers) {
        QList<IndexPath> paths = controller->collectionView()->selectionIndexPaths().values();
        std::sort(paths.begin(), paths.end());
        for (const IndexPath& path : std::as_const(paths))
            if (ListItem* card = controller->itemFor(path))
                cards.append(card);
    }
    return cards;
}

void MacKanbanColumnsViewController::reselectCards(const QList<ListItem*>& cards)
{
    // Every column is cleared first, so no stale selection stays in a column that is now hidden.
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
        controller->deselectAllItems();
    if (cards.isEmpty())
        return;
    // The whole list goes to the first visible controller that holds the first card; no other
    // controller is asked to select anything.
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
        if (!controller->containerView()->isHidden() && controller->indexPathFor(cards.first())) {
            controller->selectCards(cards);
            return;
        }
}

void MacKanbanColumnsViewController::switchToSingleColumn(const QList<ListItem*>& chosen)
{
    // A full-screen window cannot be narrowed to one column, so it is returned to normal first.
    QWidget* window = mainWindow();
    if (window && window->isFullScreen())
        window->showNormal();
    // The bookmarked column becomes the single list, and its current scroll offset is stored on it
    // before the layout changes.
    MacKanbanColumnController* target = columnControllerFor(bookmarkedColumnIndex());
    if (target)
        target->setLastClipViewOffset(target->scrollView()->contentOffset());

    // The flag is cleared before updateDocumentWidth so the document shrinks to one column. The
    // horizontal bar is turned off because the document now fits the viewport's width.
    m_viewAsMultiColumn = false;
    updateChangeLayoutButton();
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
        controller->updateColumnHeight(0, true);
    if (m_addColumnButton)
        m_addColumnButton->updatePosition();
    updateDocumentWidth();

    // The layout chosen is written as it is chosen, not once the animations end: a crash or a
    // kill meanwhile would lose it.
    m_services.defaults->setValue(viewAsMultiColumnKey, false);
    // The current board width is stored as the expanded width, and switchToSeparateColumns reads
    // it back to size the window again.
    m_services.defaults->setValue(expandedViewWidthKey, width());
    m_services.defaults->synchronize();

    // The guard lets the later callable detect a target that was destroyed or removed in the
    // meantime.
    QPointer<MacKanbanColumnController> guard(target);
    m_animator.run(
        scrollIntoViewSeconds,
        [this, window] {
            m_needsDocumentLayout = true;
            layoutDocumentIfNeeded();
            if (window)
                setWindowFrame(window, singleColumnWindowFrame(window));
        },
        [this, guard, chosen] {
            // The card being edited or chosen goes on in the one list.
            const std::optional<KeyboardPlace> keyboard = takeKeyboard();
            // The keyboard is taken before the target expands, so the focused card survives the
            // reload and is found again in the one list.
            if (guard && m_columnControllers.contains(guard.data()))
                guard->expandToAllSections();
            const int bookmarked = bookmarkedColumnIndex();
            // Every column except the one showing the bookmarked stage is hidden, which leaves a
            // single visible list.
            for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
                if (controller->specifiedSection() != bookmarked)
                    controller->containerView()->hide();
            reselectCards(chosen);
            giveKeyboardBack(keyboard);
            // Finally the scroll view is fixed to one column's width.
            setViewWidthConstraintInstalled(true);
        });
}

void MacKanbanColumnsViewController::switchToSeparateColumns(const QList<ListItem*>& chosen)
{
    // Without a single list controller there is nothing to split up, and no setting is written.
    MacKanbanColumnController* single = allSectionsController();
    if (!single)
        return;
    m_services.defaults->setValue(viewAsMultiColumnKey, true);
    m_services.defaults->synchronize();
    // The stage at the top of the list, just under the title band, becomes the visible column.
    const QList<KanbanColumn*> stages = kanbanColumns();
    // Finds the stage under the title band by summing section heights. Example: offset 250 and
    // titleBarHeight 50 give top 300; with heights 200, 150 and 400 the sums are 200 and then 350
    // > 300, so topStage is 1. Scrolled past every stage, it stays on the last; with no stages it
    // is 0.
    const qreal top = single->scrollView()->contentOffset() + titleBarHeight;
    int topStage = std::max(0, int(stages.size()) - 1);
    qreal sum = 0;
    for (int i = 0; i < stages.size(); ++i) {
        sum += single->heightOfSection(i);
        if (sum > top) {
            topStage = i;
            break;
        }
    }
    const int section = single->specifiedSection();
    // The card being edited or chosen goes on in its own column.
    const std::optional<KeyboardPlace> keyboard = takeKeyboard();
    // Swaps sections with the controller that showed topStage, so the single list becomes
    // topStage's column and that controller takes the list's old section.
    if (!stages.isEmpty() && topStage != section) {
        if (MacKanbanColumnController* other = columnControllerFor(topStage)) {
            other->setSpecifiedSection(section);
            single->setSpecifiedSection(topStage);
        }
    }
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers)) {
        controller->updateColumnHeight(topStage, false);
        // Hidden while the one list showed every stage, they may show cards moved since.
        if (controller != single)
            controller->reloadData();
        if (ListItemHeaderCellView* header = controller->topHeaderView())
            header->updateBookmarkButton();
        controller->containerView()->show();
    }
    // Collapsing happens after the swap, so the former single list shrinks to its newly assigned
    // stage.
    single->collapseToSpecifiedSection();
    reselectCards(chosen);

    QWidget* window = mainWindow();
    // The zero-length run lays out the now-visible columns at once. The multi-column flag and the
    // document width are set only in the second callable, and giveKeyboardBack there returns the
    // keyboard taken before the swap.
    m_animator.run(
        0,
        [this] {
            m_needsDocumentLayout = true;
            layoutDocumentIfNeeded();
        },
        [this, window, keyboard] {
            m_viewAsMultiColumn = true;
            updateChangeLayoutButton();
            for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
                controller->updateColumnHeight(0, true);
            if (m_addColumnButton)
                m_addColumnButton->updatePosition();
            updateDocumentWidth();
            setViewWidthConstraintInstalled(false);
            giveKeyboardBack(keyboard);
            const std::optional<QRect> area = window ? WindowPlacement::innerArea(*window) : std::nullopt;
            const int besideBoard = mainSplitViewController() ? sidebarWidth() + windowChrome() : 0;
            // Board width comes from the stored expanded width, capped by the screen area minus
            // the sidebar and chrome, and floored at two columns. Example: stored 1400, area 1280
            // minus 280 gives 1000, and with columns of 300 the floor is 600, so the result is
            // 1000. With no area known, the stored width is used.
            const int boardWidth = separateColumnsBoardWidth(storedInteger(expandedViewWidthKey), columnWidth(),
                area ? area->width() - besideBoard : std::numeric_limits<int>::max());
            m_animator.run(
                scrollIntoViewSeconds,
                [this, window, area, boardWidth] {
                    m_needsDocumentLayout = true;
                    layoutDocumentIfNeeded();
                    if (!window || window->isFullScreen())
                        return;
                    // Without a split view the window falls back to a fixed width, and the frame
                    // is clamped to the screen area when one is known.
                    const int width = mainSplitViewController() ? sidebarWidth() + boardWidth + windowChrome()
                                                                : separateColumnsWindowFallback;
                    const QRect frame = window->geometry();
                    setWindowFrame(window,
                        area ? clampedWindowFrame(frame, width, *area)
                             : QRect(frame.topLeft(), QSize(width, frame.height())));
                },
                [this] {
                    // Rereads the flag rather than assuming true, so a switch back to one column
                    // in the meantime leaves the horizontal bar off.
                    m_scrollView->setHorizontalScrollBarPolicy(
                        m_viewAsMultiColumn ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                });
        });
}

std::optional<MacKanbanColumnsViewController::KeyboardPlace> MacKanbanColumnsViewController::takeKeyboard()
{
    QWidget* focus = QApplication::focusWidget();
    ListItemCellView* cell = nullptr;
    // Walks up from the focused widget to its enclosing card cell, stopping at the board, so focus
    // in a cell's note counts as holding that card.
    for (QWidget* widget = focus; widget && widget != this && !cell; widget = widget->parentWidget())
        cell = qobject_cast<ListItemCellView*>(widget);
    // Only a cell inside this board that shows a card is taken; otherwise the keyboard is left
    // where it is.
    if (!cell || !isAncestorOf(cell) || !cell->objectValue())
        return std::nullopt;
    KeyboardPlace place {cell->objectValue(), std::nullopt};
    // The note's selection ranges are kept only while the note is being edited, so placeKeyboard
    // can resume editing rather than just select the card.
    if (cell->noteTextView()->isFirstResponder())
        place.editedSelection = cell->noteTextView()->selectedRanges();
    // Parks focus on the board itself, so hiding or reloading the cell does not send focus
    // elsewhere in the window.
    setFocus(Qt::OtherFocusReason);
    return place;
}

void MacKanbanColumnsViewController::giveKeyboardBack(const std::optional<KeyboardPlace>& place)
{
    // The keyboard is returned only if the board still holds the focus it was parked with; focus
    // moved elsewhere in the meantime is left alone.
    if (place && hasFocus())
        placeKeyboard(*place);
}

bool MacKanbanColumnsViewController::placeKeyboard(const KeyboardPlace& place, bool reselect)
{
    // Uses the first visible column that can reveal the card. Returns true once focus is placed,
    // and false when no visible column shows the card.
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers)) {
        if (!controller->containerView()->isVisible())
            continue;
        ListItemCellView* cell = controller->cellRevealing(place.card);
        if (!cell)
            continue;
        if (place.editedSelection) {
            cell->noteTextView()->setFocus(Qt::OtherFocusReason);
            cell->noteTextView()->setSelectedRanges(*place.editedSelection);
        } else if (cell->isSelected() || reselect) {
            // A step the borrower took (a stage inserted) let go of the card: it is chosen again.
            if (!cell->isSelected())
                controller->selectItem(place.card);
            cell->setFocus(Qt::OtherFocusReason);
        } else {
            // A visible card that is neither selected nor allowed to be reselected gets no focus,
            // and the search stops here instead of trying other columns.
            return false;
        }
        return true;
    }
    return false;
}

void MacKanbanColumnsViewController::keyboardMoved(QWidget* old, QWidget* now)
{
    // Returns the first card cell at or above the widget, or null if that cell is outside the
    // board or shows no card; search does not continue past that first cell.
    const auto cardHolding = [this](QWidget* widget) -> ListItemCellView* {
        for (; widget && widget != this; widget = widget->parentWidget())
            if (auto* cell = qobject_cast<ListItemCellView*>(widget))
                return isAncestorOf(cell) && cell->objectValue() ? cell : nullptr;
        return nullptr;
    };
    // On a card again, or on the board's background, where a click lets go of the cards.
    if (cardHolding(now) || now == this) {
        m_lentKeyboard.reset();
        return;
    }
    ListItemCellView* cell = cardHolding(old);
    if (!cell)
        return;
    // The note selection is read through selectionAtFocusOut because by now the note no longer has
    // focus.
    KeyboardPlace place {cell->objectValue(), std::nullopt};
    if (old == cell->noteTextView())
        place.editedSelection = cell->noteTextView()->selectionAtFocusOut();
    m_lentKeyboard = place;
}

bool MacKanbanColumnsViewController::returnLentKeyboard()
{
    // Exchanging clears the record, so a lent keyboard is returned at most once, and reselect lets
    // a card that lost its selection be chosen again.
    const std::optional<KeyboardPlace> place = std::exchange(m_lentKeyboard, std::nullopt);
    return place && placeKeyboard(*place, true);
}

bool MacKanbanColumnsViewController::focusNextPrevChild(bool next)
{
    // A column hidden or put away with the keyboard: the board keeps it, where the next widget in
    // the chain, another card's, would act on it.
    if (KeyboardFocus::isLeavingUnchosen() && isAncestorOf(QApplication::focusWidget())) {
        // A stage's title named or given up: the card it borrowed the keyboard from gets it back.
        if (!returnLentKeyboard())
            setFocus(Qt::OtherFocusReason);
        // Returning true consumes the Tab, so focus stays on the board or the restored card
        // instead of moving along the chain.
        return true;
    }
    return ViewWithBackground::focusNextPrevChild(next);
}

int MacKanbanColumnsViewController::separateColumnsBoardWidth(int expandedViewWidth, qreal columnWidth, int screenWidth)
{
    // Worked example: columns of 300, stored 1400 and screen 900 give min 900, then max(600, 900)
    // = 900.
    const int floor = 2 * int(columnWidth);
    return std::max(floor, std::min(expandedViewWidth, screenWidth));
}

QRect MacKanbanColumnsViewController::clampedWindowFrame(const QRect& frame, int width, const QRect& area)
{
    // The width is capped by the area. Example: area x 0, width 1440, frame x 900 and width 1000
    // give 1900 > 1440, so x = max(0, 1440 - 1000 - 20) = 420, leaving a 20-pixel gap at the
    // right. The y position and height are kept.
    const int fitted = std::min(width, area.width());
    int x = frame.x();
    const int right = area.x() + area.width();
    if (x + fitted > right)
        x = std::max(area.x(), right - fitted - 20);
    return QRect(x, frame.y(), fitted, frame.height());
}

void MacKanbanColumnsViewController::setWindowFrame(QWidget* window, const QRect& frame)
{
    // When a screen area is known, the frame goes through WindowPlacement::centredFrame with it;
    // otherwise it is animated to exactly as given.
    const std::optional<QRect> area = WindowPlacement::innerArea(*window);
    m_animator.setWindowGeometry(window, area ? WindowPlacement::centredFrame(*area, frame.size(), frame) : frame);
}

void MacKanbanColumnsViewController::setViewWidthConstraintInstalled(bool installed)
{
    m_viewWidthConstraintInstalled = installed;
    // Installed fixes the scroll view to one column's rounded width; removed lifts both limits.
    // placeChildren then lays out the board's children again for the new width.
    if (installed)
        m_scrollView->setFixedWidth(qRound(columnWidth()));
    else
        m_scrollView->setMinimumWidth(0), m_scrollView->setMaximumWidth(QWIDGETSIZE_MAX);
    placeChildren();
}

QWidget* MacKanbanColumnsViewController::mainWindow() const
{
    // Null when the board is itself the top-level widget, so callers never resize the board as if
    // it were a window.
    QWidget* top = window();
    return top == this ? nullptr : top;
}

int MacKanbanColumnsViewController::sidebarWidth() const
{
    BoardHost* host = mainSplitViewController();
    return host ? host->shownSidebarWidth() : 0;
}

QRect MacKanbanColumnsViewController::singleColumnWindowFrame(const QWidget* window) const
{
    // Width is sidebar + column + chrome. Example: 250 + 320 + 12 = 582. Without a split view,
    // chrome is 0, so the width is the 500 fallback.
    const int boardWidth
        = mainSplitViewController() ? sidebarWidth() + qRound(columnWidth()) : singleColumnWindowFallback;
    QRect frame = window->geometry();
    frame.setWidth(boardWidth + windowChrome());
    return frame;
}

// What the window adds around the sidebar and the board: the split view's handle, margins.
int MacKanbanColumnsViewController::windowChrome() const
{
    QWidget* window = mainWindow();
    if (!window || !mainSplitViewController())
        return 0;
    // The window's width minus the sidebar and board, floored at 0. Example: 1300 - 250 - 1040 =
    // 10.
    return std::max(0, window->width() - sidebarWidth() - width());
}

void MacKanbanColumnsViewController::contentViewScrolled()
{
    // Cards that slid under or away from the pointer show or hide their hover controls.
    const int stages = stageCount();
    // Only columns whose section is a real stage index are refreshed; any controller with a
    // specifiedSection at or past stageCount is skipped.
    for (MacKanbanColumnController* controller : std::as_const(m_columnControllers))
        if (controller->specifiedSection() < stages)
            controller->refreshHoverStates();
}
