/*
 * Nested actions form a stack linked through previous_, with the innermost in a global pointer.
 */
#include "ui/ChooserAction.h"

#include <utility>

#include "ui/SetPath.h"

namespace tagablage::ui {

namespace {
ScopedChooserAction* installedAction = nullptr;
}  // namespace

ScopedChooserAction::ScopedChooserAction(std::function<void(TForm2&)> action)
    : action_(std::move(action)), previous_(installedAction) {
    installedAction = this;
}

// Scopes must end in reverse order, or the pointer is left on a destroyed action.
ScopedChooserAction::~ScopedChooserAction() { installedAction = previous_; }

ScopedChooserAction* ScopedChooserAction::Installed() { return installedAction; }

void ScopedChooserAction::Run(TForm2& dialog) {
    ++runs_;
    if (action_) action_(dialog);
    // An empty action closes nothing, so its chooser counts too.
    if (dialog.isVisible()) {
        ++leftOpen_;
        dialog.ButtonAbbrClick();
    }
}

}  // namespace tagablage::ui
