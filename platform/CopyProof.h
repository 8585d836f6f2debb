// Proving a copy: a fingerprint of the photo's bytes taken as they pass
// from the card, and the copy read back from the disk after its flush, so
// that a copy counts only when the disk holds what the card gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Fingerprint.h"

namespace tagablage {

// What reading a copy back found.
struct ReadBack {
    int error = 0;            // why it could not be read (an errno); 0 when read
    Fingerprint fingerprint;  // of the bytes read
    std::uint64_t size = 0;   // how many bytes were read
    bool fromDisk = false;    // its cached pages were gone before reading
};

// Drops the cached pages of the open file `fd` of `size` bytes, which must
// be flushed already (only clean pages can go): true when none of them
// stayed in memory. File systems that keep their pages (tmpfs, some FUSE
// ones) say false.
bool DropCachedPages(int fd, std::uint64_t size);

// Reads the open file from its start, after dropping its cached pages, and
// takes its fingerprint; `buffer` is the caller's, reused between files.
ReadBack ReadBackFromDisk(int fd, std::uint64_t size, std::vector<char>& buffer);

}  // namespace tagablage
