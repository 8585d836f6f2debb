// What the engine's walk needs, for a terminal: the filter from the command
// line, counts as a progress line on standard error, failures as messages.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>

#include "cli/Options.h"
#include "engine/PhotoScan.h"

namespace tagablage::cli {

// A bar nobody sees; the walk still steps it.
class SilentBar : public ScanBar {
public:
    int Position() const override { return position_; }
    void SetPosition(int position) override { position_ = position; }
    int Max() const override { return 50; }

private:
    int position_ = 0;
};

class ConsoleHost : public ScanHost {
public:
    // `today`: the local date as "yyyy-mm-dd", used when options.today.
    // `interrupted` counts the interrupts the signal handler saw: the first
    // ends the run after the current photo, the second at once.
    ConsoleHost(const Options& options, const std::string& today, FileServices& platform,
                const volatile std::sig_atomic_t& interrupted);

    bool FromSwitch() const override { return !options_.from.empty(); }
    bool ToSwitch() const override { return !options_.to.empty(); }
    bool TodaySwitch() const override { return options_.today; }
    const FilterKeys& Keys() const override { return keys_; }
    std::string DestDrive() const override { return "D:\\"; }
    std::string DestPath() const override { return ""; }
    bool CancelRequested() const override { return interrupted_ != 0; }
    bool AbortRequested() const override { return interrupted_ >= 2; }
    void ShowFoundCount(std::uint32_t count) override;
    void ShowCopiedCount(std::uint32_t count) override;
    ScanBar& SearchBar() override { return searchBar_; }
    ScanBar& CopyBar() override { return copyBar_; }
    void ProcessMessages() override { DrawProgress(); }
    bool CopyFailed(const PhotoReport& report) override;
    void PhotoDone(const PhotoReport& report) override;
    bool DryRun() const override { return options_.dryRun; }
    void LeftOut(const LeftOutReport& report) override;

    // Removes the progress line, if one is shown.
    void EndProgress();

private:
    void DrawProgress();
    std::string Shown(const std::string& drivePath) const;
    void Problem(const std::string& text);

    const Options& options_;
    FileServices& platform_;
    const volatile std::sig_atomic_t& interrupted_;
    FilterKeys keys_;
    SilentBar searchBar_, copyBar_;
    bool progress_;  // standard error is a terminal
    bool progressShown_ = false;
    std::uint32_t found_ = 0, copied_ = 0;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace tagablage::cli
