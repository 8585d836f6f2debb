// A synthetic camera card for the benchmark: DCIM folders of numbered JPEG
// files, each with an Exif block whose DateTimeOriginal spreads the photos
// over many days, and sizes drawn between a smallest and a largest size.
#pragma once

#include <cstdint>
#include <string>

namespace tagablage::bench {

struct CardSpec {
    std::uint32_t photos = 200;
    std::uint64_t minBytes = 20 * 1000;
    std::uint64_t maxBytes = 5 * 1000 * 1000;
    std::uint32_t photosPerFolder = 500;  // as cameras start a new DCIM folder
    std::uint32_t photosPerDay = 50;
    std::uint64_t seed = 1;
};

struct CardTotals {
    std::uint32_t photos = 0;
    std::uint32_t days = 0;
    std::uint64_t bytes = 0;
};

// Writes the card into `root` (created; must not hold a DCIM folder yet).
// Sizes are log-uniform between min and max, so most photos are small and a
// few are large, as on a card that mixes camera and phone pictures.
CardTotals MakeCard(const std::string& root, const CardSpec& layout);

}  // namespace tagablage::bench
