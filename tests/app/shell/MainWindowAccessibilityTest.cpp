#include "Pelorins/board/FilterViewController.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/shell/MainSplitViewController.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "support/MainWindowFixture.h"
#include "support/QStringPrinting.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace {

// The roles of what a user presses, types into or moves to: each needs a name to be read by.
const QSet<QAccessible::Role> controlRoles {QAccessible::Button, QAccessible::CheckBox, QAccessible::RadioButton,
    QAccessible::ButtonMenu, QAccessible::ButtonDropDown, QAccessible::ComboBox, QAccessible::EditableText,
    QAccessible::Slider, QAccessible::SpinBox, QAccessible::ListItem, QAccessible::TreeItem, QAccessible::Tree,
    QAccessible::Heading, QAccessible::ColumnHeader, QAccessible::MenuItem, QAccessible::PageTab};

QString describe(QAccessibleInterface* object)
{
    QString text = QString::number(object->role(), 16) + QLatin1Char(' ');
    text += object->object() ? QLatin1String(object->object()->metaObject()->className()) : QStringLiteral("?");
    if (object->object() && !object->object()->objectName().isEmpty())
        text += QLatin1Char('#') + object->object()->objectName();
    return text;
}

// Every control under `root`, shown or not, that has no name. Cards and headers a list keeps
// for reuse are left out: they read as nothing until they show a card again.
void collectUnnamed(QAccessibleInterface* root, const QString& path, QStringList& unnamed)
{
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child)
            continue;
        const QAccessible::Role role = child->role();
        if ((role == QAccessible::ListItem || role == QAccessible::Heading) && child->state().invisible)
            continue;
        const QString where = path.section(QStringLiteral(" > "), -2) + QStringLiteral(" > ") + describe(child);
        if (controlRoles.contains(role) && child->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << where;
        collectUnnamed(child, where, unnamed);
    }
}

// Every object under `root` that reads as focused.
void collectFocused(QAccessibleInterface* root, QList<QAccessibleInterface*>& found)
{
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child)
            continue;
        if (child->state().focused)
            found << child;
        collectFocused(child, found);
    }
}

// What the program tells a screen reader has the keyboard: exactly one object (a tree's current
// row, not the tree too). Empty when it holds.
QString focusFault()
{
    QList<QAccessibleInterface*> focused;
    collectFocused(QAccessible::queryAccessibleInterface(qApp), focused);
    QStringList described;
    for (QAccessibleInterface* object : std::as_const(focused))
        described << describe(object) + QLatin1Char(' ') + object->text(QAccessible::Name);
    if (focused.isEmpty())
        return QStringLiteral("nothing reads as focused");
    if (focused.size() > 1)
        return QStringLiteral("several read as focused: ") + described.join(QStringLiteral(", "));
    return {};
}

class MainWindowAccessibility : public MainWindowFixture
{
protected:
    MacKanbanColumnsViewController* board() const
    {
        return dynamic_cast<MacKanbanColumnsViewController*>(assembly->splitView()->kanbanColumnsViewController());
    }
    QList<Kanban*> examples()
    {
        QList<Kanban*> found;
        for (DisplayItem* item : manager.getRootObject(false)->children())
            if (auto* kanban = dynamic_cast<Kanban*>(item); kanban && kanban != plans && kanban != chores)
                found << kanban;
        return found;
    }
    // The window at 1400 x 860, showing the first of the examples a first launch brings.
    MainWindowController& openExamples()
    {
        assembly->appDelegate().importExamples(true);
        MainWindowController& window = openWindow();
        window.resize(1400, 860);
        selectInSidebar(examples().first());
        QApplication::processEvents();
        return window;
    }
    template <typename Widget> Widget* firstShown() const
    {
        for (MacKanbanColumnController* column : board()->columnControllers())
            for (Widget* widget : column->collectionView()->viewport()->findChildren<Widget*>())
                if (widget->isVisible())
                    return widget;
        return nullptr;
    }
};

} // namespace

