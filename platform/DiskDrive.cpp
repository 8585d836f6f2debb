#include "platform/DiskDrive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

std::optional<FreeRoom> RoomAt(const std::string& path) {
    struct statvfs space {};
    if (::statvfs(path.c_str(), &space) != 0 || space.f_blocks == 0) return std::nullopt;
    const std::uint64_t blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
    return FreeRoom{blocks * space.f_frsize, space.f_frsize};
}

int DiskDrive::OpenWhole(const DrivePlace& path, struct stat& st) {
    const std::optional<std::string> real = drives_.RealPath(path);
    if (!real) {
        errno = ENOENT;
        return -1;
    }
    return OpenRegularForReading(*real, st);
}

int DiskDrive::CheckSource(const DrivePlace& folder) {
    const DriveEntry* drive = drives_.Find(folder.Letter());
    const std::optional<std::string> real = drives_.RealPath(folder);
    if (!drive || !real) return ENODEV;
    if (int err = drives_.CheckStillMounted(*drive)) return err;
    struct stat st {};
    if (::stat(real->c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::vector<FolderEntry> DiskDrive::EnumerateFolder(const DrivePlace& folder) {
    std::vector<FolderEntry> entries;
    auto real = drives_.RealPath(folder);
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

FolderListing DiskDrive::ListFolder(const DrivePlace& folder) {
    FolderListing listing;
    auto real = drives_.RealPath(folder);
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

bool DiskDrive::DirectoryExists(const DrivePlace& path) {
    auto real = drives_.RealPath(path);
    struct stat st {};
    return real && ::stat(real->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int DiskDrive::CheckDestination(const DrivePlace& folder) {
    const DriveEntry* drive = drives_.Find(folder.Letter());
    auto real = drives_.RealPath(folder);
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

std::optional<FreeRoom> DiskDrive::FreeSpace(const DrivePlace& folder) {
    const DriveEntry* drive = drives_.Find(folder.Letter());
    const std::optional<std::string> real = drives_.RealPath(folder);
    if (!drive || !real) return std::nullopt;
    std::string existing = *real;
    struct stat st {};
    if (DeepestExisting(existing, drive->mountPoint, st) != 0) return std::nullopt;
    return RoomAt(existing);
}

std::optional<FileInfo> DiskDrive::GetFileInfo(const DrivePlace& path) {
    auto real = drives_.RealPath(path);
    struct stat st {};
    if (!real || ::lstat(real->c_str(), &st) != 0) return std::nullopt;
    return InfoFromStat(st);
}

std::optional<std::string> DiskDrive::ReadPart(const DrivePlace& path, std::size_t n, bool fromEnd) {
    auto real = drives_.RealPath(path);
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
        const auto size = static_cast<std::uint64_t>(st.st_size);
        offset = size > n ? static_cast<off_t>(size - n) : 0;
    }
    std::string bytes(n, '\0');
    std::size_t got = 0;
    if (!ReadFullAt(fd.get(), bytes.data(), n, offset, got)) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

std::unique_ptr<ByteSource> DiskDrive::OpenForReading(const DrivePlace& path) {
    struct stat st {};
    const int fd = OpenWhole(path, st);
    if (fd < 0) return nullptr;
    return std::make_unique<FileByteSource>(fd, st);
}

void DiskDrive::RemoveStaleTemporaries(const DrivePlace& folder) {
    const DriveEntry* drive = drives_.Find(folder.Letter());
    const std::optional<std::string> real = drives_.RealPath(folder);
    if (!drive || !real) return;
    copy_.RemoveStaleTemporaries(drive->mountPoint == "/" ? std::string() : drive->mountPoint, *real);
}

}  // namespace tagablage
