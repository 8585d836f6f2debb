/*
 * Chains date overrides through previous_, so the innermost one answers Today() before the system
 * clock does.
 */
#include "ui/kit/Today.h"

namespace tagablage::ui {

namespace {
ScopedToday* installedToday = nullptr;
}  // namespace

ScopedToday::ScopedToday(QDate date) : date_(date), previous_(installedToday) { installedToday = this; }

// Must run in reverse order of construction.
ScopedToday::~ScopedToday() { installedToday = previous_; }

ScopedToday* ScopedToday::Installed() { return installedToday; }

QDate Today() {
    if (installedToday) {
        return installedToday->Date();
    }
    return QDate::currentDate();
}

}  // namespace tagablage::ui
