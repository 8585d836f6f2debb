#include "engine/PhotoScan.h"

#include <cerrno>
#include <utility>

#include "engine/CardSurvey.h"
#include "engine/CardWalk.h"
#include "engine/ExifLayout.h"
#include "platform/ErrorText.h"

namespace tagablage {

namespace {

// Far more than a card ever clashes with; only keeps a destination that
// claims to hold every name from being probed forever.
constexpr int kMaxNameNumber = 9999;

// The start of a photo holds its Exif block: capture time, camera, often
// serial number and sub-seconds. The capture-date reader's first read takes
// in this much, so the photo's side costs nothing. Two files of the same
// size and time whose first bytes agree are taken as the same photo without
// reading them whole.
constexpr std::size_t kHeadBytes = kDateLookupBytes;
// The end of a JPEG is its image data: two photos of one camera model, or
// a photo edited in place, that share size, time and Exif block still
// differ there.
constexpr std::size_t kTailBytes = 4096;
// FAT keeps times to 2 s, exFAT to 10 ms: a copy's time may differ by that.
constexpr std::int64_t kTimeSlackNs = 2'000'000'000;

// "D:\x\IMG_0001.JPG", 2 -> "D:\x\IMG_0001_2.JPG"
DrivePlace NumberedName(const DrivePlace& path, int number) {
    const std::string& name = path.Name();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) dot = name.size();
    return path.Renamed(name.substr(0, dot) + "_" + std::to_string(number) + name.substr(dot));
}

}  // namespace

std::string FoldName(const std::string& name) {
    std::string folded = name;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            // UTF-8 Ä, Ö, Ü (C3 84, C3 96, C3 9C) -> ä, ö, ü (C3 A4, C3 B6, C3 BC)
            const unsigned char next = static_cast<unsigned char>(folded[i + 1]);
            if (next == 0x84 || next == 0x96 || next == 0x9C) {
                folded[i + 1] = static_cast<char>(next + 0x20);
                ++i;
            }
        }
    }
    return folded;
}

bool IsPhotoName(const std::string& name) {
    const std::string folded = FoldName(name);
    const std::size_t at = folded.find(".jpg");
    return at != std::string::npos && at + 4 == folded.size();
}

PhotoScanner::PhotoScanner(ScanFiles files, ScanHost& host, CaptureDateContext& reader, RunSetup setup,
                           BatchLimits limits)
    : platform_(files.reader),
      destination_(files.destination),
      host_(host),
      reader_(reader),
      limits_(limits),
      setup_(std::move(setup)) {}

void PhotoScanner::ScanFolder(const DrivePlace& folder) {
    walkRoot_ = folder;
    // A destination that takes nothing is said once, before the first
    // photo, not once for every photo of the card.
    if (!setup_.dryRun) destinationFault_ = destination_.CheckDestination(setup_.destination);
    if (destinationFault_ != 0) return;
    WalkFolder(folder);
    PublishCopies();
    // A card pulled out after its last listing shows only here; the user,
    // about to format the card, must hear that photos were passed over.
    if (!Ended() && !host_.CancelRequested() && !host_.AbortRequested())
        sourceGone_ = !platform_.DirectoryExists(folder);
}

void PhotoScanner::ScanCard(const DrivePlace& cardRoot, const DrivePlace& photoFolder) {
    // Only listings, and few folders on most cards: done first, so that
    // what stays there is counted whole even when the run ends early.
    const CardSurveyed rest = SurveyRestOfCard(platform_, cardRoot, photoFolder, host_, counts_.leftOut, [this] {
        return host_.CancelRequested() || host_.AbortRequested();
    });
    counts_.leftOnCard.Add(rest.elsewhere);
    ScanFolder(photoFolder);
}

bool PhotoScanner::Ended() const { return stopRequested_ || sourceGone_ || destinationFault_ != 0; }

bool PhotoScanner::RunWideFault(const PhotoReport& report) {
    if (sourceGone_ || destinationFault_ != 0) return true;
    if (walkRoot_.Valid() && !platform_.DirectoryExists(walkRoot_)) {
        sourceGone_ = true;
        return true;
    }
    // Nothing is ever written to the card: these are the destination's.
    const int code = report.errorCode;
    if (code == ENOSPC || code == EDQUOT || code == EROFS) {
        destinationFault_ = code;
    } else {
        destinationFault_ = destination_.CheckDestination(setup_.destination);
    }
    return destinationFault_ != 0;
}

