// The version record of an executable: an ELF note in the freedesktop
// packaging-metadata format (owner "FDO", type 0xcafe1a7e, a JSON object with
// "type", "name" and "version"), written at link time by
// tagablage_add_version_note(). An allocated note survives strip.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DesktopServices.h"

namespace tagablage {

inline constexpr unsigned kPackageNoteType = 0xcafe1a7e;

// Finds the packaging note of an ELF file (through its program headers, then
// its section headers) and reads the version in it. Every read is checked
// against the file; a malformed file or one without the note gives nothing.
std::optional<FileVersion> ReadVersionNote(const std::string& path);

// The version of a packaging note's JSON text; nothing when it is not valid
// JSON or holds no "version" of one to four dotted numbers below 65536.
std::optional<FileVersion> VersionFromPackageJson(std::string_view json);

}  // namespace tagablage
