// A destination that silently alters what is written to it, and a card that
// returns other bytes when read again: corrupting-fs, a FUSE passthrough of
// the tests' own, flips a byte on the way. Every altered copy must be found
// by reading it back, copied again once, and reported when it stays wrong;
// nothing that differs from the card may carry a photo's name. The kernel
// keeps the copies' pages as they were written (--keep-cache), so only a
// read-back that drops them finds the flipped byte.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/faults/FaultFixture.h"

namespace tagablage::faults {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kMismatch = "Die Kopie weicht vom Foto auf der Karte ab";
// Several FUSE writes per photo, so the flipped byte is in the middle of one.
constexpr std::size_t kPhotoBytes = 300 * 1024;
constexpr int kPhotos = 6;
// The fourth photo of a card is the Fujifilm sample, the only one whose
// header names that maker: it picks that photo's copies, whatever the
// temporaries they are written into are called.
constexpr const char* kFujifilm = "FUJIFILM";
constexpr const char* kChosenPhoto = "IMG_0004.JPG";

class CorruptionTest : public FaultTest {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped()) return;
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) GTEST_SKIP() << "Corruption tests skipped: /dev/fuse: " << std::strerror(errno);
        ::close(fuse);
        card_ = Folder("card");
        photos_ = MakeCard(card_, kPhotos, kPhotoBytes);
        ASSERT_THAT(photos_[3].relative, EndsWith(kChosenPhoto));
        ASSERT_THAT(ReadFile(card_ + "/" + photos_[3].relative).substr(0, 4096), HasSubstr(kFujifilm));
    }

    // Mounts corrupting-fs with `options` over `backing` (the disk the
    // copies land on, or a card) on a fresh folder; returns that folder,
    // empty on failure. Alterations() counts for the last one mounted.
    std::string MountCorrupting(const std::string& name, const std::string& backing,
                                const std::vector<std::string>& options) {
        log_ = Folder("logs") + "/" + name + ".log";
        std::vector<std::string> args{TAGABLAGE_CORRUPTING_FS};
        args.insert(args.end(), options.begin(), options.end());
        const std::string mountPoint = Folder(name);
        args.insert(args.end(), {"--log", log_, backing, mountPoint, "-f"});
        return MountFuseDaemon(args, mountPoint) ? mountPoint : std::string();
    }

    // How many times corrupting-fs has altered data so far.
    int Alterations() const {
        std::istringstream lines(ReadFile(log_));
        std::string line;
        int n = 0;
        while (std::getline(lines, line)) n += !line.empty();
        return n;
    }

    // The files of the disk named after the chosen photo, under any day
    // and with any counter (IMG_0004_1.JPG).
    std::vector<std::string> NamedAfterChosen(const std::string& disk) const {
        std::vector<std::string> found;
        for (const std::string& entry : ListTree(disk))
            if (fs::path(entry).filename().string().rfind("IMG_0004", 0) == 0) found.push_back(entry);
        return found;
    }

    std::string card_;
    std::vector<CardPhoto> photos_;
    std::string log_;
};

