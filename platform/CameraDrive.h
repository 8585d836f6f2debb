// A camera or phone on a cable, or a folder served as one: read through
// libgphoto2, and never written (it keeps DriveBackend's refusal of every
// copy). The places below its letter are the device's paths
// ("F:\DCIM\100CANON\" is "/DCIM/100CANON").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/DriveBackend.h"
#include "platform/GphotoCamera.h"

namespace tagablage {

class CameraDrive final : public DriveBackend {
public:
    // Asked when another program holds the device (EBUSY): true when it
    // was asked to let it go and did.
    using ReleaseHolder = std::function<bool(const std::string& port)>;

    // `runDestination`: where the run's copies go (see DiskDrive), which a
    // photo downloaded whole must fit.
    CameraDrive(std::string model, std::string port, const std::string& runDestination, ReleaseHolder releaseHolder);

    std::vector<FolderEntry> EnumerateFolder(const DrivePlace& folder) override;
    FolderListing ListFolder(const DrivePlace& folder) override;
    bool DirectoryExists(const DrivePlace& path) override;
    std::optional<FileInfo> GetFileInfo(const DrivePlace& path) override;
    std::unique_ptr<ByteSource> OpenForReading(const DrivePlace& path) override;
    int CheckSource(const DrivePlace& folder) override;
    std::optional<std::string> ReadPart(const DrivePlace& path, std::size_t n, bool fromEnd) override;
    int OpenWhole(const DrivePlace& path, struct stat& st) override;
    bool OnDevice(const DrivePlace& path) override { return DevicePath(path).has_value(); }
    void Release() override { camera_.Close(); }

    // The path on the device of a place ("/DCIM/100CANON"); nothing for
    // one that cannot be there (a "/" in a name).
    static std::optional<std::string> DevicePath(const DrivePlace& place);

private:
    // A file downloaded whole, once it is known to fit.
    FileDescriptor Download(const std::string& devicePath, struct stat& st, int& error);
    // 0 when a file of `size` bytes fits the run's destination and memory;
    // else ENOSPC or ENOMEM.
    int RoomForDownload(std::uint64_t size) const;

    GphotoCamera camera_;
    const std::string& runDestination_;
    ReleaseHolder releaseHolder_;
};

}  // namespace tagablage
