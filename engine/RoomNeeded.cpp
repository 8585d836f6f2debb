#include "engine/RoomNeeded.h"

#include <optional>

#include "engine/CardSurvey.h"
#include "engine/PhotoScan.h"

namespace tagablage {

std::uint64_t InBlocks(std::uint64_t size, std::uint64_t block) {
    return block == 0 ? size : (size + block - 1) / block * block;
}

namespace {

class SizeCounter {
public:
    SizeCounter(FileReader& files, std::uint64_t block) : files_(files), block_(block) {}
    void Add(const DrivePlace& path) {
        if (const std::optional<FileInfo> info = files_.GetFileInfo(path)) room_.bytes += InBlocks(info->size, block_);
        ++room_.photos;
    }
    const RoomAsked& Room() const { return room_; }

private:
    FileReader& files_;
    std::uint64_t block_;
    RoomAsked room_;
};

}  // namespace

RoomAsked RoomOfCardPhotos(FileReader& files, const DrivePlace& root, std::uint64_t block) {
    return SurveyCard(files, root, root, SurveyReach::WholeCard, block).photos;
}

RoomAsked RoomToCopy(ScanFiles files, const DrivePlace& root, RunSetup setup, std::uint32_t ulDateStart,
                     std::uint64_t block) {
    class Host : public ScanHost {
    public:
        Host(FileReader& files, std::uint64_t block) : sizes(files, block) {}
        bool CancelRequested() const override { return false; }
        bool CopyFailed(const PhotoReport&) override { return false; }
        void PhotoDone(const PhotoReport& report) override {
            if (report.outcome == PhotoOutcome::WouldCopy) sizes.Add(report.source);
        }
        SizeCounter sizes;
    };
    Host host(files.reader, block);
    // The run's own reader is not touched: what this walk learns of the
    // card's Exif blocks the run learns again.
    CaptureDateContext reader;
    reader.ulDateStart = ulDateStart;
    setup.dryRun = true;
    PhotoScanner scanner(files, host, reader, std::move(setup));
    scanner.ScanFolder(root);
    return host.sizes.Room();
}

}  // namespace tagablage
