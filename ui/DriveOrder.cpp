/*
 * Sorts the drive letters in a single pass, asking the caller's callbacks about each drive and
 * keeping no state between calls.
 */
#include "ui/DriveOrder.h"

#include <cctype>

namespace tagablage::ui {

// The cast is needed because std::toupper is undefined for negative values other than EOF, which a
// plain char may hold.
char UpperDriveLetter(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

DriveOrder SortDrives(const std::string& letters, const std::function<DriveKind(char)>& kindOf,
                      const std::function<bool(char)>& hasDcim) {
    DriveOrder order;
    for (const char c : letters) {
        // Skipped before kindOf is called, so the floppy drives are not even queried.
        if (static_cast<unsigned char>(c) < 'C') continue;
        switch (kindOf(c)) {
        case DriveKind::Removable:
            if (hasDcim(c)) {
                order.sources += c;
                // Zero means none yet, so the first card or camera in list order wins.
                if (order.defaultSource == 0) order.defaultSource = c;
            } else {
                // Never the fallback: for "DCE" with D removable without DCIM, C fixed and E a
                // card, destinations become "DC" but the fallback is C.
                order.destinations += c;
            }
            break;
        case DriveKind::Camera:
            // Always a source: whether it holds DCIM shows only once it is
            // connected, which claims it from other programs.
            order.sources += c;
            if (order.defaultSource == 0) order.defaultSource = c;
            break;
        case DriveKind::Fixed:
            order.destinations += c;
            if (order.fallbackDestination == 0) order.fallbackDestination = c;
            break;
        case DriveKind::Other: break;
        }
    }
    return order;
}

}  // namespace tagablage::ui
