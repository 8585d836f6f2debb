#include "platform/FileBatch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "platform/CopyProof.h"
#include "platform/ErrorText.h"
#include "platform/FileByteSource.h"
#include "platform/FileLock.h"

namespace tagablage {

namespace {

// A handful of copies are flushed one by one: syncfs would also wait for
// whatever else is waiting to be written on the file system.
constexpr std::size_t kFlushEachUpTo = 2;

CopyResult Failure(int err) { return CopyResult{false, ErrorText(err), err}; }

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

// ntfs3 has no journal and writes a folder's index blocks with the device's
// buffers, in no safe order: flushing a file writes the one block that lists
// it, even when a new name has just split that block and the half moved out
// still waits in memory, and the disk flush that follows makes the loss of
// that half's names last. There every flush is of the whole file system:
// syncfs writes all that waits, then flushing a file it left clean sends the
// disk the cache flush that ntfs3's syncfs leaves out.
int SyncWhole(int folder, int file) {
    if (::syncfs(folder) != 0) return errno;
    return ::fdatasync(file) != 0 ? errno : 0;
}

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

}  // namespace

FileBatch::~FileBatch() {
    stopProving_ = true;
    StopProving();
    // Then the copies waiting go, and with them their temporaries.
    copy_.DrainWriteBack();
}

void FileBatch::StopProving() {
    if (proving_.joinable()) proving_.join();
}

int FileBatch::HandedOver(const DrivePlace& source, ByteSource* opened, struct stat& st, int& in) const {
    const int fd = opened ? opened->Descriptor() : -1;
    const std::optional<std::string> real = fd >= 0 ? drives_.RealPath(source) : std::nullopt;
    if (!real) return 0;  // a camera's photo is fetched again: the camera may have gone meanwhile
    // Still the file under the photo's name: a card pulled since, or a
    // file put in its place, is met as an open by name would meet it.
    struct stat there {};
    if (::lstat(real->c_str(), &there) != 0) return errno;
    if (::fstat(fd, &st) != 0) return errno;
    if (there.st_ino != st.st_ino || there.st_dev != st.st_dev) return 0;
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    in = fd;
    return 0;
}

CopyResult FileBatch::Add(const DrivePlace& source, const DrivePlace& target, ByteSource* opened) {
    if (sealed_) return Failure(EINVAL);
    if (std::optional<std::string> refused = copy_.Hooks().RefuseCopy(source.Text(), target.Text()))
        return CopyResult{false, *refused};
    const std::optional<std::string> real = drives_.RealPath(target);
    if (!real) return Failure(ENOENT);
    if (real->back() == '/') return Failure(EISDIR);
    const std::size_t slash = real->rfind('/');
    const std::string folderPath = slash == 0 ? std::string("/") : real->substr(0, slash);

    // The source comes first so that a photo that is missing or cannot be
    // read leaves no empty day folder behind.
    struct stat srcStat {};
    int in = -1;
    if (int err = HandedOver(source, opened, srcStat, in)) return Failure(err);
    FileDescriptor own;
    if (in < 0) {
        own = FileDescriptor(open_(source, srcStat));
        if (!own) return Failure(errno);
        in = own.get();
    }
    DurableCopy::StartReading(in);
    const DriveEntry* drive = drives_.Find(target.Letter());
    if (int err = drives_.CheckStillMounted(*drive)) return Failure(err);
    std::shared_ptr<const CopyFolder> folder;
    if (const auto found = folders_.find(folderPath); found != folders_.end()) {
        // Made or found by that copy, and held open since.
        folder = waiting_[found->second].folder;
    } else {
        int err = 0;
        folder = CopyFolder::Make(drive->mountPoint == "/" ? std::string() : drive->mountPoint, folderPath, madeIn_, err);
        if (!folder) return CopyResult{false, RefusedFolderText(err), err};
    }
    Waiting copy{source, target, real->substr(slash + 1), folder, TemporaryFile()};
    if (int err = copy_.Write(in, srcStat, folder, false, copy.file)) return Failure(err);
    folders_.emplace(folderPath, waiting_.size());  // kept when the folder is there already
    waiting_.push_back(std::move(copy));
    return CopyResult{true, {}};
}

// Open: a file for each copy waiting, one for each of their folders and
// for each folder a folder was made in; room is needed for one more copy
// and its folder.
bool FileBatch::Full() const { return waiting_.size() + folders_.size() + madeIn_.size() + 2 > budget_; }

std::size_t FileBatch::OpenFileBudget() {
    // A quarter of what the process may open: a batch being proved and
    // the next one being filled are open at once, and the card's side, the
    // window and the libraries keep the other half.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 512;
    return std::max<std::size_t>(8, static_cast<std::size_t>(limit.rlim_cur) / 4);
}

int FileBatch::FlushData() {
    if (int fault = copy_.Hooks().BeforeFlush()) return fault;
    const std::vector<Waiting>& copies = waiting_;
    // One pass per file system, through the earliest folder opened on it:
    // syncfs reports write errors since that descriptor was opened, so an
    // error in writing back any copy of the batch is seen.
    std::vector<std::uint64_t> done;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const std::uint64_t device = copies[i].folder->Device();
        if (std::find(done.begin(), done.end(), device) != done.end()) continue;
        done.push_back(device);
        if (copies[i].folder->NamesNeedSyncfs()) {
            if (int err = SyncWhole(copies[i].folder->Fd(), copies[i].file.Fd())) return err;
            continue;
        }
        const bool one = copies.size() <= kFlushEachUpTo || !copies[i].folder->Journaled();
        if (!one) {
            if (::syncfs(copies[i].folder->Fd()) != 0) return errno;
            continue;
        }
        for (std::size_t j = i; j < copies.size(); ++j) {
            // fsync, not fdatasync: the modification time and the
            // permissions must last as well.
            if (copies[j].folder->Device() == device && ::fsync(copies[j].file.Fd()) != 0) return errno;
        }
    }
    return 0;
}

