// The table of drive letters, each mapped to a real folder. Every place on
// a disk is turned into a real path here and nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DrivePlace.h"

namespace tagablage {

// Camera: a camera or phone on a cable, read through libgphoto2; a source only.
enum class DriveKind { Removable, Fixed, Other, Camera };

enum class DriveIcon { HardDisk, Removable, SdCard, Optical, Camera };

struct DriveEntry {
    char letter = 0;         // 'C'..'Z' (stored upper case)
    std::string mountPoint;  // absolute real path of the drive's root
    DriveKind kind = DriveKind::Fixed;
    std::string displayName;  // e.g. "CANON_DC (E:)"
    DriveIcon icon = DriveIcon::HardDisk;
    // Empty for a disk, whose entry may leave them out: {letter, mountPoint, kind, displayName, icon}.
    std::string camera{};       // a camera's libgphoto2 port ("usb:001,007"); its mountPoint is empty
    std::string cameraModel{};  // its model as libgphoto2 names it
};

class DriveTable {
public:
    explicit DriveTable(std::vector<DriveEntry> drives = {});

    // Adds a drive, replacing one with the same letter; keeps letter order.
    void Add(DriveEntry entry);
    // In ascending letter order.
    const std::vector<DriveEntry>& Entries() const { return drives_; }
    // The drive of a letter in either case; null when there is none.
    const DriveEntry* Find(char letter) const;

    // The real file-system path of a place, a folder's with a final "/";
    // nothing for no place, an unknown letter, a drive with no folder (a
    // camera) or a name that is no name of a folder's entry ("/" in it).
    std::optional<std::string> RealPath(const DrivePlace& place) const;

    // 0 when the drive's root is still the folder it was when the table was
    // made, else why not (an errno; ENODEV for another file system there).
    // A disk that went away leaves its empty mount folder behind: a copy
    // made there would land on the system disk, hidden once the disk is back.
    int CheckStillMounted(const DriveEntry& drive) const;

private:
    std::vector<DriveEntry> drives_;
    // Device of each letter's mount point when the table was made (0 when
    // it could not be looked at), to notice a disk that went away.
    std::uint64_t devices_[26] = {};
};

// "C:\" for 'C'.
std::string DriveRoot(char letter);

// An absolute real path with links and dots resolved as far as it exists,
// the missing rest as it stands, without a final slash.
std::string ResolvedPath(const std::string& path);
// True when the real path `path` is `folder` or lies below it, both
// resolved; either may not exist yet. Also through another mount of the
// same file system (a card mounted twice, a bind mount of one of its
// folders): the mount table (`mountinfo`, else this process's own) tells
// where each lies on its file system.
bool RealPathSameOrBelow(const std::string& path, const std::string& folder);
bool RealPathSameOrBelow(const std::string& path, const std::string& folder, std::string_view mountinfo);

}  // namespace tagablage
