/*
 * Exercises an undo manager that files handlers, each tied to an owner object, into groups:
 * explicit begin/end pairs, or else every registration made before the event loop next turns.
 * Undoing runs a group's handlers last first. Handlers that register while undoing fill the redo
 * stack, and redo runs those while reporting isRedoing, so a setter that registers its own inverse
 * gives undo and redo back and forth. A fresh registration clears redo, and removing or destroying
 * an owner drops its handlers. Action names, menu titles and the changed, didUndoChange and
 * didRedoChange signals are checked along the way.
 */
#include "Platform/core/UndoManager.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Lets pending events run; the tests call it where they need the registrations made so far in this
// turn to be closed as one group.
void finishEventLoopTurn()
{
    QCoreApplication::processEvents();
}
}

TEST(UndoManager, GroupOfTwoRegistrationsUndoesInReverseOrder)
{
    UndoManager undo;
    QStringList calls;
    // Inside an explicit group both handlers make one step, so a single undo runs both and leaves
    // nothing to undo.
    undo.beginUndoGrouping();
    undo.registerUndo(&undo, [&] { calls << "first"; });
    undo.registerUndo(&undo, [&] { calls << "second"; });
    undo.endUndoGrouping();

    undo.undo();
    EXPECT_EQ(calls, QStringList({"second", "first"}));
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, RegistrationWhileUndoingLandsOnRedoStackAndRedoRunsItAsRedoing)
{
    UndoManager undo;
    int value = 0;
    QList<bool> redoingSeen;
    // Each call registers the inverse with the old value captured: called from undo it registers
    // the redo of the new value, and called from redo it registers an undo again.
    std::function<void(int)> setValue = [&](int newValue) {
        const int old = value;
        value = newValue;
        // Records whether each call came from a redo; only the last entry is checked, after redo.
        redoingSeen << undo.isRedoing();
        undo.registerUndo(&undo, [&, old] { setValue(old); });
        undo.setActionName("Change Value");
    };
    setValue(5);
    // Closes the turn's group so that canUndo and the menu title describe a finished step.
    finishEventLoopTurn();
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Change Value");

    undo.undo();
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Change Value");

    undo.redo();
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(redoingSeen.last());
    EXPECT_TRUE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());

    undo.undo();
    EXPECT_EQ(value, 0);
}

TEST(UndoManager, FreshRegistrationAfterUndoClearsRedo)
{
    UndoManager undo;
    // The handler registers another one when it runs; run during undo, that one becomes the redo
    // step.
    undo.registerUndo(&undo, [&] { undo.registerUndo(&undo, [] {}); });
    finishEventLoopTurn();
    undo.undo();
    ASSERT_TRUE(undo.canRedo());

    // Registered outside undo and redo, this is a new action, so the redo step is dropped.
    undo.registerUndo(&undo, [] {});
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, RegistrationsInOneEventLoopTurnFormOneGroupNamedByLastActionName)
{
    UndoManager undo;
    QStringList calls;
    undo.registerUndo(&undo, [&] { calls << "mark"; });
    undo.setActionName("Mark Done");
    undo.registerUndo(&undo, [&] { calls << "unmark"; });
    undo.setActionName("Unmark Done");
    // Both registrations of this turn become one group, named by the later setActionName, so the
    // first undo must not reach them.
    finishEventLoopTurn();
    undo.registerUndo(&undo, [&] { calls << "later"; });
    undo.setActionName("Move Card");
    // Closes the second turn's group, which sits on top and is undone first.
    finishEventLoopTurn();

    EXPECT_EQ(undo.undoActionName(), "Move Card");
    undo.undo();
    EXPECT_EQ(calls, QStringList({"later"}));
    EXPECT_EQ(undo.undoActionName(), "Unmark Done");
    undo.undo();
    // The earlier group's two handlers ran last first: unmark, then mark.
    EXPECT_EQ(calls, QStringList({"later", "unmark", "mark"}));
    EXPECT_FALSE(undo.canUndo());
}

// A group of steps that each name themselves, as marking some cards done and others open at once
// does, is one action: its undo and its redo carry the group's one name, whichever step's handler
// named itself last on the way.
TEST(UndoManager, AGroupOfStepsNamedDifferentlyKeepsOneNameBothWays)
{
    UndoManager undo;
    // The handler calls step again, so undo and redo each register the other direction and rename
    // the step by its own name.
    std::function<void(const QString&)> step = [&](const QString& name) {
        undo.registerUndo(&undo, [&, name] { step(name); });
        undo.setActionName(name);
    };
    step("Mark Done");
    step("Unmark Done");
    finishEventLoopTurn();
    // Two rounds show that the name survives repeated undo and redo rather than only the first
    // pass.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Unmark Done");
        undo.undo();
        EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Unmark Done");
        undo.redo();
    }
}

