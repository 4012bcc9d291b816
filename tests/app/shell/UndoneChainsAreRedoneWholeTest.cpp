#include "Pelorins/board/ColourPopupButton.h"
#include "Pelorins/board/ColourPopupButtonMenu.h"
#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/ChecklistButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DatePickerViewController.h"
#include "Pelorins/column/AddButton.h"
#include "Pelorins/column/EditableHeaderTextField.h"
#include "Pelorins/column/KanbanColumnAddButtonItem.h"
#include "Pelorins/column/ListItemAddItemButtonCell.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/UndoManager.h"
#include "support/ExampleBoardsWindowFixture.h"
#include "support/QStringPrinting.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTimeEdit>
#include <functional>

namespace {

// Chains of steps a user undoes whole and redoes whole, steps on cards the chain made among them.
class UndoneChainsAreRedoneWhole : public ExampleBoardsWindowFixture
{
protected:
    // Every board as the user sees it, one line per stage, card and tag: the cards by identifier
    // in their stages and days, with their text, done state, due date, tags and history.
    QStringList boardsAsSeen() const
    {
        QStringList lines;
        const auto describe = [](const ListItem* card) {
            QStringList history;
            for (const ListItemHistory* entry : card->history())
                history << QString::number(entry->actionInt()) + u':' + entry->kanbanColumnUniqueIdentifier();
            const std::optional<QDateTime> due = card->dueDate();
            return QStringLiteral("  %1 \"%2\" done=%3 deleted=%4 due=%5 tags=%6 history=%7")
                .arg(card->uniqueIdentifier(),
                    card->attributedNotes() ? QString(card->attributedNotes()->string()).replace(u'\n', u'/')
                                            : QString())
                .arg(card->done())
                .arg(card->toBeDeleted())
                .arg(due ? due->toString(Qt::ISODate) : QString(), tagNames(card).join(u','), history.join(u' '));
        };
        for (const Kanban* kanban : manager.context()->fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban")))) {
            lines << kanban->title();
            for (const Tag* tag : kanban->tags())
                lines << QStringLiteral(" tag %1 %2").arg(tag->name()).arg(tag->colour());
            for (const KanbanColumn* stage : kanban->column()) {
                lines << QStringLiteral(" stage %1 %2").arg(stage->uniqueIdentifier(), stage->title());
                for (const ListItem* card : stage->item())
                    lines << describe(card);
            }
            // Today's group stays when its last card leaves, shown as an empty day.
            for (const DoneDate* day : kanban->doneDates()) {
                if (day->items().isEmpty())
                    continue;
                lines << QStringLiteral(" day %1").arg(day->doneDate().toString(Qt::ISODate));
                for (const ListItem* card : day->items())
                    lines << describe(card);
            }
        }
        return lines;
    }

    static QStringList tagNames(const ListItem* card)
    {
        QStringList names;
        for (const Tag* tag : card->tags())
            names << tag->name();
        return names;
    }

    // Tells the lines of one that the other lacks.
    static void expectSame(const QStringList& actual, const QStringList& expected, const char* after)
    {
        if (actual == expected)
            return;
        QStringList differences;
        for (const QString& line : expected)
            if (!actual.contains(line))
                differences << QStringLiteral("- ") + line;
        for (const QString& line : actual)
            if (!expected.contains(line))
                differences << QStringLiteral("+ ") + line;
        ADD_FAILURE() << "the boards after " << after << " differ (- missing, + instead):\n"
                      << differences.join(u'\n').toStdString();
    }

    UndoManager& history() const { return *window->undoManager(); }
    // Undo or Redo of the Edit menu, `times` times, or until there is nothing more to undo or redo.
    void undo(int times = maximumSteps) { chooseFromEditMenu(QStringLiteral("undo:"), times); }
    void redo(int times = maximumSteps) { chooseFromEditMenu(QStringLiteral("redo:"), times); }
    void chooseFromEditMenu(const QString& action, int times)
    {
        const bool all = times == maximumSteps;
        QAction* item = window->menuAction(action);
        ASSERT_TRUE(item);
        for (int step = 0; step < times; ++step) {
            assembly->router().validateActions();
            if (all && !item->isEnabled())
                return;
            ASSERT_TRUE(item->isEnabled()) << action.toStdString() << ' ' << step + 1;
            item->trigger();
            settle();
        }
        EXPECT_FALSE(all) << "more than " << maximumSteps << " steps";
    }
    static constexpr int maximumSteps = 50;

