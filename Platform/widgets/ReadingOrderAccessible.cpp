#include "Platform/widgets/ReadingOrderAccessible.h"

#include <QWidget>
#include <algorithm>

ReadingOrderAccessible::ReadingOrderAccessible(QWidget* widget, Qt::Orientation flow, QAccessible::Role role)
    : WidgetAccessible(widget, role)
    , m_flow(flow)
{
}

QList<QWidget*> ReadingOrderAccessible::childWidgets() const
{
    QList<QWidget*> found = WidgetAccessible::childWidgets();
    // Of two children at one place, the one raised over the other is what shows there: it comes
    // first (a pinned day header over a card scrolled under it).
    std::reverse(found.begin(), found.end());
    const bool down = m_flow == Qt::Vertical;
    const QRect whole = widget()->rect();
    std::stable_sort(found.begin(), found.end(), [down, whole](const QWidget* one, const QWidget* other) {
        if (one->isHidden() != other->isHidden())
            return other->isHidden();
        // A child filling the whole widget is the ground the others lie on (a column's list under
        // its header): it is read after them.
        const bool oneFills = one->geometry() == whole;
        if (oneFills != (other->geometry() == whole))
            return !oneFills;
        const QPoint a = one->pos();
        const QPoint b = other->pos();
        return down ? std::pair(a.y(), a.x()) < std::pair(b.y(), b.x())
                    : std::pair(a.x(), a.y()) < std::pair(b.x(), b.y());
    });
    return found;
}
