// The engine's walk on the real file services, for faults that must strike
// at an exact moment of a run: after a given photo, or inside a copy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/PhotoScan.h"
#include "tests/support/HookedPlatform.h"

namespace tagablage::faults {

// The card as drive S:, the destination as drive D:; a copy can be made to
// take the named-temporary way where unnamed files would work.
class FaultPlatform : public test::HookedPlatform {
public:
    FaultPlatform(const std::string& card, const std::string& destination);
    void UseNamedTemporaries() { Copy().UseUnnamedTemporaries(false); }
};

// A run of the walk from S:\DCIM\ into D:\, as the command line does it.
class EngineRun : public ScanHost {
public:
    explicit EngineRun(FaultPlatform& platform) : platform_(platform) {}

    // Called after each photo the walk has handled, with the number handled
    // so far; a copy may then still wait for its batch to be published.
    std::function<void(int walked)> afterPhoto;
    // By count and size only: the tests place faults between batches.
    BatchLimits limits{128, 128ull * 1024 * 1024, std::chrono::hours(1)};

    ScanCounts Run();
    // What the user was told: one line per failed copy.
    const std::vector<std::string>& Told() const { return told_; }
    // The walk's own finding that its source went away.
    bool SourceGone() const { return sourceGone_; }
    // The walk's finding that the destination as a whole takes no more.
    int DestinationFault() const { return destinationFault_; }

    bool CancelRequested() const override { return false; }
    void AfterPhoto() override;
    bool CopyFailed(const PhotoReport& report) override;

private:
    FaultPlatform& platform_;
    int walked_ = 0;
    std::vector<std::string> told_;
    bool sourceGone_ = false;
    int destinationFault_ = 0;
};

}  // namespace tagablage::faults
