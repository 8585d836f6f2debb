#include "engine/CardCheck.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/CardSurvey.h"
#include "engine/CardWalk.h"
#include "platform/ErrorText.h"
#include "platform/Fingerprint.h"

namespace tagablage {

namespace {

// Large enough that a photo is a few reads, small enough to stay in cache.
constexpr std::size_t kChunk = 1 << 20;

struct Digest {
    bool whole = false;  // read to its end, as long as it said it was
    Fingerprint hash;
};

bool operator==(const Digest& a, const Digest& b) { return a.whole && b.whole && a.hash == b.hash; }

// Reads the rest of `file` into the hash; whole when `size` bytes came in all.
Digest HashRest(ByteSource& file, FingerprintStream& state, std::uint64_t done, std::uint64_t size,
                std::vector<char>& buffer) {
    buffer.resize(kChunk);
    while (std::size_t got = file.Read(buffer.data(), buffer.size())) {
        state.Add(buffer.data(), got);
        done += got;
    }
    return Digest{done == size, state.Result()};
}

// The card photo as the capture-date reader sees it, hashed on the way:
// the photo is read once, from its start to its end. A skip is read
// through, as its bytes are needed for the hash anyway.
class HashingSource : public ByteSource {
public:
    explicit HashingSource(ByteSource& inner) : inner_(inner) {}

    std::size_t Read(void* buffer, std::size_t n) override {
        const std::size_t got = inner_.Read(buffer, n);
        state_.Add(buffer, got);
        bytes_ += got;
        return got;
    }
    bool Skip(std::uint64_t n) override {
        scratch_.resize(kChunk);
        while (n > 0) {
            const std::size_t got = Read(scratch_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(n, kChunk)));
            if (got == 0) return false;
            n -= got;
        }
        return true;
    }
    std::optional<FileInfo> Info() override { return inner_.Info(); }

    Digest Finish(std::uint64_t size) { return HashRest(inner_, state_, bytes_, size, scratch_); }

private:
    ByteSource& inner_;
    FingerprintStream state_;
    std::uint64_t bytes_ = 0;
    std::vector<char> scratch_;
};

// "IMG_0001_12.jpg" -> 12, with the name it stands for ("img_0001.jpg");
// 0 when the name carries no such number. Numbers as a run writes them:
// no sign, no leading zero.
int NumberOf(const std::string& folded, std::string& photoName) {
    std::size_t dot = folded.rfind('.');
    if (dot == std::string::npos) dot = folded.size();
    const std::size_t bar = folded.rfind('_', dot);
    if (bar == std::string::npos || bar + 1 >= dot || dot - bar - 1 > 6 || folded[bar + 1] == '0') return 0;
    int number = 0;
    for (std::size_t i = bar + 1; i < dot; ++i) {
        if (folded[i] < '0' || folded[i] > '9') return 0;
        number = number * 10 + (folded[i] - '0');
    }
    photoName = folded.substr(0, bar) + folded.substr(dot);
    return number;
}

}  // namespace

// One thread that reads the destination's files while the card is read:
// the two drives work side by side. It only reads files opened for it.
class CardCheck::Reader {
public:
    using Files = std::vector<std::pair<std::unique_ptr<ByteSource>, std::uint64_t>>;  // file, size

    Reader() : thread_([this] { Run(); }) {}
    ~Reader() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    std::future<std::vector<Digest>> Hash(Files files) {
        std::packaged_task<std::vector<Digest>()> task([this, files = std::make_shared<Files>(std::move(files))] {
            std::vector<Digest> digests;
            for (auto& [file, size] : *files) {
                FingerprintStream state;
                digests.push_back(HashRest(*file, state, 0, size, buffer_));
                file->DropCachedPages();
                file.reset();
            }
            return digests;
        });
        std::future<std::vector<Digest>> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(task));
        }
        wake_.notify_one();
        return result;
    }

