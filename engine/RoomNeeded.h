// How much room the photos of a run take at the destination, found before
// the run starts, so that a destination too small is said before the first
// photo and not at the copy that finds it full.
#pragma once

#include <cstdint>
#include <string>

#include "engine/CaptureDate.h"
#include "engine/DateFilter.h"
#include "engine/PhotoScan.h"
#include "platform/FileServices.h"

namespace tagablage {

struct RoomAsked {
    std::uint64_t bytes = 0;   // each photo's size rounded up to whole blocks
    std::uint32_t photos = 0;  // the photos counted

    // One photo more, by one look at it; `block` as for RoomOfCardPhotos.
    void Add(FileReader& files, const DrivePlace& photo, std::uint64_t block);
};

// Every photo under the folder `root`, by one
// look at each: the most a run can take. Cheap: nothing is read.
// `block` is the destination's block size (0: sizes as they are).
RoomAsked RoomOfCardPhotos(FileReader& files, const DrivePlace& root, std::uint64_t block);

// The photos a run of `setup` from `root` would copy: those its filter lets
// through and that are not in its destination already, decided as a dry
// run decides them (each photo's first bytes are read, and those of a copy
// that may be it). Nothing is written.
RoomAsked RoomToCopy(ScanFiles files, const DrivePlace& root, RunSetup setup, std::uint32_t ulDateStart,
                     std::uint64_t block);

}  // namespace tagablage