    // Adds a card below the selected one with Ctrl+Return, or at the foot of a stage column with
    // its add-card cell, and types its title, as a user adds one.
    ListItem* addCardBelow(ListItem* selected, const QString& title)
    {
        select(selected);
        keys(QKeySequence(QStringLiteral("Ctrl+Return")));
        return typeTitleOfNewCard(title);
    }
    ListItem* addCard(int section, const QString& title)
    {
        SectionedListView* list = column(section)->collectionView();
        const IndexPath foot {0, list->numberOfItems(0) - 1};
        list->scrollToItem(foot, SectionedListView::ScrollPosition::Bottom);
        settle();
        auto* add = qobject_cast<KanbanColumnAddButtonItem*>(list->itemWidget(foot));
        EXPECT_TRUE(add);
        if (!add)
            return nullptr;
        QTest::mouseClick(add->view()->button(), Qt::LeftButton);
        return typeTitleOfNewCard(title);
    }
    ListItem* typeTitleOfNewCard(const QString& title)
    {
        // The new card's notes take the focus once the card is in place.
        EXPECT_TRUE(QTest::qWaitFor(
            [] {
                auto* editor = qobject_cast<NotesTextView*>(QApplication::focusWidget());
                return editor && editor->string().isEmpty();
            },
            5000));
        QTest::keyClicks(QApplication::focusWidget(), title);
        leaveEditing();
        return card(title);
    }
    // Renames the tag in the tags popover.
    void renameTag(const QString& name, const QString& newName)
    {
        FilterViewController* filter = openTags();
        ASSERT_TRUE(filter);
        for (EditingTextField* field : filter->textFields()) {
            if (field->text() != name)
                continue;
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, newName);
            QTest::keyClick(field, Qt::Key_Return);
        }
        closeTags(filter);
    }
    void markDone(ListItem* shown)
    {
        QTest::mouseClick(cell(shown)->checkButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->done(); }, 5000));
        settle();
    }
};

} // namespace

// Two boards: on the first a card added, marked done with another, and a card dragged; on the
// second a card added and another marked done. All undone, then all redone, the board shown
// changing on the way: every step is back, the mark of a card the chain added too.
TEST_F(UndoneChainsAreRedoneWhole, AChainOverTwoBoardsIsRedoneWithEveryMarkOnTheCardsItAdded)
{
    ListItem* chainA = addCardBelow(card(QStringLiteral("Links")), QStringLiteral("Chain A"));
    ASSERT_TRUE(chainA);
    markDone(card(QStringLiteral("Click a card to edit it")));
    markDone(chainA);
    drag({card(QStringLiteral("Due dates"))}, column(2), {0, 0});
    const int welcomeSteps = 5;
    show(QStringLiteral("Home"));
    ListItem* chainB = addCardBelow(card(QStringLiteral("Groceries")), QStringLiteral("Chain B"));
    ASSERT_TRUE(chainB);
    markDone(card(QStringLiteral("Groceries")));
    const int homeSteps = 3;
    const QStringList done = boardsAsSeen();

    undo(homeSteps);
    show(QStringLiteral("Welcome to Pelorins"));
    undo(welcomeSteps);
    EXPECT_FALSE(history().canUndo());
    redo(welcomeSteps);
    show(QStringLiteral("Home"));
    redo(homeSteps);
    EXPECT_FALSE(history().canRedo());

    expectSame(boardsAsSeen(), done, "the chain redone");
    expectSaved("the chain redone");
}

