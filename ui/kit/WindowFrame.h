#pragma once

#include <QMargins>

class QWidget;

namespace tagablage::ui {

// The frame the window manager will draw around `window`. On X11 it is
// known only once a window has been framed. Until then take the frame of a
// window already framed (normal windows all get alike ones), else that of a
// bare window of the same kind where the platform tells it at once
// (offscreen does), else the style's idea of it.
QMargins EstimatedFrame(const QWidget& window);

}  // namespace tagablage::ui
