#include "Pelorins/card/CheckedButton.h"
#include "PelorinsKit/board/CardPlacement.h"
#include "PelorinsKit/model/DoneDate.h"
#include "support/ExampleBoardsWindowFixture.h"
#include "support/QStringPrinting.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <memory>

namespace {

// Cards dropped into the done column of the example board, the pointer held still over a card:
// the gap opens where the pointer is, stays there, and the card lands where the gap showed it.
class DoneColumnDrop : public ExampleBoardsWindowFixture
{
protected:
    MacKanbanColumnController* doneColumn() const { return column(int(board->kanbanColumns().size())); }

    // Drags the card over the row at `fraction` of its height and holds the pointer still there,
    // moving it by nothing a few times as the platform does; drops it where the column proposes
    // last. The proposals made on the way.
    QList<IndexPath> dropHeldStill(
        ListItem* dragged, MacKanbanColumnController* to, const IndexPath& row, qreal fraction)
    {
        MacKanbanColumnController* from = columnShowing(dragged);
        EXPECT_TRUE(from);
        if (!from)
            return {};
        const IndexPath path = *from->indexPathFor(dragged);
        std::unique_ptr<QMimeData> data(from->mimeDataForItems(from->collectionView(), {path}));
        from->dragWillBegin(from->collectionView(), {path}, path);
        SectionedListView* list = to->collectionView();
        const QRect frame = list->itemFrame(row);
        const QPoint point(
            list->viewport()->width() / 2, frame.top() + int(frame.height() * fraction) - list->contentOffset());
        QDragEnterEvent enter(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QList<IndexPath> proposals;
        for (int still = 0; still < 4; ++still) {
            QDragMoveEvent move(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
            settle();
            proposals << to->lastProposedDropIndexPath().value_or(IndexPath {-1, -1});
        }
        const bool dropped = to->acceptDrop(list, data.get(), proposals.last(),
            SectionedListViewDragDelegate::DropOperation::Before, from->collectionView());
        from->dragEnded(from->collectionView(), dropped ? Qt::MoveAction : Qt::IgnoreAction);
        settle();
        return proposals;
    }

    void markDone(ListItem* shown)
    {
        QTest::mouseClick(cell(shown)->checkButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->done(); }, 5000));
        settle();
    }
};

} // namespace

// On the upper half of a day's first card the card goes before it, in that day; on its lower half
// after it, in that day too; the days below keep theirs.
TEST_F(DoneColumnDrop, ACardHeldOverADaysFirstCardLandsInThatDayWhereTheGapShowedIt)
{
    ListItem* links = card(QStringLiteral("Links"));
    markDone(links);
    MacKanbanColumnController* done = doneColumn();
    ASSERT_EQ(done->itemFor({0, 0}), links);

    struct Case
    {
        const char* name;
        QString dragged;
        IndexPath row;
        qreal fraction;
        IndexPath lands;
    };
    const QList<Case> cases {
        {"upper half of today's first card", QStringLiteral("Due dates"), {0, 0}, 0.25, {0, 0}},
        {"lower half of today's first card", QStringLiteral("Drag cards between stages"), {0, 0}, 0.75, {0, 1}},
        {"upper half of an earlier day's first card", QStringLiteral("Checklists"), {1, 0}, 0.25, {1, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ListItem* dragged = card(test.dragged);
        ASSERT_TRUE(dragged);
        ListItem* target = done->itemFor(test.row);
        ASSERT_TRUE(target && target->parentDoneGroup());
        const QDateTime day = target->parentDoneGroup()->doneDate();
        const QList<IndexPath> proposals = dropHeldStill(dragged, done, test.row, test.fraction);
        EXPECT_EQ(proposals, QList<IndexPath>(proposals.size(), test.lands));
        EXPECT_TRUE(dragged->done());
        ASSERT_TRUE(dragged->parentDoneGroup());
        EXPECT_EQ(dragged->parentDoneGroup()->doneDate(), day);
        EXPECT_EQ(done->itemFor(test.lands), dragged);
        expectSaved("the drop");
    }
}
