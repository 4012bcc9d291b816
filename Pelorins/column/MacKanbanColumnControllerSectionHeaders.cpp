/*
 * Keeps a column's section headers in step with its cards and stages. The list adapter creates
 * header widgets and fills them as stage headers or day headers, and the controller later
 * refreshes their counts, titles, colours and bookmark buttons. When one stage is shown on its
 * own, a separate top header stands in for the list's headers. When all sections share one list,
 * each stage or day is a header inside it. Header presses select whole columns and remember a
 * press point, so the release can report a sideways drag to the delegate. Header menu actions are
 * resolved to a stage index before they go to the delegate.
 */
#include "Pelorins/column/MacKanbanColumnController.h"

#include "Pelorins/card/ListItemCellView.h"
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
#include "Pelorins/column/MacKanbanColumnDelegate.h"
#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// Shown in place of a count for the first day section of a lone done column when that section has
// no cards.
const QLatin1String nothingDoneTodayYet("nothing done today yet");

QColor blended(const QColor& from, const QColor& to, qreal fraction)
{
    // Linear mix of each channel, so fraction 0 gives from and 1 gives to. For example, red 1.0
    // towards 0.4 at 0.25 gives 1 + (0.4 - 1) * 0.25 = 0.85.
    const auto mix = [fraction](qreal a, qreal b) { return a + (b - a) * fraction; };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
        mix(from.alphaF(), to.alphaF()));
}

} // namespace

void MacKanbanColumnController::ListAdapter::headerPlaced(int section, int top)
{
    m_column.m_layout->headerPlaced(section, top);
}

QWidget* MacKanbanColumnController::ListAdapter::createHeaderWidget()
{
    auto* header = new ListItemHeaderCellView;
    // As a click on an empty part of the list, it leaves no card chosen.
    QObject::connect(header, &ListItemHeaderCellView::pressedOnList, &m_column,
        [column = &m_column] { column->deselectAllItems(); });
    return header;
}

void MacKanbanColumnController::ListAdapter::configureHeader(QWidget* widget, int section)
{
    auto* header = qobject_cast<ListItemHeaderCellView*>(widget);
    const Snapshot::Section* shown = m_column.snapshot().section(section);
    // A widget of another type, or a section the snapshot no longer has, is left untouched. A
    // stale index during an update therefore does nothing.
    if (!header || !shown)
        return;
    header->setScale(m_column.zoom());
    // A section without a stage is treated as a day. headerTexts dereferences its day, so it
    // relies on such a section having one.
    if (shown->stage)
        fillStageHeader(*header, section, *shown);
    else
        fillDayHeader(*header, section);
}

// Stage sections give the stage's title and a shown-of-total count. Day sections give a date
// relative to now and a card count, except the empty first section of a lone done column, which
// reads nothingDoneTodayYet. An unknown section gives two empty strings.
std::pair<QString, QString> MacKanbanColumnController::ListAdapter::headerTexts(int section) const
{
    const Snapshot& snapshot = m_column.snapshot();
    const Snapshot::Section* shown = snapshot.section(section);
    if (!shown)
        return {};
    if (shown->stage)
        return {shown->stage->title(), m_column.countText(shown->stage, int(shown->cards.size()))};
    return {DateHelpers::relativeDateString(*shown->day, m_column.now()),
        snapshot.doneColumnAlone && section == 0 && shown->cards.isEmpty()
            ? QString(nothingDoneTodayYet)
            : m_column.numberAsCards(int(shown->cards.size()))};
}

QString MacKanbanColumnController::ListAdapter::accessibleHeaderName(int section) const
{
    // Built from the same texts as the visible header, so what is read aloud matches what is
    // drawn.
    const auto [title, count] = headerTexts(section);
    return ListItemHeaderCellView::accessibleNameFor(title, count);
}

void MacKanbanColumnController::ListAdapter::fillStageHeader(
    ListItemHeaderCellView& header, int section, const Snapshot::Section& shown) const
{
    // Only the first stage, when stages are separate columns, gets the first-column layout. In the
    // single list every stage header uses the plain column layout.
    const bool firstOfSeparate = !m_column.m_showAllSections && m_column.m_specifiedSection == 0;
    header.setHeaderLayout(firstOfSeparate ? ListItemHeaderCellView::HeaderLayouts::firstColumn
                                           : ListItemHeaderCellView::HeaderLayouts::column);
    const auto [title, count] = headerTexts(section);
    header.setColumn(shown.stage);
    header.setObjectValue(title);
    // Header actions such as bookmarking and title edits come back to this controller.
    header.setDelegate(&m_column);
    header.applyHeaderLayout();
    header.updateSelectionAppearance();
    header.setRightLabel(count);
    header.updateBookmarkButton();
}

