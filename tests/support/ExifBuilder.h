// Hand-built JPEG beginnings for the capture-date reader: an APP1 block
// whose TIFF part is written entry by entry, in either byte order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileServices.h"

namespace tagablage::test {

using Bytes = std::vector<unsigned char>;

// A ByteSource over bytes in memory.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t n) override {
        const std::size_t got = std::min(n, bytes_.size() - pos_);
        if (got == 0) return 0;
        std::memcpy(buffer, bytes_.data() + pos_, got);
        pos_ += got;
        return got;
    }
    bool Skip(std::uint64_t n) override {
        if (n > bytes_.size() - pos_) return false;
        pos_ += n;
        return true;
    }
    std::optional<FileInfo> Info() override { return FileInfo{bytes_.size(), 0, true}; }

private:
    Bytes bytes_;
    std::size_t pos_ = 0;
};

struct IfdEntry {
    std::uint16_t tag;
    std::uint32_t value;  // the value field: an offset for 0x8769 and 0x9003
};

// The 2048-byte window: "Exif" 0 0, then the TIFF block at window byte 6.
// Offsets given to the builder are TIFF offsets (window byte - 6).
class ExifBlock {
public:
    static constexpr std::size_t kTiff = 6;

    explicit ExifBlock(bool intel, std::size_t size = 2048) : intel_(intel), window_(size, 0) {
        std::memcpy(window_.data(), "Exif\0\0", 6);
        window_[kTiff] = window_[kTiff + 1] = intel ? 'I' : 'M';
        Word(2, 42);
        Long(4, 8);  // IFD0 right behind the 8-byte header
    }

    ExifBlock& Word(std::size_t at, std::uint16_t v) {
        Put(at, v, 2);
        return *this;
    }
    ExifBlock& Long(std::size_t at, std::uint32_t v) {
        Put(at, v, 4);
        return *this;
    }
    ExifBlock& Ifd0(std::uint32_t offset) { return Long(4, offset); }
    // An IFD: count, then 12-byte entries (tag, type 2 = ASCII, count 20, value).
    ExifBlock& Ifd(std::size_t at, const std::vector<IfdEntry>& entries) {
        Word(at, static_cast<std::uint16_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::size_t e = at + 2 + 12 * i;
            Word(e, entries[i].tag).Word(e + 2, 2).Long(e + 4, 20).Long(e + 8, entries[i].value);
        }
        return *this;
    }
    ExifBlock& Text(std::size_t at, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) window_.at(kTiff + at + i) = static_cast<unsigned char>(text[i]);
        return *this;
    }
    ExifBlock& Raw(std::size_t windowByte, std::string_view bytes) {
        std::memcpy(window_.data() + windowByte, bytes.data(), bytes.size());
        return *this;
    }
    const Bytes& Window() const { return window_; }

private:
    void Put(std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            const int shift = intel_ ? 8 * i : 8 * (n - 1 - i);
            window_.at(kTiff + at + i) = static_cast<unsigned char>(v >> shift);
        }
    }

    bool intel_;
    Bytes window_;
};

// FF D8, the given segments (each marker, length and body), FF E1, the
// APP1 length and the window.
inline Bytes Jpeg(const Bytes& window, const std::vector<Bytes>& leading = {}, std::uint16_t app1Length = 2050) {
    Bytes out{0xFF, 0xD8};
    for (const Bytes& segment : leading) out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), {0xFF, 0xE1, static_cast<unsigned char>(app1Length >> 8),
                           static_cast<unsigned char>(app1Length & 0xFF)});
    out.insert(out.end(), window.begin(), window.end());
    return out;
}

// A segment with its marker and a length word that counts itself.
inline Bytes Segment(std::uint16_t marker, std::size_t bodySize, std::optional<std::uint16_t> length = {}) {
    const std::uint16_t l = length.value_or(static_cast<std::uint16_t>(bodySize + 2));
    Bytes out{static_cast<unsigned char>(marker >> 8), static_cast<unsigned char>(marker & 0xFF),
              static_cast<unsigned char>(l >> 8), static_cast<unsigned char>(l & 0xFF)};
    out.resize(out.size() + bodySize, 0x55);
    return out;
}

}  // namespace tagablage::test
