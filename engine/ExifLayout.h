// Where the capture-date reader looks: one window of the Exif block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagablage {

// The reader takes in this many bytes behind the APP1 length.
constexpr std::size_t kExifWindowSize = 2048;
// The first date-value offset the reader refuses, a limit of this program
// that the settings file also records: the ten date bytes at offset 2031
// end at window byte 6 + 2031 + 10 - 1 = 2046.
constexpr std::uint32_t kLastDateStart = 2032;

}  // namespace tagablage