void MacKanbanColumnController::ListAdapter::fillDayHeader(ListItemHeaderCellView& header, int section) const
{
    const Snapshot& snapshot = m_column.snapshot();
    // A day belongs to no stage. With no column set, updateHeaderTitles leaves this header's title
    // alone and actionSection falls back to m_specifiedSection.
    header.setColumn(nullptr);
    if (snapshot.doneColumnAlone) {
        header.setHeaderLayout(ListItemHeaderCellView::HeaderLayouts::doneItem);
        // The first day section starts in the label colour and later days in the placeholder
        // colour. headerTextColourChanged then fades later days as they scroll.
        header.setTitleColour(section == 0 ? header.palette().color(QPalette::WindowText)
                                           : header.palette().color(QPalette::PlaceholderText));
    } else {
        header.setHeaderLayout(ListItemHeaderCellView::HeaderLayouts::column);
    }
    header.applyHeaderLayout();
    const auto [title, count] = headerTexts(section);
    header.setObjectValue(title);
    header.setRightLabel(count);
    header.updateBookmarkButton();
}

void MacKanbanColumnController::updateSectionHeaders(const std::optional<QSet<IndexPath>>& paths)
{
    // With a top header, only that header is refreshed and paths are ignored. A missing paths
    // argument otherwise means nothing is relabelled.
    if (showsTopHeader()) {
        updateTopHeader();
        return;
    }
    if (!paths)
        return;
    const Snapshot& shown = snapshot();
    // A set, so three changed cards in section 2 relabel that header once.
    QSet<int> sections;
    for (const IndexPath& path : *paths)
        sections.insert(path.section);
    for (int section : sections) {
        auto* header = qobject_cast<ListItemHeaderCellView*>(m_collectionView->headerWidget(section));
        const Snapshot::Section* s = shown.section(section);
        if (!header || !s)
            continue;
        // These rules mirror the count half of headerTexts. A change to one needs the same change
        // in the other.
        if (s->stage)
            header->setRightLabel(countText(s->stage, int(s->cards.size())));
        else if (shown.doneColumnAlone && section == 0 && s->cards.isEmpty())
            header->setRightLabel(nothingDoneTodayYet);
        else
            header->setRightLabel(numberAsCards(int(s->cards.size())));
    }
}

void MacKanbanColumnController::headerTextColourChanged(const IndexPath& path, qreal offset)
{
    // Only a done column shown on its own fades its day headers.
    if (!isDoneColumn() || m_showAllSections)
        return;
    auto* header = qobject_cast<ListItemHeaderCellView*>(m_collectionView->headerWidget(path.section));
    if (!header)
        return;
    const QColor label = header->palette().color(QPalette::WindowText);
    const QColor secondary = header->palette().color(QPalette::PlaceholderText);
    // The first section always keeps the full label colour.
    if (path.section == 0) {
        header->setTitleColour(label);
        return;
    }
    // How far the header lies below the pinned band.
    const qreal band = headerHeight;
    const qreal fadeDistance = 44.0;
    // For example, with contentOffset 100 and a header offset of 100 + headerHeight + 22, d is 22
    // and the title is halfway between the two colours.
    const qreal d = offset - (m_collectionView->contentOffset() + band);
    // d in [0, 44) fades by d / 44. At 44 or more, or -44 or less, the title is fully secondary.
    // Between -44 and 0 it keeps its current colour.
    if (d >= 0 && d < fadeDistance)
        header->setTitleColour(blended(label, secondary, d / fadeDistance));
    else if (d >= fadeDistance || d <= -fadeDistance)
        header->setTitleColour(secondary);
}

