/*
 * Tests the tag filter popover of a board. The fixture builds one stage whose three cards carry
 * the tags b, B and a, in colours 1, 4 and 3, and shows the board. open() then puts a
 * FilterViewController inside a Popover over the board and makes that popover the active window.
 * Tests change the board first, open the filter, and then read its rows through the controller's
 * check box, badge, popup and text field lists, which all follow the same row order. They cover
 * ticking boxes to set the board's tag filter, the Edit and Done switch, renaming and merging with
 * undo, recolouring, badge sizing, counts after deletions, screen reader names and keyboard focus.
 */
#include "BoardViewFixture.h"

#include "Pelorins/board/ColourPopupButton.h"
#include "Pelorins/board/ColourPopupButtonMenu.h"
#include "Pelorins/board/EditingTextField.h"
#include "Pelorins/board/FilterViewController.h"
#include "Pelorins/common/ColorCountButtonCell.h"
#include "Pelorins/common/ColourHelpers.h"
#include "PelorinsKit/board/TagRenaming.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/widgets/Popover.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "support/QStringPrinting.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The filter of a board with the tags b, B and a over three cards, opened in a popover.
class FilterViewControllerTest : public BoardViewFixture
{
protected:
    FilterViewControllerTest()
    {
        // The three tags are added in the order b, B, a, so the sorted rows later prove that the
        // list is reordered.
        kanban = build.addBoard("Letters", {"Stage"});
        b = build.addTag(kanban, "b");
        upperB = build.addTag(kanban, "B");
        a = build.addTag(kanban, "a");
        b->setColour(1);
        upperB->setColour(4);
        a->setColour(3);
        KanbanColumn* stage = kanban->column().first();
        // Each card's notes hold the hashtags of the tags it is given, so a rename can be checked
        // in the text.
        onlyA = addCard(stage, "first #a", {a});
        aAndB = addCard(stage, "second #a #b", {a, b});
        onlyB = addCard(stage, "third #B", {upperB});

        // A copy of the shared services with the scripted presenter in place of the alert
        // presenter, so a merge prompt is answered from the queue filled by enqueueAnswer.
        auto boardServices = services();
        boardServices.alertPresenter = &alerts;
        board = std::make_unique<MacKanbanColumnsViewController>(boardServices);
        // Animations end at once, so checks made right after a click see the final state.
        board->animator().setFinishesAtOnce(true);
        board->resize(1440, 900);
        board->show();
        show(kanban);
    }

    FilterViewController& open()
    {
        popover = new Popover(board.get());
        // Closing the popover deletes it, so the QPointer popover becomes null afterwards.
        popover->setAttribute(Qt::WA_DeleteOnClose);
        filter = new FilterViewController(board.get(), notices);
        filter->animator().setFinishesAtOnce(true);
        popover->setContentWidget(filter);
        popover->showRelativeTo(board.get());
        // The popover becomes the active window, so key clicks sent to it, such as Return, reach
        // the filter.
        QApplication::setActiveWindow(popover);
        settle();
        return *filter;
    }

    // The check box texts, in row order.
    QStringList titles() const
    {
        QStringList shown;
        for (const QCheckBox* box : filter->checkButtons())
            shown << box->text();
        return shown;
    }

    // On the box itself, as a user clicks.
    static void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

    void typeName(int row, const QString& name)
    {
        EditingTextField* field = filter->textFields().at(row);
        field->setFocus();
        // Selecting the whole field first makes the typed text replace the old name rather than
        // add to it.
        field->selectAll();
        QTest::keyClicks(field, name);
    }

    ScriptedAlertPresenter alerts;
    Kanban* kanban;
    Tag* b;
    Tag* upperB;
    Tag* a;
    ListItem* onlyA;
    ListItem* aAndB;
    ListItem* onlyB;
    // QPointer fields read as null once their widgets are deleted, rather than dangling.
    QPointer<Popover> popover;
    QPointer<FilterViewController> filter;
};

} // namespace

