#pragma once

#include <QObject>

// A menu that opens takes the keyboard, as every other pop-up of the program does. Qt sends the
// menu the keys but leaves the keyboard with the widget behind it, which then reads to assistive
// technology as focused while the menu takes the keys; Qt hands it back as the last menu closes.
class PopupKeyboard : public QObject
{
    Q_OBJECT

public:
    // Once for the application; later calls change nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
