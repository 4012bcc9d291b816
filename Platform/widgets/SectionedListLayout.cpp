/*
 * Places the rows of a sectioned list. Each section keeps its items' sizes with a state of
 * Unknown, Estimated or Measured, and a change to sizes, counts, width or header height only marks
 * the layout dirty. Queries for frames, heights or items in a band first run ensureLaidOut. It
 * sizes Unknown items by the estimator, or else by the size provider, then stacks each section's
 * header and items into section tops, item offsets and the content height. A drop gap shifts
 * frames at query time through dropGapShift, so band searches widen by maximumShift.
 */
#include "Platform/widgets/SectionedListLayout.h"

#include <algorithm>

void SectionedListLayout::setSizeProvider(SizeProvider provider)
{
    // A new provider makes every size stale, Measured ones included.
    m_sizeProvider = std::move(provider);
    invalidateAll();
}

void SectionedListLayout::setSizeEstimator(SizeEstimator estimator)
{
    m_sizeEstimator = std::move(estimator);
    invalidateAll();
}

void SectionedListLayout::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    // Heights of wrapped text depend on the width.
    invalidateAll();
}

void SectionedListLayout::setHeaderHeight(int height)
{
    // A negative height counts as 0. Item sizes are kept, and only positions are recomputed.
    m_headerHeight = std::max(0, height);
    m_dirty = true;
}

void SectionedListLayout::setPinsHeaders(bool pins)
{
    m_pinsHeaders = pins;
}

void SectionedListLayout::reset(const QList<int>& itemCounts)
{
    // Every size is discarded, and a negative count gives an empty section.
    m_sections.assign(itemCounts.size(), Section {});
    for (qsizetype s = 0; s < itemCounts.size(); ++s) {
        const size_t count = size_t(std::max(0, itemCounts.at(s)));
        m_sections[s].sizes.assign(count, QSize());
        m_sections[s].states.assign(count, SizeState::Unknown);
    }
    m_dirty = true;
}

int SectionedListLayout::numberOfItems(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return int(m_sections[section].sizes.size());
}

bool SectionedListLayout::contains(const IndexPath& path) const
{
    return path.item >= 0 && path.item < numberOfItems(path.section);
}

void SectionedListLayout::setItemSize(const IndexPath& path, QSize size)
{
    if (!contains(path))
        return;
    Section& section = m_sections[path.section];
    section.sizes[path.item] = size;
    section.states[path.item] = SizeState::Measured;
    m_dirty = true;
}

void SectionedListLayout::invalidateItem(const IndexPath& path)
{
    if (!contains(path))
        return;
    m_sections[path.section].states[path.item] = SizeState::Unknown;
    m_dirty = true;
}

void SectionedListLayout::invalidateAll()
{
    for (Section& section : m_sections)
        std::fill(section.states.begin(), section.states.end(), SizeState::Unknown);
    m_dirty = true;
}

QSize SectionedListLayout::itemSize(const IndexPath& path) const
{
    if (!contains(path))
        return {};
    // Measuring first lets the layout run with the real size rather than an estimate.
    if (m_sections[path.section].states[path.item] != SizeState::Measured)
        measureItem(path);
    ensureLaidOut();
    return m_sections[path.section].sizes[path.item];
}

std::optional<QSize> SectionedListLayout::cachedSize(const IndexPath& path) const
{
    if (!isMeasured(path))
        return std::nullopt;
    return m_sections[path.section].sizes[path.item];
}

std::optional<SectionedListLayout::KnownSize> SectionedListLayout::knownSize(const IndexPath& path) const
{
    if (!contains(path))
        return std::nullopt;
    const Section& section = m_sections[path.section];
    const SizeState state = section.states[path.item];
    if (state == SizeState::Unknown)
        return std::nullopt;
    // Unlike cachedSize, this gives an estimate too, flagged by measured, and setKnownSize puts
    // back exactly such a pair.
    return KnownSize {section.sizes[path.item], state == SizeState::Measured};
}

void SectionedListLayout::setKnownSize(const IndexPath& path, const KnownSize& known)
{
    if (!contains(path))
        return;
    Section& section = m_sections[path.section];
    section.sizes[path.item] = known.size;
    section.states[path.item] = known.measured ? SizeState::Measured : SizeState::Estimated;
    m_dirty = true;
}

bool SectionedListLayout::isMeasured(const IndexPath& path) const
{
    return contains(path) && m_sections[path.section].states[path.item] == SizeState::Measured;
}

int SectionedListLayout::measure(const IndexPath& path)
{
    return measureItem(path);
}

