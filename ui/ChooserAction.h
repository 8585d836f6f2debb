#pragma once

#include <functional>

namespace tagablage::ui {

class TForm2;

// Test seam: while one lives, every chooser that opens runs the action once
// it is shown, inside its modal loop. A chooser the action leaves open is
// closed as by "Abbruch" and counted, so that no test can block on it.
class ScopedChooserAction {
public:
    explicit ScopedChooserAction(std::function<void(TForm2&)> action);
    ~ScopedChooserAction();
    ScopedChooserAction(const ScopedChooserAction&) = delete;
    ScopedChooserAction& operator=(const ScopedChooserAction&) = delete;

    int Runs() const { return runs_; }
    int LeftOpen() const { return leftOpen_; }

    // Used by the opener of the chooser.
    void Run(TForm2& dialog);
    static ScopedChooserAction* Installed();

private:
    std::function<void(TForm2&)> action_;
    int runs_ = 0;
    int leftOpen_ = 0;
    ScopedChooserAction* previous_ = nullptr;
};

}  // namespace tagablage::ui
