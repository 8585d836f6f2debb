// The batch of a durable copy: temporaries written by DurableCopy, flushed
// together, then named and their folders flushed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/DurableCopy.h"
#include "platform/FileDescriptor.h"
#include "platform/FileServices.h"

namespace tagablage {

// One copy waiting for its name.
struct Temporary {
    std::string source;     // drive path of the photo
    std::string target;     // drive path it is to be named by
    std::string folder;     // real path of the target's folder
    std::string name;       // the name it is to get there
    std::string temporary;  // hidden name of a named temporary; empty when unnamed
    // The target's folder, shared by the copies of a batch that go there.
    std::shared_ptr<const FileDescriptor> dir;
    FileDescriptor file;  // the copy, open for writing
    std::uint64_t device = 0;
    // ext4, XFS, Btrfs: a name made durable by flushing its folder. Elsewhere
    // (FAT above all) the renamed file must be flushed again, since the new
    // entry gets the file's size and first cluster only from the file itself.
    bool journaled = false;
    // ntfs3: the folders' flushes leave the names, and flushing one file
    // can make half of a folder's rewritten index last; every flush there
    // is of the whole file system.
    bool syncfsNames = false;
    // The card's bytes as they passed into the copy (when copies are
    // verified), and how many there were.
    Fingerprint fingerprint;
    std::uint64_t size = 0;
};

class FileBatch : public CopyBatch {
public:
    explicit FileBatch(DurableCopy& copy) : copy_(copy), budget_(OpenFileBudget()) {}
    ~FileBatch() override;

    CopyResult Add(const std::string& source, const std::string& target) override;
    bool Seal() override;
    std::vector<Published> Publish(const NameTaken& nameTaken) override;
    bool Full() const override;

private:
    static std::size_t OpenFileBudget();
    static void Discard(Temporary& t);
    int FlushData(std::vector<Temporary>& copies);
    void Name(std::size_t index, Temporary& t, Published& result, const NameTaken& nameTaken);
    // Writes the copy again from the card into a new temporary (`named`:
    // a hidden one with a name), flushes it and, when copies are verified,
    // proves it: 0, kCopyDiffers or an error number.
    int CopyAgain(Temporary& t, bool named);
    // 0 when what the disk holds of the flushed copy is what came from the
    // card, else kCopyDiffers or the error number of reading it back.
    static int Proof(const Temporary& t, const ReadBack& back);
    void StopProving();

    DurableCopy& copy_;
    std::vector<Temporary> waiting_;
    std::unordered_map<std::string, std::size_t> folders_;  // folder -> first copy waiting there
    std::size_t budget_;                                    // how many open files the batch may hold
    std::vector<std::string> madeIn_;                       // folders whose entries changed: new folders in them
    bool sealed_ = false;
    int flushError_ = 0;  // why the data of the sealed copies could not be flushed
    // Reads the sealed copies back, one result for each copy waiting; the
    // copies are left alone until it is joined.
    std::thread proving_;
    std::vector<ReadBack> proofs_;
    std::atomic<bool> stopProving_{false};  // a dropped batch needs no proof
};

}  // namespace tagablage
