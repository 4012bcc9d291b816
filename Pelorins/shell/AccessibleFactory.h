#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The program's own accessible interfaces, for widgets whose meaning Qt cannot see from their
// class: cards, section headers, the welcome's page dots, and the board, its columns and their
// lists, whose children are read as they lie; and for Qt's lists, tables, trees, combo boxes and
// menus, which Qt's read with more than one object focused or with what is hidden showing.
// Every other widget keeps Qt's.
class AccessibleFactory
{
public:
    // Installs the factory, has menus take the keyboard as they open, and tells of a focus only
    // on what shows; later calls change nothing.
    static void install();
    // The interface for `object`, asked under the name of each class it derives from in turn;
    // none for what Qt describes itself.
    static QAccessibleInterface* create(const QString& className, QObject* object);
};