// Returns how far the item's height moved: estimated at 40 and measured at 52 gives 12. An Unknown
// item has no position yet, so it gives 0 but still marks the layout dirty. An out-of-range or
// already measured item gives 0 and changes nothing.
int SectionedListLayout::measureItem(const IndexPath& path) const
{
    if (!contains(path) || isMeasured(path))
        return 0;
    Section& section = m_sections[path.section];
    // An item not laid out yet has no height to change from.
    const bool placed = section.states[path.item] == SizeState::Estimated;
    const int before = placed ? section.sizes[path.item].height() : 0;
    section.sizes[path.item] = measuredSize(path);
    section.states[path.item] = SizeState::Measured;
    const int change = placed ? section.sizes[path.item].height() - before : 0;
    if (change != 0 || !placed)
        m_dirty = true;
    return change;
}

std::optional<IndexPath> SectionedListLayout::nextUnmeasured(const IndexPath& from) const
{
    for (int s = std::max(from.section, 0); s < numberOfSections(); ++s) {
        const std::vector<SizeState>& states = m_sections[s].states;
        // Only the starting section begins at from.item, clamped to its items, and later sections
        // start at 0. Estimated items count as unmeasured.
        const auto begin = states.begin() + (s == from.section ? std::clamp<int>(from.item, 0, int(states.size())) : 0);
        const auto found
            = std::find_if(begin, states.end(), [](SizeState state) { return state != SizeState::Measured; });
        if (found != states.end())
            return IndexPath {s, int(found - states.begin())};
    }
    return std::nullopt;
}

void SectionedListLayout::setDropGap(std::optional<SectionedListDropGap> gap)
{
    m_dropGap = std::move(gap);
}

int SectionedListLayout::dropGapShift(const IndexPath& path, bool isHeader) const
{
    if (!m_dropGap)
        return 0;
    // The first section's header never moves.
    if (isHeader && path.section == 0)
        return 0;
    const SectionedListDropGap& gap = *m_dropGap;
    const IndexPath& drop = gap.position;

    if (!gap.draggedFromThisList) {
        // From another list, every item at or after the drop position moves down by the incoming
        // height, but a header moves only when it is past it. So dropping at {2, 0} opens the gap
        // under section 2's header.
        const bool below = isHeader ? path > drop : path >= drop;
        return below ? gap.incomingHeight : 0;
    }

    // Rows dragged within the list: the rows between a dragged row's old place and the drop
    // position close up behind it, which opens the gap at the drop position.
    int shift = 0;
    // Rows after the drop position move down by each dragged row lying beyond them, and rows
    // before it move up by each dragged row above them. Dragging {0, 1} of height 30 to {0, 5},
    // {0, 3} moves up 30, while {0, 0} and {0, 6} stay.
    if (path > drop) {
        for (auto it = gap.draggedItemHeights.cbegin(); it != gap.draggedItemHeights.cend(); ++it) {
            if (isHeader ? it.key() >= path : it.key() > path)
                shift += it.value();
        }
    } else if (path < drop) {
        for (auto it = gap.draggedItemHeights.cbegin(); it != gap.draggedItemHeights.cend(); ++it) {
            if (it.key() < path)
                shift -= it.value();
        }
    } else if (gap.dragOrigin) {
        for (auto it = gap.draggedItemHeights.cbegin(); it != gap.draggedItemHeights.cend(); ++it) {
            if (*gap.dragOrigin > path && !isHeader && it.key() > path)
                shift += it.value();
            else if (*gap.dragOrigin < path && isHeader && it.key() < path)
                shift -= it.value();
        }
    }
    return shift;
}

int SectionedListLayout::contentHeight() const
{
    ensureLaidOut();
    return m_contentHeight;
}

QRect SectionedListLayout::itemFrame(const IndexPath& path) const
{
    if (!contains(path))
        return {};
    ensureLaidOut();
    const QSize size = m_sections[path.section].sizes[path.item];
    // An item with no width of its own spans the layout's width.
    const int width = size.width() > 0 ? size.width() : m_width;
    return QRect(0, naturalItemTop(path) + dropGapShift(path, false), width, size.height());
}

QRect SectionedListLayout::headerFrame(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return {};
    ensureLaidOut();
    const int top = m_sections[section].top + dropGapShift(IndexPath {section, 0}, true);
    return QRect(0, top, m_width, m_headerHeight);
}

