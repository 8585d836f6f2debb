// Desktop services that need no desktop: drives, kinds and display names
// from the drive table, the version note of an executable, and fixed screen
// figures. The Linux platform adds icons, the file browser and the screen;
// the fake one adds plain icons and a record of what was asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopServices.h"
#include "platform/DriveMappedPlatform.h"

namespace tagablage {

class DriveDesktop : public DesktopServices {
public:
    // The drives and folders of `files`, which must outlive this.
    explicit DriveDesktop(DriveMappedPlatform& files) : files_(files) {}

    std::vector<std::string> ListDriveRoots() override;
    DriveKind GetDriveKind(const std::string& root) override;
    bool EnterFolder(const std::string& root) override;
    // A drive root gives its display name; a folder that exists gives an
    // empty record. No icons.
    std::optional<ShellInfo> GetShellInfo(const std::string& path, ShellInfoKind what) override;
    // The root of C: when there is one, else of the lowest drive.
    std::string GetWindowsFolder() override;
    bool OpenInExplorer(const std::string& folder) override { return false; }
    std::optional<FileVersion> ReadFileVersion(const std::string& path) override;
    // Folders served as cameras count as the camera's drive.
    char DriveHolding(const std::string& realPath) override;
    char CameraOnPort(const std::string& port) override;
    Rect GetWorkArea() override { return Rect{0, 0, 1024, 768}; }
    int GetCaptionHeight() override { return 19; }

protected:
    DriveMappedPlatform& Files() { return files_; }

private:
    DriveMappedPlatform& files_;
};

}  // namespace tagablage
