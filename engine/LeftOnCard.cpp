/*
 * Sorts the files that stay on a card into kinds by their extension, counts them, and puts the
 * counts into German words. A file's kind comes from its name first and then from its folder;
 * AddFile raises the count of that kind and notes the folder, and the text functions read both
 * back. The numeric value of CardFileKind ties the parts together, as it indexes both the folder
 * notes in `where` and the words in kWords. By-products have no kind and drop out before anything
 * is counted.
 */
#include "engine/LeftOnCard.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace tagablage {

namespace {

using Entry = std::pair<std::string_view, std::optional<CardFileKind>>;
// No kind at all, which differs from Other: "thm" is found in the table and not counted, while an
// extension the table lacks becomes Other and is counted.
constexpr std::optional<CardFileKind> kByProduct = std::nullopt;
constexpr auto kRaw = CardFileKind::Raw;
constexpr auto kVideo = CardFileKind::Video;
constexpr auto kImage = CardFileKind::Image;

// Lower-case extensions, sorted for the binary search. "jpg" is reached
// only by names the photo rule refused ("Bild.jpg.jpg"). By-products: video
// thumbnails (THM, AVCHD's TID and TDT) and proxies (LRV, LRF), sidecars
// (XMP, AAE, MOI), the cameras' catalogues and databases (CTG, DAT, BNP,
// INP, INT, AVCHD's BDM, CPI and MPL), print orders (MRK) and the
// desktop's (Thumbs.db, desktop.ini).
// clang-format off
constexpr std::array kExtensions = {
    Entry{"3fr", kRaw},   Entry{"3g2", kVideo},  Entry{"3gp", kVideo},  Entry{"aae", kByProduct},
    Entry{"ari", kRaw},   Entry{"arw", kRaw},    Entry{"avi", kVideo},  Entry{"avif", kImage},
    Entry{"bay", kRaw},   Entry{"bdm", kByProduct}, Entry{"bmp", kImage}, Entry{"bnp", kByProduct},
    Entry{"braw", kVideo}, Entry{"cap", kRaw},   Entry{"cpi", kByProduct}, Entry{"cr2", kRaw},
    Entry{"cr3", kRaw},   Entry{"crm", kVideo},
    Entry{"crw", kRaw},   Entry{"ctg", kByProduct}, Entry{"dat", kByProduct}, Entry{"db", kByProduct},
    Entry{"dcr", kRaw},   Entry{"dcs", kRaw},    Entry{"dng", kRaw},    Entry{"drf", kRaw},
    Entry{"eip", kRaw},   Entry{"erf", kRaw},    Entry{"fff", kRaw},    Entry{"gif", kImage},
    Entry{"gpr", kRaw},   Entry{"heic", kImage}, Entry{"heif", kImage}, Entry{"hif", kImage},
    Entry{"iiq", kRaw},   Entry{"ini", kByProduct}, Entry{"inp", kByProduct}, Entry{"insp", kImage},
    Entry{"insv", kVideo}, Entry{"int", kByProduct}, Entry{"jfif", kImage}, Entry{"jpe", kImage},
    Entry{"jpeg", kImage}, Entry{"jpg", kImage}, Entry{"jps", kImage},  Entry{"jxl", kImage},
    Entry{"k25", kRaw},   Entry{"kdc", kRaw},    Entry{"lrf", kByProduct}, Entry{"lrv", kByProduct},
    Entry{"m2t", kVideo}, Entry{"m2ts", kVideo}, Entry{"m4v", kVideo},  Entry{"mdc", kRaw},
    Entry{"mef", kRaw},   Entry{"mkv", kVideo},  Entry{"mod", kVideo},  Entry{"moi", kByProduct},
    Entry{"mos", kRaw},   Entry{"mov", kVideo},  Entry{"mp4", kVideo},  Entry{"mpeg", kVideo},
    Entry{"mpg", kVideo}, Entry{"mpl", kByProduct}, Entry{"mpo", kImage}, Entry{"mrk", kByProduct},
    Entry{"mrw", kRaw},   Entry{"mts", kVideo},  Entry{"mxf", kVideo},
    Entry{"nef", kRaw},   Entry{"nrw", kRaw},    Entry{"orf", kRaw},    Entry{"ori", kRaw},
    Entry{"pef", kRaw},   Entry{"png", kImage},  Entry{"ptx", kRaw},    Entry{"pxn", kRaw},
    Entry{"r3d", kVideo}, Entry{"raf", kRaw},    Entry{"raw", kRaw},    Entry{"rw2", kRaw},
    Entry{"rwl", kRaw},   Entry{"rwz", kRaw},    Entry{"sr2", kRaw},    Entry{"srf", kRaw},
    Entry{"srw", kRaw},   Entry{"tdt", kByProduct}, Entry{"thm", kByProduct}, Entry{"tid", kByProduct},
    Entry{"tif", kImage}, Entry{"tiff", kImage},
    Entry{"tod", kVideo}, Entry{"webm", kVideo}, Entry{"webp", kImage}, Entry{"wmv", kVideo},
    Entry{"x3f", kRaw},   Entry{"xmp", kByProduct},
};
// clang-format on
static_assert(std::is_sorted(kExtensions.begin(), kExtensions.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

// The length of the longest key in kExtensions, such as "jpeg" or "m2ts". A longer key added to
// the table would not be found until this is raised, because longer extensions are turned away
// before the search.
constexpr std::size_t kLongestExtension = 4;

std::string Counted(std::uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Changes only the ASCII letters A to Z. Other bytes, such as those of an umlaut in UTF-8, stay as
// they are, and the locale has no say.
std::string Lower(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Below AVCHD's BDMV or Sony's M4ROOT a camera keeps its videos beside the
// files that index them.
bool InVideoIndex(const DrivePlace& folder) {
    // Looks at each name on the path, not just the last, so a file in BDMV/STREAM matches as well
    // as one directly in BDMV.
    for (const std::string& name : folder.Names()) {
        const std::string lower = Lower(name);
        if (lower == "bdmv" || lower == "m4root") return true;
    }
    return false;
}

struct KindWords {
    const char* one;
    const char* many;
};
// The rows must stand in the order of CardFileKind's values, because the loops below cast the row
// number to a kind. That order is also the order in which kinds appear in every text, and the
// number of rows decides how many kinds are told.
constexpr std::array<KindWords, 4> kWords = {{
    {"RAW-Datei", "RAW-Dateien"},
    {"Video", "Videos"},
    {"andere Bilddatei", "andere Bilddateien"},
    {"andere Datei", "andere Dateien"},
}};

std::size_t Index(CardFileKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

// Judges by the name alone. No value means the file is not worth telling the user about; a name
// that fits nothing in the table is told as Other, so that unknown files are not passed over in
// silence.
std::optional<CardFileKind> KindOfCardFile(const std::string& name) {
    // Hidden files are a computer's (.DS_Store, ._IMG_0001.CR2 of a Mac).
    if (name.empty() || name.front() == '.') return kByProduct;
    const std::size_t dot = name.rfind('.');
    // The test for a missing dot must come first. Without it, npos + 1 would wrap to 0 and a file
    // called just "MOV" would have its whole name taken as the extension and count as a video.
    if (dot == std::string::npos || name.size() - dot - 1 > kLongestExtension) return CardFileKind::Other;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto at = std::lower_bound(kExtensions.begin(), kExtensions.end(), extension,
                                     [](const Entry& e, const std::string& key) { return e.first < key; });
    // lower_bound gives the first key that is not smaller, which need not be the one sought: "mp3"
    // lands on "mp4" and must end as Other.
    if (at == kExtensions.end() || at->first != extension) return CardFileKind::Other;
    return at->second;
}

// Adds the folder to the judgement. In a video index tree only videos keep their kind: an XML file
// below M4ROOT is Other by its name, but a by-product here. Images and RAW files there are dropped
// in the same way.
std::optional<CardFileKind> KindOfCardFile(const DrivePlace& folder, const std::string& name) {
    const std::optional<CardFileKind> kind = KindOfCardFile(name);
    if (kind && *kind != CardFileKind::Video && InVideoIndex(folder)) return kByProduct;
    return kind;
}

// True makes CardWalk pass the folder `name` in `folder` over with everything below it, so none of
// its files are counted or told. Names that could also be a user's own, such as "data" or "sub",
// therefore count only under the right parent; a folder SUB elsewhere is still walked.
bool IsCameraOwnFolder(const DrivePlace& folder, const std::string& name) {
    const std::string lower = Lower(name);
    if (lower.empty() || lower[0] == '$' || lower == "system volume information") return true;
    if (lower == "avchdtn" || lower == "avf_info") return true;
    // The phone's apps keep their data and downloads there; their shared
    // pictures and videos (Android/media: a messenger's photos) are walked.
    if (folder.Names().size() == 1 && Lower(folder.Name()) == "android" && (lower == "data" || lower == "obb"))
        return true;
    // Sony's thumbnails and the low-resolution proxies of its clips.
    return !folder.Names().empty() && Lower(folder.Name()) == "m4root" && (lower == "thmbnl" || lower == "sub");
}

std::uint32_t LeftOnCardCounts::Count(CardFileKind kind) const {
    switch (kind) {
    case CardFileKind::Raw: return raw;
    case CardFileKind::Video: return video;
    case CardFileKind::Image: return image;
    case CardFileKind::Other: return other;
    }
    // Reached only by a value outside the four kinds, which the casts from a row number would
    // produce if kWords had more rows than there are kinds.
    return 0;
}

void LeftOnCardCounts::Add(CardFileKind kind, const DrivePlace& folder) {
    Add(kind);
    LeftOnCardFolders& at = where[Index(kind)];
    // Only the latest folder of each kind is compared, so the count relies on a folder's files of
    // one kind arriving together: two videos in 100CANON and then one in 101CANON make 2 folders.
    // `last` means nothing while `folders` is 0, hence the test before it.
    if (at.folders > 0 && at.last == folder) return;
    if (at.folders == 0) at.first = folder;
    at.last = folder;
    ++at.folders;
}

// Hands the kind back so that the caller can report the same file without judging it again.
std::optional<CardFileKind> LeftOnCardCounts::AddFile(const DrivePlace& folder, const std::string& name) {
    const std::optional<CardFileKind> kind = KindOfCardFile(folder, name);
    if (kind) Add(*kind, folder);
    return kind;
}

void LeftOnCardCounts::Add(const LeftOnCardCounts& more) {
    raw += more.raw;
    video += more.video;
    image += more.image;
    other += more.other;
    for (std::size_t i = 0; i < where.size(); ++i) {
        const LeftOnCardFolders& theirs = more.where[i];
        // Without this, a kind the other side never met would overwrite our `last` with an unset
        // folder.
        if (theirs.folders == 0) continue;
        LeftOnCardFolders& ours = where[i];
        // Two walks of one card meet no folder twice.
        if (ours.folders == 0) ours.first = theirs.first;
        // `more` is taken as the later walk: our `first` stays and its `last` wins. With 2 folders
        // here and 3 there, the sum is 5.
        ours.last = theirs.last;
        ours.folders += theirs.folders;
    }
}

// Raises the number only and leaves `where` alone. The overload with a folder calls this and then
// notes the folder.
void LeftOnCardCounts::Add(CardFileKind kind) {
    switch (kind) {
    case CardFileKind::Raw: ++raw; break;
    case CardFileKind::Video: ++video; break;
    case CardFileKind::Image: ++image; break;
    case CardFileKind::Other: ++other; break;
    }
}

namespace {

// One text for each kind that occurs, in the order of kWords; kinds with a count of 0 are left
// out, so a card with nothing to tell gives an empty list.
std::vector<std::string> CountedKinds(const LeftOnCardCounts& counts) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        const std::uint32_t n = counts.Count(static_cast<CardFileKind>(i));
        if (n > 0) parts.push_back(Counted(n, kWords[i].one, kWords[i].many));
    }
    return parts;
}

// "DCIM/100CANON": a folder as a user finds it on the card.
std::string OnCard(const DrivePlace& folder, const DrivePlace& cardRoot) {
    std::string text;
    const std::vector<std::string>& names = folder.Names();
    // Skips as many names as the card root has, so `folder` must be the root or lie below it. With
    // a root of two names and a folder of four, the last two are joined. The root itself gives an
    // empty text, which LeftOnCardLines puts into words.
    for (std::size_t i = cardRoot.Names().size(); i < names.size(); ++i) text += (text.empty() ? "" : "/") + names[i];
    return text;
}

}  // namespace

std::string LeftOnCardText(const LeftOnCardCounts& counts) {
    std::string parts;
    for (const std::string& part : CountedKinds(counts)) parts += (parts.empty() ? "" : ", ") + part;
    // Nothing counted gives an empty text without the lead-in, so a caller can test for it.
    // Otherwise it reads like "auf der Karte geblieben: 2 RAW-Dateien, 1 Video".
    return parts.empty() ? parts : "auf der Karte geblieben: " + parts;
}

std::string LeftOnCardList(const LeftOnCardCounts& counts) {
    const std::vector<std::string> parts = CountedKinds(counts);
    std::string text;
    // The last part is joined by " und ", those between by a comma: "1 RAW-Datei, 2 Videos und 3
    // andere Dateien". With two parts only " und " appears.
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " und " : ", ") + parts[i];
    return text;
}

// Writes one line for each kind that occurs, each with `indent` before it and `end` after it, the
// last one included.
std::string LeftOnCardLines(const LeftOnCardCounts& counts, const DrivePlace& cardRoot, const std::string& indent,
                            const std::string& end) {
    std::string text;
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        const std::uint32_t n = counts.Count(static_cast<CardFileKind>(i));
        if (n == 0) continue;
        const LeftOnCardFolders& at = counts.where[i];
        text += indent + Counted(n, kWords[i].one, kWords[i].many);
        // Counts raised without a folder have no place to name; the line then holds the number
        // alone.
        if (at.folders > 0) {
            const std::string first = OnCard(at.first, cardRoot);
            text += first.empty() ? " im obersten Ordner der Karte" : " im Ordner " + first;
            // `folders` includes the first, already named: 2 folders leave 1 more, in the
            // singular, and 3 leave "2 weiteren Ordnern".
            if (at.folders == 2) text += " und in 1 weiteren Ordner";
            if (at.folders > 2) text += " und in " + std::to_string(at.folders - 1) + " weiteren Ordnern";
        }
        text += end;
    }
    return text;
}

}  // namespace tagablage
