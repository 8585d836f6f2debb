#pragma once

namespace tagablage::ui {

// The desktop's default beep; counted instead while a seam is installed.
void Beep();

}  // namespace tagablage::ui
