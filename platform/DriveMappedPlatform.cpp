#include "platform/DriveMappedPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/FileByteSource.h"
#include "platform/FileDescriptor.h"

namespace tagablage {

namespace {

// Shortens `existing` to its deepest part that exists (what is missing
// below it would be made there) and stats it; ENODEV when nothing of it
// exists on the drive mounted at `mountPoint`.
int DeepestExisting(std::string& existing, const std::string& mountPoint, struct stat& st) {
    while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
    while (::stat(existing.c_str(), &st) != 0) {
        if (errno != ENOENT) return errno;
        const std::size_t slash = existing.rfind('/');
        if (slash == std::string::npos || existing == mountPoint) return ENODEV;
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
    return 0;
}

// What this user may still write at `path` (root also has the reserved
// blocks); nothing from a file system that tells no size at all (fusefat),
// which is not taken as full.
std::optional<FreeRoom> RoomAt(const std::string& path) {
    struct statvfs space {};
    if (::statvfs(path.c_str(), &space) != 0 || space.f_blocks == 0) return std::nullopt;
    const std::uint64_t blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
    return FreeRoom{blocks * space.f_frsize, space.f_frsize};
}

// Reads every entry of an open folder, sorted by name; 0 or the error of
// readdir, which can fail half-way (a damaged folder on a card).
int ReadEntries(DIR* dir, std::vector<FolderEntry>& entries) {
    const int dfd = ::dirfd(dir);
    int err = 0;
    while (true) {
        errno = 0;
        struct dirent* e = ::readdir(dir);
        if (!e) {
            err = errno;
            break;
        }
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        // Such a name cannot be written as a drive path.
        entry.badName = name.find('\\') != std::string::npos;
        if (e->d_type == DT_DIR) {
            entry.isFolder = true;
        } else if (e->d_type == DT_LNK) {
            entry.link = true;
        } else if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.isFolder = S_ISDIR(st.st_mode);
                entry.link = S_ISLNK(st.st_mode);
            }
        }
        entry.name = std::move(name);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return err;
}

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

}  // namespace

DriveMappedPlatform::DriveMappedPlatform(std::vector<DriveEntry> drives) : drives_(std::move(drives)) {}

GphotoCamera* DriveMappedPlatform::CameraOf(const std::string& drivePath, std::string& devicePath) {
    const DriveEntry* drive = drivePath.size() < 3 ? nullptr : drives_.Find(drivePath[0]);
    if (!drive || drive->camera.empty() || drivePath[1] != ':' || drivePath[2] != '\\') return nullptr;
    devicePath = "/";
    std::size_t pos = 3;
    while (pos < drivePath.size()) {
        std::size_t end = drivePath.find('\\', pos);
        if (end == std::string::npos) end = drivePath.size();
        const std::string part = drivePath.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        if (part == "." || part == ".." || part.find('/') != std::string::npos) return nullptr;
        if (devicePath.size() > 1) devicePath += '/';
        devicePath += part;
    }
    std::unique_ptr<GphotoCamera>& camera = cameras_[drive->camera];
    if (!camera) camera = std::make_unique<GphotoCamera>(drive->cameraModel, drive->camera);
    return camera.get();
}

int DriveMappedPlatform::RoomForDownload(std::uint64_t size) const {
    if (size == 0) return 0;  // not told: the copy finds out
    if (!runDestination_.empty()) {
        struct statvfs space {};
        // As CheckDestination counts: a file system that tells no size is not full.
        if (::statvfs(runDestination_.c_str(), &space) == 0 && space.f_blocks > 0) {
            const std::uint64_t blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
            if (size > blocks * space.f_frsize) return ENOSPC;
        }
    }
    if (size > MemoryForOnePhoto()) return ENOMEM;
    return 0;
}

FileDescriptor DriveMappedPlatform::Download(GphotoCamera& camera, const std::string& devicePath, struct stat& st,
                                             int& error) {
    // Looked at before a byte crosses the cable: a photo the destination
    // or memory cannot take is not fetched at all.
    const std::optional<FileInfo> info = camera.Info(devicePath, error);
    if (!info) return FileDescriptor();
    error = RoomForDownload(info->size);
    if (error) return FileDescriptor();
    return camera.Download(devicePath, st, error);
}

int DriveMappedPlatform::OpenSource(const std::string& drivePath, struct stat& st) {
    std::string devicePath;
    if (GphotoCamera* camera = CameraOf(drivePath, devicePath)) {
        int error = 0;
        FileDescriptor fd = Download(*camera, devicePath, st, error);
        if (!fd) {
            errno = error;
            return -1;
        }
        const int taken = fd.get();
        fd.Release();
        return taken;
    }
    const std::optional<std::string> real = RealPath(drivePath);
    if (!real) {
        errno = ENOENT;
        return -1;
    }
    return OpenRegularForReading(*real, st);
}

int DriveMappedPlatform::CheckSource(const std::string& folder) {
    std::string devicePath;
    if (GphotoCamera* camera = CameraOf(folder, devicePath)) {
        int error = camera->Open();
        if (error == EBUSY && ReleaseHolder(camera->Port())) {
            // The holder lets the device go a moment after it said so.
            for (int i = 0; i < 10 && (error = camera->Open()) == EBUSY; ++i) ::usleep(200000);
        }
        if (error) return error;
        return camera->FolderExists(devicePath) ? 0 : ENOENT;
    }
    const DriveEntry* drive = folder.empty() ? nullptr : drives_.Find(folder[0]);
    const std::optional<std::string> real = RealPath(folder);
    if (!drive || !real) return ENODEV;
    if (int err = drives_.CheckStillMounted(*drive)) return err;
    struct stat st {};
    if (::stat(real->c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

void DriveMappedPlatform::ReleaseDevices() {
    for (auto& [port, camera] : cameras_) camera->Close();
    GiveBackHolders();
    runDestination_.clear();
}

std::optional<std::string> DriveMappedPlatform::ServedFolder(const std::string& drivePath) const {
    const DriveEntry* drive = drivePath.empty() ? nullptr : drives_.Find(drivePath[0]);
    if (!drive || drive->camera.rfind("disk:", 0) != 0) return std::nullopt;
    return drive->camera.substr(5);
}

std::optional<std::string> DriveMappedPlatform::RealPath(const std::string& drivePath) {
    return drives_.RealPath(drivePath);
}

std::vector<FolderEntry> DriveMappedPlatform::EnumerateFolder(const std::string& folder) {
    std::string devicePath;
    if (GphotoCamera* camera = CameraOf(folder, devicePath)) {
        int error = 0;
        std::vector<FolderEntry> entries = camera->List(devicePath, error);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const FolderEntry& e) { return e.name.find('\\') != std::string::npos; }),
                      entries.end());
        return entries;
    }
    std::vector<FolderEntry> entries;
    auto real = RealPath(folder);
    if (!real) return entries;
    DirPtr dir(::opendir(real->c_str()));
    if (!dir) return entries;
    ReadEntries(dir.get(), entries);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const FolderEntry& e) { return e.badName; }),
                  entries.end());
    // A link to a folder is a folder to whoever picks a destination (a
    // "Bilder" that points to a data disk); only the walk over a card must
    // never follow one.
    for (FolderEntry& entry : entries) {
        struct stat st {};
        if (entry.link && ::fstatat(::dirfd(dir.get()), entry.name.c_str(), &st, 0) == 0)
            entry.isFolder = S_ISDIR(st.st_mode);
    }
    return entries;
}