// Rows are sorted by name with upper-case B first. Row 1 is a, whose badge counts its two cards,
// onlyA and aAndB. Filtering by a ticks only that row and enables Clear All.
TEST_F(FilterViewControllerTest, RowsAreSortedByNameAndShowTheBoardsFilter)
{
    board->setTagFilter(QList<Tag*> {a});
    open();
    EXPECT_EQ(filter->tags(), (QList<Tag*> {upperB, a, b}));
    EXPECT_EQ(titles(), (QStringList {"#B", "#a", "#b"}));
    EXPECT_EQ(filter->checkButtons().at(0)->palette().color(QPalette::WindowText), tagColour(4));
    EXPECT_TRUE(filter->checkButtons().at(0)->font().bold());
    EXPECT_EQ(filter->checkButtons().at(0)->font().pixelSize(), 12);
    EXPECT_EQ(filter->badgeButtons().at(1)->text(), "2");
    EXPECT_EQ(filter->badgeButtons().at(1)->palette().color(QPalette::Button), tagColour(3));
    EXPECT_EQ(filter->popupButtons().at(2)->colourMenu()->selectedColour(), 1);

    EXPECT_FALSE(filter->checkButtons().at(0)->isChecked());
    EXPECT_TRUE(filter->checkButtons().at(1)->isChecked());
    EXPECT_TRUE(filter->clearAllButton()->isEnabled());
    EXPECT_FALSE(filter->noTagsLabel()->isVisible());
}

// Ticking a shows its two cards. Ticking B as well shows all three, so a card passes if it has any
// ticked tag.
TEST_F(FilterViewControllerTest, CheckingBoxesFiltersTheBoardAndUncheckingTheLastRemovesTheFilter)
{
    open();
    EXPECT_FALSE(filter->clearAllButton()->isEnabled());
    QCheckBox* boxOfA = filter->checkButtons().at(1);
    click(boxOfA);
    EXPECT_EQ(board->tagFilter(), (QList<Tag*> {a}));
    EXPECT_EQ(shownCards(controller(0)), (QList<ListItem*> {onlyA, aAndB}));
    EXPECT_TRUE(filter->clearAllButton()->isEnabled());

    click(filter->checkButtons().at(0));
    EXPECT_EQ(board->tagFilter(), (QList<Tag*> {upperB, a}));
    EXPECT_EQ(shownCards(controller(0)), (QList<ListItem*> {onlyA, aAndB, onlyB}));

    QTest::mouseClick(filter->clearAllButton(), Qt::LeftButton);
    EXPECT_EQ(board->tagFilter(), std::nullopt);
    EXPECT_FALSE(filter->checkButtons().at(0)->isChecked());

    click(boxOfA);
    click(boxOfA);
    // None at all, not an empty list that no card would pass.
    EXPECT_EQ(board->tagFilter(), std::nullopt);
    EXPECT_FALSE(filter->clearAllButton()->isEnabled());
    EXPECT_EQ(shownCards(controller(0)).size(), 3);
}

// Return does nothing outside editing; inside editing it ends editing as Done does.
TEST_F(FilterViewControllerTest, EditCrossFadesAndOnlyTheEditorAnswersReturn)
{
    open();
    EXPECT_TRUE(filter->checkboxContainer()->isVisible());
    EXPECT_FALSE(filter->editControlsContainer()->isVisible());
    QTest::keyClick(popover, Qt::Key_Return);
    EXPECT_FALSE(filter->viewIsEditing());

    QTest::mouseClick(filter->editButton(), Qt::LeftButton);
    EXPECT_TRUE(filter->viewIsEditing());
    EXPECT_EQ(filter->editButton()->text(), "Done");
    EXPECT_FALSE(filter->checkboxContainer()->isVisible());
    EXPECT_TRUE(filter->editControlsContainer()->isVisible());

    QTest::keyClick(popover, Qt::Key_Return);
    EXPECT_FALSE(filter->viewIsEditing());
    EXPECT_EQ(filter->editButton()->text(), "Edit");
    EXPECT_TRUE(filter->checkboxContainer()->isVisible());
}

