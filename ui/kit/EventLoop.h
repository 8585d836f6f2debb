#pragma once

namespace tagablage::ui {

// Handles all pending events (repaints, input, timers) and returns.
void ProcessMessages();

}  // namespace tagablage::ui
