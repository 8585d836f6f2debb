// Fuzz target for the capture-date reader: any bytes at the start of a file.
// The window is allocated at exactly its size, so AddressSanitizer reports a
// read past it; the checks below abort on a result the reader must never give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/CaptureDate.h"

namespace {

using namespace tagablage;

// Bytes in memory that count what the reader takes from them.
class CountingMemory : public ByteSource {
public:
    CountingMemory(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Read(void* buffer, std::size_t n) override {
        const std::size_t got = n < size_ - pos_ ? n : size_ - pos_;
        if (got > 0) std::memcpy(buffer, data_ + pos_, got);
        pos_ += got;
        bytesRead += got;
        return got;
    }
    bool Skip(std::uint64_t n) override {
        if (n > size_ - pos_) return false;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    std::optional<FileInfo> Info() override { return FileInfo{size_, 0, true}; }

    std::size_t bytesRead = 0;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Its own window each time, so a stale one cannot hide a bad read.
    CaptureDateContext ctx;
    // The statistic from earlier photos: the first input byte picks a start.
    ctx.ulDateStart = size > 0 ? data[0] * 8u : 0u;
    const std::uint32_t before = ctx.ulDateStart;

    CountingMemory file(data, size);
    const DateReading reading = ReadCaptureDate(ctx, file);

    // Only the marker words, the APP1 length and one window are read; an
    // APP0 segment is skipped, not read.
    Check(file.bytesRead <= 2 + 2 + 2 + 2 + 2 + kExifWindowSize);
    // The statistic only grows.
    Check(ctx.ulDateStart >= before);
    // A day only with Found, and a day keeps its shape: ten bytes, the
    // hyphens, no separator that could lead into another folder, no zero
    // or control byte.
    Check(reading.day.Known() == (reading.outcome == DateOutcome::Found));
    if (reading.day.Known()) {
        const std::string& day = reading.day.Text();
        Check(day.size() == 10 && day[4] == '-' && day[7] == '-');
        for (char c : day) {
            const auto byte = static_cast<unsigned char>(c);
            Check(c != '/' && c != '\\' && byte >= 0x20 && byte != 0x7F);
        }
    }
    return 0;
}