void PhotoScanner::ReportLeftOut(const DrivePlace& path, LeftOutReason reason, int error) {
    LeftOutReport report;
    report.path = path;
    report.reason = reason;
    if (error != 0) report.error = ErrorText(error);
    ++counts_.leftOut;
    host_.LeftOut(report);
}

void PhotoScanner::LeftOnCard(const DrivePlace& folder, const FolderEntry& entry) {
    if (const std::optional<CardFileKind> kind = counts_.leftOnCard.AddFile(folder, entry.name))
        host_.LeftOnCard(LeftOnCardReport{folder.File(entry.name), *kind});
}

void PhotoScanner::WalkFolder(const DrivePlace& folder) {
    // The card check walks with the same rules: one walk for both.
    class Visitor : public CardWalkVisitor {
    public:
        explicit Visitor(PhotoScanner& scanner) : scanner_(scanner) {}
        void EntryListed() override { scanner_.host_.EntryListed(); }
        void Photo(const DrivePlace& in, const std::string& name) override {
            scanner_.ProcessPhoto(in, name);
            scanner_.host_.AfterPhoto();
        }
        void LeftOut(const DrivePlace& path, LeftOutReason reason, int error) override {
            scanner_.ReportLeftOut(path, reason, error);
        }
        void OtherFile(const DrivePlace& in, const FolderEntry& entry) override { scanner_.LeftOnCard(in, entry); }
        bool WalkEnded() override {
            return scanner_.host_.CancelRequested() || scanner_.host_.AbortRequested() || scanner_.Ended();
        }

    private:
        PhotoScanner& scanner_;
    };
    Visitor visitor(*this);
    CardWalk walk(platform_, visitor);
    walk.Walk(folder);
    if (walk.SourceGone()) sourceGone_ = true;
}

bool PhotoScanner::SamePhoto(SourcePhoto& source, const DrivePlace& candidate, const FileInfo& candidateInfo) {
    if (!candidateInfo.regular) return false;
    // The card's own file seen from the destination (a day folder that is a
    // link into the card or a card folder mounted there, a second hard link)
    // is no copy: it goes with the card when the card is formatted.
    if (!source.info) {
        const std::optional<FileInfo> card = platform_.GetFileInfo(source.path);
        if (card && card->SameFileAs(candidateInfo)) return false;
        return platform_.SameContent(source.path, candidate);
    }
    if (source.info->SameFileAs(candidateInfo)) return false;
    if (source.info->size != candidateInfo.size) return false;
    if (!source.head) source.head = platform_.ReadStart(source.path, kHeadBytes);
    const std::optional<std::string> head = platform_.ReadStart(candidate, kHeadBytes);
    if (!source.head || !head || *source.head != *head) return false;
    if (!source.tail && source.file) source.tail = source.file->Tail(kTailBytes);
    if (!source.tail) source.tail = platform_.ReadEnd(source.path, kTailBytes);
    const std::optional<std::string> tail = platform_.ReadEnd(candidate, kTailBytes);
    if (!source.tail || !tail || *source.tail != *tail) return false;
    const std::int64_t apart = source.info->mtimeNs - candidateInfo.mtimeNs;
    if (apart <= kTimeSlackNs && apart >= -kTimeSlackNs) return true;
    return platform_.SameContent(source.path, candidate);
}

PhotoScanner::TargetChoice PhotoScanner::ChooseTarget(SourcePhoto& source, const DrivePlace& destination) {
    DrivePlace candidate = destination;
    for (int number = 1;; ++number) {
        // A copy waiting for this very name decides as if it were there: it
        // is published first. (While publishing, a clash is met by naming.)
        if (!publishing_ && pendingTargets_.count(candidate)) PublishCopies();
        std::optional<FileInfo> there;
        DrivePlace holder = candidate;
        const auto planned = plannedTargets_.find(candidate);
        if (planned != plannedTargets_.end()) {
            // A dry run's earlier photo would hold this name by now.
            holder = planned->second;
            there = platform_.GetFileInfo(holder);
            if (!there) there = FileInfo{};
        } else {
            there = platform_.GetFileInfo(candidate);
        }
        if (!there) return {false, candidate};
        if (SamePhoto(source, holder, *there)) return {true, candidate};
        if (number > kMaxNameNumber) return {false, DrivePlace()};
        candidate = NumberedName(destination, number);
    }
}

