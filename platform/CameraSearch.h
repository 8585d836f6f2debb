// Finds the cameras and phones on USB without holding up the window: only
// when the system shows a USB device that can be one (a still-image
// interface, or one udev's rules know as a camera or MTP device), and then
// on a thread of its own, since libgphoto2 loads every camera driver it
// has before it looks. Its descriptor turns readable when a search ended;
// Take() then hands its result over.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/GphotoCamera.h"

namespace tagablage {

// What udev tells of one USB device or interface.
struct UsbDeviceFacts {
    std::string devtype;         // "usb_device" or "usb_interface"
    std::string interfaceClass;  // bInterfaceClass of an interface, "06" for still image
    std::string interfaceName;   // the interface's own name, "MTP" on Android phones
    bool gphoto2 = false;        // ID_GPHOTO2: libgphoto2's rules know the device
    bool mtp = false;            // ID_MTP_DEVICE: libmtp's rules know it
};

// Whether a camera search could find something behind this device.
bool CanBeCamera(const UsbDeviceFacts& device);

class CameraSearch {
public:
    // `cameraLike`: whether the system shows a USB device that can be a
    // camera now; `detect`: the search itself, run on the thread.
    CameraSearch(std::function<bool()> cameraLike, std::function<std::vector<GphotoCamera::Found>()> detect);
    // Waits for a search under way: libgphoto2 must not be left mid-load.
    ~CameraSearch();
    CameraSearch(const CameraSearch&) = delete;
    CameraSearch& operator=(const CameraSearch&) = delete;

    // Readable when a search has ended; -1 where none can be made.
    int Descriptor() const { return done_.get(); }
    // Looks again, as after a USB device came or went: without a device
    // that can be a camera the cameras are none at once and nothing is
    // searched; else a search starts, or runs once more after the one
    // under way.
    void Start();
    // Takes what an ended search found; true when the cameras changed.
    bool Take();
    // As last found.
    const std::vector<GphotoCamera::Found>& Cameras() const { return cameras_; }
    bool Searching() const { return thread_.joinable(); }
    // How many searches were started, for tests.
    int Searches() const { return searches_; }

private:
    void Launch();

    std::function<bool()> cameraLike_;
    std::function<std::vector<GphotoCamera::Found>()> detect_;
    FileDescriptor done_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<GphotoCamera::Found> found_;  // the thread's result, under mutex_
    std::atomic<bool> ended_{false};
    bool again_ = false;
    std::vector<GphotoCamera::Found> cameras_;
    int searches_ = 0;
};

}  // namespace tagablage
