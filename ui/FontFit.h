// Fits the desktop's UI font into a window laid out in fixed pixels for a
// narrower font.
#pragma once

class QWidget;

namespace tagablage::ui {

// Gives `window` the desktop's default UI family at 11 pixels (8 points at
// 96 dpi, the size the layout was made for), narrowed just enough that the
// texts of its fixed-size labels, check boxes, buttons and date pickers fit
// their boxes. Call once every text is set.
void FitFontToDesign(QWidget* window);

}  // namespace tagablage::ui
