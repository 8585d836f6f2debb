// Keys that press a button only when pressed afresh. A key held down
// repeats, and the key that opened a dialog may still be down when the
// dialog is shown: neither may press the same button twice, answer the
// dialog before its question was seen, or cancel the run it started.
#pragma once

class QWidget;

namespace tagablage::ui {

// From now on `widget` and the widgets in it take a press of a key that
// presses or answers (Enter, Space, Escape, an Alt key) only when it is
// the key's first press since it went down: a repeat, marked as one or
// not, is dropped, so that a button is not even held down by it and its
// release clicks nothing. Mouse clicks and all other keys are left as they
// are. Which keys are down is known from every key the application sees; a
// key that comes up while another program has the keyboard is not seen, so
// what was down is forgotten when the application loses the keyboard.
void TakeFreshKeysOnly(QWidget* widget);

}  // namespace tagablage::ui
