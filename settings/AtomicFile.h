// Replacing a small file so that readers see either the old or the whole new
// content, whatever happens meanwhile (a crash, a full disk, a power cut).
#pragma once

#include <string>
#include <string_view>

namespace tagablage {

// True when `path` names something that can be written: at least one write
// permission bit is set and the system grants write access. The bits are
// looked at separately because root passes every access check.
bool IsWritable(const std::string& path);

// Writes `content` to a new file beside `path`, flushes it to the disk and
// renames it over `path`; missing folders of `path` are created (0700).
//
// A symbolic link at `path` is kept and the file it leads to is replaced,
// but only when every link on the way and that file belong to the
// effective user: a link to anyone else's file (root's own files included,
// for a link someone else made) is refused, never written through.
//
// Refuses (false, nothing changed, no temporary file left) when the folder
// or an existing file is not writable, or `path` is no plain file.
bool ReplaceFileAtomically(const std::string& path, std::string_view content);

}  // namespace tagablage
