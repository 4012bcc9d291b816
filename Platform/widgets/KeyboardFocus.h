#pragma once

class QWidget;

// Where the keyboard goes when the window system moves it, or when a composite widget sends it
// past its parts.
namespace KeyboardFocus {

// Whether the widget holding the keyboard is being hidden or disabled, or sits in a widget that
// is: Qt then passes the keyboard on as a Tab key would, to a widget nobody chose.
bool isLeavingUnchosen();

// The first widget after `container` in the window's focus chain (before it, when not
// `forward`) that Tab stops at, leaving out everything inside `container`; none without one.
QWidget* nextStopOutside(QWidget* container, bool forward);

// Gives `stop` the keyboard as Tab (or Backtab) does, the scroll areas around it showing it.
void tabTo(QWidget* stop, bool forward);

} // namespace KeyboardFocus