FolderListing DriveMappedPlatform::ListFolder(const std::string& folder) {
    FolderListing listing;
    std::string devicePath;
    if (GphotoCamera* camera = CameraOf(folder, devicePath)) {
        listing.entries = camera->List(devicePath, listing.error);
        for (FolderEntry& entry : listing.entries) entry.badName = entry.name.find('\\') != std::string::npos;
        return listing;
    }
    auto real = RealPath(folder);
    if (!real) {
        listing.error = ENOENT;
        return listing;
    }
    // Without the final slash, so that O_NOFOLLOW sees a link for what it is.
    while (real->size() > 1 && real->back() == '/') real->pop_back();
    const int fd = ::open(real->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        listing.error = errno;
        struct stat st {};
        if (::lstat(real->c_str(), &st) == 0 && S_ISLNK(st.st_mode)) listing.error = ELOOP;
        return listing;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) listing.device = static_cast<std::uint64_t>(st.st_dev);
    DirPtr dir(::fdopendir(fd));
    if (!dir) {
        listing.error = errno;
        ::close(fd);
        return listing;
    }
    listing.error = ReadEntries(dir.get(), listing.entries);
    return listing;
}

bool DriveMappedPlatform::DirectoryExists(const std::string& path) {
    std::string devicePath;
    if (GphotoCamera* camera = CameraOf(path, devicePath)) return camera->FolderExists(devicePath);
    auto real = RealPath(path);
    struct stat st {};
    return real && ::stat(real->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int DriveMappedPlatform::CheckDestination(const std::string& folder) {
    const DriveEntry* drive = folder.empty() ? nullptr : drives_.Find(folder[0]);
    // Nothing is ever written to a camera.
    if (drive && !drive->camera.empty()) return EROFS;
    auto real = RealPath(folder);
    if (!drive || !real) return ENODEV;
    if (int err = drives_.CheckStillMounted(*drive)) return err == ENOENT ? ENODEV : err;
    // The deepest part of the path that exists decides: the rest is made
    // in it.
    std::string existing = *real;
    struct stat st {};
    if (int err = DeepestExisting(existing, drive->mountPoint, st)) return err;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    runDestination_ = existing;
    // As the copy will be made: with the effective ids and rights.
    if (::faccessat(AT_FDCWD, existing.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    if (const std::optional<FreeRoom> room = RoomAt(existing); room && room->bytes == 0) return ENOSPC;
    return 0;
}

std::optional<FreeRoom> DriveMappedPlatform::FreeSpace(const std::string& folder) {
    const DriveEntry* drive = folder.empty() ? nullptr : drives_.Find(folder[0]);
    if (!drive || !drive->camera.empty()) return std::nullopt;
    const std::optional<std::string> real = RealPath(folder);
    if (!real) return std::nullopt;
    std::string existing = *real;
    struct stat st {};
    if (DeepestExisting(existing, drive->mountPoint, st) != 0) return std::nullopt;
    return RoomAt(existing);
}

std::optional<FileInfo> DriveMappedPlatform::GetFileInfo(const std::string& path) {
    std::string devicePath;
    if (GphotoCamera* camera = CameraOf(path, devicePath)) {
        int error = 0;
        return camera->Info(devicePath, error);
    }
    auto real = RealPath(path);
    struct stat st {};
    if (!real || ::lstat(real->c_str(), &st) != 0) return std::nullopt;
    return InfoFromStat(st);
}

bool DriveMappedPlatform::SameContent(const std::string& a, const std::string& b) {
    struct stat stA {
    }, stB{};
    FileDescriptor fa(OpenSource(a, stA));
    if (!fa) return false;
    FileDescriptor fb(OpenSource(b, stB));
    if (!fb) return false;
    if (stA.st_size != stB.st_size) return false;
    return SameBytes(fa.get(), fb.get());
}

std::optional<std::string> DriveMappedPlatform::ReadStart(const std::string& path, std::size_t n) {
    return ReadPart(path, n, false);
}

std::optional<std::string> DriveMappedPlatform::ReadEnd(const std::string& path, std::size_t n) {
    return ReadPart(path, n, true);
}

std::optional<std::string> DriveMappedPlatform::ReadPart(const std::string& path, std::size_t n, bool fromEnd) {
    // Where the last n bytes of a file of `size` start.
    auto offsetOf = [&](std::uint64_t size) -> off_t { return fromEnd && size > n ? static_cast<off_t>(size - n) : 0; };
    std::string devicePath;
    if (GphotoCamera* camera = CameraOf(path, devicePath)) {
        int error = 0;
        std::uint64_t offset = 0;
        if (fromEnd) {
            const std::optional<FileInfo> info = camera->Info(devicePath, error);
            if (!info) return std::nullopt;
            offset = static_cast<std::uint64_t>(offsetOf(info->size));
        }
        if (auto part = camera->ReadPart(devicePath, offset, n, error)) return part;
        if (error) return std::nullopt;
        struct stat st {};
        FileDescriptor fd = Download(*camera, devicePath, st, error);
        std::string bytes(n, '\0');
        std::size_t got = 0;
        if (!fd || !ReadFullAt(fd.get(), bytes.data(), n, offsetOf(static_cast<std::uint64_t>(st.st_size)), got))
            return std::nullopt;
        bytes.resize(got);
        return bytes;
    }
    auto real = RealPath(path);
    if (!real) return std::nullopt;
    // Callers have looked at the entry already. Should it have become
    // something else since, O_NONBLOCK keeps a FIFO from blocking, a folder
    // cannot be read and a link is not followed: at worst the bytes differ.
    FileDescriptor fd(OpenQuietly(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    off_t offset = 0;
    if (fromEnd) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return std::nullopt;
        offset = offsetOf(static_cast<std::uint64_t>(st.st_size));
    }
    std::string bytes(n, '\0');
    std::size_t got = 0;
    if (!ReadFullAt(fd.get(), bytes.data(), n, offset, got)) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

bool DriveMappedPlatform::SameOrBelow(const std::string& path, const std::string& folder) {
    std::string devicePath;
    // A folder served as a camera is a folder of this computer: nothing is
    // written into it either.
    if (const std::optional<std::string> served = ServedFolder(folder); served && !CameraOf(path, devicePath)) {
        const std::optional<std::string> realPath = RealPath(path);
        return !realPath || RealPathSameOrBelow(*realPath, *served);
    }
    // A camera holds no folder of a disk, nor lies in one.
    if (CameraOf(path, devicePath) || CameraOf(folder, devicePath))
        return !path.empty() && !folder.empty() && path[0] == folder[0] && path.rfind(folder, 0) == 0;
    auto realPath = RealPath(path);
    auto realFolder = RealPath(folder);
    if (!realPath || !realFolder) return true;
    return RealPathSameOrBelow(*realPath, *realFolder);
}

std::unique_ptr<ByteSource> DriveMappedPlatform::OpenForReading(const std::string& path) {
    std::string devicePath;
    if (GphotoCamera* camera = CameraOf(path, devicePath)) {
        int error = 0;
        const std::optional<FileInfo> info = camera->Info(devicePath, error);
        if (!info) return nullptr;
        // A device that sends parts is read in parts; one that does not
        // sends the whole photo, which the copy then takes from memory.
        if (camera->ReadPart(devicePath, 0, 1, error))
            return std::make_unique<CameraByteSource>(*camera, devicePath, *info);
        if (error) return nullptr;
    }
    struct stat st {};
    int fd = OpenSource(path, st);
    if (fd < 0) return nullptr;
    return std::make_unique<FileByteSource>(fd, st);
}

std::unique_ptr<CopyBatch> DriveMappedPlatform::StartCopyBatch() {
    return copy_.StartBatch([this](const std::string& drivePath, struct stat& st) { return OpenSource(drivePath, st); });
}

void DriveMappedPlatform::RemoveStaleTemporaries(const std::string& folder) {
    auto real = RealPath(folder);
    if (!real) return;
    copy_.RemoveStaleTemporaries(*real);
}

}  // namespace tagablage
