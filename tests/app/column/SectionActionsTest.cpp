/*
 * Tests the stage header's context-menu actions, in the columns layout and in the single list:
 * inserting a stage before or after, deleting the selected stages, and renaming. New stages start
 * with the title "new column" and open for title editing. Renaming and inserting are undone step
 * by step, pasted titles turn tabs and line breaks into spaces, and bookmarks are exclusive. Each
 * action goes through the fixture's chooseFromMenu and type helpers, and after each undo the test
 * waits with settle() before reading titles.
 */
#include "app/board/SectionsFixture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <functional>

namespace {

class SectionActions : public SectionsFixture
{
protected:
    // Gets a section header from controller 0's list, as the single list shows them; it is null
    // when that widget is not a stage header.
    ListItemHeaderCellView* listHeader(int section) const
    {
        return qobject_cast<ListItemHeaderCellView*>(controller(0)->collectionView()->headerWidget(section));
    }
};

TEST_F(SectionActions, AddSectionAfterFromTheMenuThenTypingTheTitleUndoesStepByStep)
{
    // Two stages with one card each.
    showRouted(boardWithCards(QStringLiteral("B"), {1, 1}));

    chooseFromMenu(header(0), ListItemHeaderCellView::addSectionAfterAction);
    // The inserted stage is titled "new column" and opens for editing at once, so typing renames
    // it.
    ASSERT_EQ(stageTitles(), (QStringList {"B S1", "new column", "B S2"}));
    ASSERT_TRUE(header(1)->isEditingTitle());
    type(header(1), QStringLiteral("Doing"));
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "Doing", "B S2"}));

    // The rename and the insertion are two separate undo steps, undone newest first.
    EXPECT_EQ(undoManager.undoMenuItemTitle(), "Undo Change Title");
    undoManager.undo();
    settle();
    EXPECT_EQ(header(1)->title(), "new column");
    EXPECT_EQ(undoManager.undoMenuItemTitle(), "Undo Insert New Section");
    undoManager.undo();
    settle();
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "B S2"}));
    // After undoing, the headers shown must match the model's stage titles.
    EXPECT_EQ(headerTitles(), stageTitles());
}

TEST_F(SectionActions, AddBeforeDeleteAndRenameFromTheMenu)
{
    showRouted(boardWithCards(QStringLiteral("B"), {1, 2}));

    chooseFromMenu(header(1), ListItemHeaderCellView::addSectionBeforeAction);
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "new column", "B S2"}));
    // Escape ends the edit and keeps the default title.
    type(header(1), QString(), Qt::Key_Escape);

    // The right click selects the column it is on, which Delete Section then deletes.
    chooseFromMenu(header(2), ListItemHeaderCellView::deleteSelectedSectionsAction);
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "new column"}));
    undoManager.undo();
    settle();
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "new column", "B S2"}));
    // The undo restores the deleted stage together with its two cards.
    EXPECT_EQ(shownCards(controller(2)).size(), 2);

    chooseFromMenu(header(0), ListItemHeaderCellView::editTitleAction);
    ASSERT_TRUE(header(0)->isEditingTitle());
    type(header(0), QStringLiteral("Ideas"));
    EXPECT_EQ(stageTitles(), (QStringList {"Ideas", "new column", "B S2"}));

    // Pasted by key or from the field's own menu, tabs and line breaks become spaces.
    const QList<std::pair<QString, std::function<void(QLineEdit*)>>> pastes {
        {QStringLiteral("Ctrl+V"), [](QLineEdit* field) { QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); }},
        {QStringLiteral("the menu's Paste"), [](QLineEdit* field) { field->paste(); }},
    };
    // Both paste routes must clean the text the same way.
    for (const auto& [how, paste] : pastes) {
        chooseFromMenu(header(1), ListItemHeaderCellView::editTitleAction);
        ASSERT_TRUE(header(1)->isEditingTitle());
        QLineEdit* field = header(1)->editableTextField();
        // Selecting everything first makes the paste replace the whole title.
        field->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("three\ttab\r\nline"));
        paste(field);
        // Typing nothing commits the pasted text as the new title.
        type(header(1), QString());
        EXPECT_EQ(stageTitles().value(1).toStdString(), "three tab line") << how.toStdString();
    }
}

