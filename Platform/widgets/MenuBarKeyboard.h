#pragma once

#include <QObject>

class QMenuBar;

// An Escape that closes a menu of the menu bar hands the keyboard straight back to the widget
// that had it, as the platform's menus do: Qt would keep the bar holding the keyboard, its title
// lit, and the keys typed next would go to the bar, where none is used.
class MenuBarKeyboard : public QObject
{
    Q_OBJECT

public:
    // Once the bar holds its menus; the bar keeps this for its life.
    static void install(QMenuBar* bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MenuBarKeyboard(QMenuBar* bar);

    QMenuBar* m_bar;
};