TEST(UndoManager, ExplicitGroupInsideATurnStaysPartOfTheTurn)
{
    UndoManager undo;
    int calls = 0;
    undo.registerUndo(&undo, [&] { ++calls; });
    // The explicit group opens while the turn's group is still open, so it joins it: one undo runs
    // both handlers.
    undo.beginUndoGrouping();
    undo.registerUndo(&undo, [&] { ++calls; });
    undo.endUndoGrouping();
    finishEventLoopTurn();
    undo.undo();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, UndoClosesTheOpenGroupFirst)
{
    UndoManager undo;
    bool ran = false;
    undo.registerUndo(&undo, [&] { ran = true; });
    undo.undo(); // same turn: the open group is closed and undone
    EXPECT_TRUE(ran);
}

// Removing an owner's steps by hand and destroying the owner drop the same steps: only its own,
// and the groups left empty.
TEST(UndoManager, AnOwnersStepsGoWithItsRemovalOrItsDestruction)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "removed");
        UndoManager undo;
        auto a = std::make_unique<QObject>();
        QObject b;
        int aCalls = 0, bCalls = 0;
        // Turn one holds only a's step; turn two mixes a's and b's. Dropping a leaves turn one
        // empty and removed, and turn two with b's step alone.
        undo.registerUndo(a.get(), [&] { ++aCalls; });
        finishEventLoopTurn();
        undo.registerUndo(a.get(), [&] { ++aCalls; });
        undo.registerUndo(&b, [&] { ++bCalls; });
        finishEventLoopTurn();

        if (destroy)
            a.reset();
        else
            undo.removeAllActions(a.get());
        // One undo runs b's step, and canUndo being false shows that a's emptied group went too.
        undo.undo();
        EXPECT_EQ(bCalls, 1);
        EXPECT_EQ(aCalls, 0);
        EXPECT_FALSE(undo.canUndo());
    }
}

TEST(UndoManager, AStepWhoseOwnerGoesDuringItsGroupIsSkipped)
{
    UndoManager undo;
    auto editor = std::make_unique<QObject>();
    QObject board;
    QStringList calls;
    undo.beginUndoGrouping();
    undo.registerUndo(editor.get(), [&] { calls << "editor"; });
    undo.registerUndo(&board, [&] {
        calls << "board";
        // Undo runs the board handler first; it destroys the editor, whose handler in the same
        // group is then skipped.
        editor.reset();
    });
    undo.endUndoGrouping();

    undo.undo();
    EXPECT_EQ(calls, QStringList({"board"}));
}

TEST(UndoManager, AStepWithoutAnOwnerIsNotFiled)
{
    UndoManager undo;
    undo.registerUndo(nullptr, [] {});
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, ChangedSignalFollowsRegistrationsAndUndo)
{
    UndoManager undo;
    int changes = 0;
    QObject::connect(&undo, &UndoManager::changed, [&] { ++changes; });
    undo.registerUndo(&undo, [] {});
    finishEventLoopTurn();
    const int afterRegistration = changes;
    EXPECT_GT(afterRegistration, 0);
    undo.undo();
    EXPECT_GT(changes, afterRegistration);
}

TEST(UndoManager, EmptyNamesGivePlainMenuTitles)
{
    UndoManager undo;
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
    EXPECT_EQ(undo.redoMenuItemTitle(), "Redo");
    EXPECT_FALSE(undo.canUndo());
    undo.undo(); // nothing to undo: no effect
    EXPECT_FALSE(undo.canRedo());
}

// Whoever keeps the changes (the store, say) hears of an undo or a redo once its whole group ran,
// no longer undoing, and of nothing when there was nothing to run.
TEST(UndoManager, UndoAndRedoAreAnnouncedOnceTheirWholeGroupHasRun)
{
    UndoManager undo;
    QStringList heard;
    int value = 0;
    // Records the value and whether the manager still reports undoing or redoing when the signal
    // arrives.
    const auto note = [&](const char* what) {
        heard << QStringLiteral("%1 %2 %3").arg(what).arg(value).arg(undo.isUndoing() || undo.isRedoing());
    };
    QObject::connect(&undo, &UndoManager::didUndoChange, [&] { note("undo"); });
    QObject::connect(&undo, &UndoManager::didRedoChange, [&] { note("redo"); });
    std::function<void(int)> add = [&](int amount) {
        value += amount;
        undo.registerUndo(&undo, [&, amount] { add(-amount); });
    };
    undo.beginUndoGrouping();
    // Both steps are one group, so the value reaches 11 and a single undo takes it back to 0.
    add(1);
    add(10);
    undo.endUndoGrouping();

    undo.undo();
    // Nothing is left to undo, so this call announces nothing; likewise the second redo.
    undo.undo();
    undo.redo();
    undo.redo();
    EXPECT_EQ(heard, (QStringList {"undo 0 0", "redo 11 0"}));
}
