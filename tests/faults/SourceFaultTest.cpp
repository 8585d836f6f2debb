// The card lets the program down: a photo it cannot read, a card that is
// unmounted or pulled out while photos are filed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/ioctl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/CardCheck.h"
#include "tests/faults/EngineRun.h"
#include "tests/faults/FaultFixture.h"

namespace tagablage::faults {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

// ext4's "going down" request: from now on every access fails with EIO, as
// when the device behind the file system is gone.
constexpr unsigned long kExt4Shutdown = _IOR('X', 125, unsigned int);
constexpr unsigned int kShutdownNoLogFlush = 0x2;

TEST_F(FaultTest, UnreadablePhotoIsReportedAndCopiedOnceReadable) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 5, 64 * 1024);
    const std::string dest = Folder("dest");
    const std::string locked = card + "/" + photos[2].relative;
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

    // Root reads any file; the program runs as a user would.
    const CliRun run = RunCli(card, dest, CliOptions{.asUser = true});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.counts.at("gefunden:"), 5);
    EXPECT_EQ(run.counts.at("kopiert:"), 4);
    EXPECT_EQ(run.counts.at("fehlgeschlagen:"), 1);
    EXPECT_THAT(run.err, HasSubstr("IMG_0003.JPG"));
    EXPECT_THAT(run.err, HasSubstr(std::strerror(EACCES)));
    EXPECT_EQ(CheckDestination(card, photos, dest), 4);
    // Its day folder is unknown: no empty placeholder folder is made for it.
    EXPECT_FALSE(std::filesystem::exists(dest + "/YYYY-MM-DD"));

    ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
    CheckNextRunCompletes(card, photos, dest, 4);
}

class CardGoneTest : public FaultTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CardGoneTest, MidRunIsReportedAndNextRunCompletes) {
    const std::string card = MountExt4("card", 16);
    if (card.empty()) GTEST_SKIP() << "no loop device for an ext4 image";
    const auto photos = MakeCard(card, 8, 128 * 1024, {"100CANON", "101CANON"});
    ::sync();
    const std::string dest = Folder("dest");
    const std::string how = GetParam();

