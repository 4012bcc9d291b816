/*
 * Gives assistive technology every row of a SectionedListView through its viewport, numbered
 * section by section, with a header row first when headers have height. rowAt and indexOf turn a
 * child index into a section and item, and back again. interfaceFor hands out the interface of the
 * row's widget, or of the one view filling it. A row with no widget gets a ListRowAccessible,
 * registered once and kept in m_items by item identity or in m_headers by section. Such a row
 * reads the data source and goes invalid once its item is gone, changed or given a widget.
 */
#include "Platform/widgets/SectionedListAccessible.h"

#include "Platform/widgets/ReadOnlyAccessibleText.h"
#include "Platform/widgets/SectionedListView.h"
#include "Platform/widgets/SectionedListViewDataSource.h"

#include <QPointer>
#include <QWindow>

namespace {

// The one view filling an item widget, which the list reads in its place; else the widget.
QWidget* readAs(QWidget* itemWidget)
{
    // Only direct children count, and only when there is exactly one and it covers the widget's
    // whole rect. A child set a pixel in leaves the widget read as itself.
    const QList<QWidget*> inside = itemWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (inside.size() == 1 && inside.first()->geometry() == itemWidget->rect())
        return inside.first();
    return itemWidget;
}

// A row of a list that has no widget now, as its data source describes it. It stays the same
// object while its item moves, and is gone (invalid) while the item is deleted or shows in a
// widget of its own.
class ListRowAccessible : public QAccessibleInterface, public ReadOnlyAccessibleText
{
public:
    // The identity is the data source's for the item when the row was made (0 for a header).
    // isValid compares it, so another item landing on the same path does not read as this row.
    ListRowAccessible(SectionedListView* list, int section, int item, quint64 identity)
        : m_list(list)
        , m_section(section)
        , m_item(item)
        , m_identity(identity)
    {
    }

    bool isHeader() const { return m_item < 0; }
    bool isRowOf(const SectionedListView* list) const { return m_list == list; }
    IndexPath path() const { return {m_section, m_item}; }
    // interfaceFor calls this on each hand-out, so the path follows the item as rows above it come
    // and go.
    void moveTo(int section, int item)
    {
        m_section = section;
        m_item = item;
    }

    bool isValid() const override
    {
        // Invalid once the list is destroyed (the QPointer is null), its data source is gone or
        // the section no longer exists.
        if (!m_list || !m_list->dataSource() || m_section >= m_list->numberOfSections())
            return false;
        if (isHeader())
            return !m_list->headerWidget(m_section);
        // The item index is checked against the count before its identity is asked for.
        return m_item < m_list->numberOfItems(m_section) && m_list->dataSource()->itemIdentity(path()) == m_identity
            && !m_list->itemWidget(path());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list->viewport()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const SectionedListViewDataSource& source = *m_list->dataSource();
        if (t == QAccessible::Name)
            return isHeader() ? source.accessibleHeaderName(m_section) : source.accessibleItemName(path());
        if (t == QAccessible::Description && !isHeader())
            return source.accessibleItemDescription(path());
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        return QRect(m_list->viewport()->mapToGlobal(shownFrame().topLeft()), shownFrame().size());
    }
    QAccessible::Role role() const override
    {
        if (!isValid())
            return QAccessible::NoRole;
        return isHeader() ? QAccessible::Heading : m_list->dataSource()->accessibleItemRole(path());
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invisible = true;
            return state;
        }
        // Far from what shows, or the list itself out of sight.
        state.offscreen
            = !m_list->viewport()->rect().intersects(shownFrame()) || !WidgetAccessible::isOnScreen(m_list->viewport());
        // Only rows the data source gives the ListItem role are selectable, selected as the list's
        // selection says, and read-only.
        if (role() == QAccessible::ListItem) {
            state.selectable = true;
            state.selected = m_list->selectionIndexPaths().contains(path());
            state.readOnly = true;
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && !isHeader())
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }

protected:
    QString readableText() const override
    {
        return isValid() ? m_list->dataSource()->accessibleItemText(path()) : QString();
    }

private:
    // Where the row lies in the viewport's coordinates.
    QRect shownFrame() const
    {
        const QRect frame = isHeader() ? m_list->headerFrame(m_section) : m_list->itemFrame(path());
        // Frames are in content coordinates, and subtracting the scroll offset gives the
        // viewport's. An item at 500 in a list scrolled by 420 shows at 80.
        return frame.translated(0, -m_list->contentOffset());
    }

    QPointer<SectionedListView> m_list;
    int m_section;
    int m_item;
    quint64 m_identity;
};

} // namespace

SectionedListAccessible::SectionedListAccessible(QWidget* viewport)
    : WidgetAccessible(viewport, QAccessible::List)
{
}

