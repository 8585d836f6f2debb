#include "engine/PhotoScan.h"

#include <cerrno>
#include <cstring>

namespace tagablage {

namespace {

// Far more than a card ever clashes with; only keeps a destination that
// claims to hold every name from being probed forever.
constexpr int kMaxNameNumber = 9999;

// Byte-wise comparison over at most ten characters; a terminator ends it.
int CompareKey(const char* dateFolder, const char* key) {
    return std::strncmp(dateFolder, key, 10);
}

// "D:\x\IMG_0001.JPG", 2 -> "D:\x\IMG_0001_2.JPG"
std::string NumberedName(const std::string& path, int number) {
    const std::size_t nameStart = path.rfind('\\') + 1;  // npos + 1 == 0
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) dot = path.size();
    return path.substr(0, dot) + "_" + std::to_string(number) + path.substr(dot);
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

PhotoScanner::PhotoScanner(Platform& platform, ScanHost& host, CaptureDateContext& reader, BatchLimits limits)
    : platform_(platform), host_(host), reader_(reader), limits_(limits) {}

void PhotoScanner::StepSearchBar() {
    ScanBar& bar = host_.SearchBar();
    bar.SetPosition(bar.Position() < bar.Max() ? bar.Position() + 1 : 0);
}

void PhotoScanner::StepCopyBar() {
    ScanBar& bar = host_.CopyBar();
    bar.SetPosition(bar.Position() < bar.Max() ? bar.Position() + 1 : 0);
}

void PhotoScanner::ScanFolder(const std::string& folder) {
    WalkFolder(folder);
    PublishCopies();
    // A folder that cannot be listed counts as empty, so a card pulled out
    // between two folders would end the walk without a word; the user, about
    // to format the card, must hear that photos were passed over.
    sourceGone_ = !host_.CancelRequested() && !stopRequested_ && !platform_.DirectoryExists(folder);
}

void PhotoScanner::WalkFolder(const std::string& folder) {
    for (const FolderEntry& entry : platform_.EnumerateFolder(folder)) {
        StepSearchBar();
        const std::string folded = FoldName(entry.name);
        if (entry.isFolder) {
            // Hidden folders (.thumbnails) and the recycle bins of cameras
            // and of Windows (Recycled, RECYCLER) hold no new photos.
            if (!entry.name.empty() && entry.name[0] != '.' && folded.rfind("recycle", 0) != 0) {
                WalkFolder(folder + entry.name + "\\");
            }
        } else if (IsPhotoName(entry.name)) {
            ProcessPhoto(folder, entry.name);
            host_.ProcessMessages();
        }
        if (host_.CancelRequested() || stopRequested_) return;
    }
}

bool PhotoScanner::SamePhoto(const std::string& source, const std::optional<FileInfo>& sourceInfo,
                             const std::string& candidate, const FileInfo& candidateInfo) {
    if (!candidateInfo.regular) return false;
    if (sourceInfo) {
        if (sourceInfo->size != candidateInfo.size) return false;
        // Our copies keep the modification time.
        if (sourceInfo->mtimeNs == candidateInfo.mtimeNs) return true;
    }
    return platform_.SameContent(source, candidate);
}

PhotoScanner::TargetChoice PhotoScanner::ChooseTarget(const std::string& source,
                                                      const std::string& destination,
                                                      const std::optional<FileInfo>& sourceInfo) {
    std::string candidate = destination;
    for (int number = 1;; ++number) {
        // A copy waiting for this very name decides as if it were there: it
        // is published first. (While publishing, a clash is met by naming.)
        if (!publishing_ && pendingTargets_.count(candidate)) PublishCopies();
        const std::optional<FileInfo> there = platform_.GetFileInfo(candidate);
        if (!there) return {false, candidate};
        if (SamePhoto(source, sourceInfo, candidate, *there)) return {true, candidate};
        if (number > kMaxNameNumber) return {false, ""};
        candidate = NumberedName(destination, number);
    }
}

bool PhotoScanner::CopyPhoto(PhotoReport& report, const std::string& destination,
                             const std::optional<FileInfo>& sourceInfo) {
    // A copy cut short in an earlier run may have left a temporary file in
    // this folder; tidy it once per run, before the first copy into it.
    const std::string folder = report.target.substr(0, report.target.rfind('\\') + 1);
    if (cleanedFolders_.insert(folder).second) platform_.RemoveStaleTemporaries(folder);

    if (!batch_) batch_ = platform_.StartCopyBatch();
    const CopyResult result = batch_->Add(report.source, report.target);
    if (!result.ok) {
        report.outcome = PhotoOutcome::CopyFailed;
        report.error = result.error;
        ++counts_.failed;
        return false;
    }
    pending_.push_back(PendingPhoto{report, destination, sourceInfo});
    pendingTargets_.insert(report.target);
    pendingBytes_ += sourceInfo ? sourceInfo->size : 0;
    return true;
}

void PhotoScanner::Report(const PhotoReport& report) {
    if (report.outcome == PhotoOutcome::CopyFailed && !stopRequested_ && host_.CopyFailed(report)) {
        stopRequested_ = true;
    }
    host_.PhotoDone(report);
}

void PhotoScanner::PublishCopies() {
    if (pending_.empty()) return;
    std::vector<PendingPhoto> photos = std::move(pending_);
    pending_.clear();
    pendingTargets_.clear();
    pendingBytes_ = 0;

    // A name taken since it was chosen: decide again as for a new photo.
    publishing_ = true;
    const std::vector<CopyBatch::Published> results =
        batch_->Publish([&](std::size_t index, const std::string&) -> std::string {
            PendingPhoto& photo = photos[index];
            const TargetChoice choice = ChooseTarget(photo.report.source, photo.destination, photo.sourceInfo);
            if (choice.present) {
                photo.present = true;
                photo.report.target = choice.target;
            }
            return choice.present ? std::string() : choice.target;
        });
    publishing_ = false;

    std::uint32_t copied = 0;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        PhotoReport& report = photos[i].report;
        const CopyBatch::Published& result = results[i];
        if (result.dropped && photos[i].present) {
            report.outcome = PhotoOutcome::AlreadyPresent;
            ++counts_.present;
            continue;
        }
        report.target = result.target;
        if (result.ok) {
            report.outcome = PhotoOutcome::Copied;
            ++copied;
        } else {
            report.outcome = PhotoOutcome::CopyFailed;
            report.error = result.dropped ? std::strerror(EEXIST) : result.error;
            ++counts_.failed;
        }
    }
    if (copied > 0) {
        counts_.copied += copied;
        host_.ShowCopiedCount(counts_.copied);
    }
    for (const PendingPhoto& photo : photos) Report(photo.report);
}

void PhotoScanner::ProcessPhoto(const std::string& folder, const std::string& name) {
    PhotoReport report;
    report.source = folder + name;
    DateFolderText dateFolder;
    std::memcpy(dateFolder, kNoDateFolder, sizeof dateFolder);

    std::optional<FileInfo> sourceInfo;
    if (std::unique_ptr<ByteSource> file = platform_.OpenForReading(report.source)) {
        ReadCaptureDate(reader_, *file, dateFolder);
        sourceInfo = file->Info();
    }
    report.dated = dateFolder[0] != 'Y';

    // An undated photo passes every filter.
    if (report.dated) {
        const FilterKeys& keys = host_.Keys();
        if ((host_.FromSwitch() && CompareKey(dateFolder, keys.From) < 0) ||
            (host_.ToSwitch() && CompareKey(dateFolder, keys.To) > 0) ||
            (host_.TodaySwitch() && CompareKey(dateFolder, keys.Today) != 0)) {
            report.outcome = PhotoOutcome::FilteredOut;
            host_.PhotoDone(report);
            return;
        }
    }

    // A zero byte in the date text ends DateFolder early, as it always has.
    const std::string destination = host_.DestDrive() + host_.DestPath() + dateFolder + name;
    ++counts_.found;
    host_.ShowFoundCount(counts_.found);

    const TargetChoice choice = ChooseTarget(report.source, destination, sourceInfo);
    if (choice.present) {
        report.target = choice.target;
        report.outcome = PhotoOutcome::AlreadyPresent;
        ++counts_.present;
        host_.PhotoDone(report);
        return;
    }

    // The bar shows activity, so it steps before the copy.
    StepCopyBar();
    report.target = choice.target;
    if (report.target.empty()) {
        report.target = destination;
        report.outcome = PhotoOutcome::CopyFailed;
        report.error = std::strerror(EEXIST);
        ++counts_.failed;
    } else if (host_.DryRun()) {
        report.outcome = PhotoOutcome::WouldCopy;
        ++counts_.copied;
        host_.ShowCopiedCount(counts_.copied);
    } else if (CopyPhoto(report, destination, sourceInfo)) {
        // Reported when its batch is published.
        if (pending_.size() >= limits_.photos || pendingBytes_ >= limits_.bytes) PublishCopies();
        return;
    }
    Report(report);
}

}  // namespace tagablage
