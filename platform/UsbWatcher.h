// Tells when a USB device comes or goes, through udev's own events: a
// camera or phone on a cable mounts nothing, so the mount table says
// nothing of it. The descriptor turns readable once udev has set the new
// device up (its access rights included); Take() reads what arrived.
#pragma once

struct udev;
struct udev_monitor;

namespace tagablage {

class UsbWatcher {
public:
    UsbWatcher();
    ~UsbWatcher();
    UsbWatcher(const UsbWatcher&) = delete;
    UsbWatcher& operator=(const UsbWatcher&) = delete;

    // -1 where udev cannot be listened to (no udev, as in a container).
    int Descriptor() const;
    // Reads every event waiting, so that the descriptor is quiet again;
    // true when a device came or went.
    bool Take();

    // Whether udev shows a USB device now that can be a camera or phone
    // (see CanBeCamera); false where udev cannot be asked.
    static bool CameraLikeDevicePresent();

private:
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
};

}  // namespace tagablage