// Tab and a focus change each apply the typed name, and the change is undoable as Rename Tag.
TEST_F(FilterViewControllerTest, ANameEndsItsEditingByReturnTabOrFocusLoss)
{
    open();
    QTest::mouseClick(filter->editButton(), Qt::LeftButton);
    typeName(0, "Bee");
    QTest::keyClick(filter->textFields().at(0), Qt::Key_Tab);
    EXPECT_EQ(upperB->name(), "Bee");

    typeName(2, "beta");
    filter->editButton()->setFocus();
    EXPECT_EQ(b->name(), "beta");
    EXPECT_EQ(undoManager.undoActionName(), "Rename Tag");

    // Return is Done: the name typed applies and the check boxes come back.
    typeName(1, "alpha");
    QTest::keyClick(filter->textFields().at(1), Qt::Key_Return);
    EXPECT_EQ(a->name(), "alpha");
    // A rename also rewrites the hashtag in each card's notes.
    EXPECT_EQ(onlyA->attributedNotes()->string(), "first #alpha");
    EXPECT_FALSE(filter->viewIsEditing());
    // The rows are sorted again under the new names.
    EXPECT_EQ(titles(), (QStringList {"#Bee", "#alpha", "#beta"}));

    // A name that is no tag name changes nothing and says why.
    QTest::mouseClick(filter->editButton(), Qt::LeftButton);
    typeName(2, "two words");
    QTest::keyClick(filter->textFields().at(2), Qt::Key_Tab);
    EXPECT_EQ(b->name(), "beta");
    EXPECT_EQ(filter->textFields().at(2)->text(), "beta");
    EXPECT_TRUE(filter->messageLabel()->isVisibleTo(filter));
    EXPECT_TRUE(filter->messageLabel()->text().contains("two words"));
}

// The refused-name message must not overlap any text field, must be tall enough for its wrapped
// text, and must lie wholly inside the popover.
TEST_F(FilterViewControllerTest, ARefusedNameIsToldInItsOwnRoomBelowTheRows)
{
    open();
    QTest::mouseClick(filter->editButton(), Qt::LeftButton);
    const QList<EditingTextField*> fields = filter->textFields();
    typeName(int(fields.size()) - 1, "two words");
    QTest::keyClick(fields.last(), Qt::Key_Tab);
    settle();
    const QLabel* message = filter->messageLabel();
    ASSERT_TRUE(message->isVisibleTo(popover));
    const QRect shown(message->mapTo(popover, QPoint(0, 0)), message->size());
    for (const EditingTextField* field : fields) {
        const QRect row(field->mapTo(popover, QPoint(0, 0)), field->size());
        EXPECT_FALSE(shown.intersects(row)) << "the message covers the row of " << field->text().toStdString();
    }
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "the whole message shows";
    EXPECT_TRUE(popover->rect().contains(shown));
}

// Closing the popover while editing still applies the typed name, and the popover is deleted
// afterwards.
TEST_F(FilterViewControllerTest, ClosingThePopoverMidEditAppliesTheName)
{
    open();
    QTest::mouseClick(filter->editButton(), Qt::LeftButton);
    typeName(1, "apple");
    popover->close();
    settle();
    EXPECT_EQ(a->name(), "apple");
    EXPECT_TRUE(popover.isNull());
}