bool PhotoScanner::CopyPhoto(PhotoReport& report, const DrivePlace& destination, const SourcePhoto& source) {
    // A copy cut short in an earlier run may have left a temporary file in
    // this folder; tidy it once per run, before the first copy into it.
    const DrivePlace folder = report.target.Parent();
    if (cleanedFolders_.insert(folder).second) destination_.RemoveStaleTemporaries(folder);

    if (!batch_) batch_ = destination_.StartCopyBatch();
    // The photo the date was read from, still open: not opened again.
    const CopyResult result = batch_->Add(report.source, report.target, source.file);
    if (!result.ok) {
        report.outcome = PhotoOutcome::CopyFailed;
        report.error = result.error;
        report.errorCode = result.code;
        ++counts_.failed;
        return false;
    }
    // Without its first and last bytes: a batch holds hundreds of photos, and
    // only a name taken meanwhile needs them again (read then).
    if (pending_.empty()) batchStarted_ = std::chrono::steady_clock::now();
    pending_.push_back(
        PendingPhoto{report, destination, SourcePhoto{source.path, source.info, std::nullopt, std::nullopt}});
    pendingTargets_.insert(report.target);
    pendingBytes_ += source.info ? source.info->size : 0;
    return true;
}

void PhotoScanner::Report(const PhotoReport& report) {
    if (report.outcome == PhotoOutcome::CopyFailed && !stopRequested_ && !RunWideFault(report) &&
        host_.CopyFailed(report)) {
        stopRequested_ = true;
    }
    host_.PhotoDone(report);
}

void PhotoScanner::PublishCopies() {
    PublishSealed();
    if (pending_.empty()) return;
    std::unique_ptr<CopyBatch> batch = std::move(batch_);
    std::vector<PendingPhoto> photos = std::move(pending_);
    pending_.clear();
    pendingTargets_.clear();
    pendingBytes_ = 0;
    PublishBatch(*batch, photos);
}

void PhotoScanner::PublishSealed() {
    if (!sealed_) return;
    std::unique_ptr<CopyBatch> batch = std::move(sealed_);
    std::vector<PendingPhoto> photos = std::move(sealedPending_);
    sealedPending_.clear();
    // Its names are no longer waiting once it is published: a later photo
    // of the same name must not publish the batch being filled before its
    // time, and the set must not grow with the run.
    for (const PendingPhoto& photo : photos) pendingTargets_.erase(photo.report.target);
    PublishBatch(*batch, photos);
}

void PhotoScanner::SealCopies() {
    // One batch is proved at a time: the one before is named first.
    PublishSealed();
    if (pending_.empty()) return;
    if (destinationFlushFailed_ || !batch_->Seal()) {
        PublishCopies();
        return;
    }
    sealed_ = std::move(batch_);
    sealedPending_ = std::move(pending_);
    pending_.clear();
    pendingBytes_ = 0;
}

