#include "Platform/widgets/ItemViewAccessible.h"
#include "Platform/widgets/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QAccessibleInterface* readAs(const QString& className, QObject* object)
{
    if (className == QLatin1String("QListView") || className == QLatin1String("QTreeView"))
        return new ItemViewAccessible(static_cast<QAbstractItemView*>(object));
    if (className == QLatin1String("QComboBox"))
        return new ComboBoxAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

// A window with a tree of two folders, the first holding two boards, each row with a box, and a
// list showing the first of four columns of a model of three rows.
class ItemViewAccessibleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QAccessible::installFactory(&readAs);
        for (const char* name : {"Work", "Home"}) {
            auto* folder = new QStandardItem(QLatin1String(name));
            folder->setCheckable(true);
            tree.appendRow(folder);
        }
        for (const char* name : {"Party", "Newsletter"})
            tree.item(0)->appendRow(new QStandardItem(QLatin1String(name)));
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                list.setItem(row, column, new QStandardItem(QStringLiteral("%1.%2").arg(row).arg(column)));
        treeView->setModel(&tree);
        listView->setModel(&list);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(treeView);
        layout->addWidget(listView);
        window.resize(300, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { QAccessible::removeFactory(&readAs); }

    static QList<QAccessibleInterface*> focused(QAccessibleInterface* root)
    {
        QList<QAccessibleInterface*> found;
        if (root->state().focused)
            found << root;
        for (int i = 0; i < root->childCount(); ++i) {
            if (QAccessibleInterface* child = root->child(i))
                found << focused(child);
        }
        return found;
    }

    QStandardItemModel tree;
    QStandardItemModel list;
    QWidget window;
    QTreeView* treeView = new QTreeView(&window);
    QListView* listView = new QListView(&window);
};

} // namespace

// The keyboard on a tree with a current row reads on that row alone; on one without, on the tree.
TEST_F(ItemViewAccessibleTest, OneObjectHasTheKeyboardTheCurrentRowOrTheView)
{
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(treeView);
    treeView->setFocus();
    treeView->setCurrentIndex(QModelIndex());
    ASSERT_EQ(focused(read).size(), 1);
    EXPECT_EQ(focused(read).first(), read);

    treeView->setCurrentIndex(tree.index(1, 0));
    const QList<QAccessibleInterface*> now = focused(read);
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now.first()->text(QAccessible::Name), QStringLiteral("Home"));
    EXPECT_EQ(read->focusChild(), now.first());

    // Current without the keyboard is not focused.
    listView->setFocus();
    EXPECT_TRUE(focused(read).isEmpty());
}

// Rows are numbered as Qt's views number them in their events: the tree's header row first, then
// the rows it shows, folded ones left out; a list by the rows of the one column it shows.
TEST_F(ItemViewAccessibleTest, RowsAreTheRowsShownNumberedAsTheViewsEventsNumberThem)
{
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(treeView);
    EXPECT_EQ(read->childCount(), 1 + 2);
    EXPECT_EQ(read->child(0)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(read->child(2)->text(QAccessible::Name), QStringLiteral("Home"));
    treeView->expand(tree.index(0, 0));
    ASSERT_EQ(read->childCount(), 1 + 4);
    QStringList rows;
    for (int i = 1; i < read->childCount(); ++i) {
        rows << read->child(i)->text(QAccessible::Name);
        EXPECT_EQ(read->indexOfChild(read->child(i)), i);
    }
    EXPECT_EQ(rows, (QStringList {"Work", "Party", "Newsletter", "Home"}));
    EXPECT_TRUE(read->child(1)->state().expanded);

    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(listView);
    ASSERT_EQ(shown->childCount(), 3);
    EXPECT_EQ(shown->child(2)->text(QAccessible::Name), QStringLiteral("2.0"));
    list.removeRow(0);
    ASSERT_EQ(shown->childCount(), 2);
    EXPECT_EQ(shown->child(0)->text(QAccessible::Name), QStringLiteral("1.0"));
}

// The rows of a view that is hidden read as hidden, and of one scrolled away as off screen.
TEST_F(ItemViewAccessibleTest, NothingOfAHiddenViewReadsAsShowing)
{
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(listView);
    QAccessibleInterface* row = read->child(0);
    EXPECT_FALSE(row->state().invisible);
    EXPECT_FALSE(row->state().offscreen);
    listView->hide();
    EXPECT_TRUE(row->state().invisible);
    listView->show();
    for (int more = 0; more < 60; ++more)
        list.appendRow(new QStandardItem(QStringLiteral("more")));
    listView->scrollToBottom();
    EXPECT_TRUE(read->child(0)->state().offscreen);
}

// A row's box is checked and unchecked as a click on it does.
TEST_F(ItemViewAccessibleTest, ToggleChecksARowsBox)
{
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(treeView)->child(1);
    ASSERT_TRUE(row->state().checkable);
    EXPECT_FALSE(row->state().checked);
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(row->state().checked);
    EXPECT_EQ(tree.item(0)->checkState(), Qt::Checked);
}

// A closed combo box has no list among its children, whose choices read as showing nowhere.
TEST_F(ItemViewAccessibleTest, AClosedComboBoxListsNoChoices)
{
    QComboBox box(&window);
    box.addItems({QStringLiteral("Red"), QStringLiteral("Blue")});
    box.show();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&box);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Red"));
    EXPECT_EQ(read->childCount(), 0);
    box.showPopup();
    ASSERT_EQ(read->childCount(), 1);
    QAccessibleInterface* choices = read->child(0);
    EXPECT_EQ(choices->role(), QAccessible::List);
    EXPECT_EQ(choices->parent(), read);
    EXPECT_EQ(choices->childCount(), 2);
    box.hidePopup();
    EXPECT_EQ(read->childCount(), 0);
}
