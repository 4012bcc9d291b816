#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// What one path cost: from the user's action until the window painted what it changed and the
// program was done with it, on the wall clock with the machine's load then; and the longest turn
// of the event loop meanwhile and for a while after (the work it left for later included), the
// action itself counted as one.
struct PathFigure
{
    double wall = 0;
    double longestTurn = 0;
    QString longestTurnWhat;
    QString load;
    bool done = false;
};

// Times a user's action in the program. Under callgrind (the bench runs itself under it, with
// collection off at the start) the main thread's instructions for the path, from the action until
// it ends, are dumped under the path's name.
class PathTimer : public QObject
{
public:
    // How long after a path ends the program's turns still count as the path's: pieces of long
    // notes going in, work left for a timer. A keystroke's are until the next key.
    static constexpr int settleMilliseconds = 300;
    static constexpr int keySettleMilliseconds = 100;

    explicit PathTimer(QWidget* window, int settle = settleMilliseconds);
    ~PathTimer() override;

    // What ends a path: the window painted since the action, and `done` holds; or `done` alone
    // (an answer to another program, a file written).
    enum class Until { painted, done };

    // `act` does what the user does; the path ends as `until` says, or after `timeoutMilliseconds`.
    PathFigure run(const QString& path, const std::function<void()>& act, const std::function<bool()>& done = {},
        Until until = Until::painted, int timeoutMilliseconds = 120000);

    // Lets the event loop run until `done` holds, or for `milliseconds` at most; whether it holds.
    static bool waitFor(const std::function<bool()>& done, int milliseconds);
    static void wait(int milliseconds);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    int m_settleMilliseconds;
    bool m_painted = false;
};
