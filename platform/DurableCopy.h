// Copying photos so that no power cut, full disk or second run ever leaves
// a photo's name on a partial file or replaces a file: each copy is written
// under a temporary beside its target, flushed, and only then named (see
// FileBatch), never replacing anything.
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

struct Temporary;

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

    // Opens the photo a copy reads, given as its place: a descriptor or
    // -1 with errno set; `st` tells its size and time. By default the drive
    // table's real path, opened as a plain file.
    using SourceOpener = std::function<int(const DrivePlace& place, struct stat& st)>;
    void SetSourceOpener(SourceOpener opener) { openSource_ = std::move(opener); }

    std::unique_ptr<CopyBatch> StartBatch();
    // Removes the hidden temporaries in the real folder `folder` that no
    // live run holds.
    void RemoveStaleTemporaries(const std::string& folder);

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
    void UseUnnamedTemporaries(bool on) { allowUnnamedTemporary_ = on; }
    void SetDataPath(CopyDataPath path) { dataPath_ = path; }

private:
    friend class FileBatch;

    // Writes source into a temporary beside target; folders this makes are
    // added to `madeIn` (their parents, whose entries must be flushed). A
    // copy into a folder that `sameFolder` finds a waiting copy for shares
    // that copy's descriptor of it: a batch then holds about one open file
    // per copy, not two.
    using FolderLookup = std::function<const Temporary*(const std::string& folder)>;
    CopyResult WriteTemporary(const DrivePlace& source, const DrivePlace& target, Temporary& out,
                              std::vector<std::string>& madeIn, const FolderLookup& sameFolder);
    // Copies from `in` into a new temporary in out.dir; 0 or an error number.
    int FillTemporary(int in, const struct stat& srcStat, bool unnamed, Temporary& out);
    // `from` and `to` are the file systems of source and copy. `aside`:
    // the write-back of what is written is started by a thread of its own.
    // `fingerprint`: the bytes are read through memory and fingerprinted
    // on their way (null: the fastest way the kernel offers).
    int CopyData(int in, int out, dev_t from, std::uint64_t to, bool aside, FingerprintStream* fingerprint);

    const DriveTable& drives_;
    // The source of a copy, opened the set way.
    int OpenSource(const DrivePlace& place, struct stat& st);

    CopyHooks noHooks_;
    CopyHooks* hooks_ = &noHooks_;
    SourceOpener openSource_;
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
