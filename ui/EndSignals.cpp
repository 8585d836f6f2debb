#include "ui/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <QSocketNotifier>

namespace tagablage::ui {
namespace {

// A signal handler may only write to a descriptor and set flags: the event
// loop hears of it through this pipe.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signals = 0;
volatile std::sig_atomic_t g_abort = 0;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void OnEndSignal(int) {
    const int saved = errno;
    if (g_signals < 2) ++g_signals;
    if (g_signals >= 2) {
        g_abort = 1;
        // A third one ends the program the ordinary way.
        for (int s : kSignals) ::signal(s, SIG_DFL);
    }
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

EndSignals::EndSignals(std::function<void()> end, QObject* parent) : QObject(parent), end_(std::move(end)) {
    g_signals = 0;
    g_abort = 0;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {}
        if (end_) {
            // Once: a second signal only sets the abort flag.
            const std::function<void()> end = std::move(end_);
            end_ = nullptr;
            end();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
}

EndSignals::~EndSignals() {
    for (int s : kSignals) ::signal(s, SIG_DFL);
    delete notifier_;
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

const volatile std::sig_atomic_t* EndSignals::AbortFlag() { return &g_abort; }

}  // namespace tagablage::ui
