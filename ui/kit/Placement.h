// Where a message dialog is shown: as built, at the main window or at the
// mouse cursor, held inside the work area.
#pragma once

#include <QPoint>

#include <functional>
#include <memory>

#include "platform/Platform.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui {

enum PlaceMode { PlaceAsCreated = 0, PlaceAtMainWindow = 1, PlaceAtCursor = 2 };

// What ShowPlacedDialog reads of the main window and the desktop, handed
// over as a value so that it works before the main window exists.
struct PlacementContext {
    int mainLeft = 0;
    int mainTop = 0;
    int mainWidth = 0;
    tagablage::Rect workArea;
    std::function<QPoint()> cursorPos;  // empty: the real mouse position
};

// Places the dialog (mode 0 keeps it where it was built and ignores the
// offsets; mode 1 anchors at the main window's top-right corner, mode 2 at
// the mouse cursor; the offset sum is the right edge and the top edge, then
// clamped right, left, bottom, top in that order), shows it modally,
// destroys it and returns its modal result unchanged.
int ShowPlacedDialog(std::unique_ptr<MessageDialog> dialog, PlaceMode mode, int dx, int dy,
                     const PlacementContext& ctx);

// Where the main window's messages go: right edge 128 pixels in from the
// window's right edge, top 1 pixel below its top, so that the window's
// title stays readable beside the message.
int ShowAtMainWindow(std::unique_ptr<MessageDialog> dialog, const PlacementContext& ctx);

}  // namespace tagablage::ui
