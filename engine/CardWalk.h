// The walk over a card's folders, shared by the copy run and the card
// check, so that both see the same photos and leave out the same entries.
#pragma once

#include <cstdint>
#include <string>

#include "engine/PhotoScan.h"
#include "platform/FileServices.h"

namespace tagablage {

// What the walk meets, told to its user.
class CardWalkVisitor {
public:
    virtual ~CardWalkVisitor() = default;
    // An entry of the card (a folder, a photo or anything else), before it
    // is looked at.
    virtual void EntryListed() {}
    // A photo: `name` in `folder`.
    virtual void Photo(const DrivePlace& folder, const std::string& name) = 0;
    // An entry that may hold photos and is left out; `error` is the
    // system's error number where there is one, else 0.
    virtual void LeftOut(const DrivePlace& path, LeftOutReason reason, int error) = 0;
    // A file in `folder` that is no photo by its name, and so stays on the
    // card.
    virtual void OtherFile(const DrivePlace& folder, const FolderEntry& entry) {}
    // Asked before a sub-folder is walked: false passes it over.
    virtual bool Enters(const DrivePlace& folder) { return true; }
    // Asked after each entry: true ends the walk there.
    virtual bool WalkEnded() = 0;
};

// Walks a folder and its sub-folders in name order. Links are never
// followed, hidden folders and recycle bins are passed over, and a file
// system mounted inside the card is not entered.
class CardWalk {
public:
    CardWalk(FileReader& platform, CardWalkVisitor& visitor) : platform_(platform), visitor_(visitor) {}

    // Walks the folder `root`.
    void Walk(const DrivePlace& root);
    // A folder could not be listed because the card itself went away: the
    // walk ended there.
    bool SourceGone() const { return sourceGone_; }

private:
    void WalkFolder(const DrivePlace& folder);

    FileReader& platform_;
    CardWalkVisitor& visitor_;
    DrivePlace root_;
    std::uint64_t rootDevice_ = 0;
    bool sourceGone_ = false;
};

}  // namespace tagablage
