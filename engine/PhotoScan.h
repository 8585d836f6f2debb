// Photo scan and copy: walks a card's folder tree, reads each photo's
// capture date, applies the date filter and files the photo into
// DestDrive + DestPath + day folder + "\" + name. Plain C++: the run's
// set-up (RunSetup) is given when the scanner is made, and what it tells
// and asks the window while it runs goes through ScanHost.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/CaptureDate.h"
#include "engine/CaptureDay.h"
#include "engine/DateFilter.h"
#include "engine/LeftOnCard.h"
#include "platform/FileServices.h"

namespace tagablage {

// What happened to one photo.
enum class PhotoOutcome {
    Copied,          // copied (under its own name or, after a name clash, a free one)
    AlreadyPresent,  // the same photo is already at the destination
    FilteredOut,     // excluded by the date filter; not counted
    CopyFailed,      // the copy failed; nothing was left under the photo's name
    WouldCopy,       // dry run: would be copied to `target`
};

struct PhotoReport {
    DrivePlace source;  // the photo
    DrivePlace target;  // where it was (or would be) filed
    PhotoOutcome outcome = PhotoOutcome::Copied;
    CaptureDay day;                                 // unknown: the capture date could not be read
    DateOutcome dateOutcome = DateOutcome::NoDate;  // why the day is known or not
    std::string error;                              // CopyFailed: why
    int errorCode = 0;                              // CopyFailed: the system's error number, where there is one
};

// Why an entry of the card was left out of the run.
enum class LeftOutReason {
    Unreadable,   // a folder that could not be listed, or not to its end
    Link,         // a symbolic link: never followed, wherever it points
    OtherDevice,  // a folder on another file system mounted inside the card
    BadName,      // a name that cannot be carried as a drive path
    NotOffered,   // a photo on a folder served as a camera that the camera does not hand out (a hidden file)
};

struct LeftOutReport {
    DrivePlace path;  // the entry (a folder or a file)
    LeftOutReason reason = LeftOutReason::Unreadable;
    std::string error;  // Unreadable: the system's words
};

// A file the photo name rule does not take; it stays on the card.
struct LeftOnCardReport {
    DrivePlace path;  // the file
    CardFileKind kind = CardFileKind::Other;
};

// Every photo found ends as exactly one of copied, present or failed:
// found = copied + present + failed. In a dry run `copied` counts the
// photos that would be copied.
struct ScanCounts {
    std::uint32_t found = 0;    // passed the filter
    std::uint32_t copied = 0;   // copied successfully
    std::uint32_t present = 0;  // already at the destination
    std::uint32_t failed = 0;   // copy failed
    std::uint32_t leftOut = 0;  // entries of the card left out (see LeftOutReason)
    // Files walked that are not photos by the name rule, whatever the date
    // filter (no date is read from them); not part of `found`.
    LeftOnCardCounts leftOnCard;
};

// What a run is started with, and keeps to its end: the photos go where
// the user confirmed, whatever is changed in the window meanwhile.
struct RunSetup {
    DateFilter filter;
    DrivePlace destination;  // DestDrive + DestPath: "C:\digitale Fotos\"
    bool dryRun = false;     // decide each photo's outcome, copy nothing
};

// What the walk tells its surroundings (the main window or the
// command-line front end) while it runs, and asks them. The walk reports
// events and counts; each front end draws its own progress.
class ScanHost {
public:
    virtual ~ScanHost() = default;
    virtual bool CancelRequested() const = 0;
    // The walk met an entry of the card (a folder, a photo or anything
    // else), before looking at it.
    virtual void EntryListed() {}
    // A photo that is not yet at the destination is about to be copied (in
    // a dry run: would be).
    virtual void CopyStarting(const PhotoReport& report) {}
    // The found, copied or present count grew.
    virtual void CountsChanged(const ScanCounts& counts) {}
    // After each photo of the walk, whatever became of it: the moment for a
    // window to handle its events, so that a cancel click counts at once.
    virtual void AfterPhoto() {}
    // A copy failed, and the destination and the card are still fine: tell
    // the user which file and why. Return true to stop the run (the user
    // chose to), false to go on with the next photo. A failure of the whole
    // destination or of the card is not asked about: it ends the run (see
    // PhotoScanner::DestinationFault and SourceGone).
    virtual bool CopyFailed(const PhotoReport& report) = 0;
    // Every photo that reached the date filter, after its outcome is known
    // (one excluded by the filter with FilteredOut and no target).
    virtual void PhotoDone(const PhotoReport& report) {}
    // Something on the card that may hold photos was left out; the run goes on.
    virtual void LeftOut(const LeftOutReport& report) {}
    // A file that is not a photo by the name rule stays on the card (not
    // told for the cameras' own by-products, see KindOfCardFile).
    virtual void LeftOnCard(const LeftOnCardReport& report) {}
    // Stop now: the copy under way is cut short and copies waiting for
    // their names are dropped, so that nothing is left behind.
    virtual bool AbortRequested() const { return false; }
};

// How many copies a run makes ahead before it publishes them together (see
// CopyBatch): one flush of the destination then serves them all. Bounded so
// that data not yet on the disk stays little; the batch itself also says
// when it holds as many open files as it may (one for each copy waiting and
// one for each folder). 512 photos keep the flushes of a card of small
// photos few.
// A batch is also published once its first copy waited this long, so that
// on a slow card the copied count grows steadily rather than once a minute.
struct BatchLimits {
    std::size_t photos = 512;
    std::uint64_t bytes = 256ull * 1024 * 1024;
    std::chrono::milliseconds age{1000};
    // A photo this large takes about a second or more to copy from a card:
    // the copies before it are published first.
    std::uint64_t longCopyBytes = 32ull * 1024 * 1024;
};

// What a run reads and where it writes; one implementation of both serves
// most runs.
struct ScanFiles {
    ScanFiles(FileReader& reader, CopyDestination& destination) : reader(reader), destination(destination) {}
    // Implicit, so that the file services pass where a run takes both.
    ScanFiles(FileServices& files) : reader(files), destination(files) {}
    FileReader& reader;
    CopyDestination& destination;
};

// One scanner for each run: the counts, the folders already tidied and the
// copies not yet published belong to that run.
class PhotoScanner {
public:
    PhotoScanner(ScanFiles files, ScanHost& host, CaptureDateContext& reader, RunSetup setup, BatchLimits limits = {});

