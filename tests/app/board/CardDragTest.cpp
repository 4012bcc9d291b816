/*
 * Tests dragging cards between columns, within the one list and into days. The drags are driven by
 * calling the column controllers' drag-delegate methods directly: mimeDataForItems and
 * dragWillBegin, drag enter and move events on the viewport, acceptDrop and dragEnded. The tests
 * check the proposed drop position, the gap the layout opens, where cards land, their history
 * entries, refusals, and the undo step each drag leaves. A drag opens with startDrag and closes
 * with endDrag, which clears the proposal and the gap. The subclass CardDragOnDisplay runs real
 * drag sessions. It queues timed mouse events before the press, because the drag runs its own
 * event loop, and it skips itself on the offscreen platform.
 */
#include "CardBoardFixture.h"

#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/KanbanColumnCollectionViewFlowLayout.h"
#include "Pelorins/common/AppConstants.h"
#include "PelorinsKit/board/CardHistory.h"
#include "PelorinsKit/board/CardPlacement.h"
#include "PelorinsKit/model/ListItemAction.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/widgets/DragPictureWindow.h"

#include <QCursor>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace {

using Operation = SectionedListViewDragDelegate::DropOperation;

class CardDrag : public CardBoardFixture
{
protected:
    // Starts a drag of the rows out of the column as its list would; the data it carries.
    static std::unique_ptr<QMimeData> startDrag(MacKanbanColumnController* column, const QList<IndexPath>& paths)
    {
        // The caller owns the returned data, so tests keep it alive until endDrag while the events
        // and drops below point at it.
        std::unique_ptr<QMimeData> data(column->mimeDataForItems(column->collectionView(), paths));
        // The column takes the dragged paths as a set, and the first path listed is passed as the
        // third argument.
        column->dragWillBegin(column->collectionView(), QSet<IndexPath>(paths.cbegin(), paths.cend()), paths.first());
        return data;
    }

    // The pointer of a drag at `fraction` of the row's height, in the list's viewport.
    static QPoint pointIn(MacKanbanColumnController* column, const IndexPath& path, qreal fraction)
    {
        SectionedListView* list = column->collectionView();
        const QRect frame = list->itemFrame(path);
        // The point is horizontally centred, and its y is taken down `fraction` of the row from
        // the row's top, less the scroll offset. For a frame top of 100, a height of 60, a
        // fraction of 0.75 and an offset of 20, y is 100 + 45 - 20 = 125. A fraction above 1
        // reaches below the row.
        return {list->viewport()->width() / 2, frame.top() + int(frame.height() * fraction) - list->contentOffset()};
    }