// A card or a stage made by a step, then changed by another, each kind of step in turn: undone
// whole and redone whole, the change is back on the card or stage the redo made again.
TEST_F(UndoneChainsAreRedoneWhole, EveryKindOfStepOnACardOrStageTheChainMadeIsRedone)
{
    // Each chain's card has a title of its own.
    int cardsMade = 0;
    const auto addToWaiting = [&] { return addCard(2, QStringLiteral("Made %1").arg(++cardsMade)); };
    const auto pasteCard = [this] {
        ListItem* links = card(QStringLiteral("Links"));
        select(links);
        keys(QKeySequence::Copy);
        keys(QKeySequence::Paste);
        const QList<ListItem*> stage = links->column()->item();
        return stage.value(stage.indexOf(links) + 1);
    };
    const auto type = [this](ListItem* made, const QString& text) {
        QTest::keyClicks(edit(made), text);
        leaveEditing();
    };
    struct Chain
    {
        const char* name;
        std::function<ListItem*()> make;
        std::function<void(ListItem*)> change;
    };
    const QList<Chain> chains {
        {"an added card marked done", addToWaiting, [this](ListItem* made) { markDone(made); }},
        {"a pasted card marked done", pasteCard, [this](ListItem* made) { markDone(made); }},
        {"an added card dragged to another stage", addToWaiting,
            [this](ListItem* made) {
                drag({made}, column(0), {0, 0});
            }},
        {"an added card given a due date", addToWaiting, [this](ListItem* made) { pickDueTime(made, QTime(9, 30)); }},
        {"an added card typed into", addToWaiting, [&](ListItem* made) { type(made, QStringLiteral(" and more")); }},
        {"an added card given a hashtag", addToWaiting, [&](ListItem* made) { type(made, QStringLiteral(" #chain")); }},
        {"the tag of an added card renamed", addToWaiting,
            [&](ListItem* made) {
                type(made, QStringLiteral(" #chain"));
                renameTag(QStringLiteral("chain"), QStringLiteral("linked"));
            }},
        {"the tag typed with an added card renamed",
            [&] { return addCard(2, QStringLiteral("Made %1 #titled").arg(++cardsMade)); },
            [&](ListItem*) { renameTag(QStringLiteral("titled"), QStringLiteral("named")); }},
        {"an added card deleted", addToWaiting,
            [this](ListItem* made) {
                select(made);
                keys(QKeySequence(Qt::Key_Delete));
            }},
        {"an added card dragged in the single list", addToWaiting,
            [this](ListItem* made) {
                choose(*window, QStringLiteral("View as Single Column"));
                show(QStringLiteral("Welcome to Pelorins"));
                MacKanbanColumnController* list = columnShowing(made);
                ASSERT_TRUE(list && list->showAllSections());
                drag({made}, list, {0, 0}, list);
            }},
    };

    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        history().removeAllActions();
        // Offscreen, the window stays inactive once a list of tag completions has closed.
        QApplication::setActiveWindow(window);
        const QStringList before = boardsAsSeen();
        ListItem* made = chain.make();
        ASSERT_TRUE(made);
        const QStringList madeOnly = boardsAsSeen();
        chain.change(made);
        const QStringList changed = boardsAsSeen();
        ASSERT_NE(changed, madeOnly);

        undo();
        expectSame(boardsAsSeen(), before, "undoing all");
        redo();
        expectSame(boardsAsSeen(), changed, "redoing all");
        expectSaved("redoing all");
    }
}

// A stage made by a step, then renamed and given a card: undone whole and redone whole, the stage
// made again has its title and its card.
TEST_F(UndoneChainsAreRedoneWhole, StepsOnAStageTheChainInsertedAreRedone)
{
    selectStage(0);
    choose(*window, QStringLiteral("Insert Section After"));
    leaveEditing();
    selectStage(1);
    clickHeader(1);
    QTest::keyClicks(header(1)->editableTextField(), QStringLiteral("Inserted"));
    QTest::keyClick(header(1)->editableTextField(), Qt::Key_Return);
    settle();
    drag({card(QStringLiteral("Links"))}, column(1), {0, 0});
    const QStringList changed = boardsAsSeen();
    ASSERT_TRUE(changed.contains(
        QStringLiteral(" stage ") + board->kanbanColumns().at(1)->uniqueIdentifier() + QStringLiteral(" Inserted")));

    undo();
    redo();
    expectSame(boardsAsSeen(), changed, "redoing all");
    expectSaved("redoing all");
}

// Undoing the deletion of a stage makes its cards anew: the undo of adding one of them, and of
// steps on it, reach the card made anew.
TEST_F(UndoneChainsAreRedoneWhole, StepsOnACardWhoseStageWasDeletedAndBroughtBackReachIt)
{
    const QString renameTagActionName = MacKanbanColumnsViewController::renameTagActionName;
    const QStringList before = boardsAsSeen();
    ListItem* made = addCard(2, QStringLiteral("Made #made"));
    ASSERT_TRUE(made);
    QApplication::setActiveWindow(window);
    renameTag(QStringLiteral("made"), QStringLiteral("kept"));
    ASSERT_EQ(made->firstLineOfNotes(), QStringLiteral("Made #kept"));
    pickDueTime(made, QTime(9, 30));
    const QStringList dated = boardsAsSeen();
    selectStage(2);
    keys(QKeySequence(Qt::Key_Delete));
    ASSERT_EQ(history().undoActionName(), MacKanbanColumnsViewController::deleteSectionsActionName);

    undo(1);
    expectSame(boardsAsSeen(), dated, "undoing the deletion");
    // The date given, then the rename.
    for (int step = 0; step < maximumSteps && history().redoActionName() != renameTagActionName; ++step)
        undo(1);
    ListItem* remade = card(QStringLiteral("Made #made"));
    ASSERT_TRUE(remade) << "the rename undone on the card made anew";
    EXPECT_EQ(tagNames(remade), QStringList {"made"});
    EXPECT_FALSE(remade->dueDate());
    undo();
    expectSame(boardsAsSeen(), before, "undoing all");
    redo();
    EXPECT_EQ(history().undoActionName(), MacKanbanColumnsViewController::deleteSectionsActionName);
    undo(1);
    expectSame(boardsAsSeen(), dated, "redoing all but the deletion");
    expectSaved("redoing all but the deletion");
}

