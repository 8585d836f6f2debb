// Files on a card that the photo name rule does not take (RAW, videos,
// other image formats): they stay on the card, and the user, about to
// format it, must hear of them. Sorted by the name's last extension only,
// so that the walk pays a name check per file and no system call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tagablage {

enum class CardFileKind {
    Raw,    // a camera's raw data: CR2, CR3, NEF, ARW, ORF, RW2, RAF, DNG, ...
    Video,  // MOV, MP4, MTS, AVI, ...
    Image,  // another image format: .jpeg, HEIC/HEIF, PNG, a name like "Bild.jpg.jpg", ...
    Other,  // anything else a photographer may have put there
};

// The kind of a file that is not a photo by the name rule, or nothing for
// what the camera or a computer made for its own use (THM thumbnails, XMP
// and AAE sidecars, CTG catalogues, Thumbs.db, hidden files): losing those
// with a format costs nothing.
std::optional<CardFileKind> KindOfCardFile(const std::string& name);

struct LeftOnCardCounts {
    std::uint32_t raw = 0;
    std::uint32_t video = 0;
    std::uint32_t image = 0;
    std::uint32_t other = 0;

    void Add(CardFileKind kind);
    std::uint32_t Total() const { return raw + video + image + other; }
};

// "auf der Karte geblieben: 212 RAW-Dateien, 3 Videos, 1 andere Bilddatei";
// empty when nothing stayed. Both front ends say it in the same words.
std::string LeftOnCardText(const LeftOnCardCounts& counts);

}  // namespace tagablage
