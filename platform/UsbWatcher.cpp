/*
 * Listens on one udev monitor for whole USB devices and empties it on request. When a step of the
 * setup fails, monitor_ ends up null, which Descriptor() turns into -1 and Take() into false.
 */
#include "platform/UsbWatcher.h"

#include <libudev.h>

#include <string_view>

namespace tagablage {

UsbWatcher::UsbWatcher() {
    udev_ = udev_new();
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

UsbWatcher::~UsbWatcher() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

int UsbWatcher::Descriptor() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

bool UsbWatcher::Take() {
    if (!monitor_) return false;
    bool changed = false;
    // The monitor's socket does not block: this ends when nothing waits.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        if (action) {
            const std::string_view what(action);
            // Other actions, such as "change", are read and dropped. A match does not end the
            // loop, since events left waiting would keep the descriptor readable.
            changed = changed || what == "add" || what == "remove" || what == "bind" || what == "unbind";
        }
        udev_device_unref(device);
    }
    return changed;
}

}  // namespace tagablage
