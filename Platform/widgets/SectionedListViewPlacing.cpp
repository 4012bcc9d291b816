#include "Platform/widgets/SectionedListView.h"

#include "Platform/widgets/IdleTurns.h"
#include "Platform/widgets/SectionedListViewDataSource.h"
#include "Platform/widgets/SectionedListViewDelegate.h"

#include <QHash>
#include <QRegion>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>

namespace {

// Widgets are kept ready this far above and below the visible band, so that a small scroll
// finds them made and configured.
constexpr int kPreparedMargin = 100;
// Measuring the band can change which items are in it; this many passes settle any estimate.
constexpr int kBandMeasuringPasses = 32;

} // namespace

int SectionedListView::contentOffset() const
{
    return verticalScrollBar()->value() - m_topInset;
}

void SectionedListView::setContentOffset(int offset)
{
    m_scrollAnimation->stop();
    m_scrollTarget.reset();
    verticalScrollBar()->setValue(offset + m_topInset);
}

void SectionedListView::scrollToItem(const IndexPath& path, ScrollPosition position, bool animated)
{
    m_scrollAnimation->stop();
    m_scrollTarget.reset();
    if (!m_layout.contains(path))
        return;
    // Whatever can show around the item is measured first, so that it lands where asked.
    const int reach = viewport()->height() + kPreparedMargin;
    measureAround(path, reach, reach);
    updateScrollRange();
    QScrollBar* bar = verticalScrollBar();
    const int target = scrollValueFor(path, position);
    if (!animated || m_animationDuration == 0 || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    m_scrollTarget = ScrollTarget {path, position};
    m_scrollFrom = bar->value();
    m_scrollAnimation->setDuration(m_animationDuration);
    m_scrollAnimation->start();
}

void SectionedListView::scrollToShow(const QWidget* view, const QRect& rect)
{
    m_scrollAnimation->stop();
    m_scrollTarget.reset();
    const QRect shown(viewport()->mapFromGlobal(view->mapToGlobal(rect.topLeft())), rect.size());
    const QRect band = uncoveredBand();
    int by = std::max(0, shown.bottom() - band.bottom());
    if (shown.top() - by < band.top())
        by = shown.top() - band.top();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(std::clamp(bar->value() + by, bar->minimum(), bar->maximum()));
}

QRect SectionedListView::uncoveredBand() const
{
    const int top = m_topInset + (m_layout.pinsHeaders() ? m_layout.headerHeight() : 0);
    return QRect(0, top, viewport()->width(), std::max(0, viewport()->height() - m_bottomInset - top));
}

int SectionedListView::scrollValueFor(const IndexPath& path, ScrollPosition position) const
{
    const QRect frame = m_layout.itemFrame(path);
    // A pinned header covers the top of the band; an item scrolled to the top goes below it.
    const int coveredTop = m_topInset + (m_layout.pinsHeaders() ? m_layout.headerHeight() : 0);
    const int height = viewport()->height();
    int offset = 0;
    switch (position) {
    case ScrollPosition::Top:
        offset = frame.top() - coveredTop;
        break;
    case ScrollPosition::Centre:
        offset = frame.top() + frame.height() / 2 - (coveredTop + height) / 2;
        break;
    case ScrollPosition::Bottom:
        offset = frame.top() + frame.height() - (height - m_bottomInset);
        break;
    }
    const QScrollBar* bar = verticalScrollBar();
    return std::clamp(offset + m_topInset, bar->minimum(), bar->maximum());
}

void SectionedListView::readStructure()
{
    QList<int> counts;
    m_identities.clear();
    m_sectionStarts.assign(1, 0);
    const int sections = m_dataSource ? std::max(0, m_dataSource->numberOfSections()) : 0;
    for (int s = 0; s < sections; ++s) {
        const int count = std::max(0, m_dataSource->numberOfItems(s));
        counts.append(count);
        for (int i = 0; i < count; ++i)
            m_identities.push_back(m_dataSource->itemIdentity(IndexPath {s, i}));
        m_sectionStarts.push_back(int(m_identities.size()));
    }
    m_layout.reset(counts);
    m_idleCursor = IndexPath {0, 0};
}

void SectionedListView::keepSizes(
    SectionedListLayout before, const std::vector<quint64>& oldIdentities, const std::vector<int>& oldStarts)
{
    // A keystroke of a search mostly shows the cards it showed: the whole layout stays, none of
    // thousands of items estimated again nor measured again while idle.
    if (m_identities == oldIdentities && m_sectionStarts == oldStarts) {
        m_layout = std::move(before);
        return;
    }
    QHash<quint64, IndexPath> oldPaths;
    oldPaths.reserve(qsizetype(oldIdentities.size()));
    for (size_t s = 0; s + 1 < oldStarts.size(); ++s)
        for (int o = oldStarts[s]; o < oldStarts[s + 1]; ++o)
            oldPaths.insert(oldIdentities[size_t(o)], IndexPath {int(s), o - oldStarts[s]});
    for (size_t s = 0; s + 1 < m_sectionStarts.size(); ++s) {
        for (int n = m_sectionStarts[s]; n < m_sectionStarts[s + 1]; ++n) {
            const auto old = oldPaths.constFind(m_identities[size_t(n)]);
            if (old == oldPaths.cend())
                continue;
            if (const std::optional<SectionedListLayout::KnownSize> known = before.knownSize(*old))
                m_layout.setKnownSize(IndexPath {int(s), n - m_sectionStarts[s]}, *known);
        }
    }
}

void SectionedListView::updateScrollRange()
{
    m_layout.setWidth(viewport()->width());
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(height);
    bar->setRange(0, std::max(0, m_topInset + m_layout.contentHeight() + m_bottomInset - height));
}

void SectionedListView::placeWidgets()
{
    // Measuring may scroll, which places the widgets again: once is enough.
    if (m_placing)
        return;
    finishAnimation();
    if (!m_dataSource)
        return;
    const QScopedValueRollback placing(m_placing, true);
    measurePreparedBand();
    const QRect visible = visibleRect();
    const int top = visible.top() - kPreparedMargin;
    const int bottom = visible.top() + visible.height() + kPreparedMargin;

    const QList<IndexPath> wanted = m_layout.itemsIn(top, bottom);
    const QSet<IndexPath> wantedSet(wanted.cbegin(), wanted.cend());
    // Widgets made ready ahead in idle turns stay while their items are near enough.
    const int readyTop = visible.top() - readyAheadMargin();
    const int readyBottom = visible.top() + visible.height() + readyAheadMargin();
    for (auto it = m_shownItems.begin(); it != m_shownItems.end();) {
        const QRect frame = m_layout.itemFrame(it.key());
        if (wantedSet.contains(it.key()) || (frame.bottom() >= readyTop && frame.top() < readyBottom)) {
            ++it;
        } else {
            recycleItem(it.value());
            it = m_shownItems.erase(it);
        }
    }
    for (const IndexPath& path : wanted)
        if (!m_shownItems.contains(path))
            prepareItem(path);
    for (auto it = m_shownItems.begin(); it != m_shownItems.end(); ++it) {
        it->widget->setGeometry(toViewport(m_layout.itemFrame(it.key())));
        it->widget->setVisible(!isHiddenForDrag(it.key()));
    }

    QList<int> sections;
    if (m_layout.headerHeight() > 0)
        sections = m_layout.sectionsIn(top, bottom);
    for (auto it = m_shownHeaders.begin(); it != m_shownHeaders.end();) {
        if (sections.contains(it.key())) {
            ++it;
        } else {
            recycleHeader(it.value());
            it = m_shownHeaders.erase(it);
        }
    }
    const int pinTop = pinnedTop();
    for (int section : std::as_const(sections)) {
        auto it = m_shownHeaders.find(section);
        if (it == m_shownHeaders.end()) {
            QWidget* header = dequeueHeaderWidget();
            m_dataSource->configureHeader(header, section);
            it = m_shownHeaders.insert(section, header);
        }
        const QRect frame = m_layout.pinnedHeaderFrame(section, pinTop);
        it.value()->setGeometry(toViewport(frame));
        it.value()->show();
        it.value()->raise();
        if (m_delegate)
            m_delegate->headerPlaced(section, frame.top());
    }
    clipItemsUnderHeaders();
    scheduleIdleMeasuring();
}

void SectionedListView::maskInsetBands()
{
    // Pinned headers stop at the top inset: the band above belongs to the views laid over the
    // list, so rows scrolled into it vanish instead of showing through those views. A clipped
    // bottom inset is such a band at the foot.
    const int top = m_layout.pinsHeaders() ? m_topInset : 0;
    const int foot = clippedFootHeight();
    if (top > 0 || foot > 0)
        viewport()->setMask(QRect(0, top, viewport()->width(), std::max(1, viewport()->height() - top - foot)));
    else if (!viewport()->mask().isEmpty())
        viewport()->clearMask();
}

bool SectionedListView::rowsReachPastView() const
{
    return m_topInset + m_layout.contentHeight() > viewport()->height() - clippedFootHeight();
}

int SectionedListView::clippedFootHeight() const
{
    return m_clipsBottomInset ? m_bottomInset : 0;
}

void SectionedListView::clipItemsUnderHeaders()
{
    // A row that slides under a pinned header is hidden there, not drawn through the header.
    QList<QRect> headers;
    for (const QWidget* header : std::as_const(m_shownHeaders))
        headers.append(header->geometry());
    for (const ShownItem& shown : std::as_const(m_shownItems)) {
        QWidget* widget = shown.widget;
        QRegion visible(widget->rect());
        for (const QRect& header : std::as_const(headers))
            visible -= header.translated(-widget->pos());
        if (visible == QRegion(widget->rect())) {
            if (!widget->mask().isEmpty())
                widget->clearMask();
        } else {
            // An empty mask would mean no mask at all: a row wholly under a header keeps a
            // region outside itself, so nothing of it shows.
            widget->setMask(visible.isEmpty() ? QRegion(-1, -1, 1, 1) : visible);
        }
    }
}

std::optional<SectionedListView::Anchor> SectionedListView::topAnchor() const
{
    const QRect visible = visibleRect();
    const QList<IndexPath> items = m_layout.itemsIn(visible.top(), visible.top() + visible.height());
    if (items.isEmpty())
        return std::nullopt;
    return Anchor {items.first(), m_layout.itemFrame(items.first()).top() - contentOffset()};
}

void SectionedListView::keepAnchor(const std::optional<Anchor>& anchor)
{
    updateScrollRange();
    if (!anchor || !m_layout.contains(anchor->path))
        return;
    const int shift = m_layout.itemFrame(anchor->path).top() - contentOffset() - anchor->viewportTop;
    if (shift != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + shift);
}

void SectionedListView::measurePreparedBand()
{
    for (int pass = 0; pass < kBandMeasuringPasses; ++pass) {
        const QRect visible = visibleRect();
        const QList<IndexPath> band
            = m_layout.itemsIn(visible.top() - kPreparedMargin, visible.top() + visible.height() + kPreparedMargin);
        const std::optional<Anchor> anchor = topAnchor();
        const int bandBottom = visible.top() + visible.height() + kPreparedMargin;
        std::vector<int> tops;
        tops.reserve(size_t(band.size()));
        for (const IndexPath& path : band)
            tops.push_back(m_layout.itemFrame(path).top());
        // Estimates are mostly shorter than the items: what grows from the anchor down pushes
        // the items after it out of the band, and those are left to idle measuring. Growth
        // above the anchor moves the band along with it.
        int growth = 0;
        bool measured = false;
        for (qsizetype i = 0; i < band.size(); ++i) {
            const IndexPath& path = band.at(i);
            const bool belowAnchor = anchor && !(path < anchor->path);
            if (belowAnchor && tops.at(size_t(i)) + growth >= bandBottom)
                break;
            if (m_layout.isMeasured(path))
                continue;
            // Made ready first: a data source may measure an item by its widget, whose content is
            // then laid out once for both.
            if (!m_shownItems.contains(path))
                prepareItem(path);
            const int change = m_layout.measure(path);
            if (belowAnchor)
                growth += change;
            measured = true;
        }
        if (!measured)
            return;
        keepAnchor(anchor);
    }
}

void SectionedListView::measureAround(const IndexPath& path, int above, int below)
{
    m_layout.measure(path);
    int reach = 0;
    for (IndexPath p = path; reach < above;) {
        if (p.item > 0) {
            --p.item;
        } else {
            do
                --p.section;
            while (p.section >= 0 && numberOfItems(p.section) == 0);
            if (p.section < 0)
                break;
            p.item = numberOfItems(p.section) - 1;
            reach += m_layout.headerHeight();
        }
        m_layout.measure(p);
        reach += m_layout.cachedSize(p).value_or(QSize()).height();
    }
    reach = m_layout.cachedSize(path).value_or(QSize()).height();
    for (IndexPath p = path; reach < below;) {
        if (p.item + 1 < numberOfItems(p.section)) {
            ++p.item;
        } else {
            do
                ++p.section;
            while (p.section < numberOfSections() && numberOfItems(p.section) == 0);
            if (p.section >= numberOfSections())
                break;
            p.item = 0;
            reach += m_layout.headerHeight();
        }
        m_layout.measure(p);
        reach += m_layout.cachedSize(p).value_or(QSize()).height();
    }
}

bool SectionedListView::measureWhileIdle(const QDeadlineTimer& deadline)
{
    if (!m_dataSource || !isVisible())
        return false;
    const std::optional<Anchor> anchor = topAnchor();
    bool left = true;
    bool measured = false;
    do {
        std::optional<IndexPath> next = m_layout.nextUnmeasured(m_idleCursor);
        if (!next)
            next = m_layout.nextUnmeasured(IndexPath {0, 0});
        if (!next) {
            left = false;
            break;
        }
        m_layout.measure(*next);
        m_idleCursor = *next;
        measured = true;
    } while (!deadline.hasExpired());
    if (!measured)
        return left;
    {
        const QScopedValueRollback placing(m_placing, true);
        keepAnchor(anchor);
    }
    maskInsetBands();
    placeWidgets();
    return left;
}

void SectionedListView::scheduleIdleMeasuring()
{
    // Estimated items are measured, and the widgets of items just beyond the prepared band made
    // ready, in the window's idle turns, so that input and painting never wait long for them.
    if (!isVisible())
        return;
    if (nextToMakeReady() || m_layout.nextUnmeasured(m_idleCursor) || m_layout.nextUnmeasured(IndexPath {0, 0}))
        IdleTurns::of(this).want(this, [this](const QDeadlineTimer& deadline) { return workWhileIdle(deadline); });
}

bool SectionedListView::workWhileIdle(const QDeadlineTimer& deadline)
{
    // What a scroll brings in next goes first; measuring takes what is left of the slice.
    const bool readyLeft = makeReadyWhileIdle(deadline);
    if (deadline.hasExpired())
        return readyLeft || m_layout.nextUnmeasured(IndexPath {0, 0}).has_value();
    return measureWhileIdle(deadline) || readyLeft;
}

int SectionedListView::readyAheadMargin() const
{
    return viewport()->height() + kPreparedMargin;
}

std::optional<IndexPath> SectionedListView::nextToMakeReady() const
{
    if (!m_dataSource)
        return std::nullopt;
    const QRect visible = visibleRect();
    const int margin = readyAheadMargin();
    std::optional<IndexPath> nearest;
    int nearestDistance = 0;
    for (const IndexPath& path : m_layout.itemsIn(visible.top() - margin, visible.top() + visible.height() + margin)) {
        if (m_shownItems.contains(path))
            continue;
        const QRect frame = m_layout.itemFrame(path);
        const int distance = std::max(visible.top() - frame.bottom(), frame.top() - visible.bottom());
        if (!nearest || distance < nearestDistance) {
            nearest = path;
            nearestDistance = distance;
        }
    }
    return nearest;
}

bool SectionedListView::makeReadyWhileIdle(const QDeadlineTimer& deadline)
{
    if (!m_dataSource || !isVisible() || m_animation->state() == QAbstractAnimation::Running)
        return false;
    std::optional<IndexPath> next = nextToMakeReady();
    if (!next)
        return false;
    const std::optional<Anchor> anchor = topAnchor();
    {
        const QScopedValueRollback placing(m_placing, true);
        do {
            // Measured as it is made ready, so that the band finds nothing to measure either; made
            // ready first, as the band does, so that its widget's content is laid out once for both.
            prepareItem(*next);
            m_layout.measure(*next);
            next = nextToMakeReady();
        } while (next && !deadline.hasExpired());
        keepAnchor(anchor);
    }
    placeWidgets();
    return nextToMakeReady().has_value();
}

void SectionedListView::prepareItem(const IndexPath& path)
{
    const QString kind = m_dataSource->itemKind(path);
    QWidget* widget = widgetShownBefore(path, kind);
    if (!widget)
        widget = dequeueItemWidget(kind);
    m_dataSource->configureItem(widget, path);
    widget->setGeometry(toViewport(m_layout.itemFrame(path)));
    m_shownItems.insert(path, ShownItem {widget, kind});
}

QWidget* SectionedListView::dequeueItemWidget(const QString& kind)
{
    QList<QWidget*>& pool = m_reusableItems[kind];
    if (!pool.isEmpty())
        return pool.takeLast();
    QWidget* widget = m_dataSource->createItemWidget(kind);
    if (!widget)
        widget = new QWidget;
    widget->setParent(viewport());
    return widget;
}

QWidget* SectionedListView::widgetShownBefore(const IndexPath& path, const QString& kind)
{
    if (m_widgetsOfReloaded.isEmpty())
        return nullptr;
    const int n = flatIndex(m_sectionStarts, path);
    if (n < 0)
        return nullptr;
    const auto shown = m_widgetsOfReloaded.constFind(m_identities[n]);
    if (shown == m_widgetsOfReloaded.cend() || shown->kind != kind)
        return nullptr;
    QWidget* widget = shown->widget;
    m_widgetsOfReloaded.erase(shown);
    return widget;
}

QWidget* SectionedListView::dequeueHeaderWidget()
{
    if (!m_reusableHeaders.isEmpty())
        return m_reusableHeaders.takeLast();
    QWidget* header = m_dataSource->createHeaderWidget();
    if (!header)
        header = new QWidget;
    header->setParent(viewport());
    return header;
}

void SectionedListView::recycleItem(const ShownItem& shown)
{
    shown.widget->hide();
    m_reusableItems[shown.kind].append(shown.widget);
}

void SectionedListView::recycleHeader(QWidget* widget)
{
    widget->hide();
    m_reusableHeaders.append(widget);
}
