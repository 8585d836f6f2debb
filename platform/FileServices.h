// The file services the engine and both front ends use. The rest of the
// program thinks in drive letters and places on them (DrivePlace, shown as
// "C:\digitale Fotos\2009-06-27\IMG_0001.JPG"); only an implementation of
// this interface knows what a letter means.
//
// Plain C++ without Qt, so that the engine and the command-line front end
// can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DrivePlace.h"

namespace tagablage {

struct FolderEntry {
    std::string name;  // as listed, bytes unchanged
    bool isFolder = false;
    bool link = false;        // a symbolic link, never followed
    bool badName = false;     // the name cannot be written as a drive path (ListFolder only)
    bool notOffered = false;  // on a folder served as a camera, but not handed out by it (a hidden file)
};

// A folder as a copy run walks it: every entry, and whether the listing was
// whole. Nothing is followed: a folder that is itself a symbolic link is
// not listed (error ELOOP).
struct FolderListing {
    std::vector<FolderEntry> entries;
    int error = 0;             // why the folder could not be listed whole (an errno); 0 when it could
    std::uint64_t device = 0;  // the file system the folder is on
};

struct FileInfo {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;  // modification time, nanoseconds since the epoch
    bool regular = false;      // a plain file (not a folder, link or device)
    // Which file it is on this computer: its file system and its number
    // there; 0 where that cannot be told (a camera's photo).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // The very same file, however it was reached: through a link, a bind
    // mount or a second hard link. False where either cannot tell.
    bool SameFileAs(const FileInfo& other) const {
        return device != 0 && inode != 0 && device == other.device && inode == other.inode;
    }
};

// The error number of a copy that, read back from the disk, did not hold
// the photo's bytes, also when made a second time. Not a system error: the
// front ends say it in words of their own.
inline constexpr int kCopyDiffers = -1;
inline constexpr const char* kCopyDiffersText = "Die Kopie weicht vom Foto auf der Karte ab";

// Outcome of one copy. `error` says why it failed, in words a user
// understands (the system's error text); empty on success.
struct CopyResult {
    bool ok = false;
    std::string error;
    int code = 0;  // the system's error number behind `error`; 0 where there is none
};

class ByteSource;

// Copies written ahead of their names and named together, so that one flush
// of the destination serves many photos. Each copy goes into a temporary
// beside its target: data and modification time copied, write permission
// already cleared, nothing flushed and no name yet. Publish then brings the
// data of all of them to stable storage before any gets its name, never
// replacing a file. Dropping the batch discards what was not published.
class CopyBatch {
public:
    // What became of one copy at Publish.
    struct Published {
        DrivePlace target;     // the name it got, or was meant to get
        bool ok = false;       // named, and its name flushed too
        bool dropped = false;  // its name was taken and the caller gave it up
        std::string error;     // why not, in the system's words
        int code = 0;          // the system's error number behind it, where there is one
        // A flush of the destination failed it: the disk itself is at fault,
        // and no later copy onto it can be trusted either.
        bool destinationFailed = false;
    };
    // Asked when a copy's name was taken after it was chosen: the next name
    // to try (in the same folder), or no place to give the copy up. `index` counts
    // the copies in the order added.
    using NameTaken = std::function<DrivePlace(std::size_t index, const DrivePlace& taken)>;

    virtual ~CopyBatch() = default;
    // Copies source into a temporary for target, creating missing folders.
    // `opened`: the photo, where the caller holds it open already; the copy
    // reads it from its start rather than opening it again. A failure
    // leaves nothing of the copy behind, and the batch as it was.
    virtual CopyResult Add(const DrivePlace& source, const DrivePlace& target, ByteSource* opened = nullptr) = 0;
    // Brings the data of every copy added to stable storage and starts
    // proving them (each read back from the disk and compared with what
    // came from the card) while the caller goes on with other work. Nothing
    // can be added after it. True when the proof runs in the background, so
    // that publishing can wait for later; false when there is nothing to
    // wait for.
    virtual bool Seal() { return false; }
    // Flushes (unless sealed), proves, names and flushes the names of every
    // copy added; one result for each, in the order added. A failed flush
    // of the data fails them all, and none gets a name; a failed flush of a
    // name fails the copies it covers and every copy not yet named. What a
    // failed flush fails is marked `destinationFailed`. A copy that does not
    // hold the card's bytes is made once more; when it differs again it
    // fails with kCopyDiffers. Without `nameTaken` a taken name fails its copy.
    virtual std::vector<Published> Publish(const NameTaken& nameTaken) = 0;
    // True when the copies waiting hold as many open files as the batch may:
    // publish before adding more.
    virtual bool Full() const { return false; }
};

// A file opened for binary reading. Reads go strictly forward; the source
// of a photo is never opened for writing.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns how many arrived (0 at the end or on error).
    virtual std::size_t Read(void* buffer, std::size_t n) = 0;
    // Moves n bytes forward from the current position; false when that fails.
    virtual bool Skip(std::uint64_t n) = 0;
    // Size and modification time of the open file (no second look-up by name).
    virtual std::optional<FileInfo> Info() = 0;
    // Up to n bytes from the start of the file, wherever reading stands;
    // nothing where the source cannot tell.
    virtual std::optional<std::string> Head(std::size_t n) { return std::nullopt; }
    // Its last n bytes (all of a shorter file), wherever reading stands;
    // nothing where the source cannot tell.
    virtual std::optional<std::string> Tail(std::size_t n) { return std::nullopt; }
    // Lets the system forget the file's pages it keeps in memory, so that
    // the next read comes from the disk itself (a check proves what is on
    // the disk, not what a copy left in memory). Nothing where it cannot.
    virtual void DropCachedPages() {}
    // The open file the bytes come from, for a copy to read from its start
    // instead of opening the photo again. It stays this source's, but its
    // position is the copy's from then on. -1 where the bytes come from no
    // file (a camera read in parts).
    virtual int Descriptor() const { return -1; }
};

