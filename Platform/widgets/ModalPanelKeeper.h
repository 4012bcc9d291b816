#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QPointer>

class QWindow;

// Keeps the modal panel open (a file panel, an alert, the print dialog) in front of the windows
// it holds still. A window system without a window manager, or a click, may raise one of those
// windows over the panel, which then hides what the program waits for while the window takes no
// input; and the system does nothing when such a window is asked to close. Either way the panel
// is brought forward again: raised over every window of the program and given the keys. So it is
// when one of those windows is made active, by a click the panel opened under.
class ModalPanelKeeper : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Watches the application's windows from now on.
    explicit ModalPanelKeeper(QObject* parent = nullptr);
    ~ModalPanelKeeper() override;

    // Raises the modal panel open now, if any, and makes it the active window.
    static void bringPanelForward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool isHeldStill(const QWindow* window) const;
    void bringPanelForwardSoon();

    // Windows a modal panel holds still, as the platform told them.
    QList<QPointer<QWindow>> m_heldStill;
    bool m_bringing = false;
};