private:
    void Run() {
        for (;;) {
            std::packaged_task<std::vector<Digest>()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<std::vector<Digest>()>> jobs_;
    bool stop_ = false;
    std::vector<char> buffer_;
    std::thread thread_;  // last: starts once the rest is there
};

CardCheck::CardCheck(FileReader& platform, CheckHost& host, CaptureDateContext& reader, RunSetup setup)
    : platform_(platform), host_(host), reader_(reader), setup_(std::move(setup)) {}

CardCheck::~CardCheck() = default;

bool CardCheck::PhotosSafe() const {
    return !sourceGone_ && !cancelled_ && counts_.leftOut == 0 && counts_.outsidePeriod == 0 &&
           counts_.safe == counts_.photos;
}

CardVerdict CardCheck::Verdict() const {
    if (!PhotosSafe()) return CardVerdict::PhotosNotSafe;
    return counts_.leftOnCard.Total() > 0 ? CardVerdict::OthersOnlyOnCard : CardVerdict::Safe;
}

void CardCheck::CheckCard(const DrivePlace& cardRoot, const DrivePlace& photoFolder) {
    const CardSurveyed rest = SurveyRestOfCard(platform_, cardRoot, photoFolder, host_, counts_.leftOut,
                                               [this] { return host_.CancelRequested(); });
    counts_.leftOnCard.Add(rest.elsewhere);
    if (!rest.whole && !host_.CancelRequested() && !platform_.DirectoryExists(cardRoot)) {
        sourceGone_ = true;
        return;
    }
    CheckFolder(photoFolder);
}

void CardCheck::CheckFolder(const DrivePlace& folder) {
    root_ = folder;

    class Visitor : public CardWalkVisitor {
    public:
        explicit Visitor(CardCheck& check) : check_(check) {}
        void EntryListed() override { check_.host_.EntryListed(); }
        void Photo(const DrivePlace& in, const std::string& name) override { check_.CheckPhoto(in, name); }
        void LeftOut(const DrivePlace& path, LeftOutReason reason, int error) override {
            LeftOutReport report;
            report.path = path;
            report.reason = reason;
            if (error != 0) report.error = ErrorText(error);
            ++check_.counts_.leftOut;
            check_.host_.LeftOut(report);
        }
        void OtherFile(const DrivePlace& in, const FolderEntry& entry) override {
            if (const std::optional<CardFileKind> kind = check_.counts_.leftOnCard.AddFile(in, entry.name))
                check_.host_.LeftOnCard(LeftOnCardReport{in.File(entry.name), *kind});
        }
        bool WalkEnded() override { return check_.sourceGone_ || check_.host_.CancelRequested(); }

    private:
        CardCheck& check_;
    };
    Visitor visitor(*this);
    CardWalk walk(platform_, visitor);
    walk.Walk(folder);
    cancelled_ = host_.CancelRequested();
    // A card pulled out after its last listing shows only here.
    if (walk.SourceGone() || (!cancelled_ && !platform_.DirectoryExists(folder))) sourceGone_ = true;
}

const CardCheck::DayFolder& CardCheck::Folder(const DrivePlace& folder) {
    auto [it, added] = folders_.try_emplace(folder);
    if (!added) return it->second;
    DayFolder& day = it->second;
    const FolderListing listing = platform_.ListFolder(folder);
    // A day the run never filed into holds no copy: each photo is missing.
    day.error = listing.error == ENOENT || listing.error == ENOTDIR ? 0 : listing.error;
    for (const FolderEntry& entry : listing.entries) {
        if (entry.badName) continue;
        const std::string folded = FoldName(entry.name);
        day.byPhotoName[folded].emplace_back(0, entry.name);
        std::string photoName;
        if (const int number = NumberOf(folded, photoName)) day.byPhotoName[photoName].emplace_back(number, entry.name);
    }
    // Its own name first, then NAME_1, NAME_2, ...: the order a run names them in.
    for (auto& [name, files] : day.byPhotoName) std::sort(files.begin(), files.end());
    return day;
}

void CardCheck::Finish(CheckReport& report) {
    switch (report.outcome) {
    case CheckOutcome::Safe: ++counts_.safe; break;
    case CheckOutcome::Missing: ++counts_.missing; break;
    case CheckOutcome::Different: ++counts_.different; break;
    case CheckOutcome::Unreadable: ++counts_.unreadable; break;
    case CheckOutcome::FilteredOut: break;
    }
    host_.PhotoChecked(report);
}

void CardCheck::CheckPhoto(const DrivePlace& folder, const std::string& name) {
    CheckReport report;
    report.source = folder.File(name);
    report.dateOutcome = DateOutcome::Unreadable;

    std::unique_ptr<ByteSource> file = platform_.OpenForReading(report.source);
    const int openError = file ? 0 : errno;
    std::optional<HashingSource> card;
    std::optional<FileInfo> info;
    if (file) {
        // What a run just read is still in memory: the check reads the card.
        file->DropCachedPages();
        card.emplace(*file);
        DateReading reading = ReadCaptureDate(reader_, *card);
        report.day = std::move(reading.day);
        report.dateOutcome = reading.outcome;
        info = file->Info();
    }
    if (!setup_.filter.Passes(report.day)) {
        ++counts_.outsidePeriod;
        report.outcome = CheckOutcome::FilteredOut;
        host_.PhotoChecked(report);
        return;
    }
    ++counts_.photos;

    const DrivePlace dayFolder = setup_.destination.Folder(report.day.FolderName());
    report.target = dayFolder.File(name);
    auto unreadable = [&](const DrivePlace& what, int code) {
        report.outcome = CheckOutcome::Unreadable;
        report.target = what;
        report.errorCode = code != 0 ? code : EIO;
        // A day folder that is a link is not followed: it may lead onto the card.
        report.error = what == dayFolder ? RefusedFolderText(report.errorCode) : ErrorText(report.errorCode);
        Finish(report);
    };

    if (!file || !info) {
        // The card went away, or this photo cannot be read: it is not proven.
        if (!platform_.DirectoryExists(root_)) {
            sourceGone_ = true;
            --counts_.photos;
            return;
        }
        return unreadable(report.source, openError);
    }
    const DayFolder& day = Folder(dayFolder);
    const auto named = day.byPhotoName.find(FoldName(name));
    if (named == day.byPhotoName.end()) {
        if (day.error != 0) return unreadable(dayFolder, day.error);
        report.outcome = CheckOutcome::Missing;
        return Finish(report);
    }

    // Only files of the photo's size can hold its bytes.
    Reader::Files files;
    std::vector<DrivePlace> paths;
    DrivePlace failed;
    int failedCode = 0;
    DrivePlace cardsOwn;  // a file looked at that is the card's photo itself
    report.target = dayFolder.File(named->second.front().second);
    for (const auto& [number, fileName] : named->second) {
        const DrivePlace path = dayFolder.File(fileName);
        const std::optional<FileInfo> there = platform_.GetFileInfo(path);
        if (!there || !there->regular || there->size != info->size) continue;
        // Reached through a link or a mount of the card, it holds the
        // photo's bytes and is gone with them when the card is formatted.
        if (info->SameFileAs(*there)) {
            cardsOwn = path;
            continue;
        }
        std::unique_ptr<ByteSource> copy = platform_.OpenForReading(path);
        if (!copy) {
            if (!failed.Valid()) {
                failed = path;
                failedCode = errno;
            }
            continue;
        }
        // A copy just written is in memory too: read it from the disk.
        copy->DropCachedPages();
        files.emplace_back(std::move(copy), there->size);
        paths.push_back(path);
    }
    if (files.empty()) {
        if (failed.Valid()) return unreadable(failed, failedCode);
        report.outcome = CheckOutcome::Different;
        if (cardsOwn.Valid()) {
            report.target = cardsOwn;
            report.error = kCardsOwnFileText;
        }
        return Finish(report);
    }

    if (!destinationReader_) destinationReader_ = std::make_unique<Reader>();
    std::future<std::vector<Digest>> copies = destinationReader_->Hash(std::move(files));
    const Digest photo = card->Finish(info->size);
    file->DropCachedPages();
    const std::vector<Digest> digests = copies.get();

    if (!photo.whole) {
        if (!platform_.DirectoryExists(root_)) {
            sourceGone_ = true;
            --counts_.photos;
            return;
        }
        return unreadable(report.source, EIO);
    }
    for (std::size_t i = 0; i < digests.size(); ++i) {
        if (digests[i] == photo) {
            report.outcome = CheckOutcome::Safe;
            report.target = paths[i];
            return Finish(report);
        }
    }
    for (std::size_t i = 0; i < digests.size() && !failed.Valid(); ++i) {
        if (!digests[i].whole) {
            failed = paths[i];
            failedCode = EIO;
        }
    }
    if (failed.Valid()) return unreadable(failed, failedCode);
    if (day.error != 0) return unreadable(dayFolder, day.error);
    report.outcome = CheckOutcome::Different;
    report.target = paths.front();
    Finish(report);
}

}  // namespace tagablage
