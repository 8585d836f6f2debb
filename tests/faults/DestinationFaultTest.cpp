// The destination fills up or turns read-only while photos are filed.
#include <gmock/gmock.h>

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
    // Room for about three and a half photos.
    FillWithBallast(dest, 3 * kPhotoBytes + kPhotoBytes / 2);

    const CliRun run = RunCli(card, dest);
    EXPECT_EQ(run.exitCode, 1) << "a failed copy must show in the exit status";
    EXPECT_EQ(run.counts.at("gefunden:"), 10);
    EXPECT_GT(run.counts.at("fehlgeschlagen:"), 0);
    EXPECT_EQ(run.counts.at("kopiert:") + run.counts.at("fehlgeschlagen:"), 10);
    EXPECT_THAT(run.err, HasSubstr("nicht kopiert"));
    EXPECT_THAT(run.err, HasSubstr(std::strerror(ENOSPC)));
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
    // As the kernel does after an error on the disk: the drive stays, but
    // every write is refused from now on.
    run.afterPhoto = [&](int done) {
        if (done == 3) Remount(dest, "ro");
    };
    const ScanCounts counts = run.Run();
    EXPECT_EQ(counts.found, 8u);
    EXPECT_EQ(counts.copied, 3u);
    EXPECT_EQ(counts.failed, 5u);
    ASSERT_EQ(run.Told().size(), 5u);
    EXPECT_THAT(run.Told().front(), HasSubstr(std::strerror(EROFS)));
    EXPECT_EQ(CheckDestination(card, photos, dest), 3);

    Remount(dest, "rw");
    CheckNextRunCompletes(card, photos, dest, 3);
}

TEST_F(FaultTest, ReadOnlyDestinationFromTheStartCopiesNothing) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 3, 64 * 1024);
    const std::string dest = MountTmpfs("dest", "16m");
    Remount(dest, "ro");

    const CliRun run = RunCli(card, dest);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.counts.at("kopiert:"), 0);
    EXPECT_EQ(run.counts.at("fehlgeschlagen:"), 3);
    EXPECT_THAT(run.err, HasSubstr(std::strerror(EROFS)));
    EXPECT_EQ(CheckDestination(card, photos, dest), 0);

    Remount(dest, "rw");
    CheckNextRunCompletes(card, photos, dest, 0);
}

}  // namespace
}  // namespace tagablage::faults
