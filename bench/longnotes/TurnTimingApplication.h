#pragma once

#include <QApplication>
#include <QEvent>
#include <QString>

// The application of the long-notes bench: it times each event the main thread handles from its
// event loop (a turn of the loop), so that a path can tell the longest time the window could not
// answer input while it ran, and which event that was.
class TurnTimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    static TurnTimingApplication* instance()
    {
        return static_cast<TurnTimingApplication*>(QCoreApplication::instance());
    }

    struct Turn
    {
        double milliseconds = 0;
        QEvent::Type type = QEvent::None;
        QString receiver;
        QString what() const;
    };

    // The longest turn since the last call.
    Turn takeLongest() { return std::exchange(m_longest, Turn()); }
    // A turn the bench ran itself (an event it sent, as the window system would have).
    void noteTurn(double milliseconds, const QString& what);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    int m_depth = 0;
    Turn m_longest;
};
