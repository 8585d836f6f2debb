// The platform of a Linux desktop: drives from the mount table (the home
// folder as C:), icons from the desktop's theme, the desktop's file browser,
// and the screen's work area.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/CameraSearch.h"
#include "platform/DriveDesktop.h"
#include "platform/DriveMappedPlatform.h"
#include "platform/GvfsHold.h"
#include "platform/MountWatcher.h"
#include "platform/Platform.h"
#include "platform/UsbWatcher.h"

namespace tagablage {

class LinuxPlatform final : public DriveMappedPlatform, public DriveDesktop {
public:
    // The drives of this machine as they are now (see RefreshDrives). Made
    // after the application object and before any icon is looked up, it
    // chooses the icon theme.
    LinuxPlatform();
    // Serves the given folders as drives; tests use it to try the desktop
    // side on drives of their own.
    explicit LinuxPlatform(std::vector<DriveEntry> drives);

    // The drive table of this machine: /proc/self/mountinfo, /sys, the home
    // folder and the volume labels, then these cameras and the folders
    // served as cameras (TAGABLAGE_CAMERA_PORTS).
    // Both halves, for the windows.
    Platform& Parts() { return parts_; }

    static std::vector<DriveEntry> MachineDrives(const std::vector<GphotoCamera::Found>& cameras = {});

    // The mount table (every mount and unmount), udev (USB devices, for
    // cameras) and the end of a camera search; none for drives given by a
    // test.
    std::vector<DriveSignal> DriveChangeSignals() override;
    void TakeDriveSignal(int descriptor) override;
    // The machine's drives again (see KeepLetters for the letters), with
    // the cameras as last found; after a USB device came or went, the
    // cameras are looked for anew, off this thread.
    bool RefreshDrives() override;
    bool DrivesPending() override { return cameras_ && cameras_->Searching(); }

    std::optional<ShellInfo> GetShellInfo(const std::string& path, ShellInfoKind what) override;
    bool OpenInExplorer(const std::string& folder) override;
    Rect GetWorkArea() override;
    int GetCaptionHeight() override;

protected:
    // The desktop's file manager (GVFS) is asked through GIO.
    bool ReleaseHolder(const std::string& port) override;
    void GiveBackHolders() override;

private:
    // The watchers are made before the drives are read.
    LinuxPlatform(std::unique_ptr<MountWatcher> mounts, std::unique_ptr<UsbWatcher> usb);

    // Only on the machine's own drives.
    std::unique_ptr<MountWatcher> watcher_;
    std::unique_ptr<UsbWatcher> usb_;
    std::unique_ptr<CameraSearch> cameras_;
    bool usbChanged_ = false;         // since the cameras were last looked for
    std::unique_ptr<GvfsHold> gvfs_;  // made when first needed
    Platform parts_{*this, *this};
};

}  // namespace tagablage
