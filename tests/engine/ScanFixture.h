// A card folder and a destination folder in a fresh temporary folder, seen
// by the engine as drives S: and D:, with a host that records what the walk
// tells it and a platform that counts calls and can fail copies.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/PhotoScan.h"
#include "platform/DriveMappedPlatform.h"
#include "tests/support/ExifBuilder.h"
#include "tests/support/HookedPlatform.h"
#include "tests/support/TempDir.h"

namespace tagablage::test {

namespace fs = std::filesystem;

class TestHost : public ScanHost {
public:
    bool CancelRequested() const override { return cancel; }
    void EntryListed() override { ++entriesListed; }
    void CopyStarting(const PhotoReport&) override { ++copiesStarting; }
    void CountsChanged(const ScanCounts& counts) override {
        shownFound = counts.found;
        shownCopied = counts.copied;
        shownPresent = counts.present;
    }
    void AfterPhoto() override {
        ++photoRounds;
        if (afterPhoto) afterPhoto();
    }
    bool CopyFailed(const PhotoReport& report) override {
        failures.push_back(report);
        return stopOnFailure;
    }
    void PhotoDone(const PhotoReport& report) override { done.push_back(report); }
    void LeftOut(const LeftOutReport& report) override { leftOut.push_back(report); }
    void LeftOnCard(const LeftOnCardReport& report) override { onCard.push_back(report); }
    bool AbortRequested() const override { return abort; }

    // Names of the photos reported with an outcome, in walk order.
    std::vector<std::string> Reported(PhotoOutcome outcome) const {
        std::vector<std::string> names;
        for (const PhotoReport& r : done)
            if (r.outcome == outcome) names.push_back(r.source.Name());
        return names;
    }

    // The run the fields below make.
    RunSetup Setup() const { return RunSetup{filter, DrivePlace(destDrive + destPath), dryRun}; }

    DateFilter filter;
    std::string destDrive = "D:\\";
    std::string destPath;
    bool cancel = false;
    bool dryRun = false;
    bool stopOnFailure = false;
    std::uint32_t shownFound = 0, shownCopied = 0, shownPresent = 0;
    int photoRounds = 0;
    int entriesListed = 0, copiesStarting = 0;
    std::function<void()> afterPhoto;
    std::vector<PhotoReport> failures, done;
    std::vector<LeftOutReport> leftOut;
    std::vector<LeftOnCardReport> onCard;
    bool abort = false;
};

// Counts the bytes read through an open photo.
class CountingSource : public ByteSource {
public:
    CountingSource(std::unique_ptr<ByteSource> inner, std::uint64_t& bytesRead)
        : inner_(std::move(inner)), bytesRead_(bytesRead) {}
    std::size_t Read(void* buffer, std::size_t n) override {
        const std::size_t got = inner_->Read(buffer, n);
        bytesRead_ += got;
        return got;
    }
    bool Skip(std::uint64_t n) override { return inner_->Skip(n); }
    std::optional<FileInfo> Info() override { return inner_->Info(); }
    int Descriptor() const override { return inner_->Descriptor(); }

private:
    std::unique_ptr<ByteSource> inner_;
    std::uint64_t& bytesRead_;
};

// The real file services, counting what the engine asks of them; copies of
// sources whose name is in `failNames` fail as on a full disk. The copy
// hooks are this class's own: set `atFlush` and `flushError`, not them.
class CountingPlatform : public HookedPlatform {
public:
    explicit CountingPlatform(std::vector<DriveEntry> drives) : HookedPlatform(std::move(drives)) {
        refuseCopy = [this](const std::string& source, const std::string&) -> std::optional<std::string> {
            ++copyCalls;
            if (failNames.count(source.substr(source.rfind('\\') + 1))) return "No space left on device";
            return std::nullopt;
        };
        beforeFlush = [this] {
            ++flushes;
            if (atFlush) atFlush();
            return flushError;
        };
    }

    std::optional<FileInfo> GetFileInfo(const DrivePlace& path) override {
        ++fileInfoCalls;
        return DriveMappedPlatform::GetFileInfo(path);
    }
    bool SameContent(const DrivePlace& a, const DrivePlace& b) override {
        ++sameContentCalls;
        return DriveMappedPlatform::SameContent(a, b);
    }
    std::unique_ptr<ByteSource> OpenForReading(const DrivePlace& path) override {
        std::unique_ptr<ByteSource> file = DriveMappedPlatform::OpenForReading(path);
        if (!file) return nullptr;
        return std::make_unique<CountingSource>(std::move(file), bytesRead);
    }
    void RemoveStaleTemporaries(const DrivePlace& folder) override {
        tidied.push_back(folder.Text());
        DriveMappedPlatform::RemoveStaleTemporaries(folder);
    }

    int fileInfoCalls = 0, sameContentCalls = 0, copyCalls = 0, flushes = 0;
    int flushError = 0;             // fails every flush of copied data with it
    std::function<void()> atFlush;  // runs as a batch is about to be published
    std::uint64_t bytesRead = 0;
    std::set<std::string> failNames;
    std::vector<std::string> tidied;
};

// A JPEG beginning with the date text in IFD0 (none: no EXIF block), then
// `payload`, which makes photos of one date differ.
inline Bytes PhotoBytes(const std::string& date, const std::string& payload) {
    ExifBlock block(true);
    if (date.empty()) {
        block.Raw(0, "JFIF\0\0");
    } else {
        block.Ifd(8, {{0x9003, 100}}).Text(100, date + " 12:00:00");
    }
    Bytes bytes = Jpeg(block.Window());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

class ScanTest : public ::testing::Test {
protected:
    ScanTest()
        : root_(temp_.path()),
          platform_({DriveEntry{'D', root_ + "/dest", DriveKind::Fixed, "dest (D:)", DriveIcon::HardDisk},
                     DriveEntry{'S', root_ + "/card", DriveKind::Removable, "CARD (S:)", DriveIcon::SdCard}}) {
        fs::create_directories(root_ + "/card");
        fs::create_directories(root_ + "/dest");
    }

    ScanCounts Run(const std::string& folder = "S:\\") {
        PhotoScanner scanner(platform_, host_, reader_, host_.Setup());
        scanner.ScanFolder(folder);
        return scanner.Counts();
    }

    std::string Card(const std::string& rel) const { return root_ + "/card/" + rel; }
    std::string Dest(const std::string& rel) const { return root_ + "/dest/" + rel; }

    // Writes a photo on the card; date "yyyy:mm:dd" or empty for none.
    void Photo(const std::string& rel, const std::string& date, const std::string& payload = "") {
        WriteBytes(Card(rel), PhotoBytes(date, payload.empty() ? rel : payload));
    }
    // Every file below the destination, relative and sorted.
    std::vector<std::string> DestFiles() const {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root_ + "/dest"))
            if (!e.is_directory()) files.push_back(fs::relative(e.path(), root_ + "/dest").string());
        std::sort(files.begin(), files.end());
        return files;
    }

    TempDir temp_;
    std::string root_;
    CountingPlatform platform_;
    TestHost host_;
    CaptureDateContext reader_;
};

}  // namespace tagablage::test