// Menu action 5 sets colour 5; the title takes the new colour at once, but the badge stays at 3.
TEST_F(FilterViewControllerTest, RecolouringChangesTheTitleAtOnceButNotTheBadge)
{
    open();
    QTest::mouseClick(filter->editButton(), Qt::LeftButton);
    ColourPopupButtonMenu* menu = filter->popupButtons().at(1)->colourMenu();
    menu->actions().at(5)->trigger();
    EXPECT_EQ(a->colour(), 5);
    EXPECT_EQ(filter->checkButtons().at(1)->palette().color(QPalette::WindowText), tagColour(5));
    EXPECT_EQ(filter->badgeButtons().at(1)->palette().color(QPalette::Button), tagColour(3));
    settle();

    undoManager.undo();
    EXPECT_EQ(a->colour(), 3);
    EXPECT_EQ(menu->selectedColour(), 3);
    // Green is darkened to be read on the popover.
    const QPalette title = filter->checkButtons().at(1)->palette();
    EXPECT_EQ(title.color(QPalette::WindowText), readableOn(tagColour(3), title.color(QPalette::Window)));
    EXPECT_GE(contrastRatio(title.color(QPalette::WindowText), title.color(QPalette::Window)), 3.0);

    // Notices whose values have other types are ignored.
    notices.post(NotificationName::tagValueChanged, nullptr, {{"affectedTag", "a"}});
    notices.post(NotificationName::tagValueChanged, nullptr,
        {{"affectedTag", QVariant::fromValue(a)}, {"newColour", QVariant(6)}});
    EXPECT_EQ(menu->selectedColour(), 3);
}

// A count of four digits widens its pill to the left, whole, and the title gives way to it.
TEST_F(FilterViewControllerTest, ABadgeGrowsWithItsDigitsInsideTheRow)
{
    KanbanColumn* stage = kanban->column().first();
    // Adds 1998 more cards to the two tagged a, which makes the badge read 2000.
    for (int n = 0; n < 1998; ++n)
        build.addCard(stage, {a});
    open();
    QLabel* wide = filter->badgeButtons().at(1);
    ASSERT_EQ(wide->text(), "2000");
    const QSizeF needed = ColorCountButtonCell(wide->text()).sizeThatFits(wide->height());
    EXPECT_GE(wide->width(), needed.width());
    // The wide pill ends no further right than row 0's short pill, and the title ends where the
    // pill begins.
    EXPECT_LE(wide->geometry().right(), filter->badgeButtons().at(0)->geometry().right());
    EXPECT_LE(filter->checkButtons().at(1)->geometry().right(), wide->geometry().left());
    EXPECT_EQ(filter->badgeButtons().at(0)->width(), 30) << "a short count keeps the round pill";
}

