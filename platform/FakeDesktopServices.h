// Desktop services for the window tests: plain one-colour icons, screen
// figures the test chooses, and a record of what the program asked the
// desktop to do.
#pragma once

#include <QColor>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/DriveDesktop.h"

namespace tagablage {

class FakeDesktopServices : public DriveDesktop {
public:
    struct ExplorerCall {
        std::string drivePath;  // as asked
        std::string realPath;   // what it maps to; empty when it maps to nothing
    };

    explicit FakeDesktopServices(DriveMappedPlatform& files) : DriveDesktop(files) {}

    const std::vector<ExplorerCall>& ExplorerCalls() const { return explorerCalls_; }
    void SetWorkArea(Rect area) { workArea_ = area; }
    void WithoutFileBrowser() { fileBrowser_ = false; }
    // The folder icons given in place of the plain ones.
    void SetFolderIcons(std::shared_ptr<const QIcon> closed, std::shared_ptr<const QIcon> open) {
        folderIcons_ = {std::move(closed), std::move(open)};
    }
    void SetCaptionHeight(int height) { captionHeight_ = height; }
    // GetShellInfo gives nothing for this drive, as the shell may.
    void FailShellInfo(char letter);
    // GetWindowsFolder gives this path ("" for none); by default C:\ or the
    // lowest drive.
    void SetWindowsFolder(std::string drivePath) { windowsFolder_ = std::move(drivePath); }

    // The plain colour each fake icon is filled with, so tests can tell them apart.
    static QColor DriveIconColor(DriveIcon icon);
    static QColor FolderIconColor(bool open);

    std::optional<ShellInfo> GetShellInfo(const std::string& path, ShellInfoKind what) override;
    std::string GetWindowsFolder() override;
    // Recorded; false, as without a file browser, after WithoutFileBrowser().
    bool OpenInExplorer(const std::string& folder) override;
    Rect GetWorkArea() override { return workArea_; }
    int GetCaptionHeight() override { return captionHeight_; }
    // The test changes the drives itself: every read counts as a change.
    bool RefreshDrives() override {
        ++refreshes_;
        return true;
    }
    int Refreshes() const { return refreshes_; }
    // As while a camera search is under way.
    void SetDrivesPending(bool pending) { drivesPending_ = pending; }
    bool DrivesPending() override { return drivesPending_; }

private:
    int refreshes_ = 0;
    bool drivesPending_ = false;
    std::vector<ExplorerCall> explorerCalls_;
    Rect workArea_{0, 0, 1024, 768};
    int captionHeight_ = 19;
    bool fileBrowser_ = true;
    std::optional<std::pair<std::shared_ptr<const QIcon>, std::shared_ptr<const QIcon>>> folderIcons_;
    std::set<char> shellInfoFails_;
    std::optional<std::string> windowsFolder_;
};

}  // namespace tagablage
