#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps a window answering while a long work holds the main thread (an archive import or
// export): each time the work tells how far it got, the window is painted and the events that
// came meanwhile are taken, so that the window redraws, the desktop hears from the program and a
// click on the window's Cancel button is heard. Meanwhile only the window's own widgets take
// input, as if it were modal to the whole program, and timers and sockets wait for the work to
// end: nothing else starts a work of its own half-way through this one.
class ResponsiveWork : public QObject
{
    Q_OBJECT
public:
    explicit ResponsiveWork(QWidget& window);
    ~ResponsiveWork() override;

    // Takes the events that came since the last turn; false once the work is cancelled.
    bool turn();
    // The work stops at its next turn.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isInWindow(const QObject* object) const;

    QPointer<QWidget> m_window;
    bool m_cancelled = false;
};
