/*
 * Positions a message dialog beside the main window or the cursor, keeps it in the work area, then
 * runs it modally or lets a test seam answer for it. The position is set before the seam is looked
 * up, so a recorded dialog carries the coordinates it would have been shown at. Seams form a
 * stack: installedSeam is the top, and previous_ links to the one below.
 */
#include "ui/kit/Toolkit.h"

#include <QCursor>

#include <cstdint>

namespace tagablage::ui {

namespace {
ScopedDialogAnswers* installedSeam = nullptr;
}

ScopedDialogAnswers::ScopedDialogAnswers(std::initializer_list<int> answers)
    : answers_(answers), previous_(installedSeam) {
    installedSeam = this;
}

// Seams must end in the reverse order of their construction, or installedSeam would be left
// pointing at a destroyed one.
ScopedDialogAnswers::~ScopedDialogAnswers() { installedSeam = previous_; }

ScopedDialogAnswers* ScopedDialogAnswers::Installed() { return installedSeam; }

void ScopedDialogAnswers::Queue(int answer) { answers_.push_back(answer); }

int ScopedDialogAnswers::Answer(const MessageDialog& dialog) {
    shown_.push_back(ShownDialog{dialog.Text(), dialog.Caption(), dialog.ButtonCaptions(), dialog.Kind(),
                                 dialog.HasIcon(), dialog.Left(), dialog.Top(), dialog.Width(), dialog.Height()});
    if (next_ >= answers_.size()) {
        throw UnexpectedDialog("unexpected dialog, no answer queued: \"" + dialog.Text() + "\"");
    }
    return answers_[next_++];
}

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