    // A drag moving over the list at the point: what the column proposes.
    static std::optional<IndexPath> dragOver(
        MacKanbanColumnController* column, const QPoint& point, const QMimeData* data)
    {
        // The application sends a drag's moves to the widget that accepted its entry.
        QWidget* viewport = column->collectionView()->viewport();
        QDragEnterEvent enter(point, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(point, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // A refused move yields nullopt, so EXPECT_FALSE on the result means the column did not
        // take the drag.
        return move.isAccepted() ? column->lastProposedDropIndexPath() : std::nullopt;
    }

    static bool drop(MacKanbanColumnController* target, const QMimeData* data, const IndexPath& path,
        MacKanbanColumnController* source)
    {
        // Drops are always made before the given path. A null source passes a null list.
        return target->acceptDrop(
            target->collectionView(), data, path, Operation::Before, source ? source->collectionView() : nullptr);
    }

    static void endDrag(MacKanbanColumnController* source, Qt::DropAction action)
    {
        // IgnoreAction closes an abandoned drag, and MoveAction closes one that a list took.
        source->dragEnded(source->collectionView(), action);
        settle();
    }
};

} // namespace

TEST_F(CardDrag, ThePointerCorrectsTheProposedDropPosition)
{
    Kanban* kanban = boardWithCards("A", {3, 3});
    show(kanban);
    MacKanbanColumnController* source = controller(1);
    MacKanbanColumnController* target = controller(0);
    const auto data = startDrag(source, {{0, 0}});

    struct Case
    {
        const char* name;
        IndexPath row;
        qreal fraction;
        IndexPath expected;
    };
    // In a three-card column, the lower half of row 1 proposes row 2, and the lower half of row 2
    // proposes row 3, the add cell's row. The add cell's own lower half, and a point three rows
    // below it, still propose row 3, so nothing is proposed past the add cell.
    const QList<Case> cases {
        {"upper half of a card", {0, 1}, 0.25, {0, 1}},
        {"lower half of a card", {0, 1}, 0.75, {0, 2}},
        {"lower half of the last card", {0, 2}, 0.75, {0, 3}},
        {"lower half of the add cell", {0, 3}, 0.75, {0, 3}},
        {"past the add cell", {0, 3}, 3.0, {0, 3}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(dragOver(target, pointIn(target, test.row, test.fraction), data.get()), test.expected);
    }

    // Today's spacer of an empty done column stays where it is.
    MacKanbanColumnController* done = controller(2);
    ASSERT_TRUE(done->pathIsEmptyCell({0, 0}));
    EXPECT_EQ(dragOver(done, pointIn(done, {0, 0}, 0.75), data.get()), (IndexPath {0, 0}));
    endDrag(source, Qt::IgnoreAction);

    // In the one list the last card of a stage proposes the first row of the next stage.
    board.reset();
    showAsOneList(kanban);
    MacKanbanColumnController* list = oneList();
    ASSERT_TRUE(list);
    const auto inList = startDrag(list, {{1, 0}});
    EXPECT_EQ(dragOver(list, pointIn(list, {0, 2}, 0.75), inList.get()), (IndexPath {1, 0}));
    // Within a stage, the lower half of a card still proposes the next row of that stage.
    EXPECT_EQ(dragOver(list, pointIn(list, {0, 1}, 0.75), inList.get()), (IndexPath {0, 2}));
    endDrag(list, Qt::IgnoreAction);
}

TEST_F(CardDrag, TheGapIsBuiltAgainOnlyWhenTheProposalChanges)
{
    Kanban* kanban = boardWithCards("A", {3, 1});
    show(kanban);
    MacKanbanColumnController* target = controller(0);
    const auto data = startDrag(controller(1), {{0, 0}});

    dragOver(target, pointIn(target, {0, 1}, 0.2), data.get());
    // The layout's address is kept so the test can see whether the layout object was replaced.
    const KanbanColumnCollectionViewFlowLayout* first = &target->collectionViewLayout();
    EXPECT_TRUE(first->dragging());
    EXPECT_EQ(first->proposedDropIndexPath(), (IndexPath {0, 1}));
    // A point at 0.4 is still in the upper half and proposes {0, 1} again, so the layout must stay
    // the same object.
    dragOver(target, pointIn(target, {0, 1}, 0.4), data.get());
    EXPECT_EQ(&target->collectionViewLayout(), first);
    // At 0.8 the proposal changes to {0, 2}, which builds a new layout.
    dragOver(target, pointIn(target, {0, 1}, 0.8), data.get());
    EXPECT_NE(&target->collectionViewLayout(), first);
    EXPECT_EQ(target->collectionViewLayout().proposedDropIndexPath(), (IndexPath {0, 2}));
    ASSERT_TRUE(target->collectionView()->listLayout().dropGap());

    endDrag(controller(1), Qt::IgnoreAction);
    // Ending the drag clears both the gap and the proposal.
    EXPECT_FALSE(target->collectionView()->listLayout().dropGap());
    EXPECT_FALSE(target->lastProposedDropIndexPath());
}

TEST_F(CardDrag, CardsDroppedFromAnotherColumnMoveWithHistoryAndOneUndoStep)
{
    Kanban* kanban = boardWithCards("A", {3, 2});
    KanbanColumn* a = kanban->column().at(0);
    KanbanColumn* b = kanban->column().at(1);
    const QList<ListItem*> fromA = a->item();
    const QList<ListItem*> inB = b->item();
    show(kanban);

    // Rows 0 and 2 of A are dragged together, and row 1 is left behind.
    const auto data = startDrag(controller(0), {{0, 0}, {0, 2}});
    ASSERT_TRUE(drop(controller(1), data.get(), {0, 1}, controller(0)));
    endDrag(controller(0), Qt::MoveAction);
    // Both cards are inserted at row 1 of B in their order in A, giving b0, a0, a2, b1.
    EXPECT_EQ(b->item(), (QList<ListItem*> {inB.at(0), fromA.at(0), fromA.at(2), inB.at(1)}));
    EXPECT_EQ(a->item(), QList<ListItem*> {fromA.at(1)});
    EXPECT_EQ(shownCards(controller(1)), b->item());
    EXPECT_EQ(newestEntry(fromA.at(0))->action(), ListItemAction::moved);
    EXPECT_EQ(newestEntry(fromA.at(2))->kanbanColumnUniqueIdentifier(), b->uniqueIdentifier());
    // Both cards move in one undo step, named in the plural.
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Move Cards"));

    undoManager.undo();
    settle();
    // Undo also restores A's original order, with a1 back between a0 and a2.
    EXPECT_EQ(a->item(), fromA);
    EXPECT_EQ(b->item(), inB);
    EXPECT_EQ(shownCards(controller(0)), fromA);

    undoManager.redo();
    settle();
    EXPECT_EQ(b->item(), (QList<ListItem*> {inB.at(0), fromA.at(0), fromA.at(2), inB.at(1)}));
}

TEST_F(CardDrag, DropsFromElsewhereAreRefused)
{
    Kanban* kanban = boardWithCards("A", {2, 2});
    Kanban* other = boardWithCards("B", {1});
    show(kanban);
    MacKanbanColumnController* target = controller(1);
    const QPoint over = pointIn(target, {0, 0}, 0.25);

    QMimeData text;
    text.setText(QStringLiteral("a card"));
    QMimeData foreign;
    // The data carries the card type, but it names a card on another board.
    foreign.setData(listItemPasteboardType, other->column().first()->item().first()->objectIDURI().toString().toUtf8());
    EXPECT_FALSE(dragOver(target, over, &text));
    EXPECT_FALSE(dragOver(target, over, &foreign));
    // Both plain text and a card from the other board are refused, before our own drag starts and
    // while it runs.
    EXPECT_FALSE(drop(target, &foreign, {0, 0}, nullptr));

    const auto ours = startDrag(controller(0), {{0, 0}});
    EXPECT_FALSE(dragOver(target, over, &foreign));
    EXPECT_FALSE(drop(target, &foreign, {0, 0}, controller(0)));
    // Another program's drag carries no source list.
    EXPECT_FALSE(drop(target, ours.get(), {0, 0}, nullptr));
    endDrag(controller(0), Qt::IgnoreAction);
    EXPECT_EQ(kanban->column().at(1)->item().size(), 2);
    // A refused drop leaves the stage unchanged and adds no undo step.
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(CardDrag, InTheFilteredOneListADropLandsAfterTheCardShownAboveIt)
{
    Kanban* kanban = build.addBoard(QStringLiteral("T"), {QStringLiteral("S1"), QStringLiteral("S2")});
    Tag* tag = build.addTag(kanban, QStringLiteral("t"));
    KanbanColumn* stage = kanban->column().at(0);
    ListItem* c1 = addCard(stage, QStringLiteral("c1"), {tag});
    ListItem* c2 = addCard(stage, QStringLiteral("c2"));
    ListItem* c3 = addCard(stage, QStringLiteral("c3"), {tag});
    ListItem* c4 = addCard(stage, QStringLiteral("c4"), {tag});
    ListItem* moved = addCard(kanban->column().at(1), QStringLiteral("moved"), {tag});
    showAsOneList(kanban);
    board->setTagFilter(QList<Tag*> {tag});
    settle();
    MacKanbanColumnController* list = oneList();
    ASSERT_TRUE(list);
    // The filter hides c2, so the stage section shows c1, c3 and c4, and row 1 is c3.
    ASSERT_EQ(list->itemFor({0, 1}), c3);

    const auto data = startDrag(list, {{1, 0}});
    // Shown row 2 is c4. The dropped card lands right after c3, which is model index 3, ahead of
    // c4.
    ASSERT_TRUE(drop(list, data.get(), {0, 2}, list));
    endDrag(list, Qt::MoveAction);
    EXPECT_EQ(stage->item(), (QList<ListItem*> {c1, c2, c3, moved, c4}));
    EXPECT_EQ(list->itemFor({0, 2}), moved);
}

TEST_F(CardDrag, InTheOneListCardsFromAboveAndBelowKeepTheirOrder)
{
    Kanban* kanban = boardWithCards("A", {2, 2, 2});
    const QList<KanbanColumn*> stages = kanban->column();
    ListItem* fromAbove = stages.at(0)->item().at(1);
    ListItem* fromBelow = stages.at(2)->item().at(0);
    const QList<ListItem*> middle = stages.at(1)->item();
    showAsOneList(kanban);
    MacKanbanColumnController* list = oneList();
    ASSERT_TRUE(list);

    // The card from below is listed first in the drag.
    const auto data = startDrag(list, {{2, 0}, {0, 1}});
    ASSERT_TRUE(drop(list, data.get(), {1, 1}, list));
    endDrag(list, Qt::MoveAction);
    // The cards land in board order, fromAbove then fromBelow, whatever order the drag listed them
    // in.
    EXPECT_EQ(stages.at(1)->item(), (QList<ListItem*> {middle.at(0), fromAbove, fromBelow, middle.at(1)}));
    for (ListItem* card : {fromAbove, fromBelow}) {
        EXPECT_EQ(newestEntry(card)->action(), ListItemAction::moved);
        EXPECT_EQ(newestEntry(card)->kanbanColumnUniqueIdentifier(), stages.at(1)->uniqueIdentifier());
    }
    // The selection covers both dropped cards at their new rows.
    EXPECT_EQ(selection(list), (QSet<IndexPath> {{1, 1}, {1, 2}}));
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Move Cards"));
    // Saves are counted from here, so the test can see that undo saves again.
    const int savesAfter = saves;

    undoManager.undo();
    settle();
    EXPECT_EQ(stages.at(0)->item().at(1), fromAbove);
    EXPECT_EQ(stages.at(2)->item().at(0), fromBelow);
    EXPECT_EQ(stages.at(1)->item(), middle);
    EXPECT_EQ(list->itemFor({0, 1}), fromAbove);
    EXPECT_GT(saves, savesAfter);

    undoManager.redo();
    settle();
    EXPECT_EQ(stages.at(1)->item(), (QList<ListItem*> {middle.at(0), fromAbove, fromBelow, middle.at(1)}));

    // Within one section it is a rearrangement.
    undoManager.undo();
    settle();
    const auto again = startDrag(list, {{1, 1}});
    ASSERT_TRUE(drop(list, again.get(), {1, 0}, list));
    endDrag(list, Qt::MoveAction);
    EXPECT_EQ(stages.at(1)->item(), (QList<ListItem*> {middle.at(1), middle.at(0)}));
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Rearrange Cards"));
}

TEST_F(CardDrag, ADoneCardDroppedIntoAStageIsOpenAndADaySectionTakesNoDrop)
{
    Kanban* kanban = boardWithCards("A", {1, 1});
    // With two stages, the done column is controller(2), and its section 0 is today.
    DoneDate* group = build.addDoneGroup(kanban, CardPlacement::today());
    ListItem* done = build.addDoneCard(kanban, group);
    show(kanban);

    const auto data = startDrag(controller(2), {{0, 0}});
    ASSERT_TRUE(drop(controller(0), data.get(), {0, 0}, controller(2)));
    endDrag(controller(2), Qt::MoveAction);
    EXPECT_FALSE(done->done());
    // The card also leaves its day group.
    EXPECT_FALSE(done->parentDoneGroup());
    EXPECT_EQ(kanban->column().first()->item().first(), done);

    undoManager.undo();
    settle();
    ASSERT_TRUE(done->done());

    board.reset();
    showAsOneList(kanban);
    MacKanbanColumnController* list = oneList();
    ASSERT_TRUE(list);
    // In the one list the sections are the two stages and then today, so {2, 0} is the done card.
    const auto inList = startDrag(list, {{2, 0}});
    // A drag over a day section is refused, while a drag over a stage is taken.
    EXPECT_FALSE(dragOver(list, pointIn(list, {2, 0}, 0.25), inList.get()));
    EXPECT_TRUE(dragOver(list, pointIn(list, {1, 0}, 0.25), inList.get()));
    ASSERT_TRUE(drop(list, inList.get(), {1, 0}, list));
    endDrag(list, Qt::MoveAction);
    EXPECT_FALSE(done->done());
    EXPECT_EQ(kanban->column().at(1)->item().first(), done);
    EXPECT_EQ(list->itemFor({1, 0}), done);

    undoManager.undo();
    settle();
    EXPECT_TRUE(done->done());
    // Undo files the card back into today's group.
    EXPECT_EQ(done->parentDoneGroup(), CardPlacement::groupOn(kanban, CardPlacement::today()));
    EXPECT_EQ(list->itemFor({2, 0}), done);
}

TEST_F(CardDrag, ADragReleasedOverADayHeaderIsRoutedThereOnlyWhenNoListTookIt)
{
    Kanban* kanban = boardWithCards("A", {2});
    const QDateTime earlier = LocalDays::start(-3);
    DoneDate* group = build.addDoneGroup(kanban, earlier);
    build.addDoneCard(kanban, group);
    show(kanban);
    MacKanbanColumnController* done = controller(1);
    // The two sections are today and the day three days back, so header 1 belongs to the earlier
    // day.
    ASSERT_EQ(done->collectionView()->numberOfSections(), 2);
    SectionedListView* doneList = done->collectionView();
    const QRect header = doneList->headerFrame(1);
    const QPoint overHeader
        = doneList->viewport()->mapToGlobal(QPoint(40, header.center().y() - doneList->contentOffset()));
    // The pointer is placed over that day's header. Platforms that cannot move the pointer skip
    // the test.
    QCursor::setPos(overHeader);
    if (QCursor::pos() != overHeader)
        GTEST_SKIP() << "this platform does not move the pointer";
    ListItem* card = kanban->column().first()->item().first();

    startDrag(controller(0), {{0, 0}});
    // A drag that ended with MoveAction was taken by a list, so it is not routed to the header.
    endDrag(controller(0), Qt::MoveAction);
    EXPECT_FALSE(card->done());

    startDrag(controller(0), {{0, 0}});
    // With IgnoreAction, no list took the drag, and the card is filed into the day under the
    // pointer, at row 0 of section 1.
    endDrag(controller(0), Qt::IgnoreAction);
    EXPECT_TRUE(card->done());
    EXPECT_EQ(card->parentDoneGroup(), group);
    EXPECT_EQ(done->itemFor({1, 0}), card);
    EXPECT_FALSE(controller(0)->draggingIndexPaths());
}

// A real drag session: QDrag does nothing under the offscreen platform, so these run on a display
// (the ctest case CardDrag.OnVirtualDisplay, under xvfb-run with QT_QPA_PLATFORM=xcb).
namespace {

class CardDragOnDisplay : public CardDrag
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "a drag needs a display: run under xvfb-run with QT_QPA_PLATFORM=xcb";
    }

    void showOnScreen(Kanban* kanban)
    {
        show(kanban);
        // Placing the window at the origin keeps it on the display, so the mapped pointer
        // positions fall inside it.
        board->move(0, 0);
        (void)QTest::qWaitForWindowExposed(board.get());
        settle();
    }

    // Where the row's left edge is, in the board window.
    QPoint rowPoint(MacKanbanColumnController* column, const IndexPath& path, qreal fraction) const
    {
        // The point sits 4 px in from the row's left edge, at the height pointIn gives, mapped
        // into board coordinates.
        return column->collectionView()->viewport()->mapTo(board.get(), QPoint(4, pointIn(column, path, fraction).y()));
    }

    QPoint headerPoint(MacKanbanColumnController* column, int section) const
    {
        SectionedListView* list = column->collectionView();
        const int y = list->headerFrame(section).center().y() - list->contentOffset();
        // The point is 60 px in from the header's left edge, at the header's vertical centre in
        // the viewport, mapped into the board.
        return list->viewport()->mapTo(board.get(), QPoint(60, y));
    }

    void sendMouse(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, point, board->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        // The event is sent to the board's QWindow, so Qt delivers it to whichever widget is under
        // the point.
        QApplication::sendEvent(board->windowHandle(), &event);
    }

    // Presses at `from`, and from inside the drag's own event loop moves to `to`, runs `during`
    // there, and releases. The screen's pointer goes to `to` as well, as a user's does, so the
    // picture of the dragged cards lies under the drop point.
    void dragFromTo(const QPoint& from, const QPoint& to, const std::function<void()>& during)
    {
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The first move arrives 6 px above `to`, so the target sees the pointer move before it
        // comes to rest on the drop point.
        QTimer::singleShot(150, [=, this] { sendMouse(QEvent::MouseMove, to - QPoint(0, 6), Qt::LeftButton); });
        QTimer::singleShot(300, [=, this] {
            QCursor::setPos(board->mapToGlobal(to));
            sendMouse(QEvent::MouseMove, to, Qt::LeftButton);
        });
        // Once the picture has followed the pointer, the drop target is looked up again.
        QTimer::singleShot(400, [=, this] { sendMouse(QEvent::MouseMove, to, Qt::LeftButton); });
        // `during` runs at 450 ms, after the last move and before the release, while the drag is
        // still over the target.
        QTimer::singleShot(450, [=] { during(); });
        QTimer::singleShot(500, [=, this] { sendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton); });
        // This 30 px move goes past Qt's default start distance of 10 px and starts the drag. The
        // drag's own loop then runs the timers queued above.
        sendMouse(QEvent::MouseMove, from + QPoint(0, 30), Qt::LeftButton);
        settle();
    }
};

} // namespace

