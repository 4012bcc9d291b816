#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "Platform/core/DataFolders.h"
#include "support/ExampleBoardsWindowFixture.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <cstdio>

namespace {

// Set in the environment of the child process: the data folder of the program it runs.
constexpr const char* childFolderVariable = "PELORINS_DRAG_THEN_KILL_CHILD";
const QByteArray droppedLine = QByteArrayLiteral("dropped ");

// The child's part: the program with the example boards in a data folder of the parent's, where a
// user drags "Links" from Waiting to the second row of To Do, and is killed once it has dropped.
class DragThenKillChild : public ExampleBoardsWindowFixture
{
protected:
    void SetUp() override
    {
        const QString folder = qEnvironmentVariable(childFolderVariable);
        if (folder.isEmpty())
            GTEST_SKIP() << "runs only as the child process of DragThenKill";
        DataFolders::setBaseFolderForTesting(folder);
        ExampleBoardsWindowFixture::SetUp();
    }

    // Where the row's left edge is, in the window.
    QPoint rowPoint(MacKanbanColumnController* column, const IndexPath& path, qreal fraction) const
    {
        SectionedListView* list = column->collectionView();
        const QRect frame = list->itemFrame(path);
        const int y = frame.top() + int(frame.height() * fraction) - list->contentOffset();
        return list->viewport()->mapTo(window, QPoint(4, y));
    }
    void sendMouse(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, point, window->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(window->windowHandle(), &event);
    }
    // With a display, the pointer itself: pressed on the card, moved from inside the drag's own
    // event loop to the drop row, and released there.
    void dragWithThePointer(ListItem* dragged, MacKanbanColumnController* to, const IndexPath& at)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        MacKanbanColumnController* from = columnShowing(dragged);
        ASSERT_TRUE(from);
        const QPoint start = rowPoint(from, *from->indexPathFor(dragged), 0.5);
        const QPoint end = rowPoint(to, at, 0.25);
        sendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
        QTimer::singleShot(
            150, window, [=, this] { sendMouse(QEvent::MouseMove, end - QPoint(0, 6), Qt::LeftButton); });
        QTimer::singleShot(300, window, [=, this] {
            QCursor::setPos(window->mapToGlobal(end));
            sendMouse(QEvent::MouseMove, end, Qt::LeftButton);
        });
        QTimer::singleShot(400, window, [=, this] { sendMouse(QEvent::MouseMove, end, Qt::LeftButton); });
        QTimer::singleShot(500, window, [=, this] { sendMouse(QEvent::MouseButtonRelease, end, Qt::NoButton); });
        sendMouse(QEvent::MouseMove, start + QPoint(0, 30), Qt::LeftButton);
        settle();
    }
};

} // namespace

TEST_F(DragThenKillChild, DropsACardThenWaitsToBeKilled)
{
    ListItem* links = card(QStringLiteral("Links"));
    ASSERT_TRUE(links);
    KanbanColumn* toDo = board->kanbanColumns().first();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        drag({links}, column(0), {0, 1});
    else
        dragWithThePointer(links, column(0), {0, 1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return links->column() == toDo; }, 10000));
    std::printf("%s%s\n", droppedLine.constData(), qPrintable(links->uniqueIdentifier()));
    std::fflush(stdout);
    // The parent kills it long before.
    QTest::qWait(60000);
}

// A card dropped on another stage is in the store the moment the drop is done: a kill right after
// it (a crash, a power cut) keeps the move. With a display the child drags with the pointer.
TEST(DragThenKill, ACardDroppedJustBeforeAKillIsInItsNewStageAfterARestart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(childFolderVariable), folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DragThenKillChild.*")});
    ASSERT_TRUE(child.waitForStarted());

    QByteArray output;
    QByteArray identifier;
    const QDeadlineTimer deadline(90000);
    while (identifier.isEmpty() && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith(droppedLine) && output.contains(line + '\n'))
                identifier = line.mid(droppedLine.size());
    }
    child.kill();
    child.waitForFinished();
    ASSERT_FALSE(identifier.isEmpty()) << "the child never dropped:\n" << output.toStdString();

    // What the program finds when it starts again.
    DataFolders::setBaseFolderForTesting(folder.path());
    {
        CoreDataManager restarted(std::make_shared<CoreDataMigrator>());
        restarted.setup([] {}, [](const StoreError&) {});
        ASSERT_TRUE(restarted.context());
        QString stage;
        for (ListItem* card : restarted.context()->fetchAs<ListItem>(FetchRequest(QStringLiteral("ListItem"))))
            if (card->uniqueIdentifier() == QString::fromLatin1(identifier))
                stage = card->column() ? card->column()->title() : QStringLiteral("(no stage)");
        EXPECT_EQ(stage.toStdString(), "To Do");
    }
    DataFolders::setBaseFolderForTesting(QString());
}