int FileBatch::Proof(const TemporaryFile& file, const ReadBack& back) {
    if (back.error != 0) return back.error;
    return back.size == file.Size() && back.fingerprint == file.CardFingerprint() ? 0 : kCopyDiffers;
}

int FileBatch::CopyAgain(Waiting& copy, bool named, Published& result) {
    copy.file.Discard();
    struct stat srcStat {};
    FileDescriptor in(open_(copy.source, srcStat));
    if (!in) return errno;
    if (int err = copy_.Write(in.get(), srcStat, copy.folder, named, copy.file)) return err;
    // Written after the batch's flush: flushed and proved by itself.
    int err = copy.folder->NamesNeedSyncfs() ? SyncWhole(copy.folder->Fd(), copy.file.Fd())
              : ::fsync(copy.file.Fd()) != 0 ? errno
                                              : 0;
    if (err != 0) result.destinationFailed = true;
    if (err == 0 && copy_.Verify()) {
        copy_.Hooks().BeforeReadBack(copy.target.Text(), copy.file.Fd());
        std::vector<char> buffer;
        err = Proof(copy.file, ReadBackFromDisk(copy.file.Fd(), copy.file.Size(), buffer));
    }
    if (err != 0) copy.file.Discard();
    return err;
}

bool FileBatch::Seal() {
    if (sealed_) return proving_.joinable();
    sealed_ = true;
    // No copy stays open elsewhere once the batch is sealed.
    copy_.DrainWriteBack();
    if (waiting_.empty()) return false;
    // The data, before any name: a name must never stand for a file
    // whose content a power cut could still take away.
    flushError_ = FlushData();
    if (flushError_ != 0 || !copy_.Verify()) return false;
    for (const Waiting& copy : waiting_) copy_.Hooks().BeforeReadBack(copy.target.Text(), copy.file.Fd());
    // Reading back takes the disk's time, not the card's: it runs while the
    // next photos are copied. The copies stay untouched until it is joined.
    proofs_.assign(waiting_.size(), ReadBack{});
    proving_ = std::thread([this] {
        std::vector<char> buffer;
        for (std::size_t i = 0; i < waiting_.size() && !stopProving_; ++i)
            proofs_[i] = ReadBackFromDisk(waiting_[i].file.Fd(), waiting_[i].file.Size(), buffer);
    });
    return true;
}

