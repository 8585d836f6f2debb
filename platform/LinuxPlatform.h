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
    // The drives of this machine, read once: a card inserted later needs a
    // restart. Made after the application object and before any icon is
    // looked up, it chooses the icon theme.
    LinuxPlatform();
    // Serves the given folders as drives; tests use it to try the desktop
    // side on drives of their own.
    explicit LinuxPlatform(std::vector<DriveEntry> drives);

    // The drive table of this machine: /proc/self/mountinfo, /sys, the home
    // folder and the volume labels.
    static std::vector<DriveEntry> MachineDrives();

    std::optional<ShellInfo> GetShellInfo(const std::string& path, ShellInfoKind what) override;
    bool OpenInExplorer(const std::string& folder) override;
    Rect GetWorkArea() override;
    int GetCaptionHeight() override;
};

}  // namespace tagablage
