/*
 * Tests renaming a board tag through the board view: whole-tag rewriting in card notes, refused
 * names, the question asked before merging into an existing tag, and the save, notice and
 * undo/redo behaviour around each. The fixture builds one board with three coloured tags and four
 * cards, sends alerts to a scripted presenter so a test can answer the merge question or leave it
 * unanswered, and appends the user info of every tag-value-changed notice to posted. Snapshot
 * gathers the board's tags, each card's tags and each card's raw notes so a test can check that an
 * undo restores the whole state exactly.
 */
#include "BoardViewFixture.h"

#include "PelorinsKit/board/TagRenaming.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "support/QStringPrinting.h"

namespace {

// A board with the tags home (yellow), house (blue) and tips (red) over cards in two stages and
// the done column; the board view asks its questions through scripted alerts.
class TagRename : public BoardViewFixture
{
protected:
    TagRename()
    {
        // Colours 2, 4 and 0 are the values later tests check again, for example 2 coming back for
        // home after a colour change is undone.
        kanban = build.addBoard("Home", {"Now", "Later"});
        home = build.addTag(kanban, "home");
        house = build.addTag(kanban, "house");
        tips = build.addTag(kanban, "tips");
        home->setColour(2);
        house->setColour(4);
        tips->setColour(0);
        // The notes mix an exact tag, a longer word, a different hash sign, a trailing dot and a
        // capitalised form of home; the rename test expects only #homework and #Home to be left
        // alone.
        homework = addCard(kanban->column().at(0), "#home #homework ＃home #home. #Home", {home});
        // tips comes before home here, so a merge must replace home in place and keep tips first
        // in the card's tag list.
        both = addCard(kanban->column().at(0), "#tips before #home", {tips, home});
        moving = addCard(kanban->column().at(1), "#house move", {house});
        // The done card sits in a done group dated a day before now, so a rename must also reach
        // cards outside the stage columns.
        DoneDate* group = build.addDoneGroup(kanban, now.addDays(-1));
        done = build.addDoneCard(kanban, group);
        done->setAttributedNotes(AttributedString("done #home", normalAttributes()));
        done->setTags({home});

        auto boardServices = services();
        boardServices.alertPresenter = &alerts;
        board = std::make_unique<MacKanbanColumnsViewController>(boardServices);
        // Animations finish at once, so no test has to wait for one.
        board->animator().setFinishesAtOnce(true);
        board->resize(1440, 900);
        board->show();
        show(kanban);
        // Notices are kept in arrival order, so first() is the rename itself and last() is the
        // latest undo or redo.
        notices.addObserver(&observer, NotificationName::tagValueChanged,
            [this](const NotificationCenter::Notification& notice) { posted.append(notice.userInfo); });
    }

    QString notesOf(const ListItem* card) const { return card->attributedNotes()->string(); }

    // Everything a rename or merge may change, to compare before and after.
    struct Snapshot
    {
        QStringList boardTags;
        QList<QStringList> cardTags;
        QList<QByteArray> notes;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    // The unique identifier is part of the text, so a snapshot tells a restored tag apart from a
    // new one with the same name and colour.
    static QString describe(const Tag* tag)
    {
        return QStringLiteral("%1/%2/%3").arg(tag->name()).arg(tag->colour()).arg(tag->uniqueIdentifier());
    }
    Snapshot snapshot() const
    {
        Snapshot shot;
        for (const Tag* tag : kanban->tags())
            shot.boardTags << describe(tag);
        for (const ListItem* card : {homework, both, moving, done}) {
            QStringList tags;
            for (const Tag* tag : card->tags())
                tags << describe(tag);
            shot.cardTags << tags;
            // The raw notes data is compared rather than the plain string, so attribute changes
            // also make snapshots differ.
            shot.notes << card->attributedNotesData();
        }
        return shot;
    }

