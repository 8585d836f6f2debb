#include "tests/faults/EngineRun.h"

namespace tagablage::faults {

FaultPlatform::FaultPlatform(const std::string& card, const std::string& destination)
    : DriveMappedPlatform({
          DriveEntry{'D', destination, DriveKind::Fixed, "ZIEL (D:)", DriveIcon::HardDisk},
          DriveEntry{'S', card, DriveKind::Removable, "KARTE (S:)", DriveIcon::Removable},
      }) {
    Copy().SetHooks(this);
}

int FaultPlatform::BeforeCopyBlock(std::uint64_t written, std::size_t& nextBlock) {
    if (blockBytes != 0) nextBlock = blockBytes;
    if (beforeBlock) beforeBlock(written);
    return 0;
}

ScanCounts EngineRun::Run() {
    CaptureDateContext reader;
    PhotoScanner scanner(platform_, *this, reader, limits);
    scanner.ScanFolder("S:\\DCIM\\");
    sourceGone_ = scanner.SourceGone();
    return scanner.Counts();
}

bool EngineRun::CopyFailed(const PhotoReport& report) {
    told_.push_back(report.source + " -> " + report.target + ": " + report.error);
    return false;
}

void EngineRun::AfterPhoto() {
    ++walked_;
    if (afterPhoto) afterPhoto(walked_);
}

}  // namespace tagablage::faults