// The tool itself: the cache keeps the true bytes written, the disk and a
// read once the cache is dropped get the flipped one; the card's first open
// reads true, the next ones not.
TEST_F(CorruptionTest, CorruptingFsAltersOnlyWhatReachesTheDisk) {
    const std::string disk = Folder("disk");
    const std::string dest = MountCorrupting("dest", disk, {"--keep-cache", "--name", "*.JPG", "--times", "1"});
    ASSERT_FALSE(dest.empty());
    const std::string photo = ReadFile(card_ + "/" + photos_[0].relative);
    for (const char* name : {"first.JPG", "second.JPG", "other.txt"}) {
        const int fd = ::open((dest + "/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name << ": " << std::strerror(errno);
        ASSERT_EQ(::write(fd, photo.data(), photo.size()), static_cast<ssize_t>(photo.size()));
        ASSERT_EQ(::fsync(fd), 0);
        std::string cached(photo.size(), '\0'), fromDisk(photo.size(), '\0');
        EXPECT_EQ(::pread(fd, cached.data(), cached.size(), 0), static_cast<ssize_t>(cached.size()));
        ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
        EXPECT_EQ(::pread(fd, fromDisk.data(), fromDisk.size(), 0), static_cast<ssize_t>(fromDisk.size()));
        ::close(fd);
        const bool altered = std::string(name) == "first.JPG";
        SCOPED_TRACE(name);
        EXPECT_TRUE(cached == photo) << "the page cache is to keep what was written";
        EXPECT_EQ(fromDisk == photo, !altered);
        EXPECT_EQ(ReadFile(disk + "/" + name) == photo, !altered);
    }
    EXPECT_EQ(Alterations(), 1);

    const std::string flaky = MountCorrupting("flaky", card_, {"--card", "--name", "IMG_0001.JPG"});
    ASSERT_FALSE(flaky.empty());
    EXPECT_EQ(ReadFile(flaky + "/" + photos_[0].relative), photo) << "the first open is to read true";
    EXPECT_NE(ReadFile(flaky + "/" + photos_[0].relative), photo);
    EXPECT_EQ(ReadFile(flaky + "/" + photos_[1].relative), ReadFile(card_ + "/" + photos_[1].relative));
    EXPECT_EQ(ReadFile(card_ + "/" + photos_[0].relative), photo) << "the card itself is never changed";
}

TEST_F(CorruptionTest, CopyAlteredOnceIsCaughtAndCopiedAgain) {
    const std::string disk = Folder("disk");
    const std::string dest = MountCorrupting("dest", disk, {"--keep-cache", "--data", kFujifilm, "--times", "1"});
    ASSERT_FALSE(dest.empty());

    CliRun run = RunCli(card_, dest);
    EXPECT_EQ(Alterations(), 1) << "the disk did not alter the copy: the test shows nothing";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.counts["gefunden:"], kPhotos);
    EXPECT_EQ(run.counts["kopiert:"], kPhotos);
    EXPECT_EQ(run.counts["fehlgeschlagen:"], 0);
    EXPECT_THAT(run.err, Not(HasSubstr(kMismatch)));
    // What is on the disk, not what the page cache kept of the writes.
    EXPECT_EQ(CheckDestination(card_, photos_, disk), kPhotos);
}

TEST_F(CorruptionTest, CopyThatStaysWrongIsReportedAndNeverNamed) {
    const std::string disk = Folder("disk");
    const std::string dest = MountCorrupting("dest", disk, {"--keep-cache", "--data", kFujifilm});
    ASSERT_FALSE(dest.empty());

    CliOptions options;
    options.arguments = {"--json"};
    const CliRun run = RunCli(card_, dest, options);
    // The first copy and one more from the card, no further attempts.
    EXPECT_EQ(Alterations(), 2);
    EXPECT_EQ(run.exitCode, 1) << "a photo that could not be copied right must show in the exit status";
    EXPECT_THAT(run.err, HasSubstr(kMismatch));
    const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << "no JSON document:\n" << run.out;
    EXPECT_EQ(report["counts"]["found"], kPhotos);
    EXPECT_EQ(report["counts"]["copied"], kPhotos - 1);
    EXPECT_EQ(report["counts"]["failed"], 1);
    EXPECT_EQ(report["failed"].size(), 1u) << report.dump(2);
    if (!report["failed"].empty()) {
        const nlohmann::json& failed = report["failed"][0];
        EXPECT_THAT(failed.value("source", ""), EndsWith(photos_[3].relative));
        EXPECT_EQ(failed.value("reason", ""), kMismatch);
        EXPECT_EQ(failed.value("error", ""), "mismatch");
    }

    // No name for the altered copy, no temporary left, the rest exact.
    EXPECT_THAT(NamedAfterChosen(disk), ::testing::IsEmpty());
    EXPECT_EQ(CheckDestination(card_, photos_, disk), kPhotos - 1);
}

// What turning the read-back off gives up: the altered copy is filed.
TEST_F(CorruptionTest, WithoutVerifyingTheAlteredCopyIsFiled) {
    const std::string disk = Folder("disk");
    const std::string dest = MountCorrupting("dest", disk, {"--data", kFujifilm});
    ASSERT_FALSE(dest.empty());

    CliOptions options;
    options.arguments = {"--no-verify"};
    CliRun run = RunCli(card_, dest, options);
    EXPECT_EQ(Alterations(), 1);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.counts["kopiert:"], kPhotos);
    const std::vector<std::string> named = NamedAfterChosen(disk);
    ASSERT_EQ(named.size(), 1u);
    const std::string copy = ReadFile(disk + "/" + named[0]);
    const std::string photo = ReadFile(card_ + "/" + photos_[3].relative);
    ASSERT_EQ(copy.size(), photo.size());
    int differing = 0;
    for (std::size_t i = 0; i < copy.size(); ++i) differing += copy[i] != photo[i];
    EXPECT_EQ(differing, 1);
}

// The card gave a photo's true bytes when it was copied and other bytes
// now: the card check must call that photo different, and only that one.
TEST_F(CorruptionTest, CardCheckReportsCardThatReadsDifferentlyNow) {
    const std::string dest = Folder("dest");
    const CliRun copied = RunCli(card_, dest);
    ASSERT_EQ(copied.exitCode, 0) << copied.err;

    CliOptions check;
    check.arguments = {"--check"};
    const CliRun trueCard = RunCli(card_, dest, check);
    EXPECT_EQ(trueCard.exitCode, 0) << "the card check fails on a card and its exact copy:\n"
                                    << trueCard.out << trueCard.err;

    const std::string flaky = MountCorrupting("flaky", card_, {"--card", "--name", "IMG_0002.JPG", "--after", "0"});
    ASSERT_FALSE(flaky.empty());
    const CliRun run = RunCli(flaky, dest, check);
    EXPECT_GE(Alterations(), 1) << "the card never returned other bytes: the test shows nothing";
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::string said = run.out + run.err;
    EXPECT_THAT(said, HasSubstr("IMG_0002.JPG"));
    for (const char* same : {"IMG_0001.JPG", "IMG_0003.JPG", "IMG_0006.JPG"})
        EXPECT_THAT(said, Not(HasSubstr(same))) << "an exact copy is reported";
}

}  // namespace
}  // namespace tagablage::faults
