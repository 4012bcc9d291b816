#include "Platform/widgets/SectionedListView.h"

#include "Platform/widgets/SectionedListViewDataSource.h"

#include <QVariantAnimation>
#include <algorithm>

namespace {

// Whether a value occurs twice, through a table with open addressing: sorting or hashing into
// a QHash the identities of a long list costs several times as much. Zero marks a free place.
bool anyRepeats(const std::vector<quint64>& values)
{
    int bits = 4;
    while ((size_t(1) << bits) < 2 * values.size())
        ++bits;
    const size_t mask = (size_t(1) << bits) - 1;
    std::vector<quint64> table(mask + 1, 0);
    bool zeroSeen = false;
    for (const quint64 value : values) {
        if (value == 0) {
            if (zeroSeen)
                return true;
            zeroSeen = true;
            continue;
        }
        // The high bits of the product mix every bit of the value, the low bits of pointers too.
        size_t slot = size_t((value * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
        while (table[slot] != 0) {
            if (table[slot] == value)
                return true;
            slot = (slot + 1) & mask;
        }
        table[slot] = value;
    }
    return false;
}

} // namespace

void SectionedListView::performBatchUpdates(const std::function<void()>& updates, std::function<void()> completion)
{
    if (m_pending) {
        // Nested in another batch: part of it.
        if (updates)
            updates();
        if (completion)
            m_pending->completions.append(std::move(completion));
        return;
    }
    finishAnimation();
    m_pending.emplace();
    if (updates)
        updates();
    PendingUpdates pending = std::move(*m_pending);
    m_pending.reset();
    if (completion)
        pending.completions.append(std::move(completion));
    applyUpdates(pending);
}

void SectionedListView::insertItems(const QList<IndexPath>& paths)
{
    record([&](PendingUpdates& updates) {
        for (const IndexPath& path : paths)
            updates.inserted.insert(path);
    });
}

void SectionedListView::deleteItems(const QList<IndexPath>& paths)
{
    record([&](PendingUpdates& updates) {
        for (const IndexPath& path : paths)
            updates.deleted.insert(path);
    });
}

void SectionedListView::moveItem(const IndexPath& from, const IndexPath& to)
{
    record([&](PendingUpdates& updates) { updates.moves.append({from, to}); });
}

void SectionedListView::reloadItems(const QList<IndexPath>& paths)
{
    record([&](PendingUpdates& updates) {
        for (const IndexPath& path : paths)
            updates.reloaded.insert(path);
    });
}

void SectionedListView::insertSections(const QList<int>& sections)
{
    record([&](PendingUpdates& updates) {
        for (int section : sections)
            updates.insertedSections.insert(section);
    });
}

void SectionedListView::deleteSections(const QList<int>& sections)
{
    record([&](PendingUpdates& updates) {
        for (int section : sections)
            updates.deletedSections.insert(section);
    });
}

void SectionedListView::reloadSections(const QList<int>& sections)
{
    record([&](PendingUpdates& updates) {
        for (int section : sections)
            updates.reloadedSections.insert(section);
    });
}

void SectionedListView::record(const std::function<void(PendingUpdates&)>& change)
{
    performBatchUpdates([&] { change(*m_pending); });
}

void SectionedListView::applyUpdates(PendingUpdates& updates)
{
    if (!m_dataSource || updates.reloadAll) {
        reloadData();
        animateMoves({}, updates.completions);
        return;
    }

    // What was shown before, in the old paths.
    const std::vector<quint64> oldIdentities = std::move(m_identities);
    const std::vector<int> oldStarts = m_sectionStarts;
    // Estimates too: estimating every row of a long list again after each change costs more
    // than the change.
    std::vector<std::optional<SectionedListLayout::KnownSize>> oldSizes(oldIdentities.size());
    for (int s = 0; s + 1 < int(oldStarts.size()); ++s) {
        for (int i = oldStarts[s]; i < oldStarts[s + 1]; ++i)
            oldSizes[i] = m_layout.knownSize(IndexPath {s, i - oldStarts[s]});
    }
    const QMap<IndexPath, ShownItem> oldShown = std::exchange(m_shownItems, {});
    // Headers show counts and titles that may have changed: they are configured afresh.
    for (QWidget* header : std::as_const(m_shownHeaders))
        recycleHeader(header);
    m_shownHeaders.clear();

    readStructure();
    std::vector<bool> oldDirty(oldIdentities.size(), false);
    const std::vector<int> newToOld = matchItems(updates, oldIdentities, oldStarts, oldDirty);
    std::vector<int> oldToNew(oldIdentities.size(), -1);
    for (int s = 0; s + 1 < int(m_sectionStarts.size()); ++s) {
        for (int n = m_sectionStarts[s]; n < m_sectionStarts[s + 1]; ++n) {
            const int o = newToOld[n];
            if (o < 0)
                continue;
            oldToNew[o] = n;
            if (!oldDirty[o] && oldSizes[o])
                m_layout.setKnownSize(IndexPath {s, n - m_sectionStarts[s]}, *oldSizes[o]);
        }
    }

    // The selection stays with the selected items.
    QSet<IndexPath> selection;
    for (const IndexPath& path : std::as_const(m_selection)) {
        const int o = flatIndex(oldStarts, path);
        if (o >= 0 && oldToNew[o] >= 0)
            selection.insert(pathOfFlatIndex(m_sectionStarts, oldToNew[o]));
    }
    setSelection(selection);

    for (auto it = oldShown.cbegin(); it != oldShown.cend(); ++it) {
        const int o = flatIndex(oldStarts, it.key());
        const int n = o >= 0 ? oldToNew[o] : -1;
        if (n < 0) {
            recycleItem(it.value());
            continue;
        }
        const IndexPath path = pathOfFlatIndex(m_sectionStarts, n);
        if (m_dataSource->itemKind(path) != it->kind) {
            recycleItem(it.value());
            continue;
        }
        // A widget that only moved with its item within its section still shows it: configuring
        // it again would read and lay out its content anew, and an insertion at the top of a long
        // section moves every row on screen. What an item shows may depend on its section (a card
        // that went from a stage to a day is done), so one that changed section is configured.
        if (oldDirty[o] || path.section != it.key().section)
            m_dataSource->configureItem(it->widget, path);
        m_shownItems.insert(path, it.value());
    }

    updateScrollRange();
    placeWidgetsAnimated(updates.completions);
}

std::vector<int> SectionedListView::matchItems(const PendingUpdates& updates, const std::vector<quint64>& oldIdentities,
    const std::vector<int>& oldStarts, std::vector<bool>& oldDirty) const
{
    const int oldCount = int(oldIdentities.size());
    const int newCount = int(m_identities.size());
    std::vector<int> newToOld(newCount, -1);
    std::vector<bool> oldTaken(oldCount, false);
    std::vector<bool> newFresh(newCount, false);
    const auto markSection = [](const std::vector<int>& starts, int section, std::vector<bool>& flags) {
        if (section < 0 || section + 1 >= int(starts.size()))
            return;
        for (int i = starts[section]; i < starts[section + 1]; ++i)
            flags[i] = true;
    };

    for (const IndexPath& path : updates.deleted) {
        if (const int o = flatIndex(oldStarts, path); o >= 0)
            oldTaken[o] = true;
    }
    for (int section : updates.deletedSections)
        markSection(oldStarts, section, oldTaken);
    for (const IndexPath& path : updates.reloaded) {
        if (const int o = flatIndex(oldStarts, path); o >= 0)
            oldDirty[o] = true;
    }
    for (int section : updates.reloadedSections)
        markSection(oldStarts, section, oldDirty);
    for (const IndexPath& path : updates.inserted) {
        if (const int n = flatIndex(m_sectionStarts, path); n >= 0)
            newFresh[n] = true;
    }
    for (int section : updates.insertedSections)
        markSection(m_sectionStarts, section, newFresh);

    if (std::optional<std::vector<int>> inOrder = pairInOrder(updates, oldIdentities, oldTaken, newFresh))
        return *std::move(inOrder);

    // Explicit moves pair items of equal identity first, which settles duplicated identities.
    for (const auto& [from, to] : updates.moves) {
        const int o = flatIndex(oldStarts, from);
        const int n = flatIndex(m_sectionStarts, to);
        // A move between different items is a wrong hint; trusting it would show stale sizes.
        if (o < 0 || n < 0 || oldTaken[o] || newFresh[n] || newToOld[n] >= 0 || oldIdentities[o] != m_identities[n])
            continue;
        newToOld[n] = o;
        oldTaken[o] = true;
    }

    // The rest by identity, in order, so that duplicated identities pair up first with first. The
    // old items of one identity form a chain in order (`nextOld`), the hash holding its head; a
    // done column has thousands of items, so nothing here allocates per item.
    QHash<quint64, int> oldHead;
    oldHead.reserve(oldCount);
    std::vector<int> nextOld(oldCount, -1);
    std::vector<bool> oldShared(oldCount, false);
    for (int o = oldCount - 1; o >= 0; --o) {
        auto entry = oldHead.find(oldIdentities[o]);
        if (entry == oldHead.end())
            entry = oldHead.insert(oldIdentities[o], -1);
        int& head = entry.value();
        if (head >= 0)
            oldShared[o] = oldShared[head] = true;
        nextOld[o] = head;
        head = o;
    }
    QHash<quint64, int> firstNew;
    firstNew.reserve(newCount);
    std::vector<bool> newShared(newCount, false);
    for (int n = 0; n < newCount; ++n) {
        const auto first = firstNew.constFind(m_identities[n]);
        if (first == firstNew.cend())
            firstNew.insert(m_identities[n], n);
        else
            newShared[n] = newShared[first.value()] = true;
    }
    for (int n = 0; n < newCount; ++n) {
        if (newToOld[n] >= 0 || newFresh[n])
            continue;
        const auto head = oldHead.find(m_identities[n]);
        if (head == oldHead.end())
            continue;
        int o = head.value();
        while (o >= 0 && oldTaken[o])
            o = nextOld[o];
        if (o < 0) {
            head.value() = -1;
            continue;
        }
        head.value() = nextOld[o];
        newToOld[n] = o;
        oldTaken[o] = true;
        // Items sharing an identity cannot be told apart: their sizes and contents are renewed.
        if (oldShared[o] || newShared[n])
            oldDirty[o] = true;
    }
    return newToOld;
}

std::optional<std::vector<int>> SectionedListView::pairInOrder(const PendingUpdates& updates,
    const std::vector<quint64>& oldIdentities, const std::vector<bool>& oldTaken,
    const std::vector<bool>& newFresh) const
{
    // An update that only inserts and deletes, as most do, leaves the other items in their order:
    // they pair up one by one, without hashing every identity of a long list.
    if (!updates.moves.isEmpty())
        return std::nullopt;
    const int oldCount = int(oldIdentities.size());
    const int newCount = int(m_identities.size());
    std::vector<int> newToOld(newCount, -1);
    int o = 0;
    const auto skipTaken = [&] {
        while (o < oldCount && oldTaken[o])
            ++o;
    };
    for (int n = 0; n < newCount; ++n) {
        if (newFresh[n])
            continue;
        skipTaken();
        if (o == oldCount || oldIdentities[o] != m_identities[n])
            return std::nullopt;
        newToOld[n] = o++;
    }
    skipTaken();
    if (o != oldCount)
        return std::nullopt;
    // Items sharing an identity are renewed, which the pairing by identity sees to.
    std::vector<quint64> identities = m_identities;
    for (int i = 0; i < oldCount; ++i)
        if (oldTaken[i])
            identities.push_back(oldIdentities[i]);
    if (anyRepeats(identities))
        return std::nullopt;
    return newToOld;
}

void SectionedListView::placeWidgetsAnimated(QList<std::function<void()>> completions)
{
    finishAnimation();
    QHash<IndexPath, std::pair<QWidget*, QRect>> before;
    for (auto it = m_shownItems.cbegin(); it != m_shownItems.cend(); ++it)
        before.insert(it.key(), {it->widget, it->widget->geometry()});
    placeWidgets();
    // Widgets that stay with their items slide from where they were to their new frames.
    QList<Move> moves;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QWidget* widget = m_shownItems.value(it.key()).widget;
        if (widget == it->first && widget->geometry() != it->second)
            moves.append(Move {widget, it->second, widget->geometry()});
    }
    animateMoves(moves, completions);
}

void SectionedListView::animateMoves(QList<Move> moves, QList<std::function<void()>> completions)
{
    m_completions += completions;
    if (moves.isEmpty() || m_animationDuration == 0) {
        finishAnimation();
        return;
    }
    for (const Move& move : std::as_const(moves))
        move.widget->setGeometry(move.from);
    m_moves = std::move(moves);
    m_animation->setDuration(m_animationDuration);
    m_animation->start();
}

void SectionedListView::finishAnimation()
{
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->stop();
    const QList<Move> moves = std::exchange(m_moves, {});
    for (const Move& move : moves) {
        if (move.widget)
            move.widget->setGeometry(move.to);
    }
    // Taken first: a completion may start the next update.
    const QList<std::function<void()>> completions = std::exchange(m_completions, {});
    for (const std::function<void()>& completion : completions)
        completion();
}

int SectionedListView::flatIndex(const std::vector<int>& starts, const IndexPath& path) const
{
    if (path.section < 0 || path.section + 1 >= int(starts.size()) || path.item < 0)
        return -1;
    const int index = starts[path.section] + path.item;
    return index < starts[path.section + 1] ? index : -1;
}

IndexPath SectionedListView::pathOfFlatIndex(const std::vector<int>& starts, int index) const
{
    // The last section starting at or before the index; empty sections start where the next does.
    const auto after = std::upper_bound(starts.begin(), starts.end(), index);
    const int section = int(after - starts.begin()) - 1;
    return IndexPath {section, index - starts[section]};
}
