// The platform of a Linux desktop: drives from the mount table (the home
// folder as C:), icons from the desktop's theme, the desktop's file browser,
// and the screen's work area.
#pragma once

#include <string>
#include <vector>

#include "platform/DriveDesktop.h"
#include "platform/DriveMappedPlatform.h"
#include "platform/Platform.h"

namespace tagablage {

class LinuxPlatform final : public Platform, public DriveMappedPlatform, public DriveDesktop {
public:
    // The drives of this machine as they are now (see RefreshDrives). Made
    // after the application object and before any icon is looked up, it
    // chooses the icon theme.
    LinuxPlatform();
    // Serves the given folders as drives; tests use it to try the desktop
    // side on drives of their own.
    explicit LinuxPlatform(std::vector<DriveEntry> drives);

    // The drive table of this machine: /proc/self/mountinfo, /sys, the home
    // folder and the volume labels.
    static std::vector<DriveEntry> MachineDrives();

    // Reads the machine's drives again, as after the mount watcher fired:
    // listed drives keep their letters, new ones get free letters (see
    // KeepLetters). True when the table changed. Never while a copy runs.
    bool RefreshDrives();

    std::optional<ShellInfo> GetShellInfo(const std::string& path, ShellInfoKind what) override;
    bool OpenInExplorer(const std::string& folder) override;
    Rect GetWorkArea() override;
    int GetCaptionHeight() override;
};

}  // namespace tagablage
