// A disk: a drive whose letter stands for a mounted folder of this computer
// (a card, a USB disk, the home folder). Read as a card and written as a
// destination, every place through the drive table's one mapping.
#pragma once

#include <optional>
#include <string>

#include "platform/DriveBackend.h"
#include "platform/DriveTable.h"
#include "platform/DurableCopy.h"

namespace tagablage {

class DiskDrive final : public DriveBackend {
public:
    // `runDestination` is where the destination check last found the run's
    // copies would go (the deepest folder that exists); the camera's
    // downloads are weighed against it.
    DiskDrive(const DriveTable& drives, DurableCopy& copy, std::string& runDestination)
        : drives_(drives), copy_(copy), runDestination_(runDestination) {}

    std::vector<FolderEntry> EnumerateFolder(const DrivePlace& folder) override;
    FolderListing ListFolder(const DrivePlace& folder) override;
    bool DirectoryExists(const DrivePlace& path) override;
    std::optional<FileInfo> GetFileInfo(const DrivePlace& path) override;
    std::unique_ptr<ByteSource> OpenForReading(const DrivePlace& path) override;
    int CheckSource(const DrivePlace& folder) override;
    std::optional<std::string> ReadPart(const DrivePlace& path, std::size_t n, bool fromEnd) override;
    int OpenWhole(const DrivePlace& path, struct stat& st) override;

    int CheckDestination(const DrivePlace& folder) override;
    std::optional<FreeRoom> FreeSpace(const DrivePlace& folder) override;
    void RemoveStaleTemporaries(const DrivePlace& folder) override;

private:
    const DriveTable& drives_;
    DurableCopy& copy_;
    std::string& runDestination_;
};

// What this user may still write at the real path `path` (root also has
// the reserved blocks); nothing from a file system that tells no size at
// all (fusefat), which is not taken as full.
std::optional<FreeRoom> RoomAt(const std::string& path);

}  // namespace tagablage
