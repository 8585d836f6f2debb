// The test seam of the message dialogs and the beep.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/kit/MessageDialog.h"

namespace tagablage::ui {

// One dialog as ShowPlacedDialog would have shown it.
struct ShownDialog {
    std::string text;
    std::string caption;
    std::vector<std::string> buttons;
    MsgDlgType kind = MsgDlgType::Custom;
    bool hasIcon = false;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Thrown by ShowPlacedDialog when a seam is installed but holds no answer
// for the dialog: a test that did not expect a dialog fails instead of
// blocking on a modal loop.
class UnexpectedDialog : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// While one of these lives, ShowPlacedDialog shows nothing: it records the
// dialog and answers with the next queued result, and Beep only counts.
// Seams nest; the innermost one answers.
class ScopedDialogAnswers {
public:
    explicit ScopedDialogAnswers(std::initializer_list<int> answers = {});
    ~ScopedDialogAnswers();
    ScopedDialogAnswers(const ScopedDialogAnswers&) = delete;
    ScopedDialogAnswers& operator=(const ScopedDialogAnswers&) = delete;

    void Queue(int answer);
    std::size_t PendingAnswers() const { return answers_.size() - next_; }
    // Every dialog that reached ShowPlacedDialog, unanswered ones included.
    const std::vector<ShownDialog>& Shown() const { return shown_; }
    int Beeps() const { return beeps_; }

    // Used by ShowPlacedDialog and Beep.
    int Answer(const MessageDialog& dialog);
    void CountBeep() { ++beeps_; }
    static ScopedDialogAnswers* Installed();

private:
    std::vector<int> answers_;
    std::size_t next_ = 0;
    std::vector<ShownDialog> shown_;
    int beeps_ = 0;
    ScopedDialogAnswers* previous_ = nullptr;
};

}  // namespace tagablage::ui
