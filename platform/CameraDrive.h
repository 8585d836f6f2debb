// A camera or phone on a cable, or a folder served as one: read through
// libgphoto2, and never written (it keeps DriveBackend's refusal of every
// copy). Drive paths below its letter are the device's paths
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

    std::vector<FolderEntry> EnumerateFolder(const std::string& folder) override;
    FolderListing ListFolder(const std::string& folder) override;
    bool DirectoryExists(const std::string& path) override;
    std::optional<FileInfo> GetFileInfo(const std::string& path) override;
    std::unique_ptr<ByteSource> OpenForReading(const std::string& path) override;
    int CheckSource(const std::string& folder) override;
    std::optional<std::string> ReadPart(const std::string& path, std::size_t n, bool fromEnd) override;
    int OpenWhole(const std::string& path, struct stat& st) override;
    bool OnDevice(const std::string& path) override { return DevicePath(path).has_value(); }
    void Release() override { camera_.Close(); }

    // The path on the device for a drive path ("/DCIM/100CANON"); nothing
    // for one that cannot be there ("." or "..", a "/" in a name).
    static std::optional<std::string> DevicePath(const std::string& drivePath);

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