    ScriptedAlertPresenter alerts;
    QObject observer;
    QList<QVariantMap> posted;
    Kanban* kanban;
    Tag* home;
    Tag* house;
    Tag* tips;
    ListItem* homework;
    ListItem* both;
    ListItem* moving;
    ListItem* done;
};

} // namespace

TEST_F(TagRename, ARenameRewritesWholeTagsOnEveryCardAndUndoRestoresTheNotes)
{
    const Snapshot before = snapshot();
    // The spaces around the new name are trimmed, so the tag becomes "house2".
    board->renameTag(home, " house2 ");
    EXPECT_EQ(home->name(), "house2");
    // Only whole tags change: #homework keeps its longer word and #Home differs in case, while
    // ＃home and #home. are rewritten.
    EXPECT_EQ(notesOf(homework), "#house2 #homework ＃house2 #house2. #Home");
    EXPECT_EQ(notesOf(done), "done #house2");
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(TagRenaming::affectedTag(posted.first()), home);
    EXPECT_EQ(posted.first().value(TagRenaming::originalNameKey), "home");
    EXPECT_EQ(undoManager.undoActionName(), "Rename Tag");
    settle();

    undoManager.undo();
    EXPECT_EQ(snapshot(), before);
    // Undo posts its own notice, and its original name is the name being left, "house2".
    EXPECT_EQ(posted.last().value(TagRenaming::originalNameKey), "house2");
    undoManager.redo();
    EXPECT_EQ(notesOf(homework), "#house2 #homework ＃house2 #house2. #Home");
}

TEST_F(TagRename, AnUnchangedRefusedOrCaseOnlyDifferentNameAsksNothing)
{
    // Renaming to the current name is a no-op, and so are the refused names below.
    board->renameTag(home, "home");
    // An empty name, a space, a hash sign and a dot are each refused with exactly one console
    // line.
    for (const QString& refused : {QString(), QStringLiteral("my tag"), QStringLiteral("#x"), QStringLiteral("a.b")}) {
        ConsoleLog::Capture console;
        board->renameTag(home, refused);
        EXPECT_EQ(console.lines().size(), 1) << refused.toStdString();
    }
    // No attempt renamed, saved, notified or recorded an undo step.
    EXPECT_EQ(home->name(), "home");
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_FALSE(undoManager.canUndo());

    // "House" is not "house": a plain rename, no question.
    board->renameTag(home, "House");
    EXPECT_TRUE(alerts.alerts().isEmpty());
    EXPECT_FALSE(home->isDeleted());
    EXPECT_EQ(home->name(), "House");
}

TEST_F(TagRename, MergingAsksFirstAndCancelChangesNothing)
{
    const Snapshot before = snapshot();
    // No answer is queued, so the question is not accepted and nothing may change.
    board->renameTag(home, "house");
    ASSERT_EQ(alerts.alerts().size(), 1);
    const AlertPresenter::Alert& alert = alerts.alerts().first();
    EXPECT_EQ(alert.messageText, "A tag with this name already exists. Are you sure you want to rename it?");
    EXPECT_EQ(alert.informativeText, "Renaming it, will merge home with house.");
    EXPECT_EQ(alert.buttonTitles, (QStringList {"Rename", "Cancel"}));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(TagRename, AMergeKeepsTheCardsTaggedAndUndoRedoUndoIsExact)
{
    const Snapshot before = snapshot();
    // The filter holds home; after the merge it must hold house instead, added after tips.
    board->setTagFilter(QList<Tag*> {home, tips});
    // Answer 0 is the first button, Rename.
    alerts.enqueueAnswer(0);
    board->renameTag(home, "house");

    EXPECT_TRUE(home->isDeleted());
    EXPECT_EQ(kanban->tags(), (QList<Tag*> {house, tips}));
    EXPECT_EQ(homework->tags(), (QList<Tag*> {house}));
    EXPECT_EQ(both->tags(), (QList<Tag*> {tips, house}));
    EXPECT_EQ(done->tags(), (QList<Tag*> {house}));
    // Four cards carry house after the merge: homework, both, moving and done.
    EXPECT_EQ(kanban->numberOfItemsWith(house), 4);
    EXPECT_EQ(notesOf(both), "#tips before #house");
    // The filter follows the merge instead of keeping a deleted tag.
    EXPECT_EQ(board->tagFilter(), (QList<Tag*> {tips, house}));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().value(TagRenaming::originalNameKey), "home");
    EXPECT_EQ(saves, 1);
    settle();

    undoManager.undo();
    EXPECT_EQ(snapshot(), before);
    Tag* restored = kanban->tags().at(0);
    // Undo brings back the same Tag object, not a new tag with its name.
    EXPECT_EQ(restored, home) << "the very tag comes back, for whatever else holds it";
    EXPECT_FALSE(home->isDeleted());
    // After undo only moving carries house again.
    EXPECT_EQ(kanban->numberOfItemsWith(house), 1);

    undoManager.redo();
    EXPECT_TRUE(restored->isDeleted());
    EXPECT_EQ(kanban->tags(), (QList<Tag*> {house, tips}));
    EXPECT_EQ(notesOf(homework), "#house #homework ＃house #house. #Home");
    EXPECT_EQ(both->tags(), (QList<Tag*> {tips, house}));

    undoManager.undo();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TagRename, OlderStepsReachTheTagAMergeUndoBroughtBack)
{
    // A colour change recorded before the merge must, once the merge is undone, act on the
    // restored tag: undoing it sets 5 back to 2 and the notice names that tag.
    board->changeTagColour(home, 5);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(TagRenaming::newColour(posted.first()), 5);
    EXPECT_EQ(undoManager.undoActionName(), "Change Tag Color");
    settle();
    alerts.enqueueAnswer(0);
    board->renameTag(home, "house");
    settle();

    undoManager.undo();
    undoManager.undo();
    Tag* restored = kanban->tags().at(0);
    EXPECT_EQ(restored->name(), "home");
    EXPECT_EQ(restored->colour(), 2);
    EXPECT_EQ(TagRenaming::affectedTag(posted.last()), restored);
    EXPECT_EQ(TagRenaming::newColour(posted.last()), 2);
    // The merge target keeps its own colour 4 throughout.
    EXPECT_EQ(house->colour(), 4);
}

TEST_F(TagRename, WithoutHistoryTheNotesAreRewrittenAllTheSame)
{
    auto boardServices = services();
    // With no undo manager the view must still rewrite notes and tags itself.
    boardServices.undoManager = nullptr;
    boardServices.alertPresenter = &alerts;
    board = std::make_unique<MacKanbanColumnsViewController>(boardServices);
    show(kanban);
    alerts.enqueueAnswer(0);
    board->renameTag(home, "house");
    EXPECT_TRUE(home->isDeleted());
    EXPECT_EQ(notesOf(homework), "#house #homework ＃house #house. #Home");
    EXPECT_EQ(homework->tags(), (QList<Tag*> {house}));
}
