/*
 * Serves test folders as drives and makes operations fail on demand. FreeSpace and CheckSource
 * give a preset answer if there is one and otherwise ask the real platform. The copy faults work
 * through hooks registered in the constructor, which the copier calls as it starts, before each
 * block and before a flush.
 */
#include "platform/FakeFileServices.h"

#include <algorithm>

namespace tagablage {

FakeFileServices::FakeFileServices() : DriveMappedPlatform({}) { Copy().SetHooks(this); }

void FakeFileServices::AddDrive(char letter, DriveKind kind, std::string displayName, std::string folder,
                                std::optional<DriveIcon> icon) {
    if (!icon)
        icon = kind == DriveKind::Removable ? DriveIcon::Removable
               : kind == DriveKind::Other   ? DriveIcon::Optical
                                            : DriveIcon::HardDisk;
    AddDriveEntry(DriveEntry{letter, std::move(folder), kind, std::move(displayName), *icon});
}

void FakeFileServices::RemoveDrive(char letter) {
    std::vector<DriveEntry> kept;
    for (const DriveEntry& d : Drives().Entries())
        if (d.letter != letter) kept.push_back(d);
    ReplaceDrives(std::move(kept));
}

void FakeFileServices::AddCamera(char letter, const std::string& model, const std::string& port) {
    AddDriveEntry(
        DriveEntry{letter, "", DriveKind::Camera, model + " (" + letter + ":)", DriveIcon::Camera, port, model});
}

std::optional<FreeRoom> FakeFileServices::FreeSpace(const DrivePlace& folder) {
    if (freeSpace_) return FreeRoom{*freeSpace_, 4096};
    return DriveMappedPlatform::FreeSpace(folder);
}

int FakeFileServices::CheckSource(const DrivePlace& folder) {
    const auto fault = sourceFaults_.find(folder.Letter());
    return fault != sourceFaults_.end() ? fault->second : DriveMappedPlatform::CheckSource(folder);
}

void FakeFileServices::ClearCopyFaults() {
    // Source faults, the preset free space and the recorded copy calls stay as they are.
    copyFailure_ = nullptr;
    failAfter_.reset();
    flushFailure_ = {0, 0};
}

std::optional<std::string> FakeFileServices::RefuseCopy(const std::string& source, const std::string& target) {
    copyCalls_.emplace_back(source, target);
    return copyFailure_ ? copyFailure_(source, target) : std::nullopt;
}

int FakeFileServices::BeforeFlush() {
    if (flushFailure_.first <= 0) return 0;
    // Each failed flush uses up one count, so after FailFlushes(2) the third succeeds.
    --flushFailure_.first;
    return flushFailure_.second;
}

int FakeFileServices::BeforeCopyBlock(std::uint64_t written, std::size_t& nextBlock) {
    if (!failAfter_) return 0;
    if (written >= failAfter_->first) return failAfter_->second;
    // Ends the block exactly at the limit: with a limit of 10000 and 8192 written, a block of 8192
    // shrinks to 1808, and the next call, at 10000, returns the error. It never becomes 0 here, as
    // written is below the limit.
    nextBlock = static_cast<std::size_t>(std::min<std::uint64_t>(nextBlock, failAfter_->first - written));
    return 0;
}

}  // namespace tagablage