TEST_F(MainWindowAccessibility, EveryControlOfTheExamplesIsNamedInBothLayouts)
{
    assembly->appDelegate().importExamples(true);
    MainWindowController& window = openWindow();
    window.resize(1400, 860);
    const QList<Kanban*> boards = examples();
    ASSERT_GE(boards.size(), 2);

    for (Kanban* kanban : boards) {
        selectInSidebar(kanban);
        QApplication::processEvents();
        ASSERT_EQ(board()->kanban(), kanban);
        for (const char* layout : {"columns", "single list"}) {
            SCOPED_TRACE(kanban->title().toStdString() + ", " + layout);
            // A board shown opens in the layout chosen last.
            const bool single = layout == std::string("single list");
            if (single == board()->viewAsMultiColumn())
                choose(window,
                    single ? QStringLiteral("View as Single Column") : QStringLiteral("View as Multiple Columns"));
            QStringList unnamed;
            collectUnnamed(QAccessible::queryAccessibleInterface(&window), QStringLiteral("window"), unnamed);
            EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(MainWindowAccessibility, TheControlsQtAddsAndTheHiddenOnesReadTheirTrueNames)
{
    assembly->appDelegate().importExamples(true);
    MainWindowController& window = openWindow();
    selectInSidebar(examples().first());
    QApplication::processEvents();
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("searchItem"));
    ASSERT_NE(search, nullptr);
    // Its clear button comes once the window has painted.
    ASSERT_TRUE(QTest::qWaitFor([search] { return search->isClearButtonEnabled(); }, 2000));

    struct Case
    {
        const char* what;
        std::function<QAccessibleInterface*()> find;
        QString name;
    };
    const auto of = [](QObject* object) { return object ? QAccessible::queryAccessibleInterface(object) : nullptr; };
    const Case cases[] = {
        {"the toolbar's overflow button",
            [&] { return of(window.toolbar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))); },
            QStringLiteral("More Toolbar Items")},
        {"the search field's clear button",
            [&] {
                QAccessibleInterface* field = of(search);
                for (int i = 0; field && i < field->childCount(); ++i)
                    if (field->child(i)->text(QAccessible::Name) != QLatin1String("Search"))
                        return field->child(i);
                return static_cast<QAccessibleInterface*>(nullptr);
            },
            QStringLiteral("Clear")},
        {"the sidebar", [&] { return of(assembly->sidebar()->outlineView()); }, QStringLiteral("Folders and Boards")},
        // The outline's header is hidden, but a screen reader still meets its column.
        {"the sidebar's column",
            [&] {
                QAccessibleInterface* tree = of(assembly->sidebar()->outlineView());
                for (int i = 0; tree && i < tree->childCount(); ++i)
                    if (tree->child(i)->role() == QAccessible::ColumnHeader)
                        return tree->child(i);
                return static_cast<QAccessibleInterface*>(nullptr);
            },
            QStringLiteral("Folders and Boards")},
        {"a card's notes", [&] { return of(firstShown<ListItemCellView>()->noteTextView()); }, QStringLiteral("Notes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* object = c.find();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->text(QAccessible::Name), c.name);
    }

    // The clear button shows with text in the field; the overflow button once the toolbar is
    // too narrow for its items.
    search->setText(QStringLiteral("card"));
    auto* overflow = window.toolbar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    window.resize(window.minimumSizeHint().width(), 600);
    window.toolbar()->resize(160, window.toolbar()->height());
    QApplication::processEvents();
    EXPECT_TRUE(overflow->isVisible());
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(overflow)->text(QAccessible::Name), QStringLiteral("More Toolbar Items"));
}

TEST_F(MainWindowAccessibility, AHeaderShowsOnlyTheControlsItHas)
{
    openExamples();

    // A day's header in the done column has no bookmark; a stage's has, and its title field
    // joins it while the title is edited.
    QStringList days;
    ListItemHeaderCellView* stage = nullptr;
    for (MacKanbanColumnController* column : board()->columnControllers()) {
        // The done column pins no header of its own: its headers are its days'.
        if (!column->topHeaderView()) {
            for (auto* header : column->collectionView()->viewport()->findChildren<ListItemHeaderCellView*>()) {
                if (!header->isVisible())
                    continue;
                QAccessibleInterface* day = QAccessible::queryAccessibleInterface(header);
                days << day->text(QAccessible::Name);
                EXPECT_EQ(day->childCount(), 0) << day->text(QAccessible::Name).toStdString();
            }
        } else if (!stage) {
            stage = column->topHeaderView();
        }
    }
    EXPECT_FALSE(days.isEmpty());
    ASSERT_NE(stage, nullptr);
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(stage);
    ASSERT_EQ(heading->childCount(), 1);
    EXPECT_EQ(heading->child(0)->text(QAccessible::Name), QStringLiteral("Add Bookmark"));
    stage->beginEditingTitle();
    QApplication::processEvents();
    ASSERT_EQ(heading->childCount(), 2);
    QStringList names {heading->child(0)->text(QAccessible::Name), heading->child(1)->text(QAccessible::Name)};
    names.sort();
    EXPECT_EQ(names, (QStringList {QStringLiteral("Add Bookmark"), QStringLiteral("Title")}));
    EXPECT_EQ(heading->indexOfChild(heading->child(1)), 1);
}

// The keyboard is in one place, and a screen reader is told of that one: never of a sidebar row
// while the keyboard is in a card, nor of the buttons and the viewport that pass their focus to
// the notes being edited.
TEST_F(MainWindowAccessibility, OneObjectReadsAsFocusedWhereverTheKeyboardIs)
{
    MainWindowController& window = openExamples();
    Kanban* welcome = examples().first();
    SourceOutlineView* outline = assembly->sidebar()->outlineView();
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("searchItem"));
    ASSERT_NE(search, nullptr);
    ListItemCellView* cell = firstShown<ListItemCellView>();
    ASSERT_NE(cell, nullptr);

    const auto of = [](QObject* object) { return QAccessible::queryAccessibleInterface(object); };
    const struct
    {
        const char* where;
        std::function<void()> go;
        std::function<QAccessibleInterface*()> focused;
    } steps[] = {
        {"the board shown from the sidebar", [] {}, [&] { return of(QApplication::focusWidget()); }},
        {"the search field", [&] { search->setFocus(Qt::TabFocusReason); }, [&] { return of(search); }},
        {"a card's notes being edited",
            [&] {
                QWidget* notes = cell->noteTextView()->viewport();
                QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(20, 8));
            },
            [&] { return of(cell->noteTextView()); }},
        // Its current row, not the tree around it.
        {"the sidebar", [&] { outline->setFocus(Qt::TabFocusReason); }, [&] { return of(outline)->focusChild(); }},
        {"the card again", [&] { cell->noteTextView()->setFocus(Qt::MouseFocusReason); },
            [&] { return of(cell->noteTextView()); }},
        {"the tag filter", [&] { QTest::mouseClick(window.tagsButton(), Qt::LeftButton); },
            [&] { return of(QApplication::focusWidget()); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.where);
        step.go();
        QApplication::processEvents();
        EXPECT_EQ(focusFault(), QString());
        QAccessibleInterface* holder = step.focused();
        ASSERT_NE(holder, nullptr);
        EXPECT_TRUE(holder->state().focused);
    }
    // The notes' buttons were there to read, and not as focused.
    EXPECT_FALSE(cell->editingButtons().first()->isHidden());
    // The sidebar's row, when the sidebar had the keyboard, was the board's.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    outline->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(outline);
    QAccessibleInterface* row = tree->focusChild();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), welcome->title());
    EXPECT_TRUE(row->state().focused);
}

