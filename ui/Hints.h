// Hint timings of the application: a hint shows after the mouse has rested
// `pauseMs` on a control and hides after `hidePauseMs`.
#pragma once

class QApplication;

namespace tagablage::ui {

void InstallHintTimings(QApplication& app, int pauseMs, int hidePauseMs);

}  // namespace tagablage::ui
