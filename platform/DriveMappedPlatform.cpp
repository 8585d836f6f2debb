#include "platform/DriveMappedPlatform.h"

#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/VersionNote.h"

namespace tagablage {

namespace {

constexpr std::size_t kCopyBlock = 8 * 1024 * 1024;
constexpr std::size_t kCompareBlock = 64 * 1024;
// The capture-date reader takes its 2048-byte window behind the start
// marker, a small APP0 segment and the APP1 header: one read of this size
// serves a photo's whole date look-up.
constexpr std::size_t kReadBuffer = 2048 + 512;

std::string ErrorText(int err) { return std::system_category().message(err); }

CopyResult Failure(int err) { return CopyResult{false, ErrorText(err)}; }

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string RootOf(char letter) { return std::string(1, letter) + ":\\"; }

// Reads until n bytes arrived or the file ended; false on an error.
bool ReadFull(int fd, char* buffer, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buffer + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteFull(int fd, const char* buffer, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, buffer, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        buffer += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Opens for reading without touching the access time where the file is
// ours: reading a card or a filed photo must not write to the disk (FAT
// keeps an access date). Someone else's file is opened the plain way.
int OpenQuietly(const char* path, int flags) {
    const int fd = ::open(path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return ::open(path, flags);
}

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO or device that
// stands where a file is expected from blocking the open; it is refused.
int OpenRegularForReading(const std::string& path, struct stat& st) {
    // O_NOFOLLOW: a link on a card could point anywhere on this computer.
    int fd = OpenQuietly(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // O_NONBLOCK is left on: it means nothing for a plain file, and two
    // calls less per photo count when a run finds thousands present.
    return fd;
}

FileInfo InfoFromStat(const struct stat& st) {
    FileInfo info;
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    info.regular = S_ISREG(st.st_mode);
    return info;
}

class FileByteSource : public ByteSource {
public:
    // `st` is the open file's status, taken once at open.
    FileByteSource(int fd, const struct stat& st) : fd_(fd), info_(InfoFromStat(st)) {}

    std::size_t Read(void* buffer, std::size_t n) override {
        auto* out = static_cast<char*>(buffer);
        std::size_t done = 0;
        while (done < n) {
            if (pos_ < len_) {
                std::size_t take = std::min(n - done, len_ - pos_);
                std::memcpy(out + done, buffer_ + pos_, take);
                pos_ += take;
                done += take;
                continue;
            }
            std::size_t got = 0;
            if (n - done >= kReadBuffer) {
                // Large reads bypass the buffer.
                started_ = true;
                if (!ReadFull(fd_.get(), out + done, n - done, got)) return done;
                return done + got;
            }
            if (!ReadFull(fd_.get(), buffer_, kReadBuffer, got) || got == 0) return done;
            if (!started_) {
                // The file's first bytes: kept to tell this photo from
                // another of the same name without reading it again.
                std::memcpy(head_, buffer_, got);
                headLen_ = got;
            }
            started_ = true;
            pos_ = 0;
            len_ = got;
        }
        return done;
    }

    bool Skip(std::uint64_t n) override {
        std::size_t buffered = len_ - pos_;
        if (n <= buffered) {
            pos_ += static_cast<std::size_t>(n);
            return true;
        }
        std::uint64_t rest = n - buffered;
        if (rest > static_cast<std::uint64_t>(INT64_MAX)) return false;
        if (::lseek(fd_.get(), static_cast<off_t>(rest), SEEK_CUR) < 0) return false;
        started_ = true;
        pos_ = len_ = 0;
        return true;
    }

    std::optional<FileInfo> Info() override { return info_; }

    std::optional<std::string> Head(std::size_t n) override {
        // A short file was read whole by the first fill.
        if (headLen_ > 0 && (n <= headLen_ || headLen_ < kReadBuffer))
            return std::string(head_, std::min(n, headLen_));
        std::string head(n, '\0');
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd_.get(), head.data() + got, n - got, static_cast<off_t>(got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return std::nullopt;
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
        }
        head.resize(got);
        return head;
    }

private:
    Fd fd_;
    FileInfo info_;
    char buffer_[kReadBuffer];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool started_ = false;  // reading has left the start of the file
    char head_[kReadBuffer];
    std::size_t headLen_ = 0;
};

// Creates every missing folder of `folder` below `root`, which must exist.
// The parent of each new folder goes to `madeIn`: its entry for the folder
// must be flushed before a copy in it counts as done.
int MakeFolders(const std::string& root, const std::string& folder, std::vector<std::string>& madeIn) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    std::size_t pos = root.size() + 1;
    while (pos <= folder.size()) {
        std::size_t next = folder.find('/', pos);
        if (next == std::string::npos) next = folder.size();
        std::string prefix = folder.substr(0, next);
        pos = next + 1;
        if (prefix.empty() || prefix.back() == '/') continue;
        if (::mkdir(prefix.c_str(), 0777) == 0) {
            const std::string parent = prefix.substr(0, prefix.rfind('/'));
            madeIn.push_back(parent.empty() ? "/" : parent);
            continue;
        }
        int err = errno;
        if (err != EEXIST) return err;
        if (::stat(prefix.c_str(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    return 0;
}

// True where syncfs brings all written data and the file system's own
// records to stable storage, the disk's write cache included; elsewhere
// (FAT, exFAT, FUSE and network file systems) it may stop short of the
// disk, and each file is flushed by itself.
bool SyncfsIsDurable(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs: nothing to flush
        return true;
    default:
        return false;
    }
}

// Gives an unnamed file a name in `dir` without replacing anything.
int LinkUnnamed(int fd, int dir, const std::string& name) {
    std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, procPath.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int err = errno;
    if (err != ENOENT) return err;
    // No /proc: AT_EMPTY_PATH works where the process may use it.
    if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

// A BSD lock held for the guard's life. Where the file system cannot lock
// (some network file systems), the guard holds nothing and work goes on:
// the lock only orders our own runs against each other.
class FileLock {
public:
    FileLock(int fd, int operation) {
        int r;
        while ((r = ::flock(fd, operation)) != 0 && errno == EINTR) {
        }
        if (r == 0) fd_ = fd;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }

private:
    int fd_ = -1;
};

// True when `name` in `dir` is the very file open as `fd`.
bool IsSameFile(int fd, int dir, const std::string& name) {
    struct stat open {}, named {};
    if (::fstat(fd, &open) != 0 || ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// What a file system says when it cannot hold a time or permission bits.
bool CannotKeep(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == EACCES; }

// What a file system says when it has no hard links (FAT, exFAT and many
// FUSE file systems).
bool NoHardLinks(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == EMLINK; }

// Renames this run's temporary (open as `fd`) to its final name, never
// replacing a file: a no-replace rename, else a link, else, where the file
// system has neither, a plain rename after a check for the name, made while
// the folder is locked against our other runs.
int PublishNamed(int fd, int dir, const std::string& temporary, const std::string& name) {
    // Only this run knows the temporary's name; still, make sure that what
    // gets the photo's name is the copy just written and flushed.
    if (!IsSameFile(fd, dir, temporary)) return ESTALE;
    if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    if (::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0) {
        ::unlinkat(dir, temporary.c_str(), 0);
        return 0;
    }
    err = errno;
    if (!NoHardLinks(err)) return err;

    FileLock folder(dir, LOCK_EX);
    struct stat existing {};
    if (::fstatat(dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) return errno;
    // A program other than ours could have written the name in between;
    // then one of the two files is gone, and the copy must not count.
    return IsSameFile(fd, dir, name) ? 0 : ESTALE;
}

// A few random bytes as hex, for names no other run uses.
std::string RandomToken() {
    unsigned char bytes[6] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t r = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (got < sizeof bytes) {
        // No entropy source: the process id still tells live runs apart.
        const auto mix = static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(::time(nullptr)) << 20;
        std::memcpy(bytes, &mix, sizeof bytes);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

}  // namespace

DriveMappedPlatform::DriveMappedPlatform(std::vector<DriveEntry> drives) : runToken_(RandomToken()) {
    for (auto& d : drives) AddDriveEntry(std::move(d));
}

void DriveMappedPlatform::AddDriveEntry(DriveEntry entry) {
    entry.letter = UpperLetter(entry.letter);
    if (entry.letter < 'A' || entry.letter > 'Z') return;
    while (entry.mountPoint.size() > 1 && entry.mountPoint.back() == '/') entry.mountPoint.pop_back();
    struct stat st {};
    devices_[entry.letter - 'A'] =
        ::stat(entry.mountPoint.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
    auto it = std::lower_bound(drives_.begin(), drives_.end(), entry.letter,
                               [](const DriveEntry& d, char l) { return d.letter < l; });
    if (it != drives_.end() && it->letter == entry.letter)
        *it = std::move(entry);
    else
        drives_.insert(it, std::move(entry));
}

const DriveEntry* DriveMappedPlatform::FindDrive(char letter) const {
    letter = UpperLetter(letter);
    for (const auto& d : drives_)
        if (d.letter == letter) return &d;
    return nullptr;
}

std::optional<std::string> DriveMappedPlatform::RealPath(const std::string& drivePath) {
    if (drivePath.size() < 2 || drivePath[1] != ':') return std::nullopt;
    const DriveEntry* drive = FindDrive(drivePath[0]);
    if (!drive || drive->mountPoint.empty()) return std::nullopt;
    // A NUL would cut the path short at the system call.
    if (drivePath.find('\0') != std::string::npos) return std::nullopt;
    std::string_view rest(drivePath);
    rest.remove_prefix(2);
    // "C:name" is relative to a current folder, which this program never uses.
    if (!rest.empty() && !IsSeparator(rest.front())) return std::nullopt;

    std::string out = drive->mountPoint == "/" ? std::string() : drive->mountPoint;
    const bool trailing = rest.empty() || IsSeparator(rest.back());
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t end = pos;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::string_view part = rest.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        // "." and ".." would let a name from a card or a date text lead
        // outside the folder it is meant for.
        if (part == "." || part == "..") return std::nullopt;
        out += '/';
        out += part;
    }
    if (trailing || out.empty()) out += '/';
    return out;
}

namespace {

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
        entry.hidden = e->d_name[0] == '.';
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

std::vector<FolderEntry> DriveMappedPlatform::EnumerateFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    auto real = RealPath(folder);
    if (!real) return entries;
    DirPtr dir(::opendir(real->c_str()));
    if (!dir) return entries;
    ReadEntries(dir.get(), entries);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const FolderEntry& e) { return e.badName; }),
                  entries.end());
    return entries;
}

FolderListing DriveMappedPlatform::ListFolder(const std::string& folder) {
    FolderListing listing;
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

bool DriveMappedPlatform::FileExists(const std::string& path) {
    auto real = RealPath(path);
    struct stat st {};
    return real && ::lstat(real->c_str(), &st) == 0;
}

bool DriveMappedPlatform::DirectoryExists(const std::string& path) {
    auto real = RealPath(path);
    struct stat st {};
    return real && ::stat(real->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FileInfo> DriveMappedPlatform::GetFileInfo(const std::string& path) {
    auto real = RealPath(path);
    struct stat st {};
    if (!real || ::lstat(real->c_str(), &st) != 0) return std::nullopt;
    return InfoFromStat(st);
}

bool DriveMappedPlatform::SameContent(const std::string& a, const std::string& b) {
    auto realA = RealPath(a);
    auto realB = RealPath(b);
    if (!realA || !realB) return false;
    struct stat stA {}, stB {};
    Fd fa(OpenRegularForReading(*realA, stA));
    if (!fa) return false;
    Fd fb(OpenRegularForReading(*realB, stB));
    if (!fb) return false;
    if (stA.st_size != stB.st_size) return false;
    std::vector<char> bufA(kCompareBlock), bufB(kCompareBlock);
    while (true) {
        std::size_t gotA = 0, gotB = 0;
        if (!ReadFull(fa.get(), bufA.data(), bufA.size(), gotA)) return false;
        if (!ReadFull(fb.get(), bufB.data(), bufB.size(), gotB)) return false;
        if (gotA != gotB) return false;
        if (gotA == 0) return true;
        if (std::memcmp(bufA.data(), bufB.data(), gotA) != 0) return false;
    }
}

std::optional<std::string> DriveMappedPlatform::ReadStart(const std::string& path, std::size_t n) {
    auto real = RealPath(path);
    if (!real) return std::nullopt;
    // Callers have looked at the entry already. Should it have become
    // something else since, O_NONBLOCK keeps a FIFO from blocking, a folder
    // cannot be read and a link is not followed: at worst the bytes differ.
    Fd fd(OpenQuietly(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    std::string head(n, '\0');
    std::size_t got = 0;
    if (!ReadFull(fd.get(), head.data(), n, got)) return std::nullopt;
    head.resize(got);
    return head;
}

std::string ResolvedPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path r = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
    if (ec) r = std::filesystem::absolute(path).lexically_normal();
    std::string text = r.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool RealPathSameOrBelow(const std::string& path, const std::string& folder) {
    const std::string p = ResolvedPath(path);
    const std::string f = ResolvedPath(folder);
    if (f == "/") return true;
    return p == f || p.rfind(f + "/", 0) == 0;
}

bool DriveMappedPlatform::SameOrBelow(const std::string& path, const std::string& folder) {
    auto realPath = RealPath(path);
    auto realFolder = RealPath(folder);
    if (!realPath || !realFolder) return true;
    return RealPathSameOrBelow(*realPath, *realFolder);
}

std::unique_ptr<ByteSource> DriveMappedPlatform::OpenForReading(const std::string& path) {
    auto real = RealPath(path);
    if (!real) return nullptr;
    struct stat st {};
    int fd = OpenRegularForReading(*real, st);
    if (fd < 0) return nullptr;
    return std::make_unique<FileByteSource>(fd, st);
}

int DriveMappedPlatform::CopyData(int in, int out) {
    std::uint64_t written = 0;
    CopyDataPath path = copyDataPath_;
    std::vector<char> buffer;
    while (true) {
        std::size_t block = kCopyBlock;
        if (int fault = BeforeCopyBlock(written, block)) return fault;
        if (abortFlag_ && *abortFlag_) return ECANCELED;
        ssize_t n = -1;
        if (path == CopyDataPath::Auto) {
            n = ::copy_file_range(in, nullptr, out, nullptr, block, 0);
            if (written == 0 && (n < 0 || n == 0)) {
                // Not supported between these file systems (or a file system
                // that reports nothing copied): use the next way, from the start.
                int err = n < 0 ? errno : 0;
                if (n == 0 || err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP ||
                    err == EBADF || err == EPERM) {
                    if (::lseek(in, 0, SEEK_SET) < 0 || ::lseek(out, 0, SEEK_SET) < 0) return errno;
                    path = CopyDataPath::SendFile;
                    continue;
                }
                return err;
            }
        } else if (path == CopyDataPath::SendFile) {
            n = ::sendfile(out, in, nullptr, block);
            if (n < 0 && written == 0 && (errno == EINVAL || errno == ENOSYS)) {
                path = CopyDataPath::ReadWrite;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(1024 * 1024);
            std::size_t want = std::min(block, buffer.size());
            std::size_t got = 0;
            if (!ReadFull(in, buffer.data(), want, got)) return errno;
            if (got > 0 && !WriteFull(out, buffer.data(), got)) return errno;
            n = static_cast<ssize_t>(got);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        written += static_cast<std::uint64_t>(n);
    }
}

// One copy waiting for its name.
struct DriveMappedPlatform::Temporary {
    std::string source;     // real path of the photo
    std::string target;     // drive path it is to be named by
    std::string folder;     // real path of the target's folder
    std::string name;       // the name it is to get there
    std::string temporary;  // hidden name of a named temporary; empty when unnamed
    Fd dir;                 // the target's folder
    Fd file;                // the copy, open for writing
    std::uint64_t device = 0;
    bool readOnly = false;
    // ext4, XFS, Btrfs: a name made durable by flushing its folder. Elsewhere
    // (FAT above all) the renamed file must be flushed again, since the new
    // entry gets the file's size and first cluster only from the file itself.
    bool journaled = false;
};

class DriveMappedPlatform::FileBatch : public CopyBatch {
public:
    FileBatch(DriveMappedPlatform& platform, bool readOnly, bool refuseExisting)
        : platform_(platform), readOnly_(readOnly), refuseExisting_(refuseExisting) {}
    ~FileBatch() override {
        for (Temporary& t : waiting_) Discard(t);
    }

    CopyResult Add(const std::string& source, const std::string& target) override {
        Temporary t;
        CopyResult result = platform_.WriteTemporary(source, target, readOnly_, refuseExisting_, t, madeIn_);
        if (result.ok) waiting_.push_back(std::move(t));
        return result;
    }

    std::vector<Published> Publish(const NameTaken& nameTaken) override;

private:
    static void Discard(Temporary& t) {
        // Closed before it is removed (see FillTemporary).
        t.file = Fd();
        if (!t.temporary.empty() && t.dir) ::unlinkat(t.dir.get(), t.temporary.c_str(), 0);
        t.temporary.clear();
    }
    int FlushData(std::vector<Temporary>& copies);
    void Name(std::size_t index, Temporary& t, Published& result, const NameTaken& nameTaken);
    int CopyAgainNamed(Temporary& t);

    DriveMappedPlatform& platform_;
    const bool readOnly_;
    const bool refuseExisting_;
    std::vector<Temporary> waiting_;
    std::vector<std::string> madeIn_;  // folders whose entries changed: new folders in them
};

namespace {

// A handful of copies are flushed one by one: syncfs would also wait for
// whatever else is waiting to be written on the file system.
constexpr std::size_t kFlushEachUpTo = 2;

}  // namespace

int DriveMappedPlatform::FileBatch::FlushData(std::vector<Temporary>& copies) {
    if (int fault = platform_.BeforeFlush()) return fault;
    // One pass per file system, through the earliest folder opened on it:
    // syncfs reports write errors since that descriptor was opened, so an
    // error in writing back any copy of the batch is seen.
    std::vector<std::uint64_t> done;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const std::uint64_t device = copies[i].device;
        if (std::find(done.begin(), done.end(), device) != done.end()) continue;
        done.push_back(device);
        const bool one = copies.size() <= kFlushEachUpTo || !SyncfsIsDurable(copies[i].dir.get());
        if (!one) {
            if (::syncfs(copies[i].dir.get()) != 0) return errno;
            continue;
        }
        for (std::size_t j = i; j < copies.size(); ++j) {
            // fsync, not fdatasync: the modification time and the
            // permissions must last as well.
            if (copies[j].device == device && ::fsync(copies[j].file.get()) != 0) return errno;
        }
    }
    return 0;
}

int DriveMappedPlatform::FileBatch::CopyAgainNamed(Temporary& t) {
    struct stat srcStat {};
    Fd in(OpenRegularForReading(t.source, srcStat));
    if (!in) return errno;
    if (int err = platform_.FillTemporary(in.get(), srcStat, false, t)) return err;
    // Written after the batch's flush: flushed by itself.
    if (::fsync(t.file.get()) != 0) {
        const int err = errno;
        Discard(t);
        return err;
    }
    return 0;
}

void DriveMappedPlatform::FileBatch::Name(std::size_t index, Temporary& t, Published& result,
                                          const NameTaken& nameTaken) {
    while (true) {
        int err = t.temporary.empty() ? LinkUnnamed(t.file.get(), t.dir.get(), t.name)
                                      : PublishNamed(t.file.get(), t.dir.get(), t.temporary, t.name);
        if (err == 0) {
            t.temporary.clear();  // it is the photo now
            result.ok = true;
            return;
        }
        if (err == EEXIST && nameTaken) {
            // Someone else made a file under the name since it was chosen.
            const std::string next = nameTaken(index, result.target);
            if (next.empty()) {
                Discard(t);
                result.dropped = true;
                return;
            }
            const std::optional<std::string> real = platform_.RealPath(next);
            const std::size_t slash = real ? real->rfind('/') : std::string::npos;
            if (slash == std::string::npos || real->substr(0, slash == 0 ? 1 : slash) != t.folder ||
                slash + 1 == real->size()) {
                err = EINVAL;  // only another name in the same folder can take the copy
            } else {
                t.name = real->substr(slash + 1);
                result.target = next;
                continue;
            }
        } else if (t.temporary.empty() && (err == ENOENT || err == EPERM || err == EOPNOTSUPP || err == EXDEV)) {
            // The file system cannot name an unnamed file for us: copy again
            // the named way, and make later copies that way at once.
            platform_.unnamedCannotBeNamed_ = true;
            err = CopyAgainNamed(t);
            if (err == 0) continue;
        }
        // ESTALE: what stands under the temporary's name is not this run's
        // copy (or no longer there): it is not ours to remove.
        if (err == ESTALE) t.temporary.clear();
        Discard(t);
        result.error = ErrorText(err);
        return;
    }
}

std::vector<CopyBatch::Published> DriveMappedPlatform::FileBatch::Publish(const NameTaken& nameTaken) {
    std::vector<Temporary> copies = std::move(waiting_);
    waiting_.clear();
    std::vector<std::string> madeIn = std::move(madeIn_);
    madeIn_.clear();
    std::vector<Published> results(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) results[i].target = copies[i].target;
    if (copies.empty()) return results;

    // The data, before any name: a name must never stand for a file
    //    whose content a power cut could still take away.
    if (int err = FlushData(copies)) {
        for (std::size_t i = 0; i < copies.size(); ++i) {
            Discard(copies[i]);
            results[i].error = ErrorText(err);
        }
        return results;
    }
    // The names, never replacing a file.
    for (std::size_t i = 0; i < copies.size(); ++i) Name(i, copies[i], results[i], nameTaken);
    // On FAT a new name stands for an empty file until the file itself is
    // written again: flushed before its folder, so that no power cut can
    // leave the name on nothing.
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (results[i].ok && !copies[i].journaled && ::fsync(copies[i].file.get()) != 0) {
            results[i].ok = false;
            results[i].error = ErrorText(errno);
        }
    }

    // The folders holding the new names, and those holding new folders,
    //    once each. Until then the copies do not count as done.
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < copies.size(); ++i)
        if (results[i].ok) folders.push_back(copies[i].folder);
    if (folders.empty()) return results;
    folders.insert(folders.end(), madeIn.begin(), madeIn.end());
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

    auto below = [](const std::string& path, const std::string& folder) {
        return path == folder || path.rfind(folder == "/" ? folder : folder + "/", 0) == 0;
    };
    // The copies are complete under their names; only whether the names
    // last is in doubt. Reported, so that the card is not wiped too early.
    auto failNamed = [&](const std::function<bool(const Temporary&)>& affected, int err) {
        for (std::size_t i = 0; i < copies.size(); ++i) {
            if (results[i].ok && affected(copies[i])) {
                results[i].ok = false;
                results[i].error = ErrorText(err);
            }
        }
    };

    // Where syncfs is a full flush, one pass covers every folder of the file
    // system: cheaper than a flush for each once there are several.
    std::vector<std::uint64_t> wholeDevices;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const std::uint64_t device = copies[i].device;
        if (!results[i].ok || std::find(wholeDevices.begin(), wholeDevices.end(), device) != wholeDevices.end())
            continue;
        const auto onDevice = std::count_if(folders.begin(), folders.end(), [&](const std::string& folder) {
            for (std::size_t j = 0; j < copies.size(); ++j)
                if (results[j].ok && copies[j].device == device && below(copies[j].folder, folder)) return true;
            return false;
        });
        if (onDevice < 2 || !SyncfsIsDurable(copies[i].dir.get())) continue;
        wholeDevices.push_back(device);
        if (::syncfs(copies[i].dir.get()) != 0)
            failNamed([&](const Temporary& t) { return t.device == device; }, errno);
    }

    for (const std::string& folder : folders) {
        // Skipped when it holds, or lies above, a copy of a file system
        // flushed whole.
        bool flushed = false;
        for (std::size_t i = 0; i < copies.size() && !flushed; ++i) {
            flushed = below(copies[i].folder, folder) &&
                      std::find(wholeDevices.begin(), wholeDevices.end(), copies[i].device) != wholeDevices.end();
        }
        if (flushed) continue;
        int err = 0;
        auto owner = std::find_if(copies.begin(), copies.end(),
                                  [&](const Temporary& t) { return t.folder == folder && t.dir; });
        if (owner != copies.end()) {
            if (::fsync(owner->dir.get()) != 0) err = errno;
        } else {
            Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!dir || ::fsync(dir.get()) != 0) err = errno;
        }
        if (err != 0) failNamed([&](const Temporary& t) { return below(t.folder, folder); }, err);
    }
    return results;
}

std::unique_ptr<CopyBatch> DriveMappedPlatform::StartCopyBatch() {
    return std::make_unique<FileBatch>(*this, /*readOnly=*/true, /*refuseExisting=*/false);
}

CopyResult DriveMappedPlatform::CopyFileMakingFolders(const std::string& source, const std::string& target) {
    // A batch of one, flushed by itself; the copy keeps its permissions.
    FileBatch batch(*this, /*readOnly=*/false, /*refuseExisting=*/true);
    CopyResult added = batch.Add(source, target);
    if (!added.ok) return added;
    const std::vector<CopyBatch::Published> published = batch.Publish(nullptr);
    return CopyResult{published[0].ok, published[0].error};
}

CopyResult DriveMappedPlatform::WriteTemporary(const std::string& source, const std::string& target, bool readOnly,
                                               bool refuseExisting, Temporary& out,
                                               std::vector<std::string>& madeIn) {
    if (std::optional<std::string> refused = RefuseCopy(source, target)) return CopyResult{false, *refused};
    auto src = RealPath(source);
    auto dst = RealPath(target);
    if (!src || !dst) return Failure(ENOENT);
    if (dst->back() == '/') return Failure(EISDIR);
    const std::size_t slash = dst->rfind('/');
    out.source = *src;
    out.target = target;
    out.folder = slash == 0 ? std::string("/") : dst->substr(0, slash);
    out.name = dst->substr(slash + 1);
    out.readOnly = readOnly;

    // The source is opened first so that a photo that is missing or cannot
    // be read leaves no empty day folder behind.
    struct stat srcStat {};
    Fd in(OpenRegularForReading(*src, srcStat));
    if (!in) return Failure(errno);
    // A disk that went away leaves its empty mount folder behind: a copy
    // made there would land on the system disk, hidden once the disk is back.
    const DriveEntry* drive = FindDrive(target[0]);
    const std::uint64_t device = devices_[drive->letter - 'A'];
    struct stat rootStat {};
    if (::stat(drive->mountPoint.c_str(), &rootStat) != 0) return Failure(errno);
    if (!S_ISDIR(rootStat.st_mode) || (device != 0 && static_cast<std::uint64_t>(rootStat.st_dev) != device))
        return Failure(ENODEV);
    if (int err = MakeFolders(drive->mountPoint == "/" ? std::string() : drive->mountPoint, out.folder, madeIn))
        return Failure(err);

    out.dir = Fd(::open(out.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!out.dir) return Failure(errno);
    struct stat dirStat {};
    if (::fstat(out.dir.get(), &dirStat) != 0) return Failure(errno);
    out.device = static_cast<std::uint64_t>(dirStat.st_dev);
    out.journaled = SyncfsIsDurable(out.dir.get());

    if (refuseExisting) {
        // Checked first so that a large file is not copied only to be
        // refused; naming refuses an existing name again, without a gap.
        struct stat existing {};
        if (::fstatat(out.dir.get(), out.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) return Failure(EEXIST);
    }
    if (int err = FillTemporary(in.get(), srcStat, allowUnnamedTemporary_ && !unnamedCannotBeNamed_, out))
        return Failure(err);
    return CopyResult{true, {}};
}

int DriveMappedPlatform::FillTemporary(int in, const struct stat& srcStat, bool unnamed, Temporary& out) {
    out.temporary.clear();
    int outFd = -1;
    if (unnamed) {
        outFd = ::openat(out.dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (outFd < 0) {
            int err = errno;
            if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) return err;
            unnamed = false;
        }
    }
    if (!unnamed) {
        // A name of this run's own, short enough for any photo's name: the
        // hidden temporary is locked as long as it lives, so that another
        // run's clean-up can tell it from one a killed run left behind. The
        // folder's shared lock keeps that clean-up from looking in between.
        FileLock creating(out.dir.get(), LOCK_SH);
        while (true) {
            const std::string temporary =
                ".tagablage-" + runToken_ + "-" + std::to_string(nextTemporary_++) + kTemporarySuffix;
            outFd = ::openat(out.dir.get(), temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (outFd < 0 && errno == EEXIST) continue;
            if (outFd < 0) return errno;
            out.temporary = temporary;
            break;
        }
        ::flock(outFd, LOCK_EX | LOCK_NB);
    }
    out.file = Fd(outFd);
    auto fail = [&](int err) {
        // Closed first: FUSE file systems hide an open file that is removed
        // under another name, which a full disk may refuse.
        out.file = Fd();
        if (!out.temporary.empty()) ::unlinkat(out.dir.get(), out.temporary.c_str(), 0);
        out.temporary.clear();
        return err;
    };

    if (int err = CopyData(in, out.file.get())) return fail(err);
    // The kept time and the read-only mark are best effort: FAT through
    // FUSE has no permissions at all, NTFS through ntfs-3g often none; the
    // photo is copied all the same.
    const struct timespec times[2] = {{0, UTIME_OMIT}, srcStat.st_mtim};
    if (::futimens(out.file.get(), times) != 0 && !CannotKeep(errno)) return fail(errno);
    if (out.readOnly) {
        // Before it has a name, so that a filed photo is never writable.
        struct stat st {};
        if (::fstat(out.file.get(), &st) != 0) return fail(errno);
        const mode_t mode = st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
        if (::fchmod(out.file.get(), mode) != 0 && !CannotKeep(errno)) return fail(errno);
    }
    return 0;
}

void DriveMappedPlatform::MarkReadOnly(const std::string& path) {
    auto real = RealPath(path);
    struct stat st {};
    if (!real || ::lstat(real->c_str(), &st) != 0) return;
    // chmod would follow a link and change what it points to.
    if (S_ISLNK(st.st_mode)) return;
    ::chmod(real->c_str(), st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
}

void DriveMappedPlatform::RemoveStaleTemporaries(const std::string& folder) {
    auto real = RealPath(folder);
    if (!real) return;
    DirPtr dir(::opendir(real->c_str()));
    if (!dir) return;
    const int dfd = ::dirfd(dir.get());
    // No run of ours makes a temporary here while we look.
    FileLock looking(dfd, LOCK_EX);
    const std::string_view suffix(kTemporarySuffix);
    std::vector<std::string> candidates;
    while (struct dirent* e = ::readdir(dir.get())) {
        std::string_view name(e->d_name);
        if (name.size() <= suffix.size() + 1 || name.front() != '.') continue;
        if (name.substr(name.size() - suffix.size()) != suffix) continue;
        candidates.emplace_back(name);
    }
    for (const auto& name : candidates) {
        Fd file(::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A live run holds its temporary locked; one that cannot be locked
        // for another reason is left alone as well.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (IsSameFile(file.get(), dfd, name)) ::unlinkat(dfd, name.c_str(), 0);
    }
}

std::vector<std::string> DriveMappedPlatform::ListDriveRoots() {
    std::vector<std::string> roots;
    for (const auto& d : drives_) roots.push_back(RootOf(d.letter));
    return roots;
}

DriveKind DriveMappedPlatform::GetDriveKind(const std::string& root) {
    const DriveEntry* drive = root.empty() ? nullptr : FindDrive(root[0]);
    return drive ? drive->kind : DriveKind::Other;
}

bool DriveMappedPlatform::EnterFolder(const std::string& root) {
    auto real = RealPath(root);
    struct stat st {};
    return real && ::stat(real->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(real->c_str(), X_OK) == 0;
}

std::optional<ShellInfo> DriveMappedPlatform::GetShellInfo(const std::string& path, ShellInfoKind what) {
    if (what == ShellInfoKind::DriveSmallIcon) {
        const DriveEntry* drive = path.empty() ? nullptr : FindDrive(path[0]);
        if (!drive || path.size() < 2 || path[1] != ':') return std::nullopt;
        return ShellInfo{drive->displayName, nullptr};
    }
    if (!DirectoryExists(path)) return std::nullopt;
    return ShellInfo{};
}

std::string DriveMappedPlatform::GetWindowsFolder() {
    if (FindDrive('C')) return RootOf('C');
    return drives_.empty() ? std::string() : RootOf(drives_.front().letter);
}

std::optional<FileVersion> DriveMappedPlatform::ReadFileVersion(const std::string& path) {
    return ReadVersionNote(path);
}

}  // namespace tagablage