// Each id in the two hashes was registered by interfaceFor, and deleting them frees the rows made
// for this list.
SectionedListAccessible::~SectionedListAccessible()
{
    for (QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
    for (QAccessible::Id id : std::as_const(m_headers))
        QAccessible::deleteAccessibleInterface(id);
}

SectionedListView* SectionedListAccessible::list() const
{
    // The accessible stands for the viewport, whose parent is the list; this is null when that
    // parent is not a SectionedListView.
    return qobject_cast<SectionedListView*>(widget()->parentWidget());
}

QWidget* SectionedListAccessible::listReadingAs(const QWidget* content)
{
    // Walks from content to its item widget, the viewport and the list. It answers only when the
    // viewport is that list's own, the host is one of its item widgets and the host reads as
    // content.
    QWidget* host = content->parentWidget();
    QWidget* viewport = host ? host->parentWidget() : nullptr;
    auto* view = viewport ? qobject_cast<SectionedListView*>(viewport->parentWidget()) : nullptr;
    if (!view || view->viewport() != viewport || !view->indexPathForItemWidget(host) || readAs(host) != content)
        return nullptr;
    return viewport;
}

bool SectionedListAccessible::readsHeaders() const
{
    return list()->listLayout().headerHeight() > 0;
}

QString SectionedListAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && list() && list()->dataSource())
        if (const QString name = list()->dataSource()->accessibleName(); !name.isEmpty())
            return name;
    return WidgetAccessible::text(t);
}

int SectionedListAccessible::childCount() const
{
    const SectionedListView* view = list();
    if (!view || !view->dataSource())
        return 0;
    // With headers, sections of 3 and 2 items give 2 + 3 + 2 = 7 children; without headers, 5.
    int count = readsHeaders() ? view->numberOfSections() : 0;
    for (int section = 0; section < view->numberOfSections(); ++section)
        count += view->numberOfItems(section);
    return count;
}

std::optional<SectionedListAccessible::Row> SectionedListAccessible::rowAt(int index) const
{
    const SectionedListView* view = list();
    if (!view || !view->dataSource() || index < 0)
        return std::nullopt;
    const int header = readsHeaders() ? 1 : 0;
    // With headers and sections of 3 and 2 items, index 4 skips section 0's 4 rows and leaves 0 in
    // section 1, which is its header (item -1). Index 5 is its item 0, and an index past the end
    // gives nothing.
    for (int section = 0; section < view->numberOfSections(); ++section) {
        const int rows = header + view->numberOfItems(section);
        if (index < rows)
            return Row {section, index - header};
        index -= rows;
    }
    return std::nullopt;
}

int SectionedListAccessible::indexOf(const Row& row) const
{
    const SectionedListView* view = list();
    const int header = readsHeaders() ? 1 : 0;
    int index = 0;
    // The inverse of rowAt: section 1's header, after a section of 3 items, is 4 + 1 - 1 = 4.
    for (int section = 0; section < row.section; ++section)
        index += header + view->numberOfItems(section);
    return index + header + row.item;
}

QAccessibleInterface* SectionedListAccessible::interfaceFor(const Row& row) const
{
    SectionedListView* view = list();
    const IndexPath path {row.section, row.item};
    if (row.item < 0) {
        if (QWidget* header = view->headerWidget(row.section))
            return QAccessible::queryAccessibleInterface(header);
    } else if (QWidget* item = view->itemWidget(path)) {
        return QAccessible::queryAccessibleInterface(readAs(item));
    }
    // Made once for its item (or section), and moved with it.
    const quint64 identity = row.item < 0 ? 0 : view->dataSource()->itemIdentity(path);
    QAccessible::Id& id = row.item < 0 ? m_headers[row.section] : m_items[identity];
    // An id whose interface is no longer registered gives null, and the row is made anew.
    auto* made = id ? static_cast<ListRowAccessible*>(QAccessible::accessibleInterface(id)) : nullptr;
    if (!made) {
        made = new ListRowAccessible(view, row.section, row.item, identity);
        id = QAccessible::registerAccessibleInterface(made);
    }
    made->moveTo(row.section, row.item);
    return made;
}

QAccessibleInterface* SectionedListAccessible::child(int index) const
{
    const std::optional<Row> row = rowAt(index);
    return row ? interfaceFor(*row) : nullptr;
}

int SectionedListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const SectionedListView* view = list();
    if (!child || !view)
        return -1;
    if (const auto* row = dynamic_cast<const ListRowAccessible*>(child)) {
        if (!row->isRowOf(view) || !row->isValid())
            return -1;
        return indexOf({row->path().section, row->path().item});
    }
    const auto* shown = qobject_cast<const QWidget*>(child->object());
    if (!shown)
        return -1;
    if (const std::optional<int> section = view->sectionForHeaderWidget(shown))
        return readsHeaders() ? indexOf({*section, -1}) : -1;
    // The row's widget, or the one view it hosts.
    for (const QWidget* item : {shown, static_cast<const QWidget*>(shown->parentWidget())})
        if (const std::optional<IndexPath> path = item ? view->indexPathForItemWidget(item) : std::nullopt;
            path && readAs(const_cast<QWidget*>(item)) == shown)
            return indexOf({path->section, path->item});
    return -1;
}
