// A batch of durable copies: temporaries written by DurableCopy, flushed
// together, proved, then named and their folders flushed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/CopyProof.h"
#include "platform/DriveTable.h"
#include "platform/DurableCopy.h"
#include "platform/FileServices.h"

namespace tagablage {

class FileBatch : public CopyBatch {
public:
    // Writes its copies through `copy` between the drives of `drives`;
    // `open` opens a photo the caller does not hand over open.
    FileBatch(DurableCopy& copy, const DriveTable& drives, DurableCopy::SourceOpener open)
        : copy_(copy), drives_(drives), open_(std::move(open)), budget_(OpenFileBudget()) {}
    ~FileBatch() override;

    CopyResult Add(const DrivePlace& source, const DrivePlace& target, ByteSource* opened) override;
    bool Seal() override;
    std::vector<Published> Publish(const NameTaken& nameTaken) override;
    bool Full() const override;

private:
    // One copy waiting for its name.
    struct Waiting {
        DrivePlace source;   // the photo
        DrivePlace target;   // the place it is to be named by
        std::string name;    // the name it is to get in its folder
        std::shared_ptr<const CopyFolder> folder;
        TemporaryFile file;
    };

    static std::size_t OpenFileBudget();
    // The descriptor of the photo at `source` that `opened` holds, where a
    // copy can read it from there (else `in` stays -1): 0, or why the photo
    // is gone.
    int HandedOver(const DrivePlace& source, ByteSource* opened, struct stat& st, int& in) const;
    int FlushData();
    void Name(std::size_t index, Waiting& copy, Published& result, const NameTaken& nameTaken);
    // Writes the copy again from the card into a new temporary (`named`:
    // a hidden one with a name), flushes it and, when copies are verified,
    // proves it: 0, kCopyDiffers or an error number; a failed flush marks
    // `result` as the destination's.
    int CopyAgain(Waiting& copy, bool named, Published& result);
    // 0 when what the disk holds of the flushed copy is what came from the
    // card, else kCopyDiffers or the error number of reading it back.
    static int Proof(const TemporaryFile& file, const ReadBack& back);
    void StopProving();

    DurableCopy& copy_;
    const DriveTable& drives_;
    DurableCopy::SourceOpener open_;
    std::vector<Waiting> waiting_;
    std::unordered_map<std::string, std::size_t> folders_;  // real folder -> first copy waiting there
    std::size_t budget_;                                    // how many open files the batch may hold
    std::vector<FolderMadeIn> madeIn_;                      // folders whose entries changed: new folders in them
    bool sealed_ = false;
    int flushError_ = 0;  // why the data of the sealed copies could not be flushed
    // Reads the sealed copies back, one result for each copy waiting; the
    // copies are left alone until it is joined.
    std::thread proving_;
    std::vector<ReadBack> proofs_;
    std::atomic<bool> stopProving_{false};  // a dropped batch needs no proof
};

}  // namespace tagablage
