// Which mounts become drives, and under which letters, kinds and names.
// A pure function of the mount table, a sysfs tree and the home folder, so
// that it can be tested on recorded text and fake trees.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DriveTable.h"

namespace tagablage {

// The volume label of a mount point; empty when it has none.
using LabelLookup = std::function<std::string(const std::string& mountPoint)>;

// The drive table: C: is `homeFolder` ("Persönlicher Ordner"); then, from D:
// on, fixed drives ("/" named "System"), hot-plug disks, removable media and
// the rest, each group by mount path. Mounts without a block device, network
// and image file systems and system places are left out, and so is every
// mount past Z. `mountinfo` is the text of /proc/self/mountinfo, `sysfsRoot`
// the folder that stands for /sys.
std::vector<DriveEntry> BuildDriveTable(std::string_view mountinfo, const std::string& sysfsRoot,
                                        const std::string& homeFolder, const LabelLookup& label);

// The drive table after the mounts changed while drives were listed:
// `fresh` is BuildDriveTable's answer now. A drive listed before (the same
// mount point) keeps its letter, so that nobody's choice moves; a new one
// gets the letter a fresh start would give it, or the next free one after
// that. In ascending letter order; a drive with no free letter left is
// left out.
std::vector<DriveEntry> KeepLetters(const std::vector<DriveEntry>& listed, std::vector<DriveEntry> fresh);

// Adds the cameras (model, libgphoto2 port) found on USB after the drives,
// from the letter after the last one on: "Pixel 7 (F:)".
void AddCameras(std::vector<DriveEntry>& drives, const std::vector<std::pair<std::string, std::string>>& cameras);

// "Label (E:)": brackets in the label become square ones, so that the
// letter is found after the first "(".
std::string DriveDisplayName(const std::string& label, char letter);

// Decodes the octal escapes of a mountinfo field ("\040" for a space).
std::string DecodeMountField(std::string_view field);

}  // namespace tagablage
