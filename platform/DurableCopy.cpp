#include "platform/DurableCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/FileBatch.h"
#include "platform/FileByteSource.h"
#include "platform/FileDescriptor.h"
#include "platform/FileLock.h"

namespace tagablage {

namespace {

constexpr std::size_t kCopyBlock = 8 * 1024 * 1024;

// 0 when the folders open as `a` and `b` lie on one mount, EXDEV when they
// do not, else why it cannot be told (a folder a damaged file system can
// no longer look at: EIO). A bind mount of a card's folder onto a folder of
// the same file system has the same device but a mount id of its own;
// where the kernel gives no mount id, the device decides.
int OnSameMount(int a, int b) {
    struct statx sa {};
    struct statx sb {};
    const bool looked = ::statx(a, "", AT_EMPTY_PATH, STATX_MNT_ID, &sa) == 0 &&
                        ::statx(b, "", AT_EMPTY_PATH, STATX_MNT_ID, &sb) == 0;
    if (looked) {
        if ((sa.stx_mask & sb.stx_mask & STATX_MNT_ID) != 0) return sa.stx_mnt_id == sb.stx_mnt_id ? 0 : EXDEV;
        return sa.stx_dev_major == sb.stx_dev_major && sa.stx_dev_minor == sb.stx_dev_minor ? 0 : EXDEV;
    }
    if (errno != ENOSYS) return errno;
    struct stat ta {};
    struct stat tb {};
    if (::fstat(a, &ta) != 0 || ::fstat(b, &tb) != 0) return errno;
    return ta.st_dev == tb.st_dev ? 0 : EXDEV;
}

// Opens the real folder `path` below `root` (a drive's root folder, "" for
// "/") one name at a time from the root, never by its path, so that what
// is opened is what each step looked at. A folder above the copy's own
// that was there before is entered as the destination check found it
// (the user may have chosen a link to a data disk, or a disk mounted in
// the home folder). The copy's own folder, and each folder made here or
// below one made here, must be a real folder on the mount of the folder it
// is in: a link (ELOOP) or another mount (EXDEV), such as a card's folder
// bound there, may lead onto the card. With `madeIn`, missing folders are
// made and each folder one was made in goes there, held open; without, a
// missing folder is ENOENT. `out` is the folder, open for reading.
int OpenCopyFolder(const std::string& root, const std::string& path, std::vector<FolderMadeIn>* madeIn,
                   FileDescriptor& out) {
    if (path.compare(0, root.size(), root) != 0 || (path.size() > root.size() && path[root.size()] != '/'))
        return EINVAL;
    // Searched, not read: a folder on the way may let its names be used
    // without being listed.
    constexpr int kStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor dir(::open(root.empty() ? "/" : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno;
    std::vector<std::string> names;
    for (std::size_t pos = root.size(); pos < path.size();) {
        const std::size_t next = std::min(path.find('/', pos + 1), path.size());
        if (next > pos + 1) names.push_back(path.substr(pos + 1, next - pos - 1));
        pos = next;
    }
    std::string at = root;
    bool made = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i].c_str();
        const bool own = i + 1 == names.size();
        int fd = ::openat(dir.get(), name, kStep);
        if (fd < 0 && errno == ENOENT && madeIn) {
            // EEXIST: another run made it meanwhile; it is looked at as found.
            const bool makes = ::mkdirat(dir.get(), name, 0777) == 0;
            if (!makes && errno != EEXIST) return errno;
            if (makes) {
                made = true;
                // Its entry is flushed before a copy below it counts as done.
                const std::string parent = at.empty() ? std::string("/") : at;
                const auto held = [&](const FolderMadeIn& m) { return m.path == parent; };
                if (std::none_of(madeIn->begin(), madeIn->end(), held)) {
                    FileDescriptor open(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    if (!open) return errno;
                    madeIn->push_back(FolderMadeIn{parent, std::move(open)});
                }
            }
            fd = ::openat(dir.get(), name, kStep);
        }
        if (fd < 0) {
            const int err = errno;
            struct stat st {};
            const bool link = (err == ELOOP || err == ENOTDIR) &&
                              ::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            if (!link) return err;
            if (own || made) return ELOOP;
            fd = ::openat(dir.get(), name, O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return errno;
        }
        FileDescriptor opened(fd);
        if (own || made) {
            if (const int err = OnSameMount(dir.get(), opened.get())) return err;
        }
        dir = std::move(opened);
        at += '/';
        at += names[i];
    }
    // "." of the folder reached cannot be a link.
    out = FileDescriptor(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return out ? 0 : errno;
}

// What a file system says when it cannot hold a time or permission bits.
bool CannotKeep(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == EACCES; }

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

std::shared_ptr<const CopyFolder> CopyFolder::Make(const std::string& root, const std::string& path,
                                                   std::vector<FolderMadeIn>& madeIn, int& error) {
    FileDescriptor dir;
    error = OpenCopyFolder(root, path, &madeIn, dir);
    if (error != 0) return nullptr;
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    std::shared_ptr<CopyFolder> folder(new CopyFolder(path, std::move(dir)));
    folder->device_ = static_cast<std::uint64_t>(st.st_dev);
    folder->journaled_ = SyncfsIsDurable(folder->Fd());
    folder->namesNeedSyncfs_ = tagablage::NamesNeedSyncfs(folder->Fd());
    return folder;
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      hidden_(std::exchange(other.hidden_, {})),
      fingerprint_(other.fingerprint_),
      size_(other.size_) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this == &other) return *this;
    Discard();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    hidden_ = std::exchange(other.hidden_, {});
    fingerprint_ = other.fingerprint_;
    size_ = other.size_;
    return *this;
}

void TemporaryFile::Discard() {
    // Closed first: FUSE file systems hide an open file that is removed
    // under another name, which a full disk may refuse.
    file_ = FileDescriptor();
    if (!hidden_.empty() && folder_) ::unlinkat(folder_->Fd(), hidden_.c_str(), 0);
    hidden_.clear();
}

DurableCopy::DurableCopy(const DriveTable& drives) : drives_(drives), runToken_(RandomToken()) {}

std::unique_ptr<CopyBatch> DurableCopy::StartBatch(SourceOpener open) {
    return std::make_unique<FileBatch>(*this, drives_, std::move(open));
}

void DurableCopy::StartReading(int in) {
    // The whole first block asked of the card at once, the rest read ahead.
    // A camera's source may be no file at all.
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(in, 0, static_cast<off_t>(kCopyBlock), POSIX_FADV_WILLNEED);
}

int DurableCopy::Write(int in, const struct stat& srcStat, const std::shared_ptr<const CopyFolder>& folder,
                       bool named, TemporaryFile& out) {
    out = TemporaryFile();
    bool unnamed = !named && allowUnnamedTemporary_ && !unnamedCannotBeNamed_;
    int outFd = -1;
    if (unnamed) {
        // Readable as well: the copy is read back before it gets its name.
        outFd = ::openat(folder->Fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (outFd < 0) {
            int err = errno;
            if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) return err;
            unnamed = false;
        }
    }
    std::string hidden;
    if (!unnamed) {
        // A name of this run's own, short enough for any photo's name: the
        // hidden temporary is locked as long as it lives, so that another
        // run's clean-up can tell it from one a killed run left behind. The
        // folder's shared lock keeps that clean-up from looking in between.
        FileLock creating(folder->Fd(), LOCK_SH);
        while (true) {
            hidden = ".tagablage-" + runToken_ + "-" + std::to_string(nextTemporary_++) + kTemporarySuffix;
            outFd = ::openat(folder->Fd(), hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (outFd < 0 && errno == EEXIST) continue;
            if (outFd < 0) return errno;
            break;
        }
        ::flock(outFd, LOCK_EX | LOCK_NB);
    }
    // Removed again, should anything below fail.
    TemporaryFile made(folder, FileDescriptor(outFd), hidden);

    // Aside only where the copy has no name to be seen under while a
    // duplicate of it is open (FUSE keeps a removed open file as a hidden one).
    std::optional<FingerprintStream> fingerprint;
    if (verify_) fingerprint.emplace();
    if (int err = CopyData(in, made.Fd(), srcStat.st_dev, folder->Device(), folder->Journaled() && hidden.empty(),
                           fingerprint ? &*fingerprint : nullptr))
        return err;
    // The kept time and the read-only mark are best effort: FAT through
    // FUSE has no permissions at all, NTFS through ntfs-3g often none; the
    // photo is copied all the same.
    const struct timespec times[2] = {{0, UTIME_OMIT}, srcStat.st_mtim};
    if (::futimens(made.Fd(), times) != 0 && !CannotKeep(errno)) return errno;
    // Read-only before it has a name, so that a filed photo is never
    // writable. Only the write bits go; the rest is as the umask made it.
    struct stat st {};
    if (::fstat(made.Fd(), &st) != 0) return errno;
    const mode_t mode = st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    if (::fchmod(made.Fd(), mode) != 0 && !CannotKeep(errno)) return errno;
    made.SetWritten(fingerprint ? fingerprint->Result() : Fingerprint{}, static_cast<std::uint64_t>(st.st_size));
    out = std::move(made);
    return 0;
}

int DurableCopy::CopyData(int in, int out, dev_t from, std::uint64_t to, bool aside, FingerprintStream* fingerprint) {
    std::uint64_t written = 0;
    // Bytes that are fingerprinted must pass through memory.
    CopyDataPath path = fingerprint ? CopyDataPath::ReadWrite : dataPath_;
    const std::pair<std::uint64_t, std::uint64_t> devices{static_cast<std::uint64_t>(from), to};
    if (path == CopyDataPath::Auto && noCopyRange_ == devices) path = CopyDataPath::SendFile;
    std::vector<char>& buffer = buffer_;
    while (true) {
        std::size_t block = kCopyBlock;
        if (int fault = hooks_->BeforeCopyBlock(written, block)) return fault;
        if (abortFlag_ && *abortFlag_) return ECANCELED;
        ssize_t n = -1;
        if (path == CopyDataPath::Auto) {
            n = ::copy_file_range(in, nullptr, out, nullptr, block, 0);
            if (written == 0 && (n < 0 || n == 0)) {
                // Not supported between these file systems (or a file system
                // that reports nothing copied): use the next way, from the start.
                int err = n < 0 ? errno : 0;
                if (n == 0 || err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
                    err == EPERM) {
                    // Between two different file systems it fails every
                    // time (a card onto a disk): not tried again for them.
                    if (err == EXDEV) noCopyRange_ = devices;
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
            // Large reads keep a slow card busy, as copy_file_range's do.
            if (buffer.empty()) buffer.resize(4 * 1024 * 1024);
            std::size_t want = std::min(block, buffer.size());
            std::size_t got = 0;
            if (!ReadFull(in, buffer.data(), want, got)) return errno;
            if (fingerprint && got > 0) fingerprint->Add(buffer.data(), got);
            if (got > 0 && !WriteFull(out, buffer.data(), got)) return errno;
            n = static_cast<ssize_t>(got);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        // The destination is often the slower device: its write-back starts
        // with the data, not when the batch is flushed or when the kernel
        // gets round to it, so that it writes while the card is read. Only
        // a hint; the flush before the names is what makes the data last.
        // No wait flag: waiting here would take a write error for itself
        // that the flush must still report.
        if (aside)
            writeBack_.Start(out, static_cast<off_t>(written), static_cast<off_t>(n));
        else
            ::sync_file_range(out, static_cast<off64_t>(written), n, SYNC_FILE_RANGE_WRITE);
        written += static_cast<std::uint64_t>(n);
    }
}

namespace {

// Whether `name` in the folder open as `dir` holds the bytes of the open
// file `fd`, read from its start; false where either cannot be read.
bool SameBytesAt(int dir, const std::string& name, int fd) {
    FileDescriptor other(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return other && ::lseek(fd, 0, SEEK_SET) == 0 && SameBytes(fd, other.get());
}

}  // namespace

void DurableCopy::RemoveStaleTemporaries(const std::string& root, const std::string& folder) {
    // Reached as a copy reaches it: nothing is removed through a link or a
    // mount that may lead onto the card.
    FileDescriptor opened;
    if (OpenCopyFolder(root, folder, nullptr, opened) != 0) return;
    DirPtr dir(::fdopendir(opened.get()));
    if (!dir) return;
    opened.Release();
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
    if (candidates.empty()) return;
    // On a file system without a journal, a power cut between a copy's
    // rename and the flush of its folder can leave the temporary's old entry
    // beside the photo's new one, both on the same clusters (FAT): removing
    // it would free the photo's clusters. A temporary that holds the very
    // bytes of a photo beside it stays.
    struct Photo {
        std::string name;
        off_t size;
        ino_t inode;
    };
    std::vector<Photo> photos;
    if (!SyncfsIsDurable(dfd)) {
        ::rewinddir(dir.get());
        while (struct dirent* e = ::readdir(dir.get())) {
            const std::string_view name(e->d_name);
            if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) continue;
            struct stat st {};
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
                photos.push_back(Photo{e->d_name, st.st_size, st.st_ino});
        }
    }
    for (const auto& name : candidates) {
        FileDescriptor file(::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A second name of the photo itself (a run killed between linking
        // the photo's name and removing the temporary's) is not such an entry:
        // removing it leaves the photo as it is.
        const bool twin = std::any_of(photos.begin(), photos.end(), [&](const Photo& photo) {
            if (photo.inode == st.st_ino && st.st_nlink > 1) return false;
            return photo.size == st.st_size && SameBytesAt(dfd, photo.name, file.get());
        });
        if (twin) continue;
        // A live run holds its temporary locked; one that cannot be locked
        // for another reason is left alone as well.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (IsSameFile(file.get(), dfd, name)) ::unlinkat(dfd, name.c_str(), 0);
    }
}

}  // namespace tagablage
