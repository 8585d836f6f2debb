/*
 * Adds up the bytes and photos a run needs, either from a survey of the whole card or from a
 * dry-run scan. The scan reports each photo to a local host, which passes those that would be
 * copied to Add and holds the total until the scan returns.
 */
#include "engine/RoomNeeded.h"

#include <optional>

#include "engine/CardSurvey.h"
#include "engine/PhotoScan.h"

namespace tagablage {

void RoomAsked::Add(FileReader& files, const DrivePlace& photo, std::uint64_t block) {
    // With a block of 4096, a size of 5000 gives 9095 / 4096 = 2 blocks, so 8192 bytes. Block 0 is
    // handled apart, as it would divide by zero.
    if (const std::optional<FileInfo> info = files.GetFileInfo(photo))
        bytes += block == 0 ? info->size : (info->size + block - 1) / block * block;
    // Counted even when no file info came back, so bytes can leave out a photo that is counted
    // here.
    ++photos;
}

RoomAsked RoomOfCardPhotos(FileReader& files, const DrivePlace& root, std::uint64_t block) {
    return SurveyCard(files, root, root, SurveyReach::WholeCard, block).photos;
}

RoomAsked RoomToCopy(ScanFiles files, const DrivePlace& root, RunSetup setup, std::uint32_t ulDateStart,
                     std::uint64_t block) {
    class Host : public ScanHost {
    public:
        Host(FileReader& files, std::uint64_t block) : files_(files), block_(block) {}
        bool CancelRequested() const override { return false; }
        bool CopyFailed(const PhotoReport&) override { return false; }
        void PhotoDone(const PhotoReport& report) override {
            if (report.outcome == PhotoOutcome::WouldCopy) room.Add(files_, report.source, block_);
        }
        RoomAsked room;

    private:
        FileReader& files_;
        std::uint64_t block_;
    };
    Host host(files.reader, block);
    // The run's own reader is not touched: what this walk learns of the
    // card's Exif blocks the run learns again.
    CaptureDateContext reader;
    reader.ulDateStart = ulDateStart;
    // Changes only this function's own copy of the setup, taken by value.
    setup.dryRun = true;
    PhotoScanner scanner(files, host, reader, std::move(setup));
    scanner.ScanFolder(root);
    return host.room;
}

}  // namespace tagablage
