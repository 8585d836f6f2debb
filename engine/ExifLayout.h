// Where the capture-date reader looks: one window of the Exif block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagablage {

// The reader takes in this many bytes behind the APP1 length.
constexpr std::size_t kExifWindowSize = 2048;
// What stands before the window in a photo that one read of its start can
// serve: the start marker, an APP0 segment of up to 504 bytes with its marker
// (JFIF's takes 16), then the APP1 marker and length: 2 + 2 + 504 + 2 + 2.
constexpr std::size_t kBeforeWindow = 512;
// A photo's first bytes that hold its whole date look-up when its APP0
// segment fits: one read of the card serves it.
constexpr std::size_t kDateLookupBytes = kBeforeWindow + kExifWindowSize;
// The first date-value offset the reader refuses, a limit of this program
// that the settings file also records: the ten date bytes at offset 2031
// end at window byte 6 + 2031 + 10 - 1 = 2046.
constexpr std::uint32_t kLastDateStart = 2032;

}  // namespace tagablage
