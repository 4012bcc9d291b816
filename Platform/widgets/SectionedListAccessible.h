#pragma once

#include "Platform/core/IndexPath.h"
#include "Platform/widgets/WidgetAccessible.h"

#include <QHash>

class SectionedListView;

// A SectionedListView as assistive technology sees it: a list named by its data source, whose
// children are all its rows, section by section, each headed by its header where the list shows
// headers. A row with a widget reads as that widget (as the one view filling it, when the widget
// only hosts one); a row without, far from what shows, reads as its data source describes it,
// off screen, and is made when asked for. So a screen reader counts and reads a stage of 250
// cards whole, though the list makes widgets for a dozen.
class SectionedListAccessible : public WidgetAccessible
{
public:
    // For the list's viewport, which holds its rows.
    explicit SectionedListAccessible(QWidget* viewport);
    ~SectionedListAccessible() override;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // The viewport of the list whose row `content` stands for, when a list reads `content` in
    // place of the item widget hosting it; none otherwise.
    static QWidget* listReadingAs(const QWidget* content);

private:
    // A row: an item, or a section's header (item -1).
    struct Row
    {
        int section = 0;
        int item = -1;
    };

    SectionedListView* list() const;
    bool readsHeaders() const;
    std::optional<Row> rowAt(int index) const;
    int indexOf(const Row& row) const;
    QAccessibleInterface* interfaceFor(const Row& row) const;

    // The rows made for assistive technology, by item identity or by section for headers.
    mutable QHash<quint64, QAccessible::Id> m_items;
    mutable QHash<int, QAccessible::Id> m_headers;
};