TEST_F(CardDragOnDisplay, ACardDraggedToTheNextStageLandsWhereTheGapOpened)
{
    Kanban* kanban = boardWithCards("A", {3, 2});
    ListItem* card = kanban->column().at(0)->item().at(0);
    const QList<ListItem*> second = kanban->column().at(1)->item();
    showOnScreen(kanban);

    std::optional<IndexPath> proposed;
    bool gapOpen = false;
    dragFromTo(rowPoint(controller(0), {0, 0}, 0.5), rowPoint(controller(1), {0, 1}, 0.25), [&] {
        proposed = controller(1)->lastProposedDropIndexPath();
        gapOpen = controller(1)->collectionView()->listLayout().dropGap().has_value();
    });
    (void)QTest::qWaitFor([&] { return kanban->column().at(1)->item().contains(card); });

    // The proposal and the gap are read during the drag, because both are cleared once it ends.
    EXPECT_EQ(proposed, (IndexPath {0, 1}));
    EXPECT_TRUE(gapOpen);
    EXPECT_EQ(kanban->column().at(1)->item(), (QList<ListItem*> {second.at(0), card, second.at(1)}));
    EXPECT_EQ(shownCards(controller(1)), kanban->column().at(1)->item());
    // A single card gives the singular step name.
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Move Card"));
    EXPECT_FALSE(controller(1)->collectionView()->listLayout().dropGap());
    EXPECT_FALSE(controller(0)->draggingIndexPaths());
}

