#include "Platform/widgets/SectionedListView.h"

#include "Platform/widgets/DragPictureWindow.h"
#include "Platform/widgets/EdgeAutoscroll.h"
#include "Platform/widgets/SectionedListViewDataSource.h"

#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>

void SectionedListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_dragDelegate) {
        event->ignore();
        return;
    }
    // Entering is always accepted: the platform follows it with a move, and each move is
    // validated on its own, so that a refusal at one place does not end the drag here.
    m_validatedDrop.reset();
    event->accept();
}

void SectionedListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_dragDelegate) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    updateAutoscroll(point);
    SectionedListViewDragDelegate::DropProposal proposal = proposedDrop(contentPointFromViewport(point));
    const Qt::DropAction action
        = m_dragDelegate->validateDrop(this, event->mimeData(), proposal.path, proposal.operation);
    if (action == Qt::IgnoreAction) {
        m_validatedDrop.reset();
        event->ignore();
        return;
    }
    m_validatedDrop = proposal;
    m_validatedAction = action;
    event->setDropAction(action);
    event->accept();
}

void SectionedListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoscroll();
    m_validatedDrop.reset();
    if (m_dragDelegate)
        m_dragDelegate->dragExited(this);
    event->accept();
}

void SectionedListView::dropEvent(QDropEvent* event)
{
    stopAutoscroll();
    const std::optional<SectionedListViewDragDelegate::DropProposal> proposal
        = std::exchange(m_validatedDrop, std::nullopt);
    auto* source = qobject_cast<SectionedListView*>(event->source());
    if (!m_dragDelegate || !proposal
        || !m_dragDelegate->acceptDrop(this, event->mimeData(), proposal->path, proposal->operation, source)) {
        event->ignore();
        return;
    }
    event->setDropAction(m_validatedAction);
    event->accept();
}

SectionedListViewDragDelegate::DropProposal SectionedListView::proposedDrop(const QPoint& contentPoint) const
{
    using Operation = SectionedListViewDragDelegate::DropOperation;
    const int y = contentPoint.y();
    const int pinTop = pinnedTop();
    if (m_layout.headerHeight() > 0) {
        for (int section : m_layout.sectionsIn(y, y + 1)) {
            if (m_layout.pinnedHeaderFrame(section, pinTop).contains(0, y))
                return {IndexPath {section, 0}, Operation::Before};
        }
    }
    if (const std::optional<IndexPath> path = indexPathAt(contentPoint))
        return {*path, Operation::On};

    const QList<int> sections = m_layout.sectionsIn(y, y + 1);
    if (sections.isEmpty()) {
        const int last = numberOfSections() - 1;
        if (last < 0 || y < 0)
            return {IndexPath {0, 0}, Operation::Before};
        return {IndexPath {last, numberOfItems(last)}, Operation::Before};
    }
    // Between rows (in an open gap, say): before the next row of the section the point lies in.
    // The sections found reach past the gap's height either way: the one it lies in is the last
    // to begin above it, where the gap has moved it.
    int section = sections.first();
    for (int candidate : sections)
        if (m_layout.headerFrame(candidate).top() <= y)
            section = candidate;
    std::optional<IndexPath> next;
    for (const IndexPath& path : m_layout.itemsIn(y, y + viewport()->height() + 1)) {
        if (path.section == section && m_layout.itemFrame(path).top() >= y && (!next || path < *next))
            next = path;
    }
    return {next.value_or(IndexPath {section, numberOfItems(section)}), Operation::Before};
}

void SectionedListView::setDropGap(std::optional<SectionedListDropGap> gap)
{
    if (gap == m_layout.dropGap())
        return;
    m_layout.setDropGap(std::move(gap));
    placeWidgetsAnimated({});
}

void SectionedListView::startDrag(const IndexPath& pressedPath)
{
    m_narrowSelectionOnRelease.reset();
    // The list may have changed under the pressed pointer.
    if (!m_layout.contains(pressedPath))
        return;
    const QSet<IndexPath> paths = m_selection.contains(pressedPath) ? m_selection : QSet<IndexPath> {pressedPath};
    QList<IndexPath> sorted(paths.cbegin(), paths.cend());
    std::sort(sorted.begin(), sorted.end());
    QMimeData* data = m_dragDelegate->mimeDataForItems(this, sorted);
    if (!data)
        return;
    m_dragDelegate->dragWillBegin(this, paths, pressedPath);

    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QTimer* following = nullptr;
    if (QWidget* widget = itemWidget(pressedPath)) {
        const QPoint inWidget = m_pressPoint - widget->geometry().topLeft();
        QPixmap picture = m_dragDelegate->dragPixmap(this, sorted, pressedPath);
        QPoint hotSpot = inWidget;
        if (picture.isNull()) {
            picture = widget->grab();
        } else {
            // The pointer keeps its place on the pressed item, scaled with the picture.
            const qreal scale = widget->width() > 0 ? picture.deviceIndependentSize().width() / widget->width() : 1.0;
            hotSpot = (QPointF(inWidget) * scale).toPoint();
        }
        // The drag itself carries an empty picture; ours follows the pointer and can change.
        QPixmap nothing(1, 1);
        nothing.fill(Qt::transparent);
        drag->setPixmap(nothing);
        m_dragPicture = std::make_unique<DragPictureWindow>();
        m_dragPicture->setPicture(picture, hotSpot);
        m_dragPicture->follow(QCursor::pos());
        m_dragPicture->show();
        // The drag's own loop tells the source nothing of the pointer's moves: they are watched.
        following = new QTimer(this);
        following->setInterval(16);
        connect(following, &QTimer::timeout, this, [this, last = QPoint()]() mutable {
            const QPoint pointer = QCursor::pos();
            if (pointer == last || !m_dragPicture)
                return;
            last = pointer;
            m_dragPicture->follow(pointer);
            draggingSessionMoved(pointer);
        });
        following->start();
    }
    // The list may go away while the drag runs its own event loop.
    const QPointer<SectionedListView> self(this);
    const Qt::DropAction action = drag->exec(Qt::MoveAction);
    if (!self)
        return;
    delete following;
    m_dragPicture.reset();
    if (m_dragDelegate)
        m_dragDelegate->dragEnded(this, action);
}

void SectionedListView::updateAutoscroll(const QPoint& viewportPoint)
{
    m_autoscrollStep
        = EdgeAutoscroll::step(viewportPoint.y() - m_topInset, viewport()->height() - clippedFootHeight() - m_topInset);
    if (m_autoscrollStep == 0)
        stopAutoscroll();
    else if (!m_autoscrollTimer->isActive())
        m_autoscrollTimer->start();
}

void SectionedListView::stopAutoscroll()
{
    m_autoscrollTimer->stop();
    m_autoscrollStep = 0;
}

bool SectionedListView::isHiddenForDrag(const IndexPath& path) const
{
    // Rows dragged within the list leave their place to the rows closing up behind them.
    const std::optional<SectionedListDropGap>& gap = m_layout.dropGap();
    return gap && gap->draggedFromThisList && gap->draggedItemHeights.contains(path);
}
