// The platform of a Linux desktop: drives from the mount table (the home
// folder as C:), icons from the desktop's theme, the desktop's file browser,
// and the screen's work area.
#pragma once

#include <string>
#include <vector>

#include "platform/DriveMappedPlatform.h"

namespace tagablage {

class LinuxPlatform : public DriveMappedPlatform {
public:
    // The drives of this machine, read once: a card inserted later needs a
    // restart.
    LinuxPlatform();
    // Serves the given folders as drives, e.g. a card folder and a
    // destination named on the command line.
    explicit LinuxPlatform(std::vector<DriveEntry> drives);

    // The drive table of this machine: /proc/self/mountinfo, /sys, the home
    // folder and the volume labels.
    static std::vector<DriveEntry> MachineDrives();

    std::optional<ShellInfo> GetShellInfo(const std::string& path, ShellInfoKind what) override;
    void OpenInExplorer(const std::string& folder) override;
    Rect GetWorkArea() override;
    int GetCaptionHeight() override;
};

}  // namespace tagablage