// What a destination has room for: the bytes this user may still write
// there, and the size of the blocks a file takes them in.
struct FreeRoom {
    std::uint64_t bytes = 0;
    std::uint64_t block = 0;
};

// Reading what a place holds, on the card or at the destination alike: the
// walk, the date reader, the "present" rule and the card check.
class FileReader {
public:
    virtual ~FileReader() = default;

    // The entries of a folder for a copy run (see FolderListing), names
    // that cannot be drive paths included and marked.
    virtual FolderListing ListFolder(const DrivePlace& folder) = 0;
    // True when the path can be read and is a folder.
    virtual bool DirectoryExists(const DrivePlace& path) = 0;
    // What is under the path, without following a final link (one lstat);
    // nothing when no entry exists or it cannot be looked at.
    virtual std::optional<FileInfo> GetFileInfo(const DrivePlace& path) = 0;
    // True only when both files can be read whole and hold the same bytes.
    virtual bool SameContent(const DrivePlace& a, const DrivePlace& b) = 0;
    // Up to n bytes from the start of a file the caller knows to be plain
    // (a link is not followed); nothing when it cannot be read.
    virtual std::optional<std::string> ReadStart(const DrivePlace& path, std::size_t n) = 0;
    // The same from the end of the file: its last n bytes, or all of a
    // shorter file.
    virtual std::optional<std::string> ReadEnd(const DrivePlace& path, std::size_t n) = 0;
    // Opens a file for binary reading; null when it cannot be opened.
    virtual std::unique_ptr<ByteSource> OpenForReading(const DrivePlace& path) = 0;
};

// Where the copies go: checked before a run, then written to.
class CopyDestination {
public:
    virtual ~CopyDestination() = default;

    // Whether copies can go into `folder`, made where missing, without
    // writing anything: 0, or why not as a system error number (ENODEV:
    // the drive is gone; EACCES, EROFS, ENOSPC, ENOTDIR).
    virtual int CheckDestination(const DrivePlace& folder) = 0;
    // The room left where copies into `folder` (made where missing) would
    // go; nothing where it cannot be told (a file system that gives no
    // size, a drive that is gone).
    virtual std::optional<FreeRoom> FreeSpace(const DrivePlace& folder) { return std::nullopt; }
    // Copies published together, read-only (see CopyBatch).
    virtual std::unique_ptr<CopyBatch> StartCopyBatch() = 0;
    // Removes temporary files that an interrupted copy into `folder` left
    // behind. Called before copying into a folder the first time in a run.
    virtual void RemoveStaleTemporaries(const DrivePlace& folder) = 0;
    // Whether copies are read back from the disk and proven equal to the
    // photo before they get their names (see CopyBatch::Seal); on unless
    // turned off.
    virtual void SetVerifyCopies(bool on) {}
};

// Places as folders of this computer: what a front end shows beside a
// drive path, and whether a destination lies inside the card.
class PlacePaths {
public:
    virtual ~PlacePaths() = default;

    // The real file-system path of a place; nothing for an unknown letter
    // or a place that is no path of this computer (a camera's).
    virtual std::optional<std::string> RealPath(const DrivePlace& place) = 0;
    // True when `path` is `folder` or lies below it, links resolved; either
    // may not exist yet. True when it cannot be told, so that a caller that
    // refuses to write inside a folder stays on the safe side.
    virtual bool SameOrBelow(const DrivePlace& path, const DrivePlace& folder) = 0;
};

// The card or camera a run reads from, as a device.
class SourceDevices {
public:
    virtual ~SourceDevices() = default;

    // Whether a run can read `folder`: 0, or why not as a system error
    // number (ENOENT; ENODEV: the drive or camera is gone; EBUSY: another
    // program holds the camera).
    virtual int CheckSource(const DrivePlace& folder) = 0;
    // Lets cameras go after a run, so that other programs can use them.
    virtual void ReleaseDevices() {}
};

// The folders the folder chooser offers.
class FolderBrowsing {
public:
    virtual ~FolderBrowsing() = default;

    // Entries of a folder, without "." and "..", in a repeatable order (by
    // name). A folder that cannot be read yields nothing. A symbolic link
    // is marked as one, and counts as a folder when it leads to one. Names
    // that cannot be drive paths are left out.
    virtual std::vector<FolderEntry> EnumerateFolder(const DrivePlace& folder) = 0;
    // As FileReader's: one implementation serves both.
    virtual bool DirectoryExists(const DrivePlace& path) = 0;
};

// All of them, as one implementation serves them (the drive table's); each
// user takes the part it uses.
class FileServices : public FileReader,
                     public CopyDestination,
                     public PlacePaths,
                     public SourceDevices,
                     public FolderBrowsing {
public:
    using FileReader::DirectoryExists;
};

}  // namespace tagablage
