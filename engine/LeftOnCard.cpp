/*
 * Sorts files that are not photos by the last extension of their name, counts them by kind and
 * puts the counts into one German line for the user. A name goes through a binary search in a
 * fixed table, which gives a kind or, for by-products, an empty optional. PhotoScanner drops the
 * empty results and passes the others to Add, whose totals LeftOnCardText words. The functions
 * share no state but the constant table, and neither open nor look up a file.
 */
#include "engine/LeftOnCard.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace tagablage {

namespace {

using Entry = std::pair<std::string_view, std::optional<CardFileKind>>;
// An entry in the table with no kind: a known by-product, unlike an extension the table lacks,
// which becomes Other and is counted.
constexpr std::optional<CardFileKind> kByProduct = std::nullopt;
constexpr auto kRaw = CardFileKind::Raw;
constexpr auto kVideo = CardFileKind::Video;
constexpr auto kImage = CardFileKind::Image;

// Lower-case extensions, sorted for the binary search. "jpg" is reached
// only by names the photo rule refused ("Bild.jpg.jpg"). By-products: video
// thumbnails (THM) and proxies (LRV, LRF), sidecars (XMP, AAE), the
// cameras' catalogues and databases (CTG, DAT, BNP, INP, INT) and the
// desktop's (Thumbs.db, desktop.ini).
// clang-format off
constexpr std::array kExtensions = {
    Entry{"3fr", kRaw},   Entry{"3g2", kVideo},  Entry{"3gp", kVideo},  Entry{"aae", kByProduct},
    Entry{"ari", kRaw},   Entry{"arw", kRaw},    Entry{"avi", kVideo},  Entry{"avif", kImage},
    Entry{"bay", kRaw},   Entry{"bmp", kImage},  Entry{"bnp", kByProduct}, Entry{"braw", kVideo},
    Entry{"cap", kRaw},   Entry{"cr2", kRaw},    Entry{"cr3", kRaw},    Entry{"crm", kVideo},
    Entry{"crw", kRaw},   Entry{"ctg", kByProduct}, Entry{"dat", kByProduct}, Entry{"db", kByProduct},
    Entry{"dcr", kRaw},   Entry{"dcs", kRaw},    Entry{"dng", kRaw},    Entry{"drf", kRaw},
    Entry{"eip", kRaw},   Entry{"erf", kRaw},    Entry{"fff", kRaw},    Entry{"gif", kImage},
    Entry{"gpr", kRaw},   Entry{"heic", kImage}, Entry{"heif", kImage}, Entry{"hif", kImage},
    Entry{"iiq", kRaw},   Entry{"ini", kByProduct}, Entry{"inp", kByProduct}, Entry{"insp", kImage},
    Entry{"insv", kVideo}, Entry{"int", kByProduct}, Entry{"jfif", kImage}, Entry{"jpe", kImage},
    Entry{"jpeg", kImage}, Entry{"jpg", kImage}, Entry{"jps", kImage},  Entry{"jxl", kImage},
    Entry{"k25", kRaw},   Entry{"kdc", kRaw},    Entry{"lrf", kByProduct}, Entry{"lrv", kByProduct},
    Entry{"m2t", kVideo}, Entry{"m2ts", kVideo}, Entry{"m4v", kVideo},  Entry{"mdc", kRaw},
    Entry{"mef", kRaw},   Entry{"mkv", kVideo},  Entry{"mod", kVideo},  Entry{"mos", kRaw},
    Entry{"mov", kVideo}, Entry{"mp4", kVideo},  Entry{"mpeg", kVideo}, Entry{"mpg", kVideo},
    Entry{"mpo", kImage}, Entry{"mrw", kRaw},    Entry{"mts", kVideo},  Entry{"mxf", kVideo},
    Entry{"nef", kRaw},   Entry{"nrw", kRaw},    Entry{"orf", kRaw},    Entry{"ori", kRaw},
    Entry{"pef", kRaw},   Entry{"png", kImage},  Entry{"ptx", kRaw},    Entry{"pxn", kRaw},
    Entry{"r3d", kVideo}, Entry{"raf", kRaw},    Entry{"raw", kRaw},    Entry{"rw2", kRaw},
    Entry{"rwl", kRaw},   Entry{"rwz", kRaw},    Entry{"sr2", kRaw},    Entry{"srf", kRaw},
    Entry{"srw", kRaw},   Entry{"thm", kByProduct}, Entry{"tif", kImage}, Entry{"tiff", kImage},
    Entry{"tod", kVideo}, Entry{"webm", kVideo}, Entry{"webp", kImage}, Entry{"wmv", kVideo},
    Entry{"x3f", kRaw},   Entry{"xmp", kByProduct},
};
// clang-format on
static_assert(std::is_sorted(kExtensions.begin(), kExtensions.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

// Length of the longest keys in the table, such as "heic" and "m2ts". A longer key needs this
// raised, or the length test refuses its files before the search.
constexpr std::size_t kLongestExtension = 4;

std::string Counted(std::uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<CardFileKind> KindOfCardFile(const std::string& name) {
    // Hidden files are a computer's (.DS_Store, ._IMG_0001.CR2 of a Mac).
    if (name.empty() || name.front() == '.') return kByProduct;
    const std::size_t dot = name.rfind('.');
    // The npos test must come first, as the subtraction means nothing without a dot. "clip.backup"
    // has 11 - 4 - 1 = 6 characters after its dot and is Other without a search.
    if (dot == std::string::npos || name.size() - dot - 1 > kLongestExtension) return CardFileKind::Other;
    std::string extension = name.substr(dot + 1);
    // The table's keys are lower case, so "CR2" has to become "cr2" to be found. Other bytes stay
    // as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto at = std::lower_bound(kExtensions.begin(), kExtensions.end(), extension,
                                     [](const Entry& e, const std::string& key) { return e.first < key; });
    // lower_bound gives the first key not less than the extension, so a near miss must be ruled
    // out: "jpf" lands on "jpg". The end test guards the dereference. A name ending in a dot has
    // an empty extension and comes out as Other.
    if (at == kExtensions.end() || at->first != extension) return CardFileKind::Other;
    return at->second;
}

void LeftOnCardCounts::Add(CardFileKind kind) {
    // A new kind needs a case here, a counter, its term in Total() and a line in LeftOnCardText,
    // or its files go unmentioned.
    switch (kind) {
    case CardFileKind::Raw: ++raw; break;
    case CardFileKind::Video: ++video; break;
    case CardFileKind::Image: ++image; break;
    case CardFileKind::Other: ++other; break;
    }
}

std::string LeftOnCardText(const LeftOnCardCounts& counts) {
    std::string parts;
    // Skips zero counts and puts the comma before each part but the first: raw 1 and other 2 give
    // "1 RAW-Datei, 2 andere Dateien".
    const auto add = [&parts](std::uint32_t n, const char* one, const char* many) {
        if (n == 0) return;
        if (!parts.empty()) parts += ", ";
        parts += Counted(n, one, many);
    };
    add(counts.raw, "RAW-Datei", "RAW-Dateien");
    add(counts.video, "Video", "Videos");
    add(counts.image, "andere Bilddatei", "andere Bilddateien");
    add(counts.other, "andere Datei", "andere Dateien");
    return parts.empty() ? parts : "auf der Karte geblieben: " + parts;
}

}  // namespace tagablage
