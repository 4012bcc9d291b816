/*
 * Tests copying, cutting and pasting whole board stages through the clipboard. A copy writes the
 * selected stages, with their cards, as JSON under columnDataPasteboardType, and a paste inserts
 * them after the last selected stage, or before the done column when none is selected. The
 * fixture's click, header, settle and router helpers drive the board. The tests check stage order,
 * the selection, where the done column ends up, card and tag identity, and that malformed
 * clipboard data adds nothing to the store.
 */
#include "app/board/SectionsFixture.h"

#include "Pelorins/common/AppConstants.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/ConsoleLog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

namespace {

class BoardColumnCopy : public SectionsFixture
{
protected:
    // Counts every stored KanbanColumn, not only those of the shown board, so the count catches
    // stages inserted but never shown.
    int stagesInStore() { return store.context().count(FetchRequest(QStringLiteral("KanbanColumn"))); }

    static void putColumnData(const QByteArray& data)
    {
        // QClipboard takes ownership of the mime data, so it is never deleted here.
        auto* mime = new QMimeData;
        mime->setData(columnDataPasteboardType, data);
        QGuiApplication::clipboard()->setMimeData(mime);
    }
};

TEST_F(BoardColumnCopy, CopiedStagesFollowTheSelectedStageSelectedWithTheirCards)
{
    // Stages get 2, 0 and 1 cards, so pasted copies are told apart by their card counts.
    Kanban* kanban = boardWithCards(QStringLiteral("B"), {2, 0, 1});
    const QString original = kanban->column().at(0)->item().at(0)->uniqueIdentifier();
    showRouted(kanban);
    MacKanbanColumnController* done = controller(3);
    click(header(0));
    // Control-click adds stage 3 to the selection, so the copy holds S1 and S3 in board order.
    click(header(2), Qt::ControlModifier);
    ASSERT_TRUE(router.send(QStringLiteral("copy:"), nullptr, header(2)));

    click(header(1));
    // With S2 selected, the copies go right after it, at sections 2 and 3, and stay selected.
    ASSERT_TRUE(router.send(QStringLiteral("paste:"), nullptr, header(1)));
    settle();

    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "B S2", "B S1", "B S3", "B S3"}));
    EXPECT_EQ(headerTitles(), stageTitles());
    EXPECT_EQ(selectedColumns(), (QList<int> {2, 3}));
    // The done column began at section 3, so two inserted stages move it to 5. Its frame lies past
    // five columns of width 300, plus 40.
    EXPECT_EQ(done->specifiedSection(), 5);
    EXPECT_EQ(frameOf(done).left(), 5 * 300 + 40);
    const QList<ListItem*> pasted = shownCards(controller(2));
    ASSERT_EQ(pasted.size(), 2);
    EXPECT_EQ(pasted.at(0)->attributedNotes()->string(), "B S1 card 1");
    // A pasted card is a new object with a new identifier, not the copied card.
    EXPECT_NE(pasted.at(0)->uniqueIdentifier(), original);
    EXPECT_EQ(shownCards(controller(3)).size(), 1);
    // A paste is no step of the history.
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(BoardColumnCopy, WithNothingSelectedTheStagesGoBeforeTheDoneColumnOfAnotherBoardWithItsTags)
{
    Kanban* source = boardWithCards(QStringLiteral("Work"), {1, 1});
    Tag* errand = build.addTag(source, QStringLiteral("errand"));
    source->column().at(1)->item().at(0)->setTags({errand});
    Kanban* home = boardWithCards(QStringLiteral("Home"), {0});
    Tag* homeErrand = build.addTag(home, QStringLiteral("errand"));
    showRouted(source);
    click(header(1));
    // Header 1 is the source's second stage, so only "Work S2" and its tagged card are copied.
    board->copy();

    // Showing another board leaves nothing selected there, so the paste goes before its done
    // column.
    show(home);
    board->paste();
    settle();

    EXPECT_EQ(stageTitles(), (QStringList {"Home S1", "Work S2"}));
    EXPECT_EQ(selectedColumns(), (QList<int> {1}));
    EXPECT_EQ(controller(2)->specifiedSection(), 2);
    const QList<ListItem*> pasted = shownCards(controller(1));
    ASSERT_EQ(pasted.size(), 1);
    // The tag is matched by name to the home board's own "errand", and no new tag is added.
    EXPECT_EQ(pasted.first()->tags(), QList<Tag*> {homeErrand});
    EXPECT_EQ(home->tags(), QList<Tag*> {homeErrand});
}

