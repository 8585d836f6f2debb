// What the engine's walk needs, for a terminal: the filter from the command
// line, counts as a progress line on standard error, failures as messages;
// with --json it also keeps what the document lists.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>

#include "cli/JsonReport.h"
#include "cli/Options.h"
#include "engine/CardCheck.h"
#include "engine/PhotoScan.h"

namespace tagablage::cli {

// Serves the card check as well: it asks the same of its surroundings.
class ConsoleHost : public ScanHost, public CheckHost {
public:
    // `today`: the local date, used when options.today.
    // `interrupted` counts the interrupts the signal handler saw: the first
    // ends the run after the current photo, the second at once.
    ConsoleHost(const Options& options, const CaptureDay& today, PlacePaths& platform,
                const volatile std::sig_atomic_t& interrupted);

    // The run the command line asks for: into the destination's drive, D:.
    RunSetup Setup() const { return RunSetup{filter_, DrivePlace("D:\\"), options_.dryRun}; }
    bool CancelRequested() const override { return interrupted_ != 0; }
    bool AbortRequested() const override { return interrupted_ >= 2; }
    void CountsChanged(const ScanCounts& counts) override { counts_ = counts; }
    void AfterPhoto() override { DrawProgress(); }
    bool CopyFailed(const PhotoReport& report) override;
    void PhotoDone(const PhotoReport& report) override;
    void LeftOut(const LeftOutReport& report) override;
    void LeftOnCard(const LeftOnCardReport& report) override;

    // Photos below `driveRoot` ("S:\\") are on a camera: shown as
    // `place` and the path on the device ("camera:Canon EOS 40D/DCIM/...").
    void ShowCameraAs(const DrivePlace& driveRoot, const std::string& place) {
        cameraRoot_ = driveRoot;
        cameraPlace_ = place;
    }
    void PhotoChecked(const CheckReport& report) override;

    // Removes the progress line, if one is shown.
    void EndProgress();
    // With --json: the failures, the entries left out and the dry run's
    // plan so far; the rest is filled in when the run ends.
    RunSummary& Summary() { return summary_; }
    // With --json and --check: the photos not proven so far.
    CheckSummary& Check() { return check_; }

private:
    void DrawProgress();
    // The real path of a place; on a camera, the camera and the path on
    // the device; else the drive path's text.
    std::string Real(const DrivePlace& place) const;
    std::string Shown(const DrivePlace& place) const;
    static std::string Escaped(const std::string& realPath);
    void Problem(const std::string& text);
    void TellDay(const PhotoReport& report);
    void Keep(const PhotoReport& report);

    const Options& options_;
    PlacePaths& platform_;
    const volatile std::sig_atomic_t& interrupted_;
    DateFilter filter_;
    bool progress_;  // standard error is a terminal
    bool progressShown_ = false;
    ScanCounts counts_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    RunSummary summary_;
    DrivePlace cameraRoot_;
    std::string cameraPlace_;
    CheckSummary check_;
    std::uint32_t checked_ = 0;
};

}  // namespace tagablage::cli
