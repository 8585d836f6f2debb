// The signals that end the program from outside, the way its close button
// does: SIGTERM (a logout, a shutdown), SIGHUP (the terminal went away) and
// SIGINT (Ctrl-C in the terminal it was started from). The first one asks
// the window to end, which lets the photo being copied finish and names
// what is whole; the second sets the abort flag, so that the copy under way
// is cut short and nothing is left behind; a third ends the program at once.
#pragma once

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace tagablage::ui {

class EndSignals : public QObject {
public:
    // `end` runs in the event loop, once, at the first signal.
    explicit EndSignals(std::function<void()> end, QObject* parent = nullptr);
    // Puts the signals back to their default.
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Non-zero from the second signal on.
    static const volatile std::sig_atomic_t* AbortFlag();

private:
    std::function<void()> end_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tagablage::ui