void FileBatch::Name(std::size_t index, Waiting& copy, Published& result, const NameTaken& nameTaken) {
    while (true) {
        const int dir = copy.folder->Fd();
        int err = copy.file.Hidden().empty() ? LinkUnnamed(copy.file.Fd(), dir, copy.name)
                                             : PublishNamed(copy.file.Fd(), dir, copy.file.Hidden(), copy.name);
        if (err == 0) {
            copy.file.LeaveName();  // it is the photo now
            result.ok = true;
            return;
        }
        if (err == EEXIST && nameTaken) {
            // Someone else made a file under the name since it was chosen.
            const DrivePlace next = nameTaken(index, result.target);
            if (!next.Valid()) {
                copy.file.Discard();
                result.dropped = true;
                return;
            }
            // The same name again fails as taken: it looks free, yet the
            // file system will not give it (a damaged folder index can say
            // both), and asking again would get the same answer for good.
            if (next != result.target) {
                const std::optional<std::string> real = drives_.RealPath(next);
                const std::size_t slash = real ? real->rfind('/') : std::string::npos;
                if (slash != std::string::npos && real->substr(0, slash == 0 ? 1 : slash) == copy.folder->Path() &&
                    slash + 1 != real->size()) {
                    copy.name = real->substr(slash + 1);
                    result.target = next;
                    continue;
                }
                err = EINVAL;  // only another name in the same folder can take the copy
            }
        } else if (copy.file.Hidden().empty() && (err == ENOENT || err == EPERM || err == EOPNOTSUPP || err == EXDEV)) {
            // The file system cannot name an unnamed file for us: copy again
            // the named way, and make later copies that way at once.
            copy_.UnnamedCannotBeNamed();
            err = CopyAgain(copy, true, result);
            if (err == 0) continue;
        }
        // ESTALE: what stands under the temporary's name is not this run's
        // copy (or no longer there): it is not ours to remove.
        if (err == ESTALE) copy.file.LeaveName();
        copy.file.Discard();
        result.error = ErrorText(err);
        result.code = err;
        return;
    }
}

