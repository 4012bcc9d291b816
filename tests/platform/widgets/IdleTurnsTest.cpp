#include "Platform/widgets/IdleTurns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

// Clients that each use up the whole slice share the passes of the event loop: a pass runs one of
// them, so a timer of the same pass comes between every two, and each gets its turn in order.
TEST(IdleTurns, ClientsOfAWindowShareOneSlicePerPassInTurn)
{
    QWidget window;
    QWidget columns[3];
    for (QWidget& column : columns)
        column.setParent(&window);
    QString seen;
    int left[3] = {3, 3, 3};
    for (int c = 0; c < 3; ++c)
        IdleTurns::of(&columns[c]).want(&columns[c], [&, c](const QDeadlineTimer& deadline) {
            seen += QChar(u'a' + c);
            while (!deadline.hasExpired()) { }
            return --left[c] > 0;
        });
    EXPECT_EQ(&IdleTurns::of(&columns[0]), &IdleTurns::of(&window));

    QTimer pass;
    pass.setInterval(0);
    QObject::connect(&pass, &QTimer::timeout, [&] { seen += QLatin1Char('.'); });
    pass.start();
    QElapsedTimer clock;
    clock.start();
    while ((left[0] || left[1] || left[2]) && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    QString turns = seen;
    turns.remove(QLatin1Char('.'));
    EXPECT_EQ(turns, QStringLiteral("abcabcabc"));
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_FALSE(seen.at(i) != u'.' && seen.at(i - 1) != u'.') << "two turns in one pass: " << seen.toStdString();
}

namespace {

class PaintsSeen : public QWidget
{
public:
    explicit PaintsSeen(QString& seen)
        : m_seen(seen)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { m_seen += QLatin1Char('p'); }

private:
    QString& m_seen;
};

} // namespace

// A change made by a timer of the same pass as a turn is drawn before the turn's work: the window
// shows it first.
TEST(IdleTurns, ATurnWaitsForThePaintOfAChangeMadeInTheSamePass)
{
    QString seen;
    QWidget window;
    window.resize(200, 100);
    auto* shown = new PaintsSeen(seen);
    shown->setParent(&window);
    shown->resize(100, 50);
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (seen.isEmpty() && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    ASSERT_FALSE(seen.isEmpty());
    seen.clear();

    QTimer::singleShot(0, shown, [shown] { shown->update(); });
    bool done = false;
    IdleTurns::of(shown).want(shown, [&](const QDeadlineTimer&) {
        seen += QLatin1Char('i');
        done = true;
        return false;
    });
    clock.restart();
    while (!done && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    EXPECT_EQ(seen, QStringLiteral("pi"));
}

// What is posted before a turn may close the window, the turns going with it: the turn ends there.
TEST(IdleTurns, AWindowClosedByWhatWasPostedEndsTheTurn)
{
    auto* window = new QWidget;
    auto* column = new QWidget(window);
    int steps = 0;
    QTimer::singleShot(0, qApp, [&] {
        QMetaObject::invokeMethod(
            qApp, [&] { delete std::exchange(window, nullptr); }, Qt::QueuedConnection);
    });
    IdleTurns::of(column).want(column, [&](const QDeadlineTimer&) {
        ++steps;
        return false;
    });
    QElapsedTimer clock;
    clock.start();
    while (window && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(steps, 0);
}
