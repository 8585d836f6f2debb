// What one kind of drive does for the file services: a disk (DiskDrive) or
// a camera on a cable (CameraDrive). DriveMappedPlatform picks the back-end
// by the place's letter and hands it the whole place; each back-end
// answers every question for its kind, and says in one place what its kind
// cannot do.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace tagablage {

class DriveBackend {
public:
    virtual ~DriveBackend() = default;

    // As FileServices describes them.
    virtual std::vector<FolderEntry> EnumerateFolder(const DrivePlace& folder) = 0;
    virtual FolderListing ListFolder(const DrivePlace& folder) = 0;
    virtual bool DirectoryExists(const DrivePlace& path) = 0;
    virtual std::optional<FileInfo> GetFileInfo(const DrivePlace& path) = 0;
    virtual std::unique_ptr<ByteSource> OpenForReading(const DrivePlace& path) = 0;
    virtual int CheckSource(const DrivePlace& folder) = 0;
    // Up to n bytes of a file, from its start or its end.
    virtual std::optional<std::string> ReadPart(const DrivePlace& path, std::size_t n, bool fromEnd) = 0;
    // A photo's bytes from its start, for a copy or a comparison: a
    // descriptor, or -1 with errno set; `st` tells its size and time.
    virtual int OpenWhole(const DrivePlace& path, struct stat& st) = 0;
    // True for a place reached only through a device, never as a path of
    // this computer.
    virtual bool OnDevice(const DrivePlace& path) { return false; }
    // Lets the device go after a run.
    virtual void Release() {}

    // As a destination. A kind of drive takes no copies unless it says
    // so: by default nothing is ever written to it.
    virtual int CheckDestination(const DrivePlace& folder) { return EROFS; }
    virtual std::optional<FreeRoom> FreeSpace(const DrivePlace& folder) { return std::nullopt; }
    virtual void RemoveStaleTemporaries(const DrivePlace& folder) {}
};

}  // namespace tagablage