// Into an earlier day, or into today while it has no card and shows its placeholder: the card
// comes out the one chosen card, drawn so, as cards dropped into a stage do.
TEST_F(CardDragOnDisplay, ACardDroppedOnADayHeaderIsFiledIntoThatDayAndChosen)
{
    // The earlier day's header is section 1, and today's is section 0. Each pass builds a new
    // board and window.
    for (const int day : {1, 0}) {
        SCOPED_TRACE(day == 0 ? "today" : "an earlier day");
        board.reset();
        Kanban* kanban = boardWithCards(day == 0 ? "T" : "E", {2});
        // The done group is two days back, so today has no card and shows its placeholder in
        // section 0.
        DoneDate* group = build.addDoneGroup(kanban, LocalDays::start(-2));
        build.addDoneCard(kanban, group);
        ListItem* card = kanban->column().at(0)->item().at(1);
        showOnScreen(kanban);
        MacKanbanColumnController* done = controller(1);
        ASSERT_EQ(done->collectionView()->numberOfSections(), 2);
        // A card is selected first, so the test can see that the selection leaves the source
        // column.
        clickRow(controller(0), {0, 0});

        dragFromTo(rowPoint(controller(0), {0, 1}, 0.5), headerPoint(done, day), [] {});
        (void)QTest::qWaitFor([&] { return card->done(); });

        if (day == 1) {
            EXPECT_EQ(card->parentDoneGroup(), group);
            EXPECT_EQ(group->items().first(), card);
        }
        // The dropped card is row 0 of the section whose header it was dropped on.
        EXPECT_EQ(done->itemFor({day, 0}), card);
        EXPECT_EQ(selection(done), (QSet<IndexPath> {{day, 0}}));
        EXPECT_TRUE(selection(controller(0)).isEmpty());
        ListItemCellView* shown = done->cellShowing(card);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isSelected());
    }
}