void MacKanbanColumnController::updateTopHeader()
{
    ListItemHeaderCellView* header = topHeaderView();
    if (!header || !m_delegate)
        return;
    const QList<KanbanColumn*> stages = m_delegate->kanbanColumns();
    // QList::value gives null past the end, so an m_specifiedSection with no stage leaves the
    // header as it was.
    KanbanColumn* stage = stages.value(m_specifiedSection);
    if (!stage)
        return;
    header->setColumn(stage);
    header->setHeaderLayout(m_specifiedSection == 0 ? ListItemHeaderCellView::HeaderLayouts::firstColumn
                                                    : ListItemHeaderCellView::HeaderLayouts::column);
    header->setObjectValue(stage->title());
    header->applyHeaderLayout();
    // The snapshot's first section is counted only if the column counts shown cards, is not the
    // single list, and that section really is this stage. Otherwise the stage's filtered items are
    // counted.
    const Snapshot::Section* shown = m_headerCountsShownCards && !m_showAllSections ? snapshot().section(0) : nullptr;
    header->setRightLabel(countText(
        stage, shown && shown->stage == stage ? int(shown->cards.size()) : int(filteredItemsFor(stage).size())));
    header->updateBookmarkButton();
}

void MacKanbanColumnController::updateDoneColumnHeaders()
{
    // Only a list that shows days has day headers.
    if (!m_showAllSections && !isDoneColumn())
        return;
    const Snapshot& before = snapshot();
    // Day sections follow the stages in the single list and start at 0 in the done column.
    const int firstDay = m_showAllSections ? before.stageCount : 0;
    const QDateTime today = DateHelpers::beginningOfDate(now());
    // The first day's first card was done on an earlier day: today begins a new section on top.
    const Snapshot::Section* first = before.section(firstDay);
    ListItem* firstCard = first && !first->cards.isEmpty() ? first->cards.first() : nullptr;
    // The check must read the snapshot before invalidateSnapshot, while it still matches the
    // sections the list shows.
    const bool todayIsNew
        = firstCard && firstCard->doneDate() && DateHelpers::beginningOfDate(*firstCard->doneDate()) != today;
    QList<int> shownSections;
    // The visible sections are gathered before the batch, each once and in the order first seen,
    // so their headers and counts can be reloaded.
    for (const IndexPath& path : m_collectionView->indexPathsForVisibleItems())
        if (!shownSections.contains(path.section))
            shownSections.append(path.section);
    invalidateSnapshot();
    m_collectionView->performBatchUpdates([&] {
        if (todayIsNew)
            m_collectionView->insertSections({firstDay});
        m_collectionView->reloadSections(shownSections);
    });
}

void MacKanbanColumnController::updateHeaderTitles()
{
    updateTopHeader();
    // Only headers tied to a stage are renamed. Day headers keep their dates.
    for (int section = 0; section < m_collectionView->numberOfSections(); ++section)
        if (auto* header = qobject_cast<ListItemHeaderCellView*>(m_collectionView->headerWidget(section)))
            if (KanbanColumn* stage = header->column())
                header->setObjectValue(stage->title());
}

void MacKanbanColumnController::headerMouseDown(QMouseEvent* event)
{
    // The single list is no column of a selection.
    if (m_showAllSections || !m_delegate)
        return;
    // The column becomes what the user chose: its cards no longer are.
    deselectAllItems();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool command = modifiers & Qt::ControlModifier;
    // A plain press on an already selected column keeps the other columns, so a group can be
    // dragged together. headerMouseUp clears them if the mouse did not move.
    if (!shift && !command && !m_selected)
        deselectOtherColumns();
    if (shift)
        m_delegate->selectColumn(this);
    setSelected(true);
    m_delegate->setLastSelectedController(this);
    // Selected columns go over the others, as a sideways drag carries them past them.
    for (MacKanbanColumnController* column : m_delegate->columnControllers())
        if (column->isSelected())
            column->containerView()->raise();
    m_containerView->setFocus(Qt::MouseFocusReason);
    if (QWidget* document = m_delegate->documentView())
        m_mouseDownPoint = document->mapFromGlobal(event->globalPosition());
}

void MacKanbanColumnController::headerMouseUp(QMouseEvent* event)
{
    if (m_showAllSections || !m_delegate)
        return;
    QWidget* document = m_delegate->documentView();
    // Without a press recorded by headerMouseDown there is nothing to measure.
    if (!document || !m_mouseDownPoint)
        return;
    const QPointF location = document->mapFromGlobal(event->globalPosition());
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    // Points must be exactly equal, so any movement keeps the other columns chosen.
    if (location == *m_mouseDownPoint && plain)
        deselectOtherColumns();
    // For example, a press at x 120 and a release at x 300 report 180 to the delegate.
    m_delegate->columnReleased(location.x() - m_mouseDownPoint->x(), std::nullopt);
}

