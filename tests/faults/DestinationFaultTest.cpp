// The destination fills up or turns read-only while photos are filed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/ioctl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/faults/EngineRun.h"
#include "tests/faults/FaultFixture.h"

namespace tagablage::faults {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::size_t kPhotoBytes = 1024 * 1024;

void FillWithBallast(const std::string& drive, std::size_t leaveFree) {
    // Sized from what the file system says is free, so tmpfs and ext4 alike
    // run out partway through the card.
    const std::string path = drive + "/" + FaultTest::kBallast;
    std::ofstream out(path, std::ios::binary);
    std::string block(64 * 1024, 'B');
    while (true) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.flush();
        if (!out) break;
        std::error_code ec;
        const auto space = std::filesystem::space(drive, ec);
        if (ec || space.available <= leaveFree) break;
    }
}

class DestinationFullTest : public FaultTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DestinationFullTest, FillsUpMidRunAndNextRunCompletes) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 10, kPhotoBytes);
    const std::string kind = GetParam();
    const std::string dest = kind == "tmpfs" ? MountTmpfs("dest", "24m") : MountExt4("dest", 32);
    if (dest.empty()) GTEST_SKIP() << "no loop device for an ext4 image";
    // Room for about three and a half photos: the disk fills up while the
    // first batch is still being copied, before any photo has a name.
    FillWithBallast(dest, 3 * kPhotoBytes + kPhotoBytes / 2);

    const CliRun run = RunCli(card, dest);
    EXPECT_EQ(run.exitCode, 1) << "a failed copy must show in the exit status";
    // The run ends at the first copy the full disk refuses, with one
    // message for the cause and none for each photo.
    EXPECT_LT(run.counts.at("gefunden:"), 10);
    EXPECT_GT(run.counts.at("fehlgeschlagen:"), 0);
    EXPECT_EQ(run.counts.at("kopiert:") + run.counts.at("fehlgeschlagen:"), run.counts.at("gefunden:"));
    EXPECT_THAT(run.err, Not(HasSubstr("nicht kopiert:")));
    EXPECT_THAT(run.err, HasSubstr(std::string("in ZIEL kann nicht kopiert werden: ") + std::strerror(ENOSPC)));
    const int there = CheckDestination(card, photos, dest);
    EXPECT_EQ(there, run.counts.at("kopiert:")) << "the count claims more than was copied";
    EXPECT_GT(there, 0);

    // The user makes room; the next run files the rest.
    std::filesystem::remove(dest + "/" + kBallast);
    CheckNextRunCompletes(card, photos, dest, there);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, DestinationFullTest, ::testing::Values("tmpfs", "ext4"));

TEST_F(FaultTest, DestinationTurnsReadOnlyMidRun) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 8, 64 * 1024);
    const std::string dest = MountTmpfs("dest", "16m");

    FaultPlatform platform(card, dest);
    EngineRun run(platform);
    // Right after a batch was published: with copies still open for
    // writing, the file system could not be made read-only (the disk
    // failing under a pending batch is a test of its own).
    run.limits.photos = 3;
    // A remount cannot wait for a batch being proved, whose unnamed copies
    // are still open: here the batches are named as soon as they are full.
    platform.SetVerifyCopies(false);
    // As the kernel does after an error on the disk: the drive stays, but
    // every write is refused from now on.
    run.afterPhoto = [&](int walked) {
        if (walked == 3) Remount(dest, "ro");
    };
    const ScanCounts counts = run.Run();
    // The first refused copy ends the run: one cause, not one message for
    // each of the five photos left.
    EXPECT_EQ(counts.found, 4u);
    EXPECT_EQ(counts.copied, 3u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_TRUE(run.Told().empty());
    EXPECT_EQ(run.DestinationFault(), EROFS);
    EXPECT_EQ(CheckDestination(card, photos, dest), 3);

    Remount(dest, "rw");
    CheckNextRunCompletes(card, photos, dest, 3);
}

