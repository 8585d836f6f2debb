/*
 * Listens to udev for USB devices coming and going, and separately scans the devices present for
 * one that may be a camera. An event loop can wait on Descriptor; Take then empties the queue and
 * tells whether an event there matters. The scan uses a udev context of its own and no member
 * state, so it needs no watcher.
 */
#include "platform/UsbWatcher.h"

#include <libudev.h>

#include <string>
#include <string_view>

#include "platform/CameraSearch.h"

namespace tagablage {

UsbWatcher::UsbWatcher() {
    udev_ = udev_new();
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        // A null monitor_ is the one mark of failure: Descriptor then gives -1 and Take false.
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
            // Keeps reading after a match, since events left queued would keep the descriptor
            // readable. A lone "change" gives false; "change" then "add" gives true.
            changed = changed || what == "add" || what == "remove" || what == "bind" || what == "unbind";
        }
        udev_device_unref(device);
    }
    return changed;
}

bool UsbWatcher::CameraLikeDevicePresent() {
    udev* context = udev_new();
    if (!context) return false;
    udev_enumerate* devices = udev_enumerate_new(context);
    bool found = false;
    // Not narrowed to "usb_device" as the monitor is: bInterfaceClass belongs to the interface
    // entries.
    if (devices && udev_enumerate_add_match_subsystem(devices, "usb") >= 0 &&
        udev_enumerate_scan_devices(devices) >= 0) {
        const auto text = [](const char* value) { return std::string(value ? value : ""); };
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(devices)) {
            udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            // Null when the device went away after the scan.
            if (!device) continue;
            UsbDeviceFacts facts;
            facts.devtype = text(udev_device_get_devtype(device));
            facts.interfaceClass = text(udev_device_get_sysattr_value(device, "bInterfaceClass"));
            facts.interfaceName = text(udev_device_get_sysattr_value(device, "interface"));
            facts.gphoto2 = text(udev_device_get_property_value(device, "ID_GPHOTO2")) == "1";
            facts.mtp = text(udev_device_get_property_value(device, "ID_MTP_DEVICE")) == "1";
            // The facts hold copies, so the device's own strings may go now.
            udev_device_unref(device);
            if (CanBeCamera(facts)) {
                found = true;
                break;
            }
        }
    }
    if (devices) udev_enumerate_unref(devices);
    udev_unref(context);
    return found;
}

}  // namespace tagablage
