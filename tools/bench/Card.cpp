/*
 * Builds a repeatable card of JPEG-shaped files, each an Exif header followed by random filler.
 * MakeCard derives folder, date and header variant from the photo's number and draws its size;
 * PhotoHead assembles the opening segments and WriteFile fills up to that size. One generator
 * supplies both sizes and filler, so an added or reordered draw changes the photos after it.
 */
#include "tools/bench/Card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tests/support/ExifBuilder.h"

namespace tagablage::bench {

namespace {

// SplitMix64: the state advances by a fixed step and the output is a scrambled copy of it, so
// equal seeds give equal cards.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result is
    // at least 0 and below 1.
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
    // Writes eight bytes per draw and cuts the last one short: 13 bytes take two draws, 8 bytes
    // and 5.
    void Fill(unsigned char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t v = Next();
            std::memcpy(p + i, &v, std::min<std::size_t>(8, n - i));
        }
    }

private:
    std::uint64_t state_;
};

// The start of a photo: SOI, an APP0 on every other file, and an APP1 with
// IFD0 (Make, Exif pointer) and an Exif IFD (ExposureTime, DateTimeOriginal)
// in either byte order, padded to `app1Bytes` as a thumbnail would.
std::vector<unsigned char> PhotoHead(bool intel, bool app0, const std::string& date, std::size_t app1Bytes) {
    // A JPEG segment's length counts its own two bytes, so 4096 leaves 4094 for the block.
    // `app1Bytes` has to fit the 16-bit length field.
    test::ExifBlock block(intel, app1Bytes - 2);
    block
        .Ifd(8, {{0x010F, 100}, {0x8769, 60}})    // Make at 100, Exif IFD at 60
        .Ifd(60, {{0x829A, 120}, {0x9003, 140}})  // ExposureTime at 120, DateTimeOriginal at 140
        .Text(100, "TAGABLAGE")
        .Long(120, 1)
        .Long(124, 125)
        .Text(140, date.substr(0, 19));
    std::vector<test::Bytes> leading;
    if (app0) leading.push_back({0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    std::vector<unsigned char> head = test::Jpeg(block.Window(), leading, static_cast<std::uint16_t>(app1Bytes));
    // Start of scan; image data follows.
    const unsigned char sos[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    head.insert(head.end(), std::begin(sos), std::end(sos));
    return head;
}

// `size` must be at least the head plus two bytes, or the unsigned `left` would wrap round. O_EXCL
// makes an existing file an error.
void WriteFile(const std::string& path, const std::vector<unsigned char>& head, std::uint64_t size, Random& random,
               std::vector<unsigned char>& buffer, std::time_t mtime) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
    std::uint64_t left = size;
    auto put = [&](const unsigned char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0) throw std::system_error(errno, std::generic_category(), path);
            // write may take fewer bytes than asked, so the loop moves on by what was really
            // written.
            p += w, n -= static_cast<std::size_t>(w), left -= static_cast<std::uint64_t>(w);
        }
    };
    put(head.data(), head.size());
    // The last two bytes stay reserved for the end marker, which brings the file to exactly
    // `size`.
    while (left > 2) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left - 2, buffer.size()));
        random.Fill(buffer.data(), n);
        // No marker inside the image data: 0xFF is always followed by 0.
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (buffer[i] == 0xFF) buffer[i + 1] = 0;
        // The pair loop cannot see past the buffer, and a trailing 0xFF would form a marker with
        // the next chunk's first byte.
        if (n > 0 && buffer[n - 1] == 0xFF) buffer[n - 1] = 0;
        put(buffer.data(), n);
    }
    const unsigned char eoi[] = {0xFF, 0xD9};
    put(eoi, 2);
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::futimens(fd, times);
    ::close(fd);
}

}  // namespace

CardTotals MakeCard(const std::string& root, const CardSpec& layout) {
    namespace fs = std::filesystem;
    if (fs::exists(fs::path(root) / "DCIM")) throw std::runtime_error(root + "/DCIM exists already");
    Random random(layout.seed);
    std::vector<unsigned char> buffer(1 << 20);
    CardTotals totals;
    const double logMin = std::log(static_cast<double>(layout.minBytes));
    const double logMax = std::log(static_cast<double>(layout.maxBytes));
    const std::time_t firstDay = 1420070400;  // 2015-01-01 00:00 UTC
    std::string folder;
    for (std::uint32_t i = 0; i < layout.photos; ++i) {
        if (i % layout.photosPerFolder == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "%03uTAGAB", 100 + i / layout.photosPerFolder);
            folder = (fs::path(root) / "DCIM" / name).string();
            fs::create_directories(folder);
        }
        // With 50 photos a day, photo index 49 is taken at 10:49 on 1 January and index 50 at
        // 10:00 on 3 January.
        const std::uint32_t day = i / layout.photosPerDay;
        // Every other day, so the days spread over a longer time.
        const std::time_t taken =
            firstDay + static_cast<std::time_t>(day) * 2 * 86400 + 36000 + (i % layout.photosPerDay) * 60;
        std::tm tm{};
        gmtime_r(&taken, &tm);
        char date[20];
        std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &tm);
        // Evenly spread in the logarithm: between 20 kB and 5 MB, a draw of 0.5 gives about 316
        // kB, not 2.5 MB.
        const std::uint64_t size = static_cast<std::uint64_t>(std::exp(logMin + (logMax - logMin) * random.Unit()));
        // Byte order and APP0 follow different cycles, three and two, so six photos in a row cover
        // each combination.
        const std::vector<unsigned char> head = PhotoHead(i % 3 != 0, i % 2 == 0, date, 4096);
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%05u.JPG", i + 1);
        // Raises a tiny size to what WriteFile requires; the total below has to add the same
        // figure.
        WriteFile(folder + name, head, std::max<std::uint64_t>(size, head.size() + 2), random, buffer, taken);
        totals.bytes += std::max<std::uint64_t>(size, head.size() + 2);
        totals.photos++;
        totals.days = day + 1;
    }
    return totals;
}

}  // namespace tagablage::bench
