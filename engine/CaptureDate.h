// Capture-date reader: turns the EXIF DateTimeOriginal of a JPEG file into
// the photo's capture day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/CaptureDay.h"
#include "engine/ExifLayout.h"
#include "platform/FileServices.h"

namespace tagablage {

// The reader's state for one copy run: byte order, where the TIFF header
// starts, the largest date offset met and the 2048-byte read buffer. The
// command line and tests read dates the same way as the window.
struct CaptureDateContext {
    CaptureDateContext();

    bool IntelOrder = false;
    std::size_t TiffBase = 6;       // window byte of the TIFF header
    std::uint32_t ulDateStart = 0;  // largest date-value offset met
    // Exactly kExifWindowSize bytes on the heap, so that a read past its
    // end is one the sanitizer build reports.
    std::unique_ptr<unsigned char[]> ExifWindow;
};

// Why a photo got its day, or did not.
enum class DateOutcome {
    Found,       // the capture day was read
    Unreadable,  // the file could not be opened (set by the caller)
    NotJpeg,     // the file does not start with a JPEG start-of-image mark
    NoExif,      // no APP1 segment after the start (or after one APP0)
    ShortFile,   // the file ends inside the 2048-byte window
    NotExif,     // the APP1 segment is not an Exif block ("Exif" 0 0, "II" or "MM")
    NoDate,      // no DateTimeOriginal entry inside the window
    PastLimit,   // the date value starts at offset 2032 or later
    BadText,     // the date text would make a bad folder name
};

struct DateReading {
    DateOutcome outcome = DateOutcome::NoDate;
    CaptureDay day;  // known only with Found
};

// Reads the first segments of `file` (standing at its start) for the
// capture day. Does not close `file`.
DateReading ReadCaptureDate(CaptureDateContext& ctx, ByteSource& file);

// Offset (relative to TiffBase) of the DateTimeOriginal entry reachable from
// the IFD at `ifdOffset`, or 0 when there is none.
std::uint32_t FindDateEntry(const CaptureDateContext& ctx, std::uint32_t ifdOffset);

// Next two bytes, first byte high; 0xFFFF when they cannot be read whole.
std::uint16_t ReadFileWord(ByteSource& file);

// Values at a window position in the block's byte order.
std::uint16_t GetBlockWord(const CaptureDateContext& ctx, std::size_t place);
std::uint32_t GetBlockLong(const CaptureDateContext& ctx, std::size_t place);

}  // namespace tagablage
