#include "platform/CameraDrive.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/DiskDrive.h"
#include "platform/FileByteSource.h"

namespace tagablage {

namespace {

// A camera's file read from its start in parts, where the device sends
// parts: only the bytes the date look-up needs cross the cable.
class CameraByteSource : public ByteSource {
public:
    CameraByteSource(GphotoCamera& camera, std::string path, FileInfo info)
        : camera_(camera), path_(std::move(path)), info_(info) {}

    std::size_t Read(void* buffer, std::size_t n) override {
        if (offset_ >= info_.size) return 0;
        int error = 0;
        const auto part = camera_.ReadPart(path_, offset_, n, error);
        if (!part) return 0;
        std::memcpy(buffer, part->data(), part->size());
        offset_ += part->size();
        return part->size();
    }
    bool Skip(std::uint64_t n) override {
        offset_ += n;
        return offset_ <= info_.size;
    }
    std::optional<FileInfo> Info() override { return info_; }
    std::optional<std::string> Head(std::size_t n) override {
        int error = 0;
        return camera_.ReadPart(path_, 0, n, error);
    }
    std::optional<std::string> Tail(std::size_t n) override {
        int error = 0;
        return camera_.ReadPart(path_, info_.size > n ? info_.size - n : 0, n, error);
    }

private:
    GphotoCamera& camera_;
    std::string path_;
    FileInfo info_;
    std::uint64_t offset_ = 0;
};

// Half of the memory the system has to spare (MemAvailable), in bytes: a
// camera's photo is held whole in memory before it is written. Unlimited
// where the system does not say.
std::uint64_t MemoryForOnePhoto() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit)
        if (key == "MemAvailable:") return kilobytes * 1024 / 2;
    return UINT64_MAX;
}

bool HoldsBackslash(const FolderEntry& e) { return e.name.find('\\') != std::string::npos; }

}  // namespace

CameraDrive::CameraDrive(std::string model, std::string port, const std::string& runDestination,
                         ReleaseHolder releaseHolder)
    : camera_(std::move(model), std::move(port)),
      runDestination_(runDestination),
      releaseHolder_(std::move(releaseHolder)) {}

std::optional<std::string> CameraDrive::DevicePath(const DrivePlace& place) {
    if (!place.Valid()) return std::nullopt;
    std::string devicePath = "/";
    for (const std::string& name : place.Names()) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
        if (devicePath.size() > 1) devicePath += '/';
        devicePath += name;
    }
    return devicePath;
}

int CameraDrive::RoomForDownload(std::uint64_t size) const {
    if (size == 0) return 0;  // not told: the copy finds out
    if (!runDestination_.empty()) {
        // As the destination check counts: a file system that tells no size is not full.
        if (const std::optional<FreeRoom> room = RoomAt(runDestination_); room && size > room->bytes) return ENOSPC;
    }
    if (size > MemoryForOnePhoto()) return ENOMEM;
    return 0;
}

FileDescriptor CameraDrive::Download(const std::string& devicePath, struct stat& st, int& error) {
    // Looked at before a byte crosses the cable: a photo the destination
    // or memory cannot take is not fetched at all.
    const std::optional<FileInfo> info = camera_.Info(devicePath, error);
    if (!info) return FileDescriptor();
    error = RoomForDownload(info->size);
    if (error) return FileDescriptor();
    return camera_.Download(devicePath, st, error);
}

int CameraDrive::OpenWhole(const DrivePlace& path, struct stat& st) {
    const std::optional<std::string> devicePath = DevicePath(path);
    if (!devicePath) {
        errno = ENOENT;
        return -1;
    }
    int error = 0;
    FileDescriptor fd = Download(*devicePath, st, error);
    if (!fd) {
        errno = error;
        return -1;
    }
    const int taken = fd.get();
    fd.Release();
    return taken;
}

int CameraDrive::CheckSource(const DrivePlace& folder) {
    const std::optional<std::string> devicePath = DevicePath(folder);
    if (!devicePath) return ENODEV;
    int error = camera_.Open();
    if (error == EBUSY && releaseHolder_ && releaseHolder_(camera_.Port())) {
        // The holder lets the device go a moment after it said so.
        for (int i = 0; i < 10 && (error = camera_.Open()) == EBUSY; ++i) ::usleep(200000);
    }
    if (error) return error;
    return camera_.FolderExists(*devicePath) ? 0 : ENOENT;
}

std::vector<FolderEntry> CameraDrive::EnumerateFolder(const DrivePlace& folder) {
    const std::optional<std::string> devicePath = DevicePath(folder);
    if (!devicePath) return {};
    int error = 0;
    std::vector<FolderEntry> entries = camera_.List(*devicePath, error);
    entries.erase(std::remove_if(entries.begin(), entries.end(), HoldsBackslash), entries.end());
    return entries;
}

FolderListing CameraDrive::ListFolder(const DrivePlace& folder) {
    FolderListing listing;
    const std::optional<std::string> devicePath = DevicePath(folder);
    if (!devicePath) {
        listing.error = ENOENT;
        return listing;
    }
    listing.entries = camera_.List(*devicePath, listing.error);
    for (FolderEntry& entry : listing.entries) entry.badName = HoldsBackslash(entry);
    return listing;
}

bool CameraDrive::DirectoryExists(const DrivePlace& path) {
    const std::optional<std::string> devicePath = DevicePath(path);
    return devicePath && camera_.FolderExists(*devicePath);
}

std::optional<FileInfo> CameraDrive::GetFileInfo(const DrivePlace& path) {
    const std::optional<std::string> devicePath = DevicePath(path);
    if (!devicePath) return std::nullopt;
    int error = 0;
    return camera_.Info(*devicePath, error);
}

std::optional<std::string> CameraDrive::ReadPart(const DrivePlace& path, std::size_t n, bool fromEnd) {
    const std::optional<std::string> devicePath = DevicePath(path);
    if (!devicePath) return std::nullopt;
    // Where the last n bytes of a file of `size` start.
    auto offsetOf = [&](std::uint64_t size) -> std::uint64_t { return fromEnd && size > n ? size - n : 0; };
    int error = 0;
    std::uint64_t offset = 0;
    if (fromEnd) {
        const std::optional<FileInfo> info = camera_.Info(*devicePath, error);
        if (!info) return std::nullopt;
        offset = offsetOf(info->size);
    }
    if (auto part = camera_.ReadPart(*devicePath, offset, n, error)) return part;
    if (error) return std::nullopt;
    struct stat st {};
    FileDescriptor fd = Download(*devicePath, st, error);
    std::string bytes(n, '\0');
    std::size_t got = 0;
    if (!fd || !ReadFullAt(fd.get(), bytes.data(), n,
                           static_cast<off_t>(offsetOf(static_cast<std::uint64_t>(st.st_size))), got))
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

std::unique_ptr<ByteSource> CameraDrive::OpenForReading(const DrivePlace& path) {
    const std::optional<std::string> devicePath = DevicePath(path);
    if (!devicePath) return nullptr;
    int error = 0;
    const std::optional<FileInfo> info = camera_.Info(*devicePath, error);
    if (!info) return nullptr;
    // A device that sends parts is read in parts; one that does not
    // sends the whole photo, which the copy then takes from memory.
    if (camera_.ReadPart(*devicePath, 0, 1, error))
        return std::make_unique<CameraByteSource>(camera_, *devicePath, *info);
    if (error) return nullptr;
    struct stat st {};
    const int fd = OpenWhole(path, st);
    if (fd < 0) return nullptr;
    return std::make_unique<FileByteSource>(fd, st);
}

}  // namespace tagablage