// A popover or a menu that opens is one of the program's windows, its controls named, and takes
// the keyboard. (What a screen reader is told as it opens is read on a virtual display.)
TEST_F(MainWindowAccessibility, EveryPopupThatOpensIsReadAsAWindowOfTheProgram)
{
    MainWindowController& window = openExamples();
    SourceOutlineView* outline = assembly->sidebar()->outlineView();
    ListItemHeaderCellView* header = nullptr;
    for (MacKanbanColumnController* column : board()->columnControllers())
        if (!header)
            header = column->topHeaderView();
    ASSERT_NE(header, nullptr);
    ListItemCellView* cell = firstShown<ListItemCellView>();
    ASSERT_NE(cell, nullptr);
    // From the keyboard on the widget that offers the menu, as the menu key opens it.
    const auto contextMenuOn = [](QWidget* widget, QPoint at) {
        QApplication::setActiveWindow(widget->window());
        widget->setFocus(Qt::OtherFocusReason);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
    };

    const struct
    {
        const char* what;
        std::function<void()> open;
        QAccessible::Role role;
        QString name;
        QStringList controls;
    } popups[] = {
        {"the tag filter", [&] { QTest::mouseClick(window.tagsButton(), Qt::LeftButton); }, QAccessible::Dialog,
            QStringLiteral("Tags"), {"tips", "today", "Clear All", "Edit"}},
        {"the background choices", [&] { QTest::mouseClick(window.backgroundButton(), Qt::LeftButton); },
            QAccessible::Dialog, QStringLiteral("Change Background"), {}},
        {"the sidebar's menu",
            [&] {
                const QRect row = outline->visualRect(outline->currentIndex().isValid()
                        ? outline->currentIndex()
                        : outline->indexAtRow(outline->selectedRow()));
                contextMenuOn(outline->viewport(), row.center());
            },
            QAccessible::PopupMenu, QString(), {"New Board", "New Folder", "Rename…", "Duplicate…", "Delete"}},
        {"a stage's menu", [&] { contextMenuOn(header, QPoint(20, 10)); }, QAccessible::PopupMenu, QString(),
            {"Add Section Before", "Add Section After", "Delete Section", "Rename Section"}},
        {"a card's menu", [&] { contextMenuOn(cell, QPoint(cell->width() / 2, 10)); }, QAccessible::PopupMenu,
            QString(), {}},
    };
    for (const auto& popup : popups) {
        SCOPED_TRACE(popup.what);
        bool looked = false;
        // A menu runs its own loop while it is open: it is read from inside that loop.
        QTimer::singleShot(0, [&] {
            looked = true;
            QWidget* shown = QApplication::activePopupWidget();
            ASSERT_NE(shown, nullptr);
            QAccessibleInterface* program = QAccessible::queryAccessibleInterface(qApp);
            QAccessibleInterface* opened = QAccessible::queryAccessibleInterface(shown);
            const int index = program->indexOfChild(opened);
            ASSERT_GE(index, 0);
            EXPECT_EQ(program->child(index), opened);
            EXPECT_EQ(opened->role(), popup.role);
            EXPECT_EQ(opened->text(QAccessible::Name), popup.name);
            QStringList unnamed;
            collectUnnamed(opened, describe(opened), unnamed);
            EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
            QStringList names;
            QList<QAccessibleInterface*> all {opened};
            for (int at = 0; at < all.size(); ++at)
                for (int i = 0; i < all.at(at)->childCount(); ++i)
                    if (QAccessibleInterface* child = all.at(at)->child(i)) {
                        all << child;
                        names << child->text(QAccessible::Name);
                    }
            for (const QString& control : popup.controls)
                EXPECT_TRUE(names.contains(control)) << control.toStdString();
            EXPECT_TRUE(shown == QApplication::focusWidget() || shown->isAncestorOf(QApplication::focusWidget()));
            EXPECT_EQ(focusFault(), QString());
            shown->close();
        });
        popup.open();
        QApplication::processEvents();
        EXPECT_TRUE(looked);
        if (QWidget* left = QApplication::activePopupWidget())
            left->close();
        QApplication::processEvents();
    }
}