// The flush of a batch's data fails: a fault of the disk, which ends the run
// with one message. None of the batch's photos gets a name; those named in
// the batch before stay copied.
class BatchFlushFailsTest : public FaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BatchFlushFailsTest, NothingOfTheBatchIsNamedAndNextRunCompletes) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 10, 256 * 1024);
    const std::string dest = MountExt4("dest", 32);
    if (dest.empty()) GTEST_SKIP() << "no loop device for an ext4 image";

    FaultPlatform platform(card, dest);
    if (GetParam()) platform.UseNamedTemporaries();
    int flushes = 0;
    platform.beforeFlush = [&] { return ++flushes == 2 ? EIO : 0; };
    EngineRun run(platform);
    run.limits.photos = 4;
    const ScanCounts counts = run.Run();

    EXPECT_EQ(flushes, 2) << "nothing is flushed onto the disk after it failed";
    EXPECT_EQ(run.DestinationFault(), EIO);
    EXPECT_EQ(counts.found, 8u);
    EXPECT_EQ(counts.copied, 4u);
    EXPECT_EQ(counts.failed, 4u);
    EXPECT_THAT(run.Told(), ::testing::IsEmpty()) << "one message for the cause, none for each photo";
    // No name and no temporary of the failed batch is left.
    EXPECT_EQ(CheckDestination(card, photos, dest), 4);
    CheckNextRunCompletes(card, photos, dest, 4);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, BatchFlushFailsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST_F(FaultTest, DestinationDiskFailsWithABatchPending) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 8, 128 * 1024);
    const std::string dest = MountExt4("dest", 32);
    if (dest.empty()) GTEST_SKIP() << "no loop device for an ext4 image";

    FaultPlatform platform(card, dest);
    EngineRun run(platform);
    run.limits.photos = 3;
    // Photos 1 to 3 are named once the second batch is full; photos 4 to 6
    // are copied, not yet named, when the disk goes as their data is about
    // to be flushed: ext4's "going down" request fails every access from
    // then on with EIO, the flush itself included.
    int flushes = 0;
    platform.beforeFlush = [&] {
        if (++flushes != 2) return 0;
        const int fd = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_GE(fd, 0);
        unsigned int flags = 0x2;  // do not flush the journal
        EXPECT_EQ(::ioctl(fd, _IOR('X', 125, unsigned int), &flags), 0) << std::strerror(errno);
        ::close(fd);
        return 0;
    };
    const ScanCounts counts = run.Run();
    EXPECT_EQ(run.DestinationFault(), EIO);
    EXPECT_EQ(counts.found, 6u);
    EXPECT_EQ(counts.copied, 3u);
    EXPECT_EQ(counts.failed, 3u);
    EXPECT_THAT(run.Told(), ::testing::IsEmpty());

    // The disk comes back as it was on the platter: the published photos,
    // whole, and nothing of the rest.
    ASSERT_EQ(::umount2(dest.c_str(), 0), 0) << std::strerror(errno);
    MountExt4Again("dest");
    EXPECT_EQ(CheckDestination(card, photos, dest), 3);
    CheckNextRunCompletes(card, photos, dest, 3);
}

// A batch holds an open file for each copy waiting: under a low limit of
// open files it is published early rather than failing the copies beyond.
TEST_F(FaultTest, ALowOpenFileLimitPublishesEarlyAndFailsNoCopy) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 60, 16 * 1024);
    const std::string dest = Folder("dest");

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{before};
    struct rlimit low = before;
    low.rlim_cur = 48;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0) << std::strerror(errno);

    FaultPlatform platform(card, dest);
    EngineRun run(platform);
    const ScanCounts counts = run.Run();
    EXPECT_EQ(counts.found, 60u);
    EXPECT_EQ(counts.copied, 60u);
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_THAT(run.Told(), ::testing::IsEmpty());
    EXPECT_EQ(CheckDestination(card, photos, dest), 60);
}

TEST_F(FaultTest, ReadOnlyDestinationFromTheStartCopiesNothing) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 3, 64 * 1024);
    const std::string dest = MountTmpfs("dest", "16m");
    Remount(dest, "ro");

    const CliRun run = RunCli(card, dest);
    EXPECT_EQ(run.exitCode, 1);
    // Found out before the first photo: said once, nothing tried.
    EXPECT_EQ(run.counts.at("gefunden:"), 0);
    EXPECT_EQ(run.counts.at("kopiert:"), 0);
    EXPECT_EQ(run.counts.at("fehlgeschlagen:"), 0);
    EXPECT_EQ(run.err, std::string("tagablage-cli: in ZIEL kann nicht kopiert werden: ") + std::strerror(EROFS) +
                           ": der Lauf wurde beendet, nicht alle Fotos wurden kopiert\n");
    EXPECT_EQ(CheckDestination(card, photos, dest), 0);

    Remount(dest, "rw");
    CheckNextRunCompletes(card, photos, dest, 0);
}

}  // namespace
}  // namespace tagablage::faults
