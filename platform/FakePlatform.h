// A platform for tests: drive letters mapped to folders the test makes, with
// kinds and names the test chooses, copy failures on demand and a record of
// what the program asked the desktop to do. Files are real; the desktop is not.
#pragma once

#include <QColor>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/DriveMappedPlatform.h"

namespace tagablage {

class FakePlatform : public DriveMappedPlatform {
public:
    // Gives an error text to fail a copy before anything is written, or
    // nothing to let it go ahead.
    using CopyFailure =
        std::function<std::optional<std::string>(const std::string& source, const std::string& target)>;

    struct ExplorerCall {
        std::string drivePath;  // as asked
        std::string realPath;   // what it maps to; empty when it maps to nothing
    };

    FakePlatform();

    // Maps `letter` to `folder`. The icon follows the kind unless given.
    void AddDrive(char letter, DriveKind kind, std::string displayName, std::string folder,
                  std::optional<DriveIcon> icon = std::nullopt);

    void SetCopyFailure(CopyFailure failure) { copyFailure_ = std::move(failure); }
    // Every copy from now on fails with `error` once `bytes` are written;
    // the partial copy must then vanish.
    void FailCopiesAfterBytes(std::uint64_t bytes, int error = ENOSPC) { failAfter_ = {bytes, error}; }
    // The next `times` flushes of copied data, ahead of their names, fail
    // with `error`, as a disk that reports a write error does.
    void FailFlushes(int times = 1, int error = EIO) { flushFailure_ = {times, error}; }
    void ClearCopyFaults();
    // Copies asked for (source, target), failed ones included.
    const std::vector<std::pair<std::string, std::string>>& CopyCalls() const { return copyCalls_; }

    // Forces the copy's fallbacks (a named temporary, slower data paths).
    void UseNamedTemporaries(bool on) { allowUnnamedTemporary_ = !on; }
    void SetCopyDataPath(CopyDataPath path) { copyDataPath_ = path; }

    const std::vector<ExplorerCall>& ExplorerCalls() const { return explorerCalls_; }
    void SetWorkArea(Rect area) { workArea_ = area; }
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
    void OpenInExplorer(const std::string& folder) override;
    Rect GetWorkArea() override { return workArea_; }
    int GetCaptionHeight() override { return captionHeight_; }

protected:
    int BeforeCopyBlock(std::uint64_t written, std::size_t& nextBlock) override;
    std::optional<std::string> RefuseCopy(const std::string& source, const std::string& target) override;
    int BeforeFlush() override;

private:
    CopyFailure copyFailure_;
    std::optional<std::pair<std::uint64_t, int>> failAfter_;
    std::pair<int, int> flushFailure_{0, 0};  // times left, error
    std::vector<std::pair<std::string, std::string>> copyCalls_;
    std::vector<ExplorerCall> explorerCalls_;
    Rect workArea_{0, 0, 1024, 768};
    int captionHeight_ = 19;
    std::set<char> shellInfoFails_;
    std::optional<std::string> windowsFolder_;
};

}  // namespace tagablage