void MacKanbanColumnController::headerScrollWheel(QWheelEvent* event)
{
    // A wheel over the header scrolls the list as if it were over the list's viewport.
    QCoreApplication::sendEvent(m_collectionView->viewport(), event);
}

void MacKanbanColumnController::bookmarkToggled(KanbanColumn* column)
{
    if (!column || !m_delegate)
        return;
    // A restart shows the bookmark where the user left it, even after a crash.
    if (column->bookmarked()) {
        column->setBookmarked(false);
        m_delegate->saveAction();
        return;
    }
    const QList<KanbanColumn*> stages = m_delegate->kanbanColumns();
    for (int i = 0; i < stages.size(); ++i) {
        KanbanColumn* other = stages.at(i);
        if (other == column || !other->bookmarked())
            continue;
        // Only the first bookmarked stage counts, so only it is cleared.
        other->setBookmarked(false);
        // The stage's index in the delegate's list serves as its section for headerOf.
        if (ListItemHeaderCellView* header = headerOf(i))
            header->updateBookmarkButton();
        break;
    }
    // The new bookmark is set and saved after the other one is cleared.
    column->setBookmarked(true);
    m_delegate->saveAction();
}

ListItemHeaderCellView* MacKanbanColumnController::headerOf(int section) const
{
    // In the single list, stage i is list section i. Otherwise the stage's own column controller
    // supplies its top header, or null if there is no such controller.
    if (m_showAllSections)
        return qobject_cast<ListItemHeaderCellView*>(m_collectionView->headerWidget(section));
    const auto* column = static_cast<const MacKanbanColumnController*>(m_delegate->controllerFor(section));
    return column ? column->topHeaderView() : nullptr;
}

int MacKanbanColumnController::actionSection(QObject* sender) const
{
    // A header sender that has a stage resolves to that stage's index. Every other case falls back
    // to m_specifiedSection.
    if (m_showAllSections && m_delegate)
        if (auto* header = qobject_cast<ListItemHeaderCellView*>(sender); header && header->column())
            if (const qsizetype section = m_delegate->kanbanColumns().indexOf(header->column()); section >= 0)
                return int(section);
    return m_specifiedSection;
}

void MacKanbanColumnController::addSectionBefore(QObject* sender)
{
    if (m_delegate)
        m_delegate->insertNewSection(actionSection(sender), false);
}

void MacKanbanColumnController::addSectionAfter(QObject* sender)
{
    if (m_delegate)
        m_delegate->insertNewSection(actionSection(sender) + 1, false);
}

void MacKanbanColumnController::deleteSelectedSections(QObject* sender)
{
    if (!m_delegate)
        return;
    // In the single list only the stage whose header was used is deleted. Separate columns delete
    // every selected section through the delegate.
    if (m_showAllSections)
        m_delegate->deleteSection(actionSection(sender));
    else
        m_delegate->deleteSelectedSections();
}

void MacKanbanColumnController::editTitle(QObject* sender)
{
    // A top header takes precedence over the sender.
    if (ListItemHeaderCellView* header = topHeaderView()) {
        header->beginEditingTitle();
        return;
    }
    if (m_showAllSections)
        if (auto* header = qobject_cast<ListItemHeaderCellView*>(sender); header && header->column())
            header->beginEditingTitle();
}

QString MacKanbanColumnController::countText(KanbanColumn* stage, int shown)
{
    // Deleted cards are left out of the total, and a null stage counts as 0.
    const int total = stage ? int(withoutDeleted(stage->item()).size()) : 0;
    if (shown == total)
        return numberAsCards(total);
    // For example, 3 shown of 7 gives "3/" followed by numberAsCards(7).
    return QString::number(shown) + QLatin1Char('/') + numberAsCards(total);
}

void MacKanbanColumnController::setupTopHeaderView()
{
    // Calling this again keeps the existing header.
    if (m_topHeaderView)
        return;
    // Parented to the container view, which as its Qt parent deletes it.
    m_topHeaderView = new ListItemHeaderCellView(m_containerView);
    m_topHeaderView->setDelegate(this);
}
