// Before a run: when the photos to copy need more room than the
// destination has free, the user hears both figures and decides, rather
// than learning it from a run that stops at the photo that found the disk
// full.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/DateFilter.h"
#include "engine/PhotoScan.h"
#include "engine/RoomNeeded.h"
#include "ui/kit/Placement.h"

namespace tagablage::ui {

// "812 kB", "2,53 GB": three figures, a decimal comma, powers of 1000 as
// file managers count; below 1000 "512 Bytes".
std::string SizeText(std::uint64_t bytes);

// The wait cursor while the card is walked: a moment on a large one.
struct WaitCursor {
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

struct RoomQuestion {
    std::string sourceRoot;      // "E:\DCIM\"
    bool camera = false;         // the source is a camera on a cable
    RunSetup setup;              // the filter and the destination, as confirmed
    std::string realFolderLine;  // where the destination is on this computer, for the message
    std::uint32_t ulDateStart = 0;
    // The room left in the destination, as asked before the confirmation
    // (nothing: it cannot be told), and the photos' room in its blocks as
    // the walk of the card then found it.
    std::optional<FreeRoom> free;
    RoomAsked cardPhotos;
};

// True to go on: there is room, it cannot be told, or the user said Yes.
bool ConfirmRoom(ScanFiles files, const RoomQuestion& question, const PlacementContext& placement);

}  // namespace tagablage::ui
