// Files on a card that the photo name rule does not take (RAW, videos,
// other image formats): they stay on the card, and the user, about to
// format it, must hear of them. Sorted by the name's last extension only,
// so that the walk pays a name check per file and no system call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/DrivePlace.h"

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

// The same for a file in `folder`: in the index folders of the video
// cameras (AVCHD's BDMV, Sony's M4ROOT) only the videos are the camera's
// work; the rest indexes them.
std::optional<CardFileKind> KindOfCardFile(const DrivePlace& folder, const std::string& name);

// Folders a walk of the card passes over: they hold only what a camera or
// a computer keeps for its own use (AVCHD's CLIPINF and PLAYLIST, Sony's
// THMBNL thumbnails and SUB proxies, "System Volume Information",
// "$RECYCLE.BIN", an Android phone's app data). `folder` is the one they
// are listed in. Hidden folders and recycle bins are passed over anyway.
bool IsCameraOwnFolder(const DrivePlace& folder, const std::string& name);

// Where the files of one kind were met: the first folder and how many
// folders in all. Files come folder by folder in a walk, so that this
// stays small for a card of a million files.
struct LeftOnCardFolders {
    DrivePlace first;
    DrivePlace last;
    std::uint32_t folders = 0;
};

struct LeftOnCardCounts {
    std::uint32_t raw = 0;
    std::uint32_t video = 0;
    std::uint32_t image = 0;
    std::uint32_t other = 0;
    std::array<LeftOnCardFolders, 4> where{};  // by CardFileKind

    void Add(CardFileKind kind);
    void Add(CardFileKind kind, const DrivePlace& folder);
    // Counts the file `name` in `folder` by its kind (KindOfCardFile);
    // the kind, or nothing for a by-product, which is not counted.
    std::optional<CardFileKind> AddFile(const DrivePlace& folder, const std::string& name);
    // Adds what another walk of the same card counted.
    void Add(const LeftOnCardCounts& more);
    std::uint32_t Count(CardFileKind kind) const;
    std::uint32_t Total() const { return raw + video + image + other; }
};

// "auf der Karte geblieben: 212 RAW-Dateien, 3 Videos, 1 andere Bilddatei";
// empty when nothing stayed. Both front ends say it in the same words.
std::string LeftOnCardText(const LeftOnCardCounts& counts);

// "24 RAW-Dateien und 3 Videos": each kind counted, joined for a sentence;
// empty when nothing stayed.
std::string LeftOnCardList(const LeftOnCardCounts& counts);

// One line for each kind that stayed, with where it is on the card:
// "3 Videos im Ordner PRIVATE/M4ROOT/CLIP",
// "24 RAW-Dateien im Ordner DCIM/100CANON und in 2 weiteren Ordnern".
// `cardRoot` is the card's drive root; each line ends with `end`.
std::string LeftOnCardLines(const LeftOnCardCounts& counts, const DrivePlace& cardRoot, const std::string& indent,
                            const std::string& end);

}  // namespace tagablage