TEST_F(CardDragOnDisplay, ACardPressedOnItsTitleAndMovedIsDraggedWhileAClickThereEditsIt)
{
    Kanban* kanban = boardWithCards("A", {2, 1});
    ListItem* moved = kanban->column().at(0)->item().at(0);
    ListItem* clicked = kanban->column().at(0)->item().at(1);
    const QList<ListItem*> second = kanban->column().at(1)->item();
    showOnScreen(kanban);
    board->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(board.get()));
    // A point on the first line of the card's text, where the title is.
    const auto titlePoint = [&](ListItem* card) {
        ListItemCellView* shown = controller(0)->cellShowing(card);
        EXPECT_TRUE(shown);
        QWidget* text = shown->noteTextView()->viewport();
        // At (30, 12) in the notes viewport, the point is on the first line of text and past its
        // first character.
        return text->mapTo(board.get(), QPoint(30, 12));
    };

    dragFromTo(titlePoint(moved), rowPoint(controller(1), {0, 0}, 0.25), [] {});
    (void)QTest::qWaitFor([&] { return kanban->column().at(1)->item().contains(moved); });
    EXPECT_EQ(kanban->column().at(1)->item(), (QList<ListItem*> {moved, second.at(0)}));
    EXPECT_EQ(kanban->column().at(0)->item(), (QList<ListItem*> {clicked}));
    ListItemCellView* dropped = controller(1)->cellShowing(moved);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->isSelected());
    EXPECT_FALSE(dropped->noteTextView()->isFirstResponder()) << "the dropped card is not being edited";

    board->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(board.get()));
    const QPoint click = titlePoint(clicked);
    sendMouse(QEvent::MouseButtonPress, click, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, click, Qt::NoButton);
    settle();
    ListItemCellView* shown = controller(0)->cellShowing(clicked);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->noteTextView()->isFirstResponder()) << "a click without moving edits the card";
    EXPECT_TRUE(shown->isSelected());
    // The click is 30 px in from the left, so the caret is placed past position 0.
    EXPECT_GT(shown->noteTextView()->textCursor().position(), 0) << "the caret lands where the click was";
    EXPECT_EQ(kanban->column().at(0)->item(), (QList<ListItem*> {clicked}));
}

