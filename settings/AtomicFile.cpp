#include "settings/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"

namespace tagablage {

namespace fs = std::filesystem;

namespace {

// Longest file name on the file systems the settings can live on (ext4,
// FAT's long names, exFAT, NTFS all stop at 255).
constexpr long kNameMax = 255;
// More links in a row than any real setup has; a loop ends here.
constexpr int kMaxLinkHops = 40;

// Removes the temporary file from its folder unless released.
class TemporaryName {
public:
    TemporaryName(int dirFd, std::string name) : dirFd_(dirFd), name_(std::move(name)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (!name_.empty()) ::unlinkat(dirFd_, name_.c_str(), 0);
    }
    const std::string& name() const { return name_; }
    void Release() { name_.clear(); }

private:
    int dirFd_;
    std::string name_;
};

bool FsyncRetrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Creates the missing folders of `dir` one by one, private to the user as
// the XDG rules ask for a configuration folder.
bool MakeFolders(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    if (dir.has_parent_path() && dir.parent_path() != dir && !MakeFolders(dir.parent_path())) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Where a write to `path` lands: `path` itself, or the end of the links
// that start there. Nothing when a link on the way is not the effective
// user's: whoever made it chose where it leads, and the write must not go
// there on their word. `viaLink` tells whether a link was followed.
std::optional<fs::path> FollowOwnLinks(fs::path path, bool& viaLink) {
    viaLink = false;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return path;  // to be created (or refused there)
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        if (hops == kMaxLinkHops || st.st_uid != ::geteuid()) return std::nullopt;
        std::error_code ec;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec || next.empty()) return std::nullopt;
        path = next.is_absolute() ? next : path.parent_path() / next;
        viaLink = true;
    }
}

// The first bytes of `name` that leave room for `reserve` more within the
// name limit, cut at a character's start: FAT and exFAT refuse a name
// that is not valid UTF-8.
std::string FittingStem(const std::string& name, long nameMax, std::size_t reserve) {
    const std::size_t room = nameMax > static_cast<long>(reserve) ? static_cast<std::size_t>(nameMax) - reserve : 0;
    if (name.size() <= room) return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

int CreateExclusive(int dirFd, const std::string& name, std::string& tempName) {
    long nameMax = ::fpathconf(dirFd, _PC_NAME_MAX);
    if (nameMax <= 0 || nameMax > kNameMax) nameMax = kNameMax;
    constexpr std::size_t kAdded = 1 + 13;  // "." + ".tmp-xxxxxxxx"
    const std::string stem = FittingStem(name, nameMax, kAdded);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
        tempName = "." + stem + suffix;
        // 0666 lets the umask decide, as for any new file of the user.
        const int fd = ::openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool IsWritableEntry(int dirFd, const std::string& name, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::faccessat(dirFd, name.c_str(), W_OK, 0) == 0;
}

}  // namespace

bool IsWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return false;
    bool viaLink = false;
    const auto target = FollowOwnLinks(absolute, viaLink);
    if (!target || !target->has_filename()) return false;
    const fs::path dir = target->parent_path();
    const std::string name = target->filename().string();
    if (name == "." || name == "..") return false;

    if (!MakeFolders(dir) || !IsWritable(dir.string())) return false;
    // Everything from here on works in this one folder, so the file that is
    // checked is the file that gets replaced, even if the path changes meanwhile.
    const FileDescriptor dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) return false;

    struct stat old {};
    const bool exists = ::fstatat(dirFd.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists) {
        // A link found here now was put in after the links were followed.
        if (!S_ISREG(old.st_mode) || !IsWritableEntry(dirFd.get(), name, old)) return false;
        if (viaLink && old.st_uid != ::geteuid()) return false;
    }

    std::string tempName;
    const FileDescriptor file(CreateExclusive(dirFd.get(), name, tempName));
    if (file.get() < 0) return false;
    TemporaryName temp(dirFd.get(), tempName);

    if (exists) {
        // The new file takes the place of the old one with its owner and
        // mode, so a private file stays private and a file of the user that
        // root rewrote stays the user's. Owner changes only work for root.
        ::fchmod(file.get(), old.st_mode & 07777);
        if (::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
            // Not root: the file stays ours, which is who writes it anyway.
        }
    }
    if (!WriteFull(file.get(), content.data(), content.size()) || !FsyncRetrying(file.get())) return false;
    if (::renameat(dirFd.get(), temp.name().c_str(), dirFd.get(), name.c_str()) != 0) return false;
    temp.Release();
    // On FAT the rename writes the new folder entry with no size and no
    // clusters; both stay with the file's inode until it is written back.
    // Flushing the file once more puts them into the entry now. Elsewhere
    // this costs next to nothing: the data is already on the disk.
    const bool flushed = FsyncRetrying(file.get());
    // The rename is durable once the folder is; a folder that cannot be
    // flushed (some FUSE drivers) leaves nothing to undo.
    ::fsync(dirFd.get());
    return flushed;
}

}  // namespace tagablage