// A count badge takes no click: it reads as the count it shows, said in words, never as a
// button named by its digits. The tag filter's badges are objects of their own; a board's
// badge is drawn in its sidebar row and read with the row.
TEST_F(MainWindowAccessibility, CountBadgesReadAsWhatTheyCountAndTakeNoPress)
{
    MainWindowController& window = openExamples();
    struct Badge
    {
        QString what;
        QAccessibleInterface* read;
        QAccessible::Text said;
        QString expected;
    };
    QList<Badge> badges;
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(assembly->sidebar()->outlineView());
    QList<Kanban*> boards = examples();
    boards << plans << chores;
    for (Kanban* kanban : std::as_const(boards)) {
        const int open = kanban->numberOfNotDone(false);
        for (int i = 0; i < tree->childCount(); ++i)
            if (QAccessibleInterface* row = tree->child(i); row && row->text(QAccessible::Name) == kanban->title())
                badges.append({kanban->title(), row, QAccessible::Description,
                    open == 1 ? QStringLiteral("1 open card") : QStringLiteral("%1 open cards").arg(open)});
    }
    EXPECT_EQ(badges.size(), boards.size());

    QTest::mouseClick(window.tagsButton(), Qt::LeftButton);
    QApplication::processEvents();
    QWidget* popover = QApplication::activePopupWidget();
    ASSERT_NE(popover, nullptr);
    auto* filter = popover->findChild<FilterViewController*>();
    ASSERT_NE(filter, nullptr);
    ASSERT_FALSE(filter->tags().isEmpty());
    QAccessibleInterface* opened = QAccessible::queryAccessibleInterface(popover);
    for (int row = 0; row < filter->tags().size(); ++row) {
        const Tag* tag = filter->tags().at(row);
        int cards = 0;
        for (const ListItem* card : tag->items())
            cards += card->toBeDeleted() ? 0 : 1;
        badges.append({QLatin1Char('#') + tag->name(),
            QAccessible::queryAccessibleInterface(filter->badgeButtons().at(row)), QAccessible::Name,
            cards == 1 ? QStringLiteral("1 card with #%1").arg(tag->name())
                       : QStringLiteral("%1 cards with #%2").arg(cards).arg(tag->name())});
        // Found in the popover, as the tag's check box is.
        bool inside = false;
        for (QAccessibleInterface* up = badges.last().read->parent(); up; up = up->parent())
            inside = inside || up == opened;
        EXPECT_TRUE(inside) << tag->name().toStdString();
    }

    for (const Badge& badge : std::as_const(badges)) {
        SCOPED_TRACE(badge.what.toStdString());
        EXPECT_EQ(badge.read->text(badge.said), badge.expected);
        EXPECT_NE(badge.read->role(), QAccessible::Button);
        const QStringList actions
            = badge.read->actionInterface() ? badge.read->actionInterface()->actionNames() : QStringList();
        EXPECT_FALSE(actions.contains(QAccessibleActionInterface::pressAction()))
            << actions.join(QLatin1Char(' ')).toStdString();
    }
    for (QLabel* count : filter->badgeButtons()) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(count)->role(), QAccessible::StaticText);
        EXPECT_EQ(count->focusPolicy(), Qt::NoFocus);
    }
    popover->close();
}

// A plain frame that groups controls (the sidebar's review prompt, the due-date popover's boxes)
// reads as a container, not with a window's role.
TEST_F(MainWindowAccessibility, APlainFrameReadsAsAContainerNotAWindow)
{
    MainWindowController& window = openExamples();
    QList<QFrame*> frames;
    for (QFrame* frame : window.findChildren<QFrame*>())
        if (QLatin1String(frame->metaObject()->className()) == QLatin1String("QFrame"))
            frames << frame;
    ASSERT_FALSE(frames.isEmpty());
    for (QFrame* frame : std::as_const(frames)) {
        SCOPED_TRACE(frame->objectName().toStdString());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(frame)->role(), QAccessible::Client);
    }
}