// Held at the board's right edge, a dragged card carries the board sideways to the stages beyond
// the window, at its left edge back again, and drops where it is let go.
TEST_F(CardDragOnDisplay, ACardHeldAtTheBoardsEdgeScrollsTheBoardSideways)
{
    Kanban* kanban = boardWithCards("A", {2, 1, 1, 1, 1, 1});
    ListItem* card = kanban->column().at(0)->item().at(0);
    makeBoard();
    // A board 700 wide with six stages needs horizontal scrolling; the assertion requires more
    // than 600 of scroll range.
    board->resize(700, 600);
    showOnScreen(kanban);
    QScrollBar* bar = board->scrollView()->horizontalScrollBar();
    QWidget* viewport = board->scrollView()->viewport();
    ASSERT_GT(bar->maximum(), 600);
    ASSERT_EQ(bar->value(), 0);
    const QPoint from = rowPoint(controller(0), {0, 0}, 0.5);
    const auto edge = [&](int x) { return viewport->mapToGlobal(QPoint(x, viewport->height() / 2)); };
    int atRight = 0;
    int atLeft = 0;
    int landing = -1;
    QCursor::setPos(board->mapToGlobal(from));
    settle();
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Unlike dragFromTo, this drag is steered by moving the real pointer. It rests 4 px inside the
    // right edge from 150 ms to 1650 ms, which is 1.5 s.
    QTimer::singleShot(150, [&] { QCursor::setPos(edge(viewport->width() - 4)); });
    QTimer::singleShot(1650, [&] {
        atRight = bar->value();
        QCursor::setPos(edge(4));
    });
    // After 300 ms at the left edge, the value is recorded and the pointer goes to the middle, so
    // edge scrolling stops.
    QTimer::singleShot(1950, [&] {
        atLeft = bar->value();
        QCursor::setPos(edge(viewport->width() / 2));
    });
    // Let go over the right-most stage now wholly in view.
    QTimer::singleShot(2100, [&] {
        // Sections are checked in ascending order, so `landing` ends as the right-most stage
        // wholly inside the viewport.
        for (int section = 0; section < 6; ++section) {
            const QRect shown(controller(section)->containerView()->mapTo(viewport, QPoint(0, 0)),
                controller(section)->containerView()->size());
            if (shown.left() >= 0 && shown.right() < viewport->width())
                landing = section;
        }
        if (landing < 0)
            return;
        const QPoint target = rowPoint(controller(landing), {0, 0}, 0.25);
        QCursor::setPos(board->mapToGlobal(target));
        sendMouse(QEvent::MouseMove, target, Qt::LeftButton);
    });
    QTimer::singleShot(2250, [&] {
        // The move is repeated so that the drop target is looked up again with the pointer at
        // rest.
        if (landing >= 0)
            sendMouse(QEvent::MouseMove, rowPoint(controller(landing), {0, 0}, 0.25), Qt::LeftButton);
    });
    QTimer::singleShot(
        2350, [&] { sendMouse(QEvent::MouseButtonRelease, board->mapFromGlobal(QCursor::pos()), Qt::NoButton); });
    sendMouse(QEvent::MouseMove, from + QPoint(0, 30), Qt::LeftButton);
    settle();

    EXPECT_GE(atRight, 300) << "held at the right edge for 1.5 s";
    EXPECT_LT(atLeft, atRight) << "held at the left edge";
    // A landing of 2 or more means a stage that started out beyond the window came into view.
    ASSERT_GE(landing, 2) << "a stage that was beyond the window is in view";
    (void)QTest::qWaitFor([&] { return card->column() == kanban->column().at(landing); });
    EXPECT_EQ(card->column(), kanban->column().at(landing));
}

