/*
 * Keeps the seams as a stack linked through previous_, with the innermost in installedSeam; its
 * queued answers are handed out in order.
 */
#include "ui/kit/DialogAnswers.h"

namespace tagablage::ui {

namespace {
ScopedDialogAnswers* installedSeam = nullptr;
}

ScopedDialogAnswers::ScopedDialogAnswers(std::initializer_list<int> answers)
    : answers_(answers), previous_(installedSeam) {
    installedSeam = this;
}

// Seams must go in reverse order of construction, else installedSeam could be left pointing to a
// destroyed one.
ScopedDialogAnswers::~ScopedDialogAnswers() { installedSeam = previous_; }

ScopedDialogAnswers* ScopedDialogAnswers::Installed() { return installedSeam; }

void ScopedDialogAnswers::Queue(int answer) { answers_.push_back(answer); }

int ScopedDialogAnswers::Answer(const MessageDialog& dialog) {
    // Recorded before the check below, so that a dialog without an answer still appears in
    // Shown().
    shown_.push_back(ShownDialog{dialog.Text(), dialog.Caption(), dialog.ButtonCaptions(), dialog.Kind(),
                                 dialog.HasIcon(), dialog.Left(), dialog.Top(), dialog.Width(), dialog.Height()});
    if (next_ >= answers_.size()) {
        throw UnexpectedDialog("unexpected dialog, no answer queued: \"" + dialog.Text() + "\"");
    }
    return answers_[next_++];
}

}  // namespace tagablage::ui
