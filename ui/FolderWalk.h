// What the folder chooser lists for a path: the levels of the path that
// exist, from the drive root down, and the folders below the deepest one
// that a destination path can hold, sorted as the chooser shows them.
// Plain C++: the window supplies the locale's upper-casing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace tagablage::ui {

struct FolderWalk {
    // The drive root and each level, each with a backslash ("C:\a\b\");
    // empty when not even the drive root exists.
    std::string path;
    // The segments walked, one per level: "C:", "a", "b".
    std::vector<std::string> levels;
    // The deepest level's sub-folders, by upper-cased name.
    std::vector<std::string> subFolders;
};

// Walks `path` ("C:\a\b\") segment by segment while each folder exists; a
// segment that does not exist ends the walk, the ones after it included.
// `upperCase` gives a name's sort key.
FolderWalk WalkFolders(FolderBrowsing& platform, const std::string& path,
                       const std::function<std::string(const std::string&)>& upperCase);

// The root row: the drive's display name with its "(X:)" part moved to
// the front ("Lokaler Datenträger (C:)" gives "C: [Lokaler Datenträger ]").
// A name whose first "(" does not stand two places before its first ":)"
// is shown as it is.
std::string RootRowText(const std::string& caption, char driveLetter);

}  // namespace tagablage::ui
