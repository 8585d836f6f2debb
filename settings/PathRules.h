// Rules that every destination path passes through before it is used or
// remembered: a path below the drive root that can be glued between the
// root ("C:\") and a day folder ("2009-07-24\") without separators.
#pragma once

#include <string>
#include <string_view>

namespace tagablage {

// No destination path may hold these; the backslash and the slash are not
// among them, they separate folders. The path field's key filter uses the
// same set.
inline constexpr std::string_view ForbiddenPathChars = ":*?\"<>|";

inline bool IsForbiddenPathChar(char c) { return ForbiddenPathChars.find(c) != std::string_view::npos; }

// Cleans `text` (UTF-8) in place: takes every "/" as "\" (the separator
// people type on Linux), drops a leading drive prefix ("X:\"), every
// forbidden character and every leading or doubled backslash,
// resolves "." and ".." (never above the root), and leaves exactly one
// trailing backslash, or an empty text when nothing is left. Other
// characters, umlauts included, pass unchanged.
void NormalizeDestPath(std::string& text);

// True when a folder of this name, `atRoot` right below the drive root,
// keeps its name as part of a destination path: through the path field
// (valid UTF-8, no control character), through NormalizeDestPath (none of
// the forbidden characters, no backslash, not "." or "..") and through the
// settings file (which drops blanks at the start of a value). A folder
// chooser offers only such folders, so that the folder picked is the
// folder the copies go to.
bool KeepsFolderName(std::string_view name, bool atRoot);

}  // namespace tagablage