    // Walks `folder` and its sub-folders, then publishes the copies still
    // waiting, also when the walk was cancelled or stopped.
    void ScanFolder(const DrivePlace& folder);
    // The whole card: what lies outside `photoFolder` first (only the files
    // that stay on the card are counted and told there, and the entries
    // left out), then ScanFolder(photoFolder). `photoFolder` may be the
    // card itself.
    void ScanCard(const DrivePlace& cardRoot, const DrivePlace& photoFolder);
    // A photo copied here counts as copied, and is reported to the host,
    // only once its batch is published.
    void ProcessPhoto(const DrivePlace& folder, const std::string& name);
    // Publishes the copies made so far: from now on they have their names,
    // and the counts and the host know what became of them.
    void PublishCopies();

    ScanCounts& Counts() { return counts_; }
    const ScanCounts& Counts() const { return counts_; }
    // True once the host asked to stop after a failed copy.
    bool StoppedAfterFailure() const { return stopRequested_; }
    // The folder the walk started at could no longer be read (the card went
    // away): the run ended there, and photos were passed over. Not set when
    // the user had cancelled.
    bool SourceGone() const { return sourceGone_; }
    // Why nothing more could be copied into the destination as a whole (a
    // system error number: EACCES, EROFS, ENOSPC, ENODEV for a drive that
    // went away, EIO for a flush the disk failed, ...), found before the
    // first photo, at a failed copy or at a failed flush; the run ended
    // there. 0 when the destination held out.
    int DestinationFault() const { return destinationFault_; }

private:
    // Where the photo goes: its own name or, when a different file holds it,
    // the first free NAME_n.EXT. `present` when the same photo is already
    // under one of these names; no place when no name is free.
    struct TargetChoice {
        bool present = false;
        DrivePlace target;
    };
    // The photo being decided: its place, status and first bytes.
    struct SourcePhoto {
        DrivePlace path;
        std::optional<FileInfo> info;
        std::optional<std::string> head;  // read when first needed
        std::optional<std::string> tail;  // its last bytes, read when first needed
        ByteSource* file = nullptr;       // the photo, open while it is decided
    };
    TargetChoice ChooseTarget(SourcePhoto& source, const DrivePlace& destination);
    bool SamePhoto(SourcePhoto& source, const DrivePlace& candidate, const FileInfo& candidateInfo);
    void WalkFolder(const DrivePlace& folder);
    void ReportLeftOut(const DrivePlace& path, LeftOutReason reason, int error = 0);
    // A file that is not a photo by the name rule: counted by kind.
    void LeftOnCard(const DrivePlace& folder, const FolderEntry& entry);
    // Starts the copy; false when it failed at once (report says why).
    bool CopyPhoto(PhotoReport& report, const DrivePlace& destination, const SourcePhoto& source);
    // Tells the host the photo's outcome.
    void Report(const PhotoReport& report);
    // After a failed copy: true when the card or the whole destination
    // failed (and the run ends), false when only this photo did.
    bool RunWideFault(const PhotoReport& report);
    bool Ended() const;

    // A photo whose copy waits in the batch for its name.
    struct PendingPhoto {
        PhotoReport report;
        DrivePlace destination;  // the name it would have without a clash
        SourcePhoto source;
        bool present = false;  // a clash at publishing turned out to be this photo
    };

    FileReader& platform_;
    CopyDestination& destination_;
    ScanHost& host_;
    CaptureDateContext& reader_;
    BatchLimits limits_;
    ScanCounts counts_;
    bool stopRequested_ = false;
    bool sourceGone_ = false;
    int destinationFault_ = 0;
    // A flush of the destination failed (see CopyBatch::Published).
    bool destinationFlushFailed_ = false;
    DrivePlace walkRoot_;
    // Dry run: names the photos before this one would have taken, and the
    // photo each would hold.
    std::map<DrivePlace, DrivePlace> plannedTargets_;
    std::set<DrivePlace> cleanedFolders_;  // day folders of this run already tidied
    // Publishes the copies of the sealed batch, whose proof ran while the
    // next photos were copied.
    void PublishSealed();
    // Publishes `photos`, whose copies wait in `batch`.
    void PublishBatch(CopyBatch& batch, std::vector<PendingPhoto>& photos);
    // Seals the batch being filled; publishes it at once unless its proof
    // runs in the background (then it is published with the next).
    void SealCopies();

    std::unique_ptr<CopyBatch> batch_;
    std::vector<PendingPhoto> pending_;
    std::unique_ptr<CopyBatch> sealed_;  // flushed, being proved
    std::vector<PendingPhoto> sealedPending_;
    std::set<DrivePlace> pendingTargets_;
    std::uint64_t pendingBytes_ = 0;
    std::chrono::steady_clock::time_point batchStarted_;
    bool publishing_ = false;
    const RunSetup setup_;
};

// Folded copy of a name: A-Z and the UTF-8 forms of Ä, Ö, Ü become lower case.
std::string FoldName(const std::string& name);

// True when the folded name's first ".jpg" ends the name.
bool IsPhotoName(const std::string& name);

}  // namespace tagablage
