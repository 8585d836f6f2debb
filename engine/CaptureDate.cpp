#include "engine/CaptureDate.h"

#include <bitset>
#include <cstring>
#include <vector>

namespace tagablage {

namespace {

constexpr std::uint16_t kStartOfImage = 0xFFD8;
constexpr std::uint16_t kApp0 = 0xFFE0;
constexpr std::uint16_t kApp1 = 0xFFE1;
constexpr std::uint16_t kExifIfdPointer = 0x8769;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;

// An IFD: a 2-byte entry count, then 12-byte entries of
// tag (2) + type (2) + count (4) + value field (4) = 12.
constexpr std::uint64_t kCountSize = 2;
constexpr std::uint64_t kEntrySize = 12;
constexpr std::uint64_t kValueField = 8;  // tag 2 + type 2 + count 4

// True when `length` bytes at window byte `place` lie inside the window.
// Wide arithmetic: place comes from 32-bit file offsets plus TiffBase.
bool InWindow(std::uint64_t place, std::uint64_t length) {
    return place <= kExifWindowSize && length <= kExifWindowSize - place;
}

// One search of the IFD tree. `searching` holds the byte ranges of the IFDs
// on the current path (a pointer into one of them would search in circles);
// `searched` marks IFD offsets already searched without result, so a file
// that points many times at the same IFDs cannot make the search explode.
class IfdSearch {
public:
    explicit IfdSearch(const CaptureDateContext& ctx) : ctx_(ctx) {}

    std::uint32_t Find(std::uint64_t ifdOffset) {
        const std::uint64_t countPlace = ctx_.TiffBase + ifdOffset;
        if (!InWindow(countPlace, kCountSize)) return 0;
        if (searched_[ifdOffset]) return 0;  // ifdOffset < 2048 after the check above
        searched_[ifdOffset] = true;

        const std::uint16_t count = GetBlockWord(ctx_, countPlace);
        searching_.push_back({ifdOffset, ifdOffset + kCountSize + kEntrySize * count});
        std::uint32_t found = 0;
        for (std::uint64_t i = 0; i < count && found == 0; ++i) {
            const std::uint64_t entry = ifdOffset + kCountSize + kEntrySize * i;
            const std::uint64_t entryPlace = ctx_.TiffBase + entry;
            // The whole entry must be readable: a DateTimeOriginal entry's
            // value field is read by the caller.
            if (!InWindow(entryPlace, kEntrySize)) break;
            const std::uint16_t tag = GetBlockWord(ctx_, entryPlace);
            if (tag == kDateTimeOriginal) {
                found = static_cast<std::uint32_t>(entry);
            } else if (tag == kExifIfdPointer) {
                const std::uint32_t sub = GetBlockLong(ctx_, entryPlace + kValueField);
                if (!LeadsBack(sub)) found = Find(sub);
            }
        }
        searching_.pop_back();
        return found;
    }

private:
    struct Range {
        std::uint64_t begin;
        std::uint64_t end;
    };

    bool LeadsBack(std::uint64_t offset) const {
        for (const Range& r : searching_) {
            if (offset >= r.begin && offset < r.end) return true;
        }
        return false;
    }

    const CaptureDateContext& ctx_;
    std::vector<Range> searching_;
    std::bitset<kExifWindowSize> searched_;
};

}  // namespace

CaptureDateContext::CaptureDateContext() : ExifWindow(std::make_unique<unsigned char[]>(kExifWindowSize)) {}

std::uint16_t ReadFileWord(ByteSource& file) {
    unsigned char b[2];
    if (file.Read(b, 2) != 2) return 0xFFFF;
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::uint16_t GetBlockWord(const CaptureDateContext& ctx, std::size_t place) {
    const unsigned char* p = ctx.ExifWindow.get() + place;
    if (ctx.IntelOrder) return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t GetBlockLong(const CaptureDateContext& ctx, std::size_t place) {
    const unsigned char* p = ctx.ExifWindow.get() + place;
    const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    if (ctx.IntelOrder) return b0 | b1 << 8 | b2 << 16 | b3 << 24;
    return b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

std::uint32_t FindDateEntry(const CaptureDateContext& ctx, std::uint32_t ifdOffset) {
    IfdSearch search(ctx);
    return search.Find(ifdOffset);
}

DateReading ReadCaptureDate(CaptureDateContext& ctx, ByteSource& file) {
    auto fails = [](DateOutcome outcome) { return DateReading{outcome, CaptureDay()}; };
    if (ReadFileWord(file) != kStartOfImage) return fails(DateOutcome::NotJpeg);

    std::uint16_t word = ReadFileWord(file);
    if (word == kApp0) {
        const std::uint16_t length = ReadFileWord(file);  // counts its own 2 bytes
        if (length < 2) return fails(DateOutcome::NoExif);
        if (!file.Skip(length - 2u)) return fails(DateOutcome::ShortFile);
        word = ReadFileWord(file);
    }
    if (word != kApp1) return fails(DateOutcome::NoExif);

    // The APP1 length only has to be plausible; the window is read whole
    // either way and may run past a short segment.
    if (ReadFileWord(file) < 2) return fails(DateOutcome::NoExif);
    if (file.Read(ctx.ExifWindow.get(), kExifWindowSize) != kExifWindowSize) return fails(DateOutcome::ShortFile);

    // Window bytes 0-5: "Exif" 0 0; TiffBase = 6: "II"/"MM" (2) + version (2)
    // + IFD0 offset (4), so the header ends at 6 + 2 + 2 + 4 = 14.
    if (std::memcmp(ctx.ExifWindow.get(), "Exif\0\0", 6) != 0) return fails(DateOutcome::NotExif);
    ctx.TiffBase = 6;
    const unsigned char* mark = ctx.ExifWindow.get() + ctx.TiffBase;
    if (mark[0] == 'I' && mark[1] == 'I') {
        ctx.IntelOrder = true;
    } else if (mark[0] == 'M' && mark[1] == 'M') {
        ctx.IntelOrder = false;
    } else {
        return fails(DateOutcome::NotExif);
    }

    const std::uint32_t entry = FindDateEntry(ctx, GetBlockLong(ctx, ctx.TiffBase + 4));
    if (entry == 0) return fails(DateOutcome::NoDate);
    // FindDateEntry only returns entries that lie whole inside the window.
    const std::uint32_t dateStart = GetBlockLong(ctx, ctx.TiffBase + entry + kValueField);
    if (dateStart > ctx.ulDateStart) ctx.ulDateStart = dateStart;
    if (dateStart >= kLastDateStart) return fails(DateOutcome::PastLimit);

    const auto* text = reinterpret_cast<const char*>(ctx.ExifWindow.get() + ctx.TiffBase + dateStart);
    std::optional<CaptureDay> day = CaptureDay::FromExifText(std::string_view(text, 10));
    if (!day) return fails(DateOutcome::BadText);
    return DateReading{DateOutcome::Found, std::move(*day)};
}

}  // namespace tagablage