TEST_F(SectionActions, InTheSingleListTheMenuActsOnItsOwnHeadersStage)
{
    showRouted(boardWithCards(QStringLiteral("B"), {1, 1, 1}));
    // A column selected before the switch must lose its selection once the single list shows.
    click(header(0));
    board->toggleColumnLayout();
    settle();
    ASSERT_TRUE(controller(0)->showAllSections());
    EXPECT_TRUE(selectedColumns().isEmpty());

    // Header 1 of the single list stands for stage 1, so the new stage goes in at index 2.
    chooseFromMenu(listHeader(1), ListItemHeaderCellView::addSectionAfterAction);
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "B S2", "new column", "B S3"}));
    ASSERT_TRUE(listHeader(2));
    EXPECT_TRUE(listHeader(2)->isEditingTitle());
    type(listHeader(2), QStringLiteral("Doing"));
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "B S2", "Doing", "B S3"}));

    chooseFromMenu(listHeader(3), ListItemHeaderCellView::addSectionBeforeAction);
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "B S2", "Doing", "new column", "B S3"}));
    type(listHeader(3), QString(), Qt::Key_Escape);

    chooseFromMenu(listHeader(1), ListItemHeaderCellView::deleteSelectedSectionsAction);
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "Doing", "new column", "B S3"}));
    // The list keeps one section beyond its four stages.
    EXPECT_EQ(controller(0)->collectionView()->numberOfSections(), 4 + 1);

    // The stage the single list was opened on is deleted.
    chooseFromMenu(listHeader(0), ListItemHeaderCellView::deleteSelectedSectionsAction);
    EXPECT_EQ(stageTitles(), (QStringList {"Doing", "new column", "B S3"}));
    // The list stays on screen when the stage it was opened on goes.
    ASSERT_TRUE(board->columnControllers().size() == 4);
    MacKanbanColumnController* list = nullptr;
    for (MacKanbanColumnController* column : board->columnControllers())
        if (column->showAllSections())
            list = column;
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->containerView()->isVisible());

    // The list is found again by its showAllSections flag, because its index may have changed; the
    // rename menu must still work on its third header.
    auto* third = qobject_cast<ListItemHeaderCellView*>(list->collectionView()->headerWidget(2));
    ASSERT_TRUE(third);
    chooseFromMenu(third, ListItemHeaderCellView::editTitleAction);
    EXPECT_TRUE(third->isEditingTitle());
}

TEST_F(SectionActions, TheBookmarkIsExclusiveAndOnlyTheFirstOfSeveralIsCleared)
{
    // Four empty stages; the second and third start bookmarked, which sets up the case of several
    // bookmarks.
    Kanban* kanban = boardWithCards(QStringLiteral("B"), {0, 0, 0, 0});
    const QList<KanbanColumn*> stages = kanban->column();
    stages.at(1)->setBookmarked(true);
    stages.at(2)->setBookmarked(true);
    showRouted(kanban);

    // Bookmarking stage 3 clears only stage 1, the first of the bookmarked stages, and leaves
    // stage 2 set.
    QTest::mouseClick(header(3)->bookmarkButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(stages.at(1)->bookmarked());
    EXPECT_TRUE(stages.at(2)->bookmarked());
    EXPECT_TRUE(stages.at(3)->bookmarked());
    EXPECT_EQ(header(1)->bookmarkImageName(), "BookmarkIcon");
    EXPECT_EQ(header(3)->bookmarkImageName(), "BookmarkRedIcon");

    // A second click on the same flag turns its bookmark off.
    QTest::mouseClick(header(3)->bookmarkButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(stages.at(3)->bookmarked());
    EXPECT_EQ(header(3)->bookmarkImageName(), "BookmarkIcon");

    // Bookmarking stage 0 clears stage 2, the one still bookmarked.
    QTest::mouseClick(header(0)->bookmarkButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(stages.at(2)->bookmarked());
    EXPECT_TRUE(stages.at(0)->bookmarked());
    EXPECT_EQ(header(2)->bookmarkImageName(), "BookmarkIcon");
}

} // namespace
