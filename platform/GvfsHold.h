// A camera or phone that the desktop's file manager holds: GVFS's gphoto2
// and MTP backends claim the device as soon as it is plugged in, so that
// libgphoto2 cannot open it. It is let go through GIO, as the eject sign
// beside the device in the file manager does, and mounted there again once
// the run is over. A holder GIO does not know (another program) stays: the
// window then says who most likely holds it and how to free it.
#pragma once

#include <string>
#include <vector>

typedef struct _GVolume GVolume;
typedef struct _GVolumeMonitor GVolumeMonitor;

namespace tagablage {

struct Gio;

class GvfsHold {
public:
    GvfsHold();
    ~GvfsHold();
    GvfsHold(const GvfsHold&) = delete;
    GvfsHold& operator=(const GvfsHold&) = delete;

    // Unmounts the GVFS mount of the USB device on `port` ("usb:001,007");
    // true when there was one and it went within a few seconds.
    bool Release(const std::string& port);
    // Mounts again what Release let go.
    void GiveBack();

    // "/dev/bus/usb/001/007" for "usb:001,007": how GVFS names the device
    // of a camera's volume. Empty for a port that is no USB device.
    static std::string UsbDeviceFile(const std::string& port);

private:
    const Gio* gio_;  // null where GIO is missing: nothing is let go
    GVolumeMonitor* monitor_ = nullptr;
    std::vector<GVolume*> released_;
};

}  // namespace tagablage