TEST_F(BoardColumnCopy, CopyingNothingKeepsTheClipboardAndCutChangesNothing)
{
    showRouted(boardWithCards(QStringLiteral("B"), {1, 1}));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

    // Nothing is selected yet, so the copy must leave the text already on the clipboard.
    board->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");

    click(header(0));
    ASSERT_TRUE(router.send(QStringLiteral("cut:"), nullptr, header(0)));
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "B S2"}));

    // An empty stage list is valid data that adds nothing.
    putColumnData("[]");
    board->paste();
    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "B S2"}));
}

TEST_F(BoardColumnCopy, ColumnDataThatIsNotAListOfStagesIsRefusedWhole)
{
    showRouted(boardWithCards(QStringLiteral("B"), {1}));
    QByteArray deep = R"({"KanbanColumn": {}})";
    // Each pass wraps the previous text one level deeper, giving well over 130 nested levels.
    for (int i = 0; i < 130; ++i)
        deep = R"({"KanbanColumn": {"item": [{"ListItem": {"tags": [)" + deep + "]}}]}}";
    const QList<std::pair<const char*, QByteArray>> cases {
        {"not JSON", "[{\"KanbanColumn\": "},
        {"an object, not a list", R"({"KanbanColumn": {"title": "x"}})"},
        {"a card", R"([{"ListItem": {}}])"},
        {"a stage and a board", R"([{"KanbanColumn": {"title": "x"}}, {"Kanban": {}}])"},
        {"a node of two classes", R"([{"KanbanColumn": {}, "Tag": {}}])"},
        {"a stage with a wrong value", R"([{"KanbanColumn": {"title": 5}}])"},
        {"nested too deep", "[" + deep + "]"},
        {"an unsafe picture",
            R"([{"KanbanColumn": {"item": [{"ListItem": {"attributedNotes": {"string": "x", "runs": [{"range": {"location": 0, "length": 1}, "fileFolderUUID": "../../.ssh", "filename": "id_rsa"}]}}}]}}])"},
        {"over 64 MiB", QByteArray("[") + QByteArray(64 * 1024 * 1024, ' ') + "]"},
    };
    const int before = stagesInStore();
    // Tracks pending insertions as well, since a refused paste must not create objects it then
    // leaves unshown.
    const qsizetype inserted = store.context().insertedObjects().size();
    for (const auto& [name, data] : cases) {
        putColumnData(data);
        ConsoleLog::Capture console;
        board->paste();
        settle();
        EXPECT_EQ(stageTitles(), QStringList {"B S1"}) << name;
        EXPECT_EQ(stagesInStore(), before) << name;
        EXPECT_EQ(store.context().insertedObjects().size(), inserted) << name;
        // Every refusal writes at least one line to the console log.
        EXPECT_FALSE(console.lines().isEmpty()) << name;
    }
}

// A hand-made clipboard whose nodes share one identifier makes one stage of them, which alone is
// inserted and chosen, as a paste of cards makes and chooses one card.
TEST_F(BoardColumnCopy, NodesSharingOneIdentifierMakeOneStage)
{
    showRouted(boardWithCards(QStringLiteral("B"), {1, 0}));
    click(header(0));
    board->copy();
    const QJsonArray copied
        = QJsonDocument::fromJson(QGuiApplication::clipboard()->mimeData()->data(columnDataPasteboardType)).array();
    ASSERT_EQ(copied.size(), 1);
    // Three copies of one node share one identifier.
    putColumnData(QJsonDocument(QJsonArray {copied.first(), copied.first(), copied.first()}).toJson());
    const int before = stagesInStore();

    click(header(1));
    board->paste();
    settle();

    EXPECT_EQ(stageTitles(), (QStringList {"B S1", "B S2", "B S1"}));
    EXPECT_EQ(headerTitles(), stageTitles());
    // Only one stage is added to the store, though it holds three nodes.
    EXPECT_EQ(stagesInStore(), before + 1);
    EXPECT_EQ(selectedColumns(), QList<int> {2});
    EXPECT_EQ(controller(3)->specifiedSection(), 3);
    // Three stages plus the done column give four column controllers.
    EXPECT_EQ(board->columnControllers().size(), 4);
}

TEST_F(BoardColumnCopy, PastingWithoutABoardMakesNothing)
{
    showRouted(boardWithCards(QStringLiteral("B"), {2}));
    click(header(0));
    board->copy();
    // Clearing and reloading leaves the board with no kanban, while the copied stage stays on the
    // clipboard.
    board->setKanban(nullptr);
    board->loadKanban();
    const int before = stagesInStore();

    board->paste();
    settle();

    EXPECT_EQ(stagesInStore(), before);
}

} // namespace