QRect SectionedListLayout::pinnedHeaderFrame(int section, int visibleTop) const
{
    QRect frame = headerFrame(section);
    if (!m_pinsHeaders || frame.isNull())
        return frame;
    const Section& s = m_sections[section];
    const int sectionBottom = frame.top() + s.height;
    // The header sticks at the visible top but goes no lower than one header height above its
    // section's bottom. For a section at 100 with height 300 and a header of 20, a visible top of
    // 250 pins it at 250, and a visible top of 390 stops it at 380.
    const int pinnedTop = std::min(std::max(frame.top(), visibleTop), sectionBottom - m_headerHeight);
    frame.moveTop(std::max(frame.top(), pinnedTop));
    return frame;
}

std::optional<IndexPath> SectionedListLayout::indexPathAt(const QPoint& point) const
{
    // The band is widened by the largest shift, since a drop gap can move an item away from its
    // natural place; itemFrame then checks the shifted frame.
    const int reach = maximumShift();
    for (const IndexPath& path : itemsIn(point.y() - reach, point.y() + reach + 1)) {
        if (itemFrame(path).contains(point))
            return path;
    }
    return std::nullopt;
}

QList<IndexPath> SectionedListLayout::itemsIn(int top, int bottom) const
{
    ensureLaidOut();
    QList<IndexPath> result;
    const int reach = maximumShift();
    const int searchTop = top - reach;
    const int searchBottom = bottom + reach;
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = m_sections[s];
        if (section.top + section.height <= searchTop)
            continue;
        if (section.top >= searchBottom)
            break;
        const int itemsTop = section.top + m_headerHeight;
        // The first item whose bottom lies below the band's top.
        auto first = std::upper_bound(section.itemTops.begin(), section.itemTops.end(), searchTop - itemsTop);
        int item = int(first - section.itemTops.begin()) - 1;
        for (item = std::max(item, 0); item < int(section.sizes.size()); ++item) {
            // Natural tops only decide where to stop, while the shifted frame decides inclusion;
            // QRect's bottom is its last row.
            if (itemsTop + section.itemTops[item] >= searchBottom)
                break;
            const IndexPath path {s, item};
            const QRect frame = itemFrame(path);
            if (frame.bottom() >= top && frame.top() < bottom)
                result.append(path);
        }
    }
    return result;
}

QList<int> SectionedListLayout::sectionsIn(int top, int bottom) const
{
    ensureLaidOut();
    QList<int> result;
    const int reach = maximumShift();
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = m_sections[s];
        // A section counts when it comes within the largest shift of the band.
        if (section.top + section.height + reach <= top)
            continue;
        if (section.top - reach >= bottom)
            break;
        result.append(s);
    }
    return result;
}

void SectionedListLayout::ensureLaidOut() const
{
    if (!m_dirty)
        return;
    m_dirty = false;
    int top = 0;
    for (int s = 0; s < numberOfSections(); ++s) {
        Section& section = m_sections[s];
        section.top = top;
        section.itemTops.resize(section.sizes.size());
        int offset = 0;
        for (size_t i = 0; i < section.sizes.size(); ++i) {
            // Unknown items take the estimator's size, marked Estimated. With no estimator or no
            // estimate, they are measured now, and negative heights become 0.
            if (section.states[i] == SizeState::Unknown) {
                const IndexPath path {s, int(i)};
                const std::optional<QSize> estimate
                    = m_sizeEstimator ? m_sizeEstimator(path, m_width) : std::optional<QSize>();
                section.sizes[i]
                    = estimate ? QSize(estimate->width(), std::max(0, estimate->height())) : measuredSize(path);
                section.states[i] = estimate ? SizeState::Estimated : SizeState::Measured;
            }
            // Item offsets start below the header, and a section's height is its header plus its
            // items.
            section.itemTops[i] = offset;
            offset += section.sizes[i].height();
        }
        section.height = m_headerHeight + offset;
        top += section.height;
    }
    m_contentHeight = top;
}

QSize SectionedListLayout::measuredSize(const IndexPath& path) const
{
    // With no provider, QSize() gives height 0 and width -1, and itemFrame then uses the layout's
    // width.
    const QSize size = m_sizeProvider ? m_sizeProvider(path, m_width) : QSize();
    return QSize(size.width(), std::max(0, size.height()));
}

int SectionedListLayout::naturalItemTop(const IndexPath& path) const
{
    const Section& section = m_sections[path.section];
    return section.top + m_headerHeight + section.itemTops[path.item];
}

int SectionedListLayout::maximumShift() const
{
    // The most any frame can shift: the incoming height, or the heights of all dragged rows added
    // up.
    if (!m_dropGap)
        return 0;
    if (!m_dropGap->draggedFromThisList)
        return std::abs(m_dropGap->incomingHeight);
    int total = 0;
    for (int height : m_dropGap->draggedItemHeights)
        total += std::abs(height);
    return total;
}
