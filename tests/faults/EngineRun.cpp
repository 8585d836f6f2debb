/*
 * Runs the photo scanner inside the test process, with the run object as its host, so that a
 * test's hook can act between photos.
 */
#include "tests/faults/EngineRun.h"

namespace tagablage::faults {

FaultPlatform::FaultPlatform(const std::string& card, const std::string& destination)
    : HookedPlatform({
          DriveEntry{'D', destination, DriveKind::Fixed, "ZIEL (D:)", DriveIcon::HardDisk},
          DriveEntry{'S', card, DriveKind::Removable, "KARTE (S:)", DriveIcon::Removable},
      }) {}

// The scanner lives only for this call, so its findings are copied out before it goes. The photo
// count and told lines are not reset: a second call adds to them.
ScanCounts EngineRun::Run() {
    CaptureDateContext reader;
    PhotoScanner scanner(platform_, *this, reader, RunSetup{{}, DrivePlace("D:\\")}, limits);
    scanner.ScanFolder("S:\\DCIM\\");
    sourceGone_ = scanner.SourceGone();
    destinationFault_ = scanner.DestinationFault();
    return scanner.Counts();
}

bool EngineRun::CopyFailed(const PhotoReport& report) {
    told_.push_back(report.source.Text() + " -> " + report.target.Text() + ": " + report.error);
    return false;
}

// Counts first, so the hook sees 1 after the first photo; calling an unset hook would throw.
void EngineRun::AfterPhoto() {
    ++walked_;
    if (afterPhoto) afterPhoto(walked_);
}

}  // namespace tagablage::faults
