#pragma once

#include <QStringList>

// Every name the Edit menu can show after "Undo" or "Redo" ("Undo Mark Done"): each step a user
// can undo carries one of them, defined with the class that files the step. They are gathered
// here so that what holds for every step (it reaches the store, say) can be checked for each.
namespace UndoActionNames {

QStringList all();

}
