/*
 * Loads a row's background into the brush and its text colour into the pen; both stay set on
 * return.
 */
#include "ui/kit/ItemColours.h"

#include <QPainter>

namespace tagablage::ui {

void SetItemColours(QPainter& painter, const QPalette& palette, QPalette::ColorGroup group, bool selected) {
    painter.setBrush(palette.color(group, selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
}

}  // namespace tagablage::ui