// The real pointer moves (the picture follows the display's pointer): over the board the card is
// carried as it looks there, beyond the board's edge as a picture 200 long, and back over the
// board as itself again.
TEST_F(CardDragOnDisplay, TheDragPictureShowsTheCardOverTheBoardAndASmallPictureBeyondIt)
{
    Kanban* kanban = boardWithCards("A", {2, 1});
    makeBoard();
    board->resize(900, 700);
    showOnScreen(kanban);
    SectionedListView* list = controller(0)->collectionView();
    ListItemCellView* card = controller(0)->cellShowing(kanban->column().at(0)->item().at(0));
    ASSERT_TRUE(card);
    const QSize cardSize = card->size();
    // The card must be wider than 200, so that the picture shown beyond the board is smaller than
    // the card.
    ASSERT_GT(cardSize.width(), 200);

    struct Look
    {
        QSize size;
        bool underPointer = false;
    };
    QList<Look> looks;
    const auto look = [&] {
        DragPictureWindow* picture = list->dragPicture();
        // With no picture, an empty Look is recorded, so a missing picture fails the size checks
        // below.
        if (!picture) {
            looks.append(Look {});
            return;
        }
        const QRect shown(picture->pos(), picture->size());
        // The picture is under the pointer when it contains the pointer and its hot spot lies
        // exactly at the pointer.
        looks.append(Look {picture->picture().deviceIndependentSize().toSize(),
            shown.contains(QCursor::pos()) && picture->pos() + picture->hotSpot() == QCursor::pos()});
    };
    const QPoint from = rowPoint(controller(0), {0, 0}, 0.5);
    const QPoint over = board->mapToGlobal(rowPoint(controller(1), {0, 0}, 0.5));
    // This point is 150 px past the board's right edge.
    const QPoint beyond = board->mapToGlobal(QPoint(board->width() + 150, 300));
    QCursor::setPos(board->mapToGlobal(from));
    settle();
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The pointer moves over, beyond, and over again. A look is taken 300 ms after each move,
    // before the next move at 50 ms later.
    QTimer::singleShot(200, [&] { QCursor::setPos(over); });
    QTimer::singleShot(500, look);
    QTimer::singleShot(550, [&] { QCursor::setPos(beyond); });
    QTimer::singleShot(850, look);
    QTimer::singleShot(900, [&] { QCursor::setPos(over); });
    QTimer::singleShot(1200, look);
    QTimer::singleShot(1250, [&] { sendMouse(QEvent::MouseButtonRelease, board->mapFromGlobal(over), Qt::NoButton); });
    sendMouse(QEvent::MouseMove, from + QPoint(0, 30), Qt::LeftButton);
    settle();

    ASSERT_EQ(looks.size(), 3);
    // The card is scaled to fit within 200 by 200, keeping its aspect ratio. A 260 by 80 card
    // becomes 200 by 62, since 80 × 200 / 260 = 61.5, which rounds to 62. The checks allow 1 px
    // for rounding.
    const QSize small = QSizeF(cardSize).scaled(200, 200, Qt::KeepAspectRatio).toSize();
    EXPECT_EQ(looks.at(0).size, cardSize) << "over the board";
    EXPECT_NEAR(looks.at(1).size.width(), small.width(), 1) << "beyond the board";
    EXPECT_NEAR(looks.at(1).size.height(), small.height(), 1);
    EXPECT_EQ(looks.at(2).size, cardSize) << "back over the board";
    for (const Look& seen : looks)
        EXPECT_TRUE(seen.underPointer);
    EXPECT_FALSE(list->dragPicture()) << "the picture goes with the drag";
}