TEST_F(FilterViewControllerTest, AColourOutsideThePaletteShowsGreyAndSelectsNothing)
{
    // Colour 9 lies outside the palette, as the grey title and the empty menu selection show.
    a->setColour(9);
    open();
    EXPECT_EQ(filter->checkButtons().at(1)->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(filter->popupButtons().at(1)->colourMenu()->selectedColour(), std::nullopt);
}

TEST_F(FilterViewControllerTest, AMergeShrinksTheListAndItsUndoBringsTheRowBack)
{
    open();
    QTest::mouseClick(filter->editButton(), Qt::LeftButton);
    // Queues 0 as the answer to the merge prompt that renaming a to the existing name b raises.
    alerts.enqueueAnswer(0);
    typeName(1, "b");
    QTest::keyClick(filter->textFields().at(1), Qt::Key_Return);
    ASSERT_EQ(alerts.alerts().size(), 1);
    EXPECT_TRUE(a->isDeleted());
    EXPECT_EQ(titles(), (QStringList {"#B", "#b"}));
    EXPECT_EQ(filter->textFields().size(), 2);
    // After the merge, onlyA carries b in place of a.
    EXPECT_EQ(onlyA->tags(), (QList<Tag*> {b}));
    settle();

    undoManager.undo();
    EXPECT_EQ(titles(), (QStringList {"#B", "#a", "#b"}));
    // Undo brings back a's row and field, and restores the original hashtag in the notes.
    EXPECT_EQ(filter->textFields().at(1)->text(), "a");
    EXPECT_EQ(onlyA->attributedNotes()->string(), "first #a");
}

// Cards deleted with Delete count for no tag from then on, and a tag left without cards is not
// listed, unless the board is filtered by it; undoing the deletion counts them again.
TEST_F(FilterViewControllerTest, CardsDeletedWithDeleteAreCountedNoMore)
{
    const struct
    {
        const char* name;
        QList<int> rows;
        std::optional<QList<Tag*>> filter;
        QStringList titles;
        QStringList counts;
    } deletions[] = {
        {"one of two with #a", {0}, std::nullopt, {"#B", "#a", "#b"}, {"1", "1", "1"}},
        {"the only one with #b", {1}, std::nullopt, {"#B", "#a"}, {"1", "1"}},
        {"every card", {0, 1, 2}, std::nullopt, {}, {}},
        {"every card of the filter's tag", {2}, QList<Tag*> {upperB}, {"#B", "#a", "#b"}, {"0", "2", "1"}},
    };
    // Each case undoes its deletion and clears the filter at the end, so the next case starts
    // again from all three cards.
    for (const auto& deletion : deletions) {
        SCOPED_TRACE(deletion.name);
        board->setTagFilter(deletion.filter);
        settle();
        MacKanbanColumnController* column = controller(0);
        QSet<IndexPath> rows;
        for (const int row : deletion.rows)
            rows.insert(*column->indexPathFor(kanban->column().first()->item().at(row)));
        column->selectItems(rows);
        board->setFocus();
        // Delete goes to the focused board, which acts on the selected cards.
        QTest::keyClick(board.get(), Qt::Key_Delete);
        settle();

        open();
        EXPECT_EQ(titles(), deletion.titles);
        QStringList counts;
        for (const QLabel* badge : filter->badgeButtons())
            counts << badge->text();
        EXPECT_EQ(counts, deletion.counts);
        popover->close();

        undoManager.undo();
        settle();
        open();
        EXPECT_EQ(titles(), (QStringList {"#B", "#a", "#b"}));
        popover->close();
        board->setTagFilter(std::nullopt);
    }
}

// A check box's accessible name is the tag's name without the #.
TEST_F(FilterViewControllerTest, AScreenReaderFindsEachTagsCheckBoxByTheTagsName)
{
    FilterViewController& shown = open();
    QStringList boxes;
    for (QCheckBox* box : shown.checkButtons()) {
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(box);
        EXPECT_EQ(row->role(), QAccessible::CheckBox);
        boxes << row->text(QAccessible::Name);
    }
    EXPECT_EQ(boxes, (QStringList {"B", "a", "b"}));
    // A rename shows in the name at once.
    a->setName(QStringLiteral("c"));
    // The notice carries only the tag, and the accessible name follows the tag's current name at
    // once.
    notices.post(NotificationName::tagValueChanged, nullptr, {{QStringLiteral("affectedTag"), QVariant::fromValue(a)}});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(shown.checkButtons().at(1))->text(QAccessible::Name),
        QStringLiteral("c"));
    // And in its count's, which says whose cards it counts.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(shown.badgeButtons().at(1))
                    ->text(QAccessible::Name)
                    .endsWith(QLatin1String(" with #c")));
}

// Focus starts on the first tag's box. Space toggles that tag in the board filter, and unticking
// it again leaves no filter.
TEST_F(FilterViewControllerTest, TheKeyboardStartsOnTheFirstTagAndSpaceTicksIt)
{
    open();
    QCheckBox* first = filter->checkButtons().at(0);
    ASSERT_EQ(QApplication::focusWidget(), first);
    // Tab goes on to the next tag.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), filter->checkButtons().at(1));
    QTest::keyClick(filter->checkButtons().at(1), Qt::Key_Backtab);
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(board->tagFilter(), (QList<Tag*> {upperB}));
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(board->tagFilter(), std::nullopt);
}
