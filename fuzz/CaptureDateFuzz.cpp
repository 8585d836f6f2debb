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
    // Its own allocation each time, so a stale window cannot hide a bad read.
    auto window = std::make_unique<unsigned char[]>(kExifWindowSize);
    CaptureDateContext ctx;
    ctx.ExifWindow = window.get();
    // The statistic from earlier photos: the first input byte picks a start.
    ctx.ulDateStart = size > 0 ? data[0] * 8u : 0u;
    const std::uint32_t before = ctx.ulDateStart;

    DateFolderText folder;
    std::memcpy(folder, kNoDateFolder, sizeof folder);
    CountingMemory file(data, size);
    ReadCaptureDate(ctx, file, folder);

    // Only the marker words, the APP1 length and one window are read; an
    // APP0 segment is skipped, not read.
    Check(file.bytesRead <= 2 + 2 + 2 + 2 + 2 + kExifWindowSize);
    // The statistic only grows.
    Check(ctx.ulDateStart >= before);
    // The folder text keeps its shape: the hyphens, the closing backslash,
    // the terminator, and no separator that could lead into another folder.
    if (std::memcmp(folder, kNoDateFolder, sizeof folder) != 0) {
        Check(folder[4] == '-' && folder[7] == '-' && folder[10] == '\\' && folder[11] == '\0');
        for (int i = 0; i < 10; ++i) Check(folder[i] != '/' && folder[i] != '\\');
    }
    return 0;
}
