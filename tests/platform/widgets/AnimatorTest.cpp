/*
 * Tests Animator, which applies widget geometry, window geometry and scroll changes made inside a
 * run's apply callback, either over the run's duration or at once, and then calls the run's
 * completion. spinUntil turns the event loop until a condition holds, so animated moves can be
 * watched as they progress. The cases cover changes outside a run, the mode that finishes at once,
 * a change that takes over a running move, and runs whose widget or owner is destroyed.
 */
#include "Platform/widgets/Animator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Processes events in slices of at most 5 ms until the condition holds or the timeout passes, then
// returns the condition, so callers can assert on it.
template <typename Condition> bool spinUntil(Condition condition, int timeoutMs = 3000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

} // namespace

TEST(Animator, OutsideARunChangesLandAtOnce)
{
    Animator animator;
    QWidget parent;
    auto* child = new QWidget(&parent);
    animator.setGeometry(child, QRect(10, 20, 30, 40));
    EXPECT_EQ(child->geometry(), QRect(10, 20, 30, 40));
    EXPECT_FALSE(animator.isAnimating());
}

TEST(Animator, TestModeLandsAndCompletesBeforeRunReturns)
{
    Animator animator;
    animator.setFinishesAtOnce(true);
    QWidget parent;
    auto* child = new QWidget(&parent);
    QScrollBar bar(Qt::Horizontal);
    bar.setRange(0, 1000);
    QStringList order;
    // The first argument is the run's duration; the second applies the changes, the third is the
    // completion.
    animator.run(
        0.7,
        [&] {
            animator.setGeometry(child, QRect(300, 0, 300, 500));
            animator.setScrollValue(&bar, 640);
            order << "apply";
        },
        [&] {
            order << "first";
            // A run started from inside a completion must also land before the outer run returns.
            animator.run(
                0.7, [&] { animator.setGeometry(child, QRect(0, 0, 300, 500)); }, [&] { order << "second"; });
        });
    EXPECT_EQ(order, QStringList({"apply", "first", "second"}));
    EXPECT_EQ(child->geometry(), QRect(0, 0, 300, 500));
    EXPECT_EQ(bar.value(), 640);
}

TEST(Animator, MovesOverTimeAndCompletesOnArrival)
{
    Animator animator;
    QWidget parent;
    auto* child = new QWidget(&parent);
    child->setGeometry(0, 0, 100, 100);
    bool completed = false;
    animator.run(
        0.15, [&] { animator.setGeometry(child, QRect(200, 0, 100, 100)); }, [&] { completed = true; });
    EXPECT_EQ(child->x(), 0);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(animator.isAnimating());
    // A position strictly between start and target shows the move passes through the space between
    // rather than jumping.
    ASSERT_TRUE(spinUntil([&] { return child->x() > 0 && child->x() < 200; }));
    ASSERT_TRUE(spinUntil([&] { return completed; }));
    EXPECT_EQ(child->geometry(), QRect(200, 0, 100, 100));
    EXPECT_FALSE(animator.isAnimating());
}

TEST(Animator, ALaterChangeTakesOverAndEachRunCompletesOnce)
{
    Animator animator;
    QWidget parent;
    auto* child = new QWidget(&parent);
    child->setGeometry(0, 0, 100, 100);
    int first = 0;
    int second = 0;
    // The long duration keeps this run from ending by itself during the test.
    animator.run(
        10, [&] { animator.setGeometry(child, QRect(500, 0, 100, 100)); }, [&] { ++first; });
    // The first run no longer waits for a move that was taken over.
    animator.run(
        0.05, [&] { animator.setGeometry(child, QRect(50, 0, 100, 100)); }, [&] { ++second; });
    EXPECT_EQ(first, 1);
    ASSERT_TRUE(spinUntil([&] { return second == 1; }));
    EXPECT_EQ(child->geometry(), QRect(50, 0, 100, 100));
    // A change outside a run stops a move as well.
    animator.run(10, [&] { animator.setGeometry(child, QRect(900, 0, 100, 100)); });
    animator.setGeometry(child, QRect(7, 0, 100, 100));
    EXPECT_EQ(child->geometry(), QRect(7, 0, 100, 100));
    EXPECT_FALSE(animator.isAnimating());
}

// A run whose widget goes ends, but its completion never runs from inside a destructor: the
// window closed in the middle of a layout switch ran the switch's end into the half-destroyed
// window, and crashed.
TEST(Animator, AWidgetDestroyedWhileMovingEndsItsRunOnTheNextTurn)
{
    Animator animator;
    auto parent = std::make_unique<QWidget>();
    auto* child = new QWidget(parent.get());
    bool completed = false;
    animator.run(
        10, [&] { animator.setGeometry(child, QRect(500, 0, 10, 10)); }, [&] { completed = true; });
    // Deleting the parent deletes the child while it is still moving.
    parent.reset();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(animator.isAnimating());
    // The completion comes only once control is back in the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(completed);
}

TEST(Animator, ARunEndedByTheDestructionOfItsOwnOwnerNeverCompletes)
{
    auto window = std::make_unique<QWidget>();
    // The window owns the animator, so resetting the window destroys both.
    auto* animator = new Animator(window.get());
    bool completed = false;
    animator->run(
        10, [&] { animator->setWindowGeometry(window.get(), QRect(0, 0, 300, 200)); }, [&] { completed = true; });
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed);
}

TEST(Animator, ARunOfNoDurationOrNoChangeCompletesAtOnce)
{
    Animator animator;
    QWidget parent;
    auto* child = new QWidget(&parent);
    child->setGeometry(0, 0, 10, 10);
    int completions = 0;
    animator.run(
        0, [&] { animator.setGeometry(child, QRect(40, 0, 10, 10)); }, [&] { ++completions; });
    // The target equals the geometry the previous run left, so there is nothing to move.
    animator.run(
        0.3, [&] { animator.setGeometry(child, QRect(40, 0, 10, 10)); }, [&] { ++completions; });
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(child->x(), 40);
}
