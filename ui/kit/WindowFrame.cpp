/*
 * Estimates a window's frame margins by falling through from measured values to guesses: the
 * window itself, the active window, another visible top-level window, a probe, then style metrics.
 * Only the last two are cached, by window flags.
 */
#include "ui/kit/WindowFrame.h"

#include <QApplication>
#include <QStyleOptionTitleBar>
#include <QWindow>

#include <map>

namespace tagablage::ui {

namespace {

// Null margins count as not framed yet, so a truly frameless window falls through too.
bool HasFrame(const QWidget* w) { return w->windowHandle() && !w->windowHandle()->frameMargins().isNull(); }

}  // namespace

QMargins EstimatedFrame(const QWidget& window) {
    if (HasFrame(&window)) {
        return window.windowHandle()->frameMargins();
    }
    if (QWidget* active = QApplication::activeWindow(); active && active != &window && HasFrame(active)) {
        return active->windowHandle()->frameMargins();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != &window && w->isVisible() && HasFrame(w)) {
            return w->windowHandle()->frameMargins();
        }
    }
    // A probe window is made once for each kind of window: the answer does
    // not change while the program runs.
    static std::map<int, QMargins> guessed;
    const int flags = static_cast<int>(window.windowFlags());
    if (const auto known = guessed.find(flags); known != guessed.end()) {
        return known->second;
    }
    QWindow probe;
    probe.setFlags(window.windowFlags());
    // Makes the native window without showing it; before that frameMargins() has nothing to
    // report.
    probe.create();
    QMargins frame = probe.frameMargins();
    if (frame.isNull()) {
        QStyleOptionTitleBar option;
        option.initFrom(&window);
        option.titleBarFlags = window.windowFlags();
        const int caption = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, &window);
        const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
        // Left, top, right, bottom: a caption of 24 and a border of 4 give (4, 24, 4, 4).
        frame = QMargins(border, caption, border, border);
    }
    guessed[flags] = frame;
    return frame;
}

}  // namespace tagablage::ui
