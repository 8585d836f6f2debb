// Which of the machine's drives the window offers as sources and which as
// destinations, decided from the drives' kinds alone: no widgets involved.
#pragma once

#include <functional>
#include <string>

#include "platform/Platform.h"

namespace tagablage::ui {

// Drive letters are shown and compared in upper case.
char UpperDriveLetter(char letter);

struct DriveOrder {
    std::string sources;           // camera cards (removable drives with a DCIM folder) and cameras
    std::string destinations;      // fixed disks and removable drives without DCIM
    char defaultSource = 0;        // the first card in list order; 0 without one
    char fallbackDestination = 0;  // the first fixed disk in list order; 0 without one
};

// Sorts `letters` (the drive lists' letters, in list order), keeping their
// order within each list. A: and B: (floppy letters) and drives of any
// other kind (optical, network) are in neither list. `hasDcim` is asked
// only of removable drives.
DriveOrder SortDrives(const std::string& letters, const std::function<DriveKind(char)>& kindOf,
                      const std::function<bool(char)>& hasDcim);

}  // namespace tagablage::ui