// Two stages inserted, both undone and both redone with the keys alone: a stage brought back by
// a redo does not take the keys into its title, so the next redo is a redo too.
TEST_F(UndoneChainsAreRedoneWhole, InsertedStagesAreUndoneAndRedoneByKeysAlone)
{
    const QStringList before = boardsAsSeen();
    const qsizetype stages = board->kanbanColumns().size();
    selectStage(0);
    for (int inserted = 0; inserted < 2; ++inserted) {
        keys(QKeySequence(QStringLiteral("Ctrl+Shift+K")));
        // A user's insertion edits the new title at once; Escape keeps "new column".
        ASSERT_TRUE(
            QTest::qWaitFor([] { return qobject_cast<EditableHeaderTextField*>(QApplication::focusWidget()); }, 5000));
        leaveEditing();
    }
    ASSERT_EQ(board->kanbanColumns().size(), stages + 2);
    const QStringList inserted = boardsAsSeen();

    keys(QKeySequence::Undo);
    keys(QKeySequence::Undo);
    expectSame(boardsAsSeen(), before, "undoing both");
    keys(QKeySequence::Redo);
    EXPECT_FALSE(qobject_cast<EditableHeaderTextField*>(QApplication::focusWidget()));
    keys(QKeySequence::Redo);
    expectSame(boardsAsSeen(), inserted, "redoing both");
    EXPECT_FALSE(history().canRedo());
    expectSaved("redoing both");
}

// Chains of two and three steps over two boards, undone whole with the other board shown and
// redone whole: the store file holds exactly what it held before the chain, then exactly what it
// held after, tags with their colours, identifiers and cards, and steps on a board deleted from
// the sidebar and brought back reaching its cards.
TEST_F(UndoneChainsAreRedoneWhole, ChainsOverTwoBoardsLeaveTheStoreAsItWasBeforeAndAfter)
{
    const auto typeOver = [this](const QString& title, const QString& text) {
        NotesTextView* editor = edit(card(title));
        ASSERT_TRUE(editor);
        keys(QKeySequence::SelectAll);
        QTest::keyClicks(editor, text);
        leaveEditing();
    };
    const auto recolourTag = [this](int index, int colour) {
        FilterViewController* filter = openTags();
        ASSERT_TRUE(filter);
        filter->popupButtons().at(index)->colourMenu()->actions().at(colour)->trigger();
        closeTags(filter);
    };
    const auto tickFirstBox = [this](const QString& title) {
        ListItemCellView* shown = cell(card(title));
        ASSERT_TRUE(shown);
        auto* box = qobject_cast<ChecklistButton*>(shown->noteTextView()->checkButtons().value(0));
        ASSERT_TRUE(box);
        QSignalSpy told(box, &ChecklistButton::checkUncheckLine);
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 10000));
        settle();
    };
    const QString welcome = QStringLiteral("Welcome to Pelorins");
    const QString home = QStringLiteral("Home");
    struct Chain
    {
        const char* name;
        int steps;
        std::function<void()> perform;
        QString shownWhileUndoing;
    };
    const QList<Chain> chains {
        {"a card's text replaced on one board, a checklist box ticked on the other", 2,
            [&] {
                show(home);
                typeOver(QStringLiteral("Fix the dripping tap"), QStringLiteral("Fix the tap"));
                show(welcome);
                tickFirstBox(QStringLiteral("Checklists"));
            },
            home},
        {"a tag recoloured, its only hashtag typed away, a card done on the other board", 3,
            [&] {
                show(welcome);
                recolourTag(1, 5);
                typeOver(QStringLiteral("Tags are hashtags"), QStringLiteral("Tags are words"));
                show(home);
                markDone(card(QStringLiteral("Groceries")));
            },
            welcome},
        {"a card done, a hashtag typed away on the other board, the first board deleted", 3,
            [&] {
                show(welcome);
                markDone(card(QStringLiteral("Due dates")));
                show(home);
                typeOver(QStringLiteral("Return library books"), QStringLiteral("Return the books"));
                show(welcome);
                SourceOutlineView* outline = assembly->sidebar()->outlineView();
                outline->setFocus();
                alerts.enqueueAnswer(0);
                QTest::keyClick(outline, Qt::Key_Delete);
                settle();
            },
            home},
    };

    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        history().removeAllActions();
        QApplication::setActiveWindow(window);
        expectSaved("the chain before");
        const QStringList before = storedDigest();
        chain.perform();
        expectSaved("the chain");
        const QStringList after = storedDigest();
        ASSERT_NE(after, before);

        show(chain.shownWhileUndoing);
        undo(chain.steps);
        EXPECT_FALSE(history().canUndo());
        expectSaved("the chain undone");
        StoreDigest::expectSame(storedDigest(), before, "the chain undone");
        redo(chain.steps);
        EXPECT_FALSE(history().canRedo());
        expectSaved("the chain redone");
        StoreDigest::expectSame(storedDigest(), after, "the chain redone");
    }
}
