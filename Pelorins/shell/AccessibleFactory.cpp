#include "Pelorins/shell/AccessibleFactory.h"

#include "Pelorins/card/ListItemCellAccessible.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/card/NotesTextViewAccessible.h"
#include "Pelorins/column/KanbanColumnContainerAccessible.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/ListItemHeaderCellAccessible.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/welcome/KDPageControl.h"
#include "Pelorins/welcome/KDPageControlAccessible.h"
#include "Platform/widgets/AccessibleFocusFilter.h"
#include "Platform/widgets/ApplicationAccessible.h"
#include "Platform/widgets/ComboBoxAccessible.h"
#include "Platform/widgets/ItemViewAccessible.h"
#include "Platform/widgets/MenuAccessible.h"
#include "Platform/widgets/MenuItemAccessible.h"
#include "Platform/widgets/Popover.h"
#include "Platform/widgets/PopupKeyboard.h"
#include "Platform/widgets/ReadingOrderAccessible.h"
#include "Platform/widgets/SectionedListAccessible.h"
#include "Platform/widgets/SectionedListView.h"
#include "Platform/widgets/WidgetAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

void AccessibleFactory::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleFactory::create);
        PopupKeyboard::install();
        AccessibleFocusFilter::install();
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
        return new KanbanColumnContainerAccessible(static_cast<KanbanColumnContainerView*>(object));
    // A popover is a small dialog over the window.
    if (className == QLatin1String(Popover::staticMetaObject.className()))
        return new WidgetAccessible(static_cast<QWidget*>(object), QAccessible::Dialog);
    // A list reads as its rows, not as a scroll area with a viewport and bars.
    if (className == QLatin1String(SectionedListView::staticMetaObject.className()))
        return new SectionedListAccessible(static_cast<SectionedListView*>(object));
    // Qt's lists, tables and trees, combo boxes and menus, read with one object focused and only
    // what is on screen showing.
    if (className == QLatin1String("QListView") || className == QLatin1String("QTableView")
        || className == QLatin1String("QTreeView"))
        return new ItemViewAccessible(static_cast<QAbstractItemView*>(object));
    if (className == QLatin1String("QComboBox"))
        return new ComboBoxAccessible(static_cast<QComboBox*>(object));
    if (className == QLatin1String("QMenu"))
        return new MenuAccessible(static_cast<QMenu*>(object));
    if (className == QLatin1String("QAction")) {
        // An item of a menu or of the menu bar; an action elsewhere is read as its button.
        const QList<QObject*> shownIn = static_cast<QAction*>(object)->associatedObjects();
        const bool inMenu = std::any_of(shownIn.cbegin(), shownIn.cend(),
            [](QObject* shown) { return qobject_cast<QMenu*>(shown) || qobject_cast<QMenuBar*>(shown); });
        return inMenu ? new MenuItemAccessible(static_cast<QAction*>(object)) : nullptr;
    }
    // A window made of panes side by side (Print Setup) is a window, named by its title.
    if (className == QLatin1String("QSplitter") && static_cast<QWidget*>(object)->isWindow())
        return new WidgetAccessible(static_cast<QWidget*>(object));
    // A plain frame is a container like any other: Qt's reads it with a window's role.
    if (className == QLatin1String("QFrame"))
        return new WidgetAccessible(static_cast<QWidget*>(object));
    // Every widget that Qt has no interface of its own for, the program's containers and the
    // viewports of scroll areas among them.
    if (className == QLatin1String("QWidget")) {
        auto* widget = static_cast<QWidget*>(object);
        if (widget->objectName() == QLatin1String("boardDocumentView"))
            return new ReadingOrderAccessible(widget, Qt::Horizontal);
        return new WidgetAccessible(widget);
    }
    return nullptr;
}
