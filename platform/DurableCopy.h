// Copying photos so that no power cut, full disk or second run ever leaves
// a photo's name on a partial file or replaces a file: each copy is written
// under a temporary beside its target (here), flushed, and only then named
// (FileBatch), never replacing anything.
#pragma once

#include <sys/stat.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CopyProof.h"
#include "platform/DriveTable.h"
#include "platform/FileDescriptor.h"
#include "platform/FileServices.h"
#include "platform/WriteBackStarter.h"

namespace tagablage {

// How a copy moves its bytes. Auto tries copy_file_range, then sendfile,
// then read/write; tests force the later ones.
enum class CopyDataPath { Auto, SendFile, ReadWrite };

// Where tests step into a copy to make it fail at an exact moment.
class CopyHooks {
public:
    virtual ~CopyHooks() = default;
    // Called as each copy starts: an error text refuses the copy before
    // anything is written.
    virtual std::optional<std::string> RefuseCopy(const std::string& source, const std::string& target) {
        return std::nullopt;
    }
    // Called before each block of data a copy writes, with the bytes written
    // so far. A non-zero error number ends the copy as if the write had
    // failed with it; `nextBlock` may be lowered.
    virtual int BeforeCopyBlock(std::uint64_t written, std::size_t& nextBlock) { return 0; }
    // Called before the data of copies is flushed, ahead of their names: a
    // non-zero error number fails the flush as if the disk had reported it.
    virtual int BeforeFlush() { return 0; }
    // Called for each copy after its data was flushed and before it is read
    // back, with the copy open for reading and writing: a test can change
    // what the disk holds.
    virtual void BeforeReadBack(const std::string& target, int fd) {}
};

// A folder a new folder was made in, held open: its entry of the new
// folder must be flushed before a copy below it counts as done.
struct FolderMadeIn {
    std::string path;
    FileDescriptor dir;
};

// A folder copies go into, held open while copies wait there (the copies of
// a batch into one folder share it). What its file system needs for a name
// to last is found once, as it is opened.
class CopyFolder {
public:
    // Makes the missing folders of the real folder `path` below `root` (a
    // drive's root folder, which must exist; "" for "/") and opens it, one
    // name at a time from the root: null with `error` set where it cannot.
    // The folder itself and every folder made must be real folders on the
    // mount of the folder they are in (ELOOP for a link, EXDEV for another
    // mount: either may lead onto the card). Each folder a folder was made
    // in goes to `madeIn`.
    static std::shared_ptr<const CopyFolder> Make(const std::string& root, const std::string& path,
                                                  std::vector<FolderMadeIn>& madeIn, int& error);

    const std::string& Path() const { return path_; }
    int Fd() const { return dir_.get(); }
    std::uint64_t Device() const { return device_; }
    // ext4, XFS, Btrfs: a name made durable by flushing its folder. Elsewhere
    // (FAT above all) the renamed file must be flushed again, since the new
    // entry gets the file's size and first cluster only from the file itself.
    bool Journaled() const { return journaled_; }
    // ntfs3: the folders' flushes leave the names, and flushing one file
    // can make half of a folder's rewritten index last; every flush there
    // is of the whole file system.
    bool NamesNeedSyncfs() const { return namesNeedSyncfs_; }

private:
    CopyFolder(std::string path, FileDescriptor dir) : path_(std::move(path)), dir_(std::move(dir)) {}

    std::string path_;
    FileDescriptor dir_;
    std::uint64_t device_ = 0;
    bool journaled_ = false;
    bool namesNeedSyncfs_ = false;
};

// A copy's bytes, written and not yet named: an unnamed file, or a hidden
// temporary of this run's own, locked while it lives. Open for reading and
// writing (it is read back before it gets its name). Dropped unnamed, it
// leaves nothing behind.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(std::shared_ptr<const CopyFolder> folder, FileDescriptor file, std::string hidden)
        : folder_(std::move(folder)), file_(std::move(file)), hidden_(std::move(hidden)) {}
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    ~TemporaryFile() { Discard(); }

    int Fd() const { return file_.get(); }
    // The hidden name it has in its folder; empty for an unnamed file.
    const std::string& Hidden() const { return hidden_; }
    // The bytes as they passed from the card (when copies are verified),
    // and how many there were.
    const Fingerprint& CardFingerprint() const { return fingerprint_; }
    std::uint64_t Size() const { return size_; }
    void SetWritten(const Fingerprint& fingerprint, std::uint64_t size) {
        fingerprint_ = fingerprint;
        size_ = size;
    }

