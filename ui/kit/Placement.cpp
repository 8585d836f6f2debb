#include "ui/kit/Placement.h"

#include <QCursor>

#include <cstdint>

#include "ui/kit/DialogAnswers.h"

namespace tagablage::ui {

int ShowPlacedDialog(std::unique_ptr<MessageDialog> dialog, PlaceMode mode, int dx, int dy,
                     const PlacementContext& ctx) {
    if (mode == PlaceAtMainWindow || mode == PlaceAtCursor) {
        std::int64_t ax = 0;
        std::int64_t ay = 0;
        if (mode == PlaceAtMainWindow) {
            ax = std::int64_t{ctx.mainLeft} + ctx.mainWidth;
            ay = ctx.mainTop;
        } else {
            const QPoint cursor = ctx.cursorPos ? ctx.cursorPos() : QCursor::pos();
            ax = cursor.x();
            ay = cursor.y();
        }
        const Rect& area = ctx.workArea;
        const std::int64_t width = dialog->Width();
        const std::int64_t height = dialog->Height();
        // Wide arithmetic: the sums cannot overflow, and every result that
        // survives the clamps lies within the work area's range again.
        // Right before left and bottom before top, so that a dialog larger
        // than the work area shows its top-left part.
        std::int64_t right = ax + dx;
        // With a main window at 100, 800 wide, and dx -128, the right edge is 772, and a dialog
        // 300 wide starts at 472. A work area ending at 700 moves that start to 400.
        if (right > area.right) {
            right = area.right;
        }
        std::int64_t left = right - width;
        if (left < area.left) {
            left = area.left;
        }
        std::int64_t top = ay + dy;
        // Here the sum is the upper edge, so the height is added for the test: top 900, height 200
        // and bottom 1000 give 800.
        if (top + height > area.bottom) {
            top = area.bottom - height;
        }
        if (top < area.top) {
            top = area.top;
        }
        dialog->SetLeft(static_cast<int>(left));
        dialog->SetTop(static_cast<int>(top));
    }

    if (ScopedDialogAnswers* seam = ScopedDialogAnswers::Installed()) {
        return seam->Answer(*dialog);  // the dialog goes with the unique_ptr
    }
    const int result = dialog->ShowModal();
    // A parameter may live on until the caller's full expression ends; the reset destroys the
    // dialog before the result is returned.
    dialog.reset();
    return result;
}

int ShowAtMainWindow(std::unique_ptr<MessageDialog> dialog, const PlacementContext& ctx) {
    return ShowPlacedDialog(std::move(dialog), PlaceAtMainWindow, -128, 1, ctx);
}

}  // namespace tagablage::ui