void PhotoScanner::PublishBatch(CopyBatch& batch, std::vector<PendingPhoto>& photos) {
    // After a failed flush of the destination nothing more is flushed onto
    // it: the copies waiting are dropped, as on an abort.
    if (host_.AbortRequested() || destinationFlushFailed_) {
        const int why = destinationFlushFailed_ ? destinationFault_ : ECANCELED;
        // Dropping the batch removes its temporaries; the photos stay on the card.
        for (PendingPhoto& photo : photos) {
            photo.report.outcome = PhotoOutcome::CopyFailed;
            photo.report.error = ErrorText(why);
            photo.report.errorCode = why;
            ++counts_.failed;
            Report(photo.report);
        }
        return;
    }

    // A name taken since it was chosen: decide again as for a new photo.
    publishing_ = true;
    const std::vector<CopyBatch::Published> results =
        batch.Publish([&](std::size_t index, const DrivePlace&) -> DrivePlace {
            PendingPhoto& photo = photos[index];
            const TargetChoice choice = ChooseTarget(photo.source, photo.destination);
            if (choice.present) {
                photo.present = true;
                photo.report.target = choice.target;
            }
            return choice.present ? DrivePlace() : choice.target;
        });
    publishing_ = false;

    std::uint32_t copied = 0;
    const std::uint32_t presentBefore = counts_.present;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        PhotoReport& report = photos[i].report;
        const CopyBatch::Published& result = results[i];
        if (result.dropped && photos[i].present) {
            report.outcome = PhotoOutcome::AlreadyPresent;
            ++counts_.present;
            continue;
        }
        report.target = result.target;
        if (result.destinationFailed) {
            // The disk's fault, not the photo's: the run ends with it,
            // said once.
            destinationFlushFailed_ = true;
            if (destinationFault_ == 0) destinationFault_ = result.code != 0 ? result.code : EIO;
        }
        if (result.ok) {
            report.outcome = PhotoOutcome::Copied;
            ++copied;
        } else {
            report.outcome = PhotoOutcome::CopyFailed;
            report.error = result.dropped ? ErrorText(EEXIST) : result.error;
            report.errorCode = result.dropped ? EEXIST : result.code;
            ++counts_.failed;
        }
    }
    counts_.copied += copied;
    if (copied > 0 || counts_.present != presentBefore) host_.CountsChanged(counts_);
    for (const PendingPhoto& photo : photos) Report(photo.report);
}

void PhotoScanner::ProcessPhoto(const DrivePlace& folder, const std::string& name) {
    PhotoReport report;
    report.source = folder.File(name);
    report.dateOutcome = DateOutcome::Unreadable;

    SourcePhoto source;
    source.path = report.source;
    // Open until the photo is decided: telling it from a file of the same
    // name needs its last bytes too.
    const std::unique_ptr<ByteSource> file = platform_.OpenForReading(report.source);
    if (file) {
        source.file = file.get();
        DateReading reading = ReadCaptureDate(reader_, *file);
        report.day = std::move(reading.day);
        report.dateOutcome = reading.outcome;
        source.info = file->Info();
        // From the open file, already in the cache: no second open to tell
        // this photo from another of the same name.
        source.head = file->Head(kHeadBytes);
    }

    if (!setup_.filter.Passes(report.day)) {
        report.outcome = PhotoOutcome::FilteredOut;
        host_.PhotoDone(report);
        return;
    }

    const DrivePlace destination = setup_.destination.Folder(report.day.FolderName()).File(name);
    ++counts_.found;
    host_.CountsChanged(counts_);

    const TargetChoice choice = ChooseTarget(source, destination);
    if (choice.present) {
        report.target = choice.target;
        report.outcome = PhotoOutcome::AlreadyPresent;
        ++counts_.present;
        host_.CountsChanged(counts_);
        host_.PhotoDone(report);
        return;
    }

    report.target = choice.target.Valid() ? choice.target : destination;
    // Told before the copy, so that a progress display moves while it runs.
    host_.CopyStarting(report);
    if (!choice.target.Valid()) {
        report.outcome = PhotoOutcome::CopyFailed;
        report.error = ErrorText(EEXIST);
        report.errorCode = EEXIST;
        ++counts_.failed;
    } else if (setup_.dryRun) {
        report.outcome = PhotoOutcome::WouldCopy;
        plannedTargets_[report.target] = report.source;
        ++counts_.copied;
        host_.CountsChanged(counts_);
    } else {
        // A photo that takes long to copy is not waited for by those copied
        // before it: they are named first, so that the copied count keeps
        // growing and a power cut during the long copy takes none of them.
        if ((!pending_.empty() || sealed_) && source.info && source.info->size >= limits_.longCopyBytes)
            PublishCopies();
        if (CopyPhoto(report, destination, source)) {
            // Reported when its batch is published.
            if (pending_.size() >= limits_.photos || pendingBytes_ >= limits_.bytes || batch_->Full() ||
                std::chrono::steady_clock::now() - batchStarted_ >= limits_.age)
                SealCopies();
            return;
        }
    }
    Report(report);
}

}  // namespace tagablage
