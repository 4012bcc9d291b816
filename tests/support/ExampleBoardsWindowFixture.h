#pragma once

#include "GraphDump.h"
#include "MainWindowFixture.h"
#include "StoreDigest.h"

#include "Pelorins/board/EditingTextField.h"
#include "Pelorins/board/FilterViewController.h"
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DatePickerViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Root.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <memory>

// The program over its own store manager, which the framework's movers save through, showing the
// short example boards ("Welcome to Pelorins" first, and "Home") in a window of 1440 x 900: what a
// user does with its cards, and what the store file holds meanwhile.
class ExampleBoardsWindowFixture : public MainWindowFixture
{
protected:
    // The typing save follows the last key by half a second at most; everything else saves at
    // once. The rest is room for a loaded machine's event loop.
    static constexpr int savedWithinMilliseconds = 500 + 250;

    ExampleBoardsWindowFixture()
        : MainWindowFixture(CoreDataManager::shared())
    {
    }

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The store lives as long as the process: what an earlier test of it left goes.
        for (DisplayItem* item : manager.getRootObject(true)->children())
            if (item != plans && item != chores)
                manager.context()->deleteObject(item);
        assembly->appDelegate().importExamples(true);
        window = &openWindow();
        window->resize(1440, 900);
        board = assembly->board();
        board->animator().setFinishesAtOnce(true);
        show(QStringLiteral("Welcome to Pelorins"));
    }

    // What a restart reads: the store file, through a connection of its own.
    QStringList stored() const
    {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(manager.context()->sharedModel());
        QString error;
        if (!coordinator->addPersistentStore(manager.storePath(), &error))
            return {error};
        ManagedObjectContext context(manager.context()->sharedModel());
        if (!context.loadPersistentStore(coordinator, &error))
            return {error};
        return GraphDump::dump(context);
    }
    QStringList inMemory() const { return GraphDump::dump(*manager.context()); }
    // The user's boards as a restart shows them (StoreDigest.h), read from the store file.
    QStringList storedDigest() const
    {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(manager.context()->sharedModel());
        QString error;
        if (!coordinator->addPersistentStore(manager.storePath(), &error))
            return {error};
        ManagedObjectContext context(manager.context()->sharedModel());
        EntityModel::registerClasses(context);
        if (!context.loadPersistentStore(coordinator, &error))
            return {error};
        return StoreDigest::of(context);
    }

    // Whether the store file holds the window's graph, every change saved, within the time a
    // save may take to follow a step.
    void expectSaved(const char* after)
    {
        const bool saved = QTest::qWaitFor(
            [this] { return !manager.context()->hasChanges() && stored() == inMemory(); }, savedWithinMilliseconds);
        if (saved)
            return;
        QStringList missing;
        const QStringList file = stored();
        for (const QString& line : inMemory())
            if (!file.contains(line))
                missing << line;
        ADD_FAILURE() << "not in the store file after " << after << ":\n"
                      << missing.join(QLatin1Char('\n')).toStdString();
    }

    void show(const QString& title)
    {
        for (Kanban* kanban : manager.context()->fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban"))))
            if (kanban->title() == title)
                selectInSidebar(kanban);
        settle();
        for (MacKanbanColumnController* column : board->columnControllers())
            column->collectionView()->setAnimationDuration(0);
    }
    static void settle()
    {
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }

    MacKanbanColumnController* column(int section) const { return board->columnControllerFor(section); }
    ListItem* card(const QString& title) const
    {
        for (MacKanbanColumnController* column : board->columnControllers())
            for (int section = 0; section < column->collectionView()->numberOfSections(); ++section)
                for (int row = 0; row < column->collectionView()->numberOfItems(section); ++row)
                    if (ListItem* shown = column->itemFor({section, row}); shown && shown->firstLineOfNotes() == title)
                        return shown;
        ADD_FAILURE() << "no card " << title.toStdString();
        return nullptr;
    }
    MacKanbanColumnController* columnShowing(ListItem* shown) const
    {
        for (MacKanbanColumnController* column : board->columnControllers())
            if (column->indexPathFor(shown))
                return column;
        return nullptr;
    }
    ListItemCellView* cell(ListItem* shown) const
    {
        MacKanbanColumnController* column = columnShowing(shown);
        return column ? column->cellShowing(shown) : nullptr;
    }

    // A click on the card's row beside its text, as the pointer gives it; with Ctrl it joins the
    // selection.
    void select(ListItem* shown, Qt::KeyboardModifiers modifiers = {})
    {
        MacKanbanColumnController* column = columnShowing(shown);
        ASSERT_TRUE(column);
        SectionedListView* list = column->collectionView();
        const IndexPath path = *column->indexPathFor(shown);
        list->scrollToItem(path, SectionedListView::ScrollPosition::Centre);
        settle();
        const QPoint point(3, list->itemFrame(path).center().y() - list->contentOffset());
        QWidget* target = list->viewport()->childAt(point);
        if (!target || target->inherits("QTextEdit") || target->parentWidget()->inherits("QTextEdit"))
            target = list->viewport();
        QTest::mouseClick(target, Qt::LeftButton, modifiers, target->mapFrom(list->viewport(), point));
        settle();
    }
    static void keys(const QKeySequence& sequence)
    {
        QTest::keySequence(QApplication::focusWidget(), sequence);
        settle();
    }
    // The card's notes, being edited, with the caret at their end.
    NotesTextView* edit(ListItem* shown)
    {
        ListItemCellView* shownIn = cell(shown);
        EXPECT_TRUE(shownIn);
        NotesTextView* editor = shownIn ? shownIn->noteTextView() : nullptr;
        if (!editor)
            return nullptr;
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        settle();
        return editor;
    }
    // Opens the card's due-date popover with its badge, picks the time and closes the popover.
    void pickDueTime(ListItem* dated, QTime time)
    {
        ListItemCellView* shown = cell(dated);
        ASSERT_TRUE(shown);
        QTest::mouseClick(shown->showDateButton(), Qt::LeftButton);
        settle();
        ASSERT_TRUE(shown->datePicker());
        shown->datePicker()->timePicker()->setTime(time);
        settle();
        shown->datePicker()->window()->close();
        settle();
    }
    void leaveEditing()
    {
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Escape);
        settle();
    }

    // Drags the cards from their column to the row of `to`, as the lists' drag would: the source
    // writes the drag, the target follows the pointer and takes the drop where it proposed, the
    // source hears the end. (Offscreen a drop event names no source list: the drop is handed over
    // as the target's list hands it.)
    void drag(const QList<ListItem*>& cards, MacKanbanColumnController* to, const IndexPath& at,
        MacKanbanColumnController* from = nullptr)
    {
        if (!from)
            from = columnShowing(cards.first());
        ASSERT_TRUE(from);
        QList<IndexPath> paths;
        for (ListItem* dragged : cards)
            paths << *from->indexPathFor(dragged);
        std::unique_ptr<QMimeData> data(from->mimeDataForItems(from->collectionView(), paths));
        from->dragWillBegin(from->collectionView(), QSet<IndexPath>(paths.cbegin(), paths.cend()), paths.first());
        SectionedListView* list = to->collectionView();
        QWidget* viewport = list->viewport();
        const QRect frame = list->itemFrame(at);
        const QPoint point(viewport->width() / 2, frame.top() + frame.height() / 4 - list->contentOffset());
        QDragEnterEvent enter(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        ASSERT_TRUE(move.isAccepted());
        ASSERT_EQ(to->lastProposedDropIndexPath(), at);
        const bool dropped = to->acceptDrop(
            list, data.get(), at, SectionedListViewDragDelegate::DropOperation::Before, from->collectionView());
        from->dragEnded(from->collectionView(), dropped ? Qt::MoveAction : Qt::IgnoreAction);
        settle();
    }

    ListItemHeaderCellView* header(int section) const { return column(section)->topHeaderView(); }
    static QPoint titlePoint() { return QPoint(60, 19); }
    void clickHeader(int section)
    {
        QTest::mouseClick(header(section), Qt::LeftButton, {}, titlePoint());
        settle();
    }
    // The stage column alone selected, as a click on its header selects it once a card was.
    void selectStage(int section)
    {
        select(card(QStringLiteral("Links")));
        clickHeader(section);
    }

    FilterViewController* openTags()
    {
        assembly->router().validateActions();
        QTest::mouseClick(window->tagsButton(), Qt::LeftButton);
        auto* filter = window->findChild<FilterViewController*>();
        EXPECT_TRUE(filter);
        if (filter) {
            filter->animator().setFinishesAtOnce(true);
            QTest::mouseClick(filter->editButton(), Qt::LeftButton);
        }
        settle();
        return filter;
    }
    void closeTags(FilterViewController* filter)
    {
        filter->window()->close();
        settle();
    }
    MainWindowController* window = nullptr;
    MacKanbanColumnsViewController* board = nullptr;
};