    FaultPlatform platform(card, dest);
    EngineRun run(platform);
    // Inside the first folder, with two of its photos still to go.
    run.afterPhoto = [&](int done) {
        if (done != 2) return;
        if (how == "unmounted") {
            ASSERT_EQ(::umount2(card.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        } else {
            const int fd = ::open(card.c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(fd, 0);
            unsigned int flags = kShutdownNoLogFlush;
            ASSERT_EQ(::ioctl(fd, kExt4Shutdown, &flags), 0) << std::strerror(errno);
            ::close(fd);
        }
    };
    const ScanCounts counts = run.Run();
    EXPECT_EQ(counts.copied, 2u);
    EXPECT_GE(counts.failed, 1u) << "the photo being copied when the card went must count as failed";
    EXPECT_EQ(counts.copied + counts.failed, counts.found);
    // What the front ends look at after a walk: the card went away and the
    // run ended, which the user hears once, not for each photo. (A pulled
    // card's folders may still be served from memory; its photos then fail
    // one by one, each with its reason.)
    if (how == "unmounted") EXPECT_TRUE(run.SourceGone());
    if (run.SourceGone()) {
        EXPECT_TRUE(run.Told().empty());
    } else {
        ASSERT_EQ(run.Told().size(), counts.failed);
        EXPECT_THAT(run.Told().front(), AnyOf(HasSubstr(std::strerror(ENOENT)), HasSubstr(std::strerror(EIO))));
    }

    // The card comes back.
    if (how != "unmounted") {
        ASSERT_EQ(::umount2(card.c_str(), 0), 0) << std::strerror(errno);
    }
    MountExt4Again("card");
    EXPECT_EQ(CheckDestination(card, photos, dest), 2) << "the destination holds only whole photos";
    CheckNextRunCompletes(card, photos, dest, 2);
}

INSTANTIATE_TEST_SUITE_P(Ways, CardGoneTest, ::testing::Values("unmounted", "pulled"));

TEST_F(FaultTest, NothingIsWrittenToTheCard) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 6, 64 * 1024, {"100CANON", "101CANON"});
    const std::string dest = Folder("dest");
    // Every change inside the card's folders, a file opened for writing and
    // closed unchanged included.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    constexpr std::uint32_t kChanges =
        IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;
    for (const char* folder : {"", "/DCIM", "/DCIM/100CANON", "/DCIM/101CANON"})
        ASSERT_GE(::inotify_add_watch(watch, (card + folder).c_str(), kChanges), 0);

    CheckNextRunCompletes(card, photos, dest, 0);
    CheckNextRunCompletes(card, photos, dest, 6);

    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    EXPECT_EQ(got, -1) << "the card was changed: event mask "
                       << (got > 0 ? reinterpret_cast<inotify_event*>(events)->mask : 0u);
    ::close(watch);
}

// A card's folder bound onto a day folder shows the photos' own files under
// their names. They are neither present nor safe, and the copy that would
// go beside them is refused: nothing is written to the card, no temporary
// there is removed. With the card and the destination on one file system,
// only the mount tells the bound folder from one of the destination.
TEST_F(FaultTest, ACardFolderBoundOntoADayFolderIsNeitherPresentNorWrittenTo) {
    for (const bool oneFileSystem : {false, true}) {
        SCOPED_TRACE(oneFileSystem ? "card and destination on one file system" : "the card a file system of its own");
        const std::string disk = oneFileSystem ? MountTmpfs("disk", "32m") : std::string();
        const std::string card = oneFileSystem ? disk + "/card" : MountTmpfs("card", "16m");
        const std::string dest = oneFileSystem ? disk + "/Fotos" : MountTmpfs("dest", "16m");
        const auto photos = MakeCard(card, 12, 64 * 1024);
        const std::string day = photos[0].day;
        const long onThatDay =
            std::count_if(photos.begin(), photos.end(), [&](const CardPhoto& p) { return p.day == day; });
        const std::string stale = card + "/DCIM/100CANON/.tagablage-0-0.tagablage.part";
        std::ofstream(stale) << "stale";
        const std::string bound = dest + "/" + day;
        std::filesystem::create_directories(bound);
        ASSERT_EQ(::mount((card + "/DCIM/100CANON").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        const std::vector<std::string> before = ListTree(card);

        const CliRun run = RunCli(card, dest);

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.counts.at("vorhanden:"), 0) << "the card's own files taken as their copies";
        EXPECT_EQ(run.counts.at("fehlgeschlagen:"), onThatDay);
        EXPECT_EQ(run.counts.at("kopiert:"), static_cast<long>(photos.size()) - onThatDay);
        EXPECT_THAT(run.err, HasSubstr("eigens eingehängt"));
        EXPECT_EQ(ListTree(card), before) << "written or removed on the card";
        EXPECT_EQ(ReadFile(stale), "stale");

        CliOptions checking;
        checking.arguments = {"--check"};
        const CliRun check = RunCli(card, dest, checking);
        EXPECT_EQ(check.exitCode, 1);
        long notSafe = 0;
        for (std::size_t at = 0; (at = check.out.find(kCardsOwnFileText, at)) != std::string::npos; ++at) ++notSafe;
        EXPECT_EQ(notSafe, onThatDay) << check.out;
        EXPECT_THAT(check.out, HasSubstr("verschieden:  " + card + "/" + photos[0].relative + " -> " + bound + "/"));
        ASSERT_EQ(::umount2(bound.c_str(), MNT_DETACH), 0);
    }
}

TEST_F(FaultTest, AnotherDiskMountedInsideTheCardIsNotWalked) {
    const std::string card = Folder("card");
    const auto photos = MakeCard(card, 3, 64 * 1024);
    // A disk of the computer, mounted where the card has a folder.
    const std::string inner = card + "/DCIM/101MOUNT";
    std::filesystem::create_directories(inner);
    ASSERT_EQ(::mount("tmpfs", inner.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
    std::filesystem::copy_file(card + "/" + photos[0].relative, inner + "/IMG_9999.JPG");
    const std::string dest = Folder("dest");

    const CliRun run = RunCli(card, dest);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, HasSubstr("ausgelassen: " + inner + "/: anderes Laufwerk"));
    EXPECT_EQ(run.counts.at("kopiert:"), 3);
    EXPECT_EQ(CheckDestination(card, photos, dest), 3) << "nothing of the other disk is copied";
    ASSERT_EQ(::umount2(inner.c_str(), MNT_DETACH), 0);
}

}  // namespace
}  // namespace tagablage::faults
