// File services for tests: drive letters mapped to folders the test makes,
// with kinds and names the test chooses, and copy failures on demand. Files
// are real. No Qt: engine tests can use it as well as the window tests.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DriveMappedPlatform.h"

namespace tagablage {

class FakeFileServices : public DriveMappedPlatform, private CopyHooks {
public:
    // Gives an error text to fail a copy before anything is written, or
    // nothing to let it go ahead.
    using CopyFailure = std::function<std::optional<std::string>(const std::string& source, const std::string& target)>;

    FakeFileServices();

    // Maps `letter` to `folder`. The icon follows the kind unless given.
    void AddDrive(char letter, DriveKind kind, std::string displayName, std::string folder,
                  std::optional<DriveIcon> icon = std::nullopt);

    // The drive is gone, as a card pulled out.
    void RemoveDrive(char letter);
    // A camera on a libgphoto2 port ("disk:FOLDER" serves a folder as one).
    void AddCamera(char letter, const std::string& model, const std::string& port);
    // CheckSource on the drive answers `error` (EBUSY: held by another program).
    void FailSource(char letter, int error) { sourceFaults_[letter] = error; }
    int CheckSource(const DrivePlace& folder) override;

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

    // Every destination has this much room (in blocks of 4 kB) instead of
    // what its folder's file system tells; nothing: what it tells.
    void SetFreeSpace(std::optional<std::uint64_t> bytes) { freeSpace_ = bytes; }
    std::optional<FreeRoom> FreeSpace(const DrivePlace& folder) override;

    // Forces the named-temporary way where unnamed files would work.
    void UseNamedTemporaries(bool on) { Copy().UseUnnamedTemporaries(!on); }

private:
    int BeforeCopyBlock(std::uint64_t written, std::size_t& nextBlock) override;
    std::optional<std::string> RefuseCopy(const std::string& source, const std::string& target) override;
    int BeforeFlush() override;

    CopyFailure copyFailure_;
    std::optional<std::uint64_t> freeSpace_;
    std::map<char, int> sourceFaults_;
    std::optional<std::pair<std::uint64_t, int>> failAfter_;
    std::pair<int, int> flushFailure_{0, 0};  // times left, error
    std::vector<std::pair<std::string, std::string>> copyCalls_;
};

}  // namespace tagablage
