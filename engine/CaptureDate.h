// Capture-date reader: turns the EXIF DateTimeOriginal of a JPEG file into
// the name of its day folder ("yyyy-mm-dd\").
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/FileServices.h"

namespace tagablage {

constexpr std::size_t kExifWindowSize = 2048;
// The first date-value offset the reader refuses: the ten date bytes at
// offset 2031 end at window byte 6 + 2031 + 9 = 2046.
constexpr std::uint32_t kLastDateStart = 2032;

// "yyyy-mm-dd\" and a terminator; prepared by the caller with kNoDateFolder.
using DateFolderText = char[12];
inline constexpr char kNoDateFolder[] = "YYYY-MM-DD\\";

// The reader's state for one copy run: byte order, where the TIFF header
// starts and the 2048-byte read buffer. It lives outside the main window so
// that the command line and tests read dates the same way.
struct CaptureDateContext {
    bool IntelOrder = false;
    std::size_t TiffBase = 6;                   // window byte of the TIFF header
    std::uint32_t ulDateStart = 0;              // largest date-value offset met
    unsigned char* ExifWindow = nullptr;        // kExifWindowSize bytes, owned by the run
};

// Reads the first segments of `file` (standing at its start) and, when a
// date is found, writes it into characters 0..9 of `dateFolder`. Every
// failure is silent and leaves `dateFolder` unchanged. Does not close `file`.
void ReadCaptureDate(CaptureDateContext& ctx, ByteSource& file, DateFolderText& dateFolder);

// Offset (relative to TiffBase) of the DateTimeOriginal entry reachable from
// the IFD at `ifdOffset`, or 0 when there is none.
std::uint32_t FindDateEntry(const CaptureDateContext& ctx, std::uint32_t ifdOffset);

// Next two bytes, first byte high; 0xFFFF when they cannot be read whole.
std::uint16_t ReadFileWord(ByteSource& file);

// Values at a window position in the block's byte order.
std::uint16_t GetBlockWord(const CaptureDateContext& ctx, std::size_t place);
std::uint32_t GetBlockLong(const CaptureDateContext& ctx, std::size_t place);

}  // namespace tagablage
