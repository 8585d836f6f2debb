#pragma once

#include <QPalette>

class QPainter;

namespace tagablage::ui {

// Sets the brush and pen the way an owner-drawn list hands them to its
// drawing handler: selection colours for the selected row, else the list's
// own.
void SetItemColours(QPainter& painter, const QPalette& palette, QPalette::ColorGroup group, bool selected);

}  // namespace tagablage::ui