std::vector<CopyBatch::Published> FileBatch::Publish(const NameTaken& nameTaken) {
    Seal();
    StopProving();
    std::vector<Waiting> copies = std::move(waiting_);
    waiting_.clear();
    folders_.clear();
    std::vector<ReadBack> proofs = std::move(proofs_);
    proofs_.clear();
    std::vector<FolderMadeIn> madeIn = std::move(madeIn_);
    madeIn_.clear();
    // From here on the batch takes new copies again.
    const int flushError = flushError_;
    flushError_ = 0;
    sealed_ = false;
    std::vector<Published> results(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) results[i].target = copies[i].target;
    if (copies.empty()) return results;

    // Fails a copy that gets no name because a flush of the destination
    // failed; its temporary goes where the disk still lets it.
    auto failUnnamed = [&](std::size_t i, int err) {
        copies[i].file.Discard();
        results[i].error = ErrorText(err);
        results[i].code = err;
        results[i].destinationFailed = true;
    };
    if (flushError != 0) {
        for (std::size_t i = 0; i < copies.size(); ++i) failUnnamed(i, flushError);
        return results;
    }
    // A copy the disk does not hold as the card gave it is made once more:
    // a passing fault (a loose cable, a hiccup of the disk) costs one
    // photo's time. What differs again is reported, and never named.
    std::vector<bool> proved(copies.size(), true);
    // Once a flush of the destination failed, no copy of the batch gets a
    // name: a later flush that succeeds proves nothing of a disk that lost
    // writes (the kernel may have dropped the failed pages as clean).
    int failedFlush = 0;
    for (std::size_t i = 0; i < proofs.size(); ++i) {
        int err = Proof(copies[i].file, proofs[i]);
        if (err != 0) err = CopyAgain(copies[i], !copies[i].file.Hidden().empty(), results[i]);
        if (err == 0) continue;
        proved[i] = false;
        results[i].code = err;
        results[i].error = ErrorText(err);
        if (results[i].destinationFailed && failedFlush == 0) failedFlush = err;
    }
    // The names, never replacing a file. Without a journal, each rename is
    // made durable before the next: on FAT a new name stands for an empty
    // file until the file itself is written again, and writing any file
    // writes the folder block with its neighbours' names, so a batch renamed
    // first and flushed after could leave names on nothing. The folder
    // follows at once, so that the temporary's old entry does not outlive
    // the rename on the same clusters as the photo. Not on ntfs3, whose
    // names wait for the whole file system's flush (see SyncWhole).
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (!proved[i]) continue;
        if (failedFlush != 0) {
            failUnnamed(i, failedFlush);
            continue;
        }
        Name(i, copies[i], results[i], nameTaken);
        if (results[i].ok && !copies[i].folder->Journaled() && !copies[i].folder->NamesNeedSyncfs() &&
            (::fsync(copies[i].file.Fd()) != 0 || ::fsync(copies[i].folder->Fd()) != 0)) {
            // Named, but whether the name lasts is in doubt: it stays, and
            // the copy does not count.
            results[i].ok = false;
            results[i].code = errno;
            results[i].error = ErrorText(results[i].code);
            results[i].destinationFailed = true;
        }
        if (results[i].destinationFailed) failedFlush = results[i].code;
    }

    // The folders holding the new names, and those holding new folders,
    // once each. Until then the copies do not count as done.
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < copies.size(); ++i)
        if (results[i].ok) folders.push_back(copies[i].folder->Path());
    if (folders.empty()) return results;
    for (const FolderMadeIn& made : madeIn) folders.push_back(made.path);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

    auto below = [](const std::string& path, const std::string& folder) {
        return path == folder || path.rfind(folder == "/" ? folder : folder + "/", 0) == 0;
    };
    // The copies are complete under their names; only whether the names
    // last is in doubt. Reported, so that the card is not wiped too early.
    auto failNamed = [&](const std::function<bool(const Waiting&)>& affected, int err) {
        for (std::size_t i = 0; i < copies.size(); ++i) {
            if (results[i].ok && affected(copies[i])) {
                results[i].ok = false;
                results[i].error = ErrorText(err);
                results[i].code = err;
                results[i].destinationFailed = true;
            }
        }
    };

    // Where syncfs is a full flush, one pass covers every folder of the file
    // system: cheaper than a flush for each once there are several.
    std::vector<std::uint64_t> wholeDevices;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const std::uint64_t device = copies[i].folder->Device();
        if (!results[i].ok || std::find(wholeDevices.begin(), wholeDevices.end(), device) != wholeDevices.end())
            continue;
        const auto onDevice = std::count_if(folders.begin(), folders.end(), [&](const std::string& folder) {
            for (std::size_t j = 0; j < copies.size(); ++j)
                if (results[j].ok && copies[j].folder->Device() == device && below(copies[j].folder->Path(), folder))
                    return true;
            return false;
        });
        if (onDevice < 2 || !copies[i].folder->Journaled()) continue;
        wholeDevices.push_back(device);
        if (::syncfs(copies[i].folder->Fd()) != 0)
            failNamed([&](const Waiting& c) { return c.folder->Device() == device; }, errno);
    }

    // Where a folder's flush leaves its names in memory (ntfs3), the file
    // system is flushed whole, once for each, and its folders not one by one
    // (see SyncWhole); a power cut would otherwise take names the run has
    // reported.
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const std::uint64_t device = copies[i].folder->Device();
        if (!results[i].ok || !copies[i].folder->NamesNeedSyncfs() ||
            std::find(wholeDevices.begin(), wholeDevices.end(), device) != wholeDevices.end())
            continue;
        wholeDevices.push_back(device);
        if (int err = SyncWhole(copies[i].folder->Fd(), copies[i].file.Fd()))
            failNamed([&](const Waiting& c) { return c.folder->Device() == device; }, err);
    }

    for (const std::string& folder : folders) {
        // Skipped when it holds, or lies above, a copy of a file system
        // flushed whole.
        bool flushed = false;
        for (std::size_t i = 0; i < copies.size() && !flushed; ++i) {
            flushed = below(copies[i].folder->Path(), folder) &&
                      std::find(wholeDevices.begin(), wholeDevices.end(), copies[i].folder->Device()) !=
                          wholeDevices.end();
        }
        if (flushed) continue;
        int err = 0;
        auto owner =
            std::find_if(copies.begin(), copies.end(), [&](const Waiting& c) { return c.folder->Path() == folder; });
        // Flushed through the descriptor it was reached by, never opened
        // again by its path.
        auto made = std::find_if(madeIn.begin(), madeIn.end(), [&](const FolderMadeIn& m) { return m.path == folder; });
        const int dir = owner != copies.end() ? owner->folder->Fd() : made != madeIn.end() ? made->dir.get() : -1;
        if (dir < 0 || ::fsync(dir) != 0) err = dir < 0 ? EBADF : errno;
        if (err != 0) failNamed([&](const Waiting& c) { return below(c.folder->Path(), folder); }, err);
    }

    return results;
}

}  // namespace tagablage
