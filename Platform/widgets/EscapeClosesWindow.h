#pragma once

#include <QObject>

class QWidget;

// Closes a plain window when Escape reaches it unhandled, as a dialog does: a field or a list
// inside that takes Escape for itself keeps it.
class EscapeClosesWindow : public QObject
{
    Q_OBJECT

public:
    // Lives as long as `window`.
    static void install(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
