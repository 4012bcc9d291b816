#include "Pelorins/shell/AccessibleFactory.h"

#include "Pelorins/card/ListItemCellAccessible.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/card/NotesTextViewAccessible.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/ListItemHeaderCellAccessible.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/welcome/KDPageControl.h"
#include "Pelorins/welcome/KDPageControlAccessible.h"
#include "Platform/widgets/ApplicationAccessible.h"
#include "Platform/widgets/Popover.h"
#include "Platform/widgets/ReadingOrderAccessible.h"
#include "Platform/widgets/SectionedListAccessible.h"
#include "Platform/widgets/SectionedListView.h"
#include "Platform/widgets/WidgetAccessible.h"

#include <QAccessible>
#include <QApplication>

void AccessibleFactory::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleFactory::create);
        return true;
    }();
    Q_UNUSED(installed)
}

QAccessibleInterface* AccessibleFactory::create(const QString& className, QObject* object)
{
    // Asked first under the object's own class.
    if (object == qApp && className == QLatin1String(QApplication::staticMetaObject.className()))
        return new ApplicationAccessible;
    if (className == QLatin1String(ListItemCellView::staticMetaObject.className()))
        return new ListItemCellAccessible(static_cast<ListItemCellView*>(object));
    if (className == QLatin1String(NotesTextView::staticMetaObject.className()))
        return new NotesTextViewAccessible(static_cast<NotesTextView*>(object));
    if (className == QLatin1String(ListItemHeaderCellView::staticMetaObject.className()))
        return new ListItemHeaderCellAccessible(static_cast<ListItemHeaderCellView*>(object));
    if (className == QLatin1String(KDPageControl::staticMetaObject.className()))
        return new KDPageControlAccessible(static_cast<KDPageControl*>(object));
    // A board is read column by column, and a column from its header down through its cards and
    // day headers, however the columns and rows were reused or raised.
    if (className == QLatin1String(KanbanColumnContainerView::staticMetaObject.className()))
        return new ReadingOrderAccessible(static_cast<QWidget*>(object), Qt::Vertical);
    // A popover is a small dialog over the window.
    if (className == QLatin1String(Popover::staticMetaObject.className()))
        return new WidgetAccessible(static_cast<QWidget*>(object), QAccessible::Dialog);
    // A list reads as its rows, not as a scroll area and its bars.
    if (className == QLatin1String(SectionedListView::staticMetaObject.className()))
        return new WidgetAccessible(static_cast<QWidget*>(object));
    // Every widget that Qt has no interface of its own for, the program's containers and the
    // viewports of scroll areas among them.
    if (className == QLatin1String("QWidget")) {
        auto* widget = static_cast<QWidget*>(object);
        if (auto* list = qobject_cast<SectionedListView*>(widget->parentWidget()); list && list->viewport() == widget)
            return new SectionedListAccessible(widget);
        if (widget->objectName() == QLatin1String("boardDocumentView"))
            return new ReadingOrderAccessible(widget, Qt::Horizontal);
        return new WidgetAccessible(widget);
    }
    return nullptr;
}
