#include "engine/CardWalk.h"

#include <cerrno>

#include "engine/LeftOnCard.h"

namespace tagablage {

void CardWalk::Walk(const DrivePlace& root) {
    root_ = root;
    rootDevice_ = 0;
    sourceGone_ = false;
    WalkFolder(root);
}

void CardWalk::WalkFolder(const DrivePlace& folder) {
    const FolderListing listing = platform_.ListFolder(folder);
    if (folder == root_) {
        rootDevice_ = listing.device;
    } else if (listing.error == 0 && rootDevice_ != 0 && listing.device != 0 && listing.device != rootDevice_) {
        // Another disk mounted inside the card is not the card.
        visitor_.LeftOut(folder, LeftOutReason::OtherDevice, 0);
        return;
    }
    for (const FolderEntry& entry : listing.entries) {
        visitor_.EntryListed();
        const std::string folded = FoldName(entry.name);
        // Hidden folders (.thumbnails), recycle bins (Recycled, RECYCLER)
        // and what cameras and computers keep for their own use hold no
        // new photos.
        const bool skippedFolder =
            entry.isFolder && (entry.name.empty() || entry.name[0] == '.' || folded.rfind("recycle", 0) == 0 ||
                               IsCameraOwnFolder(folder, entry.name));
        if (entry.link) {
            // It could lead anywhere on this computer; what it points to is
            // not on the card.
            visitor_.LeftOut(folder.File(entry.name), LeftOutReason::Link, 0);
        } else if (entry.badName) {
            if ((entry.isFolder && !skippedFolder) || (!entry.isFolder && IsPhotoName(entry.name)))
                visitor_.LeftOut(entry.isFolder ? folder.Folder(entry.name) : folder.File(entry.name),
                                 LeftOutReason::BadName, 0);
            else if (!entry.isFolder)
                visitor_.OtherFile(folder, entry);
        } else if (entry.notOffered) {
            // On a folder served as a camera: a file the camera does not hand out.
            if (IsPhotoName(entry.name)) visitor_.LeftOut(folder.File(entry.name), LeftOutReason::NotOffered, 0);
        } else if (entry.isFolder) {
            if (!skippedFolder && visitor_.Enters(folder.Folder(entry.name))) WalkFolder(folder.Folder(entry.name));
        } else if (IsPhotoName(entry.name)) {
            visitor_.Photo(folder, entry.name);
        } else {
            visitor_.OtherFile(folder, entry);
        }
        if (sourceGone_ || visitor_.WalkEnded()) return;
    }
    if (listing.error != 0) {
        // A card that went away fails every folder from here on: said once.
        if (!platform_.DirectoryExists(root_)) {
            sourceGone_ = true;
            return;
        }
        visitor_.LeftOut(folder, listing.error == ELOOP ? LeftOutReason::Link : LeftOutReason::Unreadable,
                         listing.error == ELOOP ? 0 : listing.error);
    }
}

}  // namespace tagablage