    // What stands under the hidden name is no longer this temporary (it is
    // the photo now, or not ours): it is never removed.
    void LeaveName() { hidden_.clear(); }
    // Closes it and removes the hidden temporary.
    void Discard();

private:
    std::shared_ptr<const CopyFolder> folder_;
    FileDescriptor file_;
    std::string hidden_;
    Fingerprint fingerprint_;
    std::uint64_t size_ = 0;
};

class DurableCopy {
public:
    // Suffix of the hidden temporary that a copy writes into where the file
    // system cannot make unnamed files: ".tagablage-RUN-N.tagablage.part",
    // RUN different for every process, so that no two runs ever share one.
    static constexpr const char* kTemporarySuffix = ".tagablage.part";

    // Copies between the drives of `drives`, which must outlive this.
    explicit DurableCopy(const DriveTable& drives);
    DurableCopy(const DurableCopy&) = delete;
    DurableCopy& operator=(const DurableCopy&) = delete;

    // Opens a photo, given as its place: a descriptor or -1 with errno
    // set; `st` tells its size and time.
    using SourceOpener = std::function<int(const DrivePlace& place, struct stat& st)>;
    // Copies named together. `open` opens a photo that the caller of Add
    // does not hand over open, and one that must be copied once more.
    std::unique_ptr<CopyBatch> StartBatch(SourceOpener open);
    // Removes the hidden temporaries in the real folder `folder` below the
    // drive root `root` that no live run holds; a folder a copy would not
    // go into (see CopyFolder::Make) is left alone.
    void RemoveStaleTemporaries(const std::string& root, const std::string& folder);

    // Asks for the start of the photo open as `in` at once and the rest in
    // large steps: fewer, larger reads keep a slow card busy. Hints only.
    static void StartReading(int in);
    // Writes what `in` holds, from its start, into a new temporary in
    // `folder`: an unnamed file where the file system makes them and
    // `named` is false. `st` is the photo's status (its time is kept).
    // 0 or an error number; a failure leaves nothing behind.
    int Write(int in, const struct stat& st, const std::shared_ptr<const CopyFolder>& folder, bool named,
              TemporaryFile& out);
    // Returns once the write-back started for what was written is handed
    // over: no copy stays open elsewhere.
    void DrainWriteBack() { writeBack_.Drain(); }
    // An unnamed file could not be given a name here: from now on copies
    // take the named-temporary way at once.
    void UnnamedCannotBeNamed() { unnamedCannotBeNamed_ = true; }

    // While *flag is non-zero, a copy stops at its next block and leaves
    // nothing behind (a second Ctrl-C). Null: never.
    void SetAbortFlag(const volatile std::sig_atomic_t* flag) { abortFlag_ = flag; }

    // Whether each copy is read back from the disk after its flush and
    // named only when it holds the card's bytes (on unless turned off).
    void SetVerify(bool on) { verify_ = on; }
    bool Verify() const { return verify_; }

    // For tests: faults at exact moments (null: none), the named-temporary
    // way where unnamed files would work, and the slower data paths.
    void SetHooks(CopyHooks* hooks) { hooks_ = hooks ? hooks : &noHooks_; }
    CopyHooks& Hooks() const { return *hooks_; }
    void UseUnnamedTemporaries(bool on) { allowUnnamedTemporary_ = on; }
    void SetDataPath(CopyDataPath path) { dataPath_ = path; }

private:
    // `from` and `to` are the file systems of source and copy. `aside`:
    // the write-back of what is written is started by a thread of its own.
    // `fingerprint`: the bytes are read through memory and fingerprinted
    // on their way (null: the fastest way the kernel offers).
    int CopyData(int in, int out, dev_t from, std::uint64_t to, bool aside, FingerprintStream* fingerprint);

    const DriveTable& drives_;
    CopyHooks noHooks_;
    CopyHooks* hooks_ = &noHooks_;
    bool allowUnnamedTemporary_ = true;
    CopyDataPath dataPath_ = CopyDataPath::Auto;
    bool verify_ = true;
    // Where bytes read through memory pass, made once for every copy.
    std::vector<char> buffer_;
    // Set once an unnamed file could not be given a name here: from then on
    // copies take the named-temporary way at once.
    bool unnamedCannotBeNamed_ = false;
    // The file systems (source, copy) that copy_file_range was last refused
    // between.
    std::pair<std::uint64_t, std::uint64_t> noCopyRange_{0, 0};
    const volatile std::sig_atomic_t* abortFlag_ = nullptr;
    // This process's part of temporary names, and the number of the next.
    std::string runToken_;
    std::uint64_t nextTemporary_ = 0;
    // Last, so that it is gone before anything it could still touch.
    WriteBackStarter writeBack_;
};

}  // namespace tagablage
