// The program is killed (SIGKILL) in the middle of a copy or of a batch: no
// partial photo may carry a photo's name, and the next run finishes the job
// and removes what the killed one left behind.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/DurableCopy.h"
#include "tests/faults/EngineRun.h"
#include "tests/faults/FaultFixture.h"

namespace tagablage::faults {
namespace {

namespace fs = std::filesystem;

// True while the process holds a file open for writing below `folder`:
// an unnamed temporary shows as "folder/#inode (deleted)", a named one
// under its hidden name.
bool WritingBelow(pid_t pid, const std::string& folder) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (ec || target.rfind(folder + "/", 0) != 0) continue;
        if (target.find("(deleted)") != std::string::npos ||
            target.find(DurableCopy::kTemporarySuffix) != std::string::npos)
            return true;
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST_F(FaultTest, KilledMidCopyLeavesNoPartialPhoto) {
    const std::string card = Folder("card");
    // Large photos, so that most of the run's time is spent inside copies;
    // enough of them (more than a batch's bytes) that a first batch is
    // published before the last copies.
    constexpr std::size_t kPhotoBytes = 24 * 1024 * 1024;
    const int count = static_cast<int>(BatchLimits{}.bytes / kPhotoBytes) + 2;
    const auto photos = MakeCard(card, count, kPhotoBytes);
    const std::string dest = MountExt4("dest", static_cast<int>(count * kPhotoBytes / (1024 * 1024)) + 160);
    if (dest.empty()) GTEST_SKIP() << "no loop device for an ext4 image";

    const std::string log = Folder("log") + "/cli";
    const pid_t pid = StartCli(card, dest, log);
    // Past the first published photo, inside the copy of a later one.
    const bool inCopy =
        WaitUntil([&] { return fs::exists(dest + "/" + photos[0].day + "/IMG_0001.JPG") && WritingBelow(pid, dest); });
    ::kill(pid, SIGKILL);
    const CliRun killed = WaitCli(pid, log);
    ASSERT_TRUE(inCopy) << "the run ended before a copy could be interrupted";
    ASSERT_EQ(killed.exitCode, -1);

    const int there = CheckDestination(card, photos, dest);
    EXPECT_GE(there, 1);
    EXPECT_LT(there, count);
    CheckNextRunCompletes(card, photos, dest, there);
}

TEST_F(FaultTest, TemporaryOfKilledCopyIsRemovedByNextRun) {
    // Where a file system cannot make unnamed files, a copy writes into a
    // hidden named temporary; a killed run leaves it behind.
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 3, 2 * 1024 * 1024);
    const std::string dest = Folder("dest");

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FaultPlatform platform(card, dest);
        platform.UseNamedTemporaries();
        // Small, slow blocks, so the run is killed in the middle of a copy.
        platform.beforeBlock = [](std::uint64_t, std::size_t& nextBlock) {
            nextBlock = 64 * 1024;
            ::usleep(20 * 1000);
            return 0;
        };
        EngineRun run(platform);
        run.Run();
        std::_Exit(0);
    }
    // The run's own hidden temporary, whatever its name.
    const std::string day = dest + "/" + photos[0].day;
    std::string temporary;
    const bool inCopy = WaitUntil([&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(day, ec)) {
            const std::string name = e.path().filename().string();
            if (name.front() == '.' && name.find(DurableCopy::kTemporarySuffix) != std::string::npos &&
                e.file_size(ec) > 0) {
                temporary = e.path().string();
                return true;
            }
        }
        return false;
    });
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(inCopy) << "no temporary appeared";
    ASSERT_TRUE(fs::exists(temporary)) << "a killed copy leaves its temporary";
    EXPECT_FALSE(fs::exists(dest + "/" + photos[0].day + "/IMG_0001.JPG"));

    // CheckDestination inside finds no temporary left.
    CheckNextRunCompletes(card, photos, dest, 0);
}

// Killed with a batch of copies made but not yet published: none of them has
// a name. Unnamed temporaries go with the process; named ones stay until the
// next run removes them.
class KilledMidBatchTest : public FaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledMidBatchTest, NothingOfTheBatchIsNamed) {
    const bool named = GetParam();
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 6, 256 * 1024);
    const std::string dest = MountExt4("dest", 32);
    if (dest.empty()) GTEST_SKIP() << "no loop device for an ext4 image";

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FaultPlatform platform(card, dest);
        if (named) platform.UseNamedTemporaries();
        EngineRun run(platform);
        // Four photos copied into the batch; the parent kills us here.
        run.afterPhoto = [&](int walked) {
            if (walked != 4) return;
            const char c = 'x';
            (void)!::write(ready[1], &c, 1);
            while (true) ::pause();
        };
        run.Run();
        std::_Exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    const bool reached = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    std::vector<std::string> temporaries;
    for (const std::string& entry : ListTree(dest))
        if (entry.find(DurableCopy::kTemporarySuffix) != std::string::npos) temporaries.push_back(entry);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(reached) << "the run ended before its fourth photo";

    EXPECT_EQ(temporaries.size(), named ? 4u : 0u);
    std::size_t left = 0;
    for (const std::string& entry : ListTree(dest))
        left += entry.find(DurableCopy::kTemporarySuffix) != std::string::npos;
    EXPECT_EQ(left, temporaries.size()) << "named temporaries stay until the next run";
    for (const CardPhoto& photo : photos)
        EXPECT_FALSE(fs::exists(dest + "/" + photo.day + "/" + fs::path(photo.relative).filename().string()));
    // CheckDestination inside finds no temporary left.
    CheckNextRunCompletes(card, photos, dest, 0);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, KilledMidBatchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

// Ctrl-C while a photo is being copied onto a drive without unnamed files
// (exFAT through FUSE, so every copy has a hidden temporary): the first ends
// the run after that photo, the second at once; neither leaves a temporary.
class InterruptTest : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptTest, LeavesOnlyWholePhotosAndNoTemporary) {
    const int interrupts = GetParam();
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 6, 24 * 1024 * 1024);
    const std::string dest = MountDrive(FileSystem::ExfatFuse, "dest", 256);
    if (dest.empty()) return;

    const std::string log = Folder("log") + "/cli";
    const pid_t pid = StartCli(card, dest, log);
    const std::string day = dest + "/" + photos[0].day;
    const bool inCopy = WaitUntil([&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(day, ec))
            if (e.path().filename().string().find(DurableCopy::kTemporarySuffix) != std::string::npos &&
                e.file_size(ec) > 0)
                return true;
        return false;
    });
    for (int i = 0; i < interrupts; ++i) {
        ::kill(pid, SIGINT);
        ::usleep(20 * 1000);
    }
    const CliRun run = WaitCli(pid, log);
    ASSERT_TRUE(inCopy) << "no copy was seen under way";

    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_THAT(run.err, ::testing::HasSubstr("wird nach dem laufenden Foto beendet"));
    if (interrupts == 2) EXPECT_THAT(run.err, ::testing::HasSubstr("wird sofort beendet"));
    // Only exact photos under their names: no temporary, nothing partial.
    const int there = CheckDestination(card, photos, dest);
    EXPECT_LT(there, 6) << "the run was not ended early";
    if (interrupts == 1) EXPECT_GE(there, 1) << "the photo under way is finished";
    CheckNextRunCompletes(card, photos, dest, there);
}

INSTANTIATE_TEST_SUITE_P(CtrlC, InterruptTest, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? std::string("Once") : std::string("Twice"); });

}  // namespace
}  // namespace tagablage::faults
