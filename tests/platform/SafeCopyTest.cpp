/*
 * Checks that copying photos between mapped drives files either a whole copy under its name or
 * nothing, using real files in a temporary folder. A parameterized fixture maps a card and a home
 * folder to E: and C:, and its tests run in four combinations of temporary kind and data path.
 * Single copies go through CopyOne; batch tests call Add for each photo and then Publish,
 * inspecting the folder in between. Hooks on the platform make a write, a flush or the read-back
 * go wrong at a chosen moment. Later tests cover leftover temporaries and the permission bits of
 * finished copies.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveMappedPlatform.h"
#include "tests/platform/CopyOne.h"
#include "tests/platform/Permissions.h"
#include "tests/support/HookedPlatform.h"
#include "tests/support/TempDir.h"

namespace tagablage {
namespace {

using test::CopyOne;
using test::HookedPlatform;
using test::PatternBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A disk that is full after `limit` bytes: every write from there on fails
// with `error`, and the block before is cut to end exactly there.
std::function<int(std::uint64_t, std::size_t&)> FailFrom(std::uint64_t limit, int error = ENOSPC) {
    // The first test also keeps the subtraction below from wrapping. With a limit of 1 MiB and a 4
    // MiB block, the call at 0 written cuts the block to 1 MiB, and the next call, at 1 MiB
    // written, returns the error.
    return [limit, error](std::uint64_t written, std::size_t& nextBlock) {
        if (written >= limit) return error;
        nextBlock = static_cast<std::size_t>(std::min<std::uint64_t>(nextBlock, limit - written));
        return 0;
    };
}

// One way of copying that the whole suite is run with; the name becomes the last part of the
// test's name.
struct CopyMode {
    const char* name;
    // False makes the copy use a temporary that shows in the folder, as on a file system without
    // unnamed files.
    bool unnamedTemporary;
    CopyDataPath dataPath;
};

// Fixture with a card as E: and a home folder as C:, both inside one temporary folder. GetParam()
// is read in the constructor, so the platform is already set to its copy mode when a test body
// starts.
class SafeCopyTest : public ::testing::TestWithParam<CopyMode> {
protected:
    SafeCopyTest()
        : card_(dir_ / "card"),
          home_(dir_ / "home"),
          platform_({DriveEntry{'E', card_, DriveKind::Removable, "CANON_DC (E:)", DriveIcon::SdCard},
                     DriveEntry{'C', home_, DriveKind::Fixed, "Persönlicher Ordner (C:)", DriveIcon::HardDisk}}) {
        // Only these two folders exist at the start. Day folders under C: are absent, so a test
        // that copies into one also checks that the copy makes it.
        std::filesystem::create_directories(card_ + "/DCIM");
        std::filesystem::create_directories(home_);
        platform_.Copy().UseUnnamedTemporaries(GetParam().unnamedTemporary);
        platform_.Copy().SetDataPath(GetParam().dataPath);
    }

    // A photo on the card with a known modification time (nanoseconds too).
    void MakePhoto(const std::string& name, const std::string& content) {
        // Works on the real path, not through the drive mapping, so the test's input does not
        // depend on the code under test.
        const std::string path = card_ + "/DCIM/" + name;
        WriteFile(path, content);
        // The first entry is the access time, left alone by UTIME_OMIT; the second is the
        // modification time, on 2009-06-27 in UTC. The nanoseconds use all nine digits, so a copy
        // that kept only microseconds would end in 987654000 and be noticed.
        const timespec times[2] = {{0, UTIME_OMIT}, {1246100000, 987654321}};
        // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
        // function returning void.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // The order of these members matters: card_ and home_ are built from dir_, and platform_ from
    // both. Destruction runs the other way, so the platform is gone before the folder it works in.
    TempDir dir_;
    std::string card_;
    std::string home_;
    HookedPlatform platform_;
};

TEST_P(SafeCopyTest, CopiesContentAndTimeIntoNewFolders) {
    // Past several copy blocks and not a multiple of any of them.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{9 * 1024 * 1024 + 3}}) {
        // Names the size in a failure message, since the three rounds share their lines.
        SCOPED_TRACE(size);
        const std::string name = "IMG_" + std::to_string(size) + ".JPG";
        const std::string content = PatternBytes(size);
        MakePhoto(name, content);
        // Neither folder of this path exists in the first round; the later rounds find both
        // already there.
        const std::string target = "C:\\digitale Fotos\\2009-06-27\\" + name;

        CopyResult r = CopyOne(platform_, "E:\\DCIM\\" + name, target);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.error.empty());
        const std::string copy = home_ + "/digitale Fotos/2009-06-27/" + name;
        // Compared inside EXPECT_TRUE, a mismatch prints false instead of nine megabytes of
        // content.
        EXPECT_TRUE(ReadFile(copy) == content);
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        // Seconds and nanoseconds are checked apart, because a copy can carry over the first and
        // lose the second.
        EXPECT_EQ(st.st_mtim.tv_sec, 1246100000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
        EXPECT_EQ(ReadFile(card_ + "/DCIM/" + name), content);  // the card is untouched
    }
    // Nothing but the copies: no temporaries left behind.
    EXPECT_EQ(TempDir::EntriesOf(home_ + "/digitale Fotos/2009-06-27"),
              (std::vector<std::string>{"IMG_0.JPG", "IMG_1.JPG", "IMG_9437187.JPG"}));
}

TEST_P(SafeCopyTest, NeverReplacesAnExistingTarget) {
    MakePhoto("IMG.JPG", "new photo");
    // The old content differs from the new photo's, so the check after the copy can tell a refused
    // copy from a replaced file.
    WriteFile(home_ + "/2009-06-27/IMG.JPG", "the photo already filed");
    CopyResult r = CopyOne(platform_, "E:\\DCIM\\IMG.JPG", "C:\\2009-06-27\\IMG.JPG");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "File exists");
    EXPECT_EQ(ReadFile(home_ + "/2009-06-27/IMG.JPG"), "the photo already filed");
    EXPECT_EQ(TempDir::EntriesOf(home_ + "/2009-06-27"), std::vector<std::string>{"IMG.JPG"});

    // A dangling link is a name too: the copy does not go through it.
    std::filesystem::create_symlink(home_ + "/elsewhere.jpg", home_ + "/2009-06-27/LINK.JPG");
    // Opening this name for writing and following the link would create elsewhere.jpg, which is
    // why the absence of that file is checked and not only the error.
    r = CopyOne(platform_, "E:\\DCIM\\IMG.JPG", "C:\\2009-06-27\\LINK.JPG");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(std::filesystem::exists(home_ + "/elsewhere.jpg"));
}

TEST_P(SafeCopyTest, FailureMidCopyLeavesNothingBehind) {
    MakePhoto("IMG.JPG", PatternBytes(3 * 1024 * 1024));
    // The photo has 3 MiB and the disk takes 1 MiB, so the failure comes after data has been
    // written and a temporary exists to be cleaned up.
    platform_.beforeBlock = FailFrom(1024 * 1024);
    CopyResult r = CopyOne(platform_, "E:\\DCIM\\IMG.JPG", "C:\\2009-06-27\\IMG.JPG");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "No space left on device");
    EXPECT_TRUE(TempDir::EntriesOf(home_ + "/2009-06-27").empty());

    // The next try, with room again, succeeds.
    platform_.beforeBlock = nullptr;
    // The same target is used again: had the failed try left its name behind, this one would be
    // refused with "File exists".
    r = CopyOne(platform_, "E:\\DCIM\\IMG.JPG", "C:\\2009-06-27\\IMG.JPG");
    EXPECT_TRUE(r.ok) << r.error;
}

TEST_P(SafeCopyTest, ReportsWhyACopyCannotStartAndMakesNothing) {
    MakePhoto("IMG.JPG", "photo");
    WriteFile(home_ + "/file", "not a folder");
    // One copy that cannot start, with the error text expected for it. The row with driveGone has
    // to stay last, because it deletes the home folder, and with it the plain file that the second
    // row uses as a folder.
    struct Case {
        const char* source;
        const char* target;
        const char* error;
        bool driveGone;  // the drive's folder vanished first (a disk unplugged)
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"E:\\DCIM\\MISSING.JPG", "C:\\2009-06-27\\MISSING.JPG", "No such file or directory", false},
        {"E:\\DCIM\\IMG.JPG",     "C:\\file\\IMG.JPG",           "Not a directory",           false},
        {"E:\\DCIM\\IMG.JPG",     "C:\\2009-06-27\\",            "Is a directory",            false},
        {"E:\\DCIM\\",            "C:\\2009-06-27\\DCIM",        "Is a directory",            false},
        {"E:\\DCIM\\IMG.JPG",     "Q:\\IMG.JPG",                 "No such file or directory", false},
        {"E:\\DCIM\\IMG.JPG",     "C:\\2009-06-27\\IMG.JPG",     "No such file or directory", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        // Takes away the folder behind C: while the platform still has the drive in its list. The
        // copy must report the missing folder and not create it again as a parent of the day
        // folder.
        if (c.driveGone) std::filesystem::remove_all(home_);
        CopyResult r = CopyOne(platform_, c.source, c.target);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        // Nothing is made: no empty day folder, and no vanished drive folder
        // made again.
        EXPECT_FALSE(std::filesystem::exists(home_ + "/2009-06-27"));
        // After the last row the home folder must still be missing; in the rows before it must
        // still be there.
        EXPECT_EQ(std::filesystem::exists(home_), !c.driveGone);
    }
}

TEST_P(SafeCopyTest, ReadOnlyDestinationIsRefused) {
    MakePhoto("IMG.JPG", "photo");
    std::filesystem::create_directories(home_ + "/locked");
    // Read and enter, but no write, for everyone. The folder stays empty throughout, so it can be
    // removed later without write permission on itself.
    ASSERT_EQ(::chmod((home_ + "/locked").c_str(), 0555), 0);
    // Root passes permission checks whatever the mode bits say, so the copies below have to run
    // with a user's rights. It is declared outside the loop to cover both targets.
    test::UserPermissions asUser;
    if (!asUser.active())
        GTEST_SKIP() << "root whose capabilities cannot be lowered: a read-only folder stays writable";
    // Into the folder itself, and into a day folder it would need.
    for (const char* target : {"C:\\locked\\IMG.JPG", "C:\\locked\\2009-06-27\\IMG.JPG"}) {
        // The first target fails on creating a file in the locked folder, the second on creating
        // the day folder inside it; both must report the same reason.
        SCOPED_TRACE(target);
        const CopyResult r = CopyOne(platform_, "E:\\DCIM\\IMG.JPG", target);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "Permission denied");
    }
    EXPECT_TRUE(TempDir::EntriesOf(home_ + "/locked").empty());
}

TEST_P(SafeCopyTest, BatchNamesNothingBeforeItsFlushAndFilesReadOnly) {
    // Three copies, so that the whole file system is flushed at once.
    const std::vector<std::pair<std::string, std::string>> photos = {
        {"A.JPG", "C:\\2009-06-27\\A.JPG"}, {"B.JPG", "C:\\2009-06-27\\B.JPG"}, {"C.JPG", "C:\\2009-06-28\\C.JPG"}};
    // Add copies the data into a temporary, and only Publish gives the copies their names. The
    // time between the two is what this test looks at.
    std::unique_ptr<CopyBatch> batch = platform_.StartCopyBatch();
    for (const auto& [name, target] : photos) {
        // The name is appended to make the three contents differ, so a copy filed under another
        // photo's name would be found out.
        MakePhoto(name, PatternBytes(100000) + name);
        ASSERT_TRUE(batch->Add("E:\\DCIM\\" + name, target).ok);
    }
    // With unnamed temporaries the folders show nothing here and the inner loop has no rounds.
    // With named ones each entry must start with a dot and already have lost its write bits.
    for (const char* day : {"2009-06-27", "2009-06-28"}) {
        for (const std::string& name : TempDir::EntriesOf(home_ + "/" + day)) {
            ASSERT_EQ(name.front(), '.') << name << " has a name before the batch is published";
            struct stat st {};
            ASSERT_EQ(::stat((home_ + "/" + day + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0222, 0u) << "a temporary is read-only before it gets a name";
        }
    }

    // No callback is passed: the names are free, so nobody needs to be asked for another one.
    const std::vector<CopyBatch::Published> published = batch->Publish(nullptr);
    ASSERT_EQ(published.size(), 3u);
    // Results come in the order of the Add calls, so index i means the same photo in both lists.
    for (std::size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i].first);
        EXPECT_TRUE(published[i].ok) << published[i].error;
        EXPECT_EQ(published[i].target, photos[i].second);
        const std::string copy = home_ + "/" + (i < 2 ? "2009-06-27/" : "2009-06-28/") + photos[i].first;
        EXPECT_EQ(ReadFile(copy), ReadFile(card_ + "/DCIM/" + photos[i].first));
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0222, 0u);
        // Without this check a copy with mode 0, which nobody may read, would also pass as
        // read-only.
        EXPECT_NE(st.st_mode & 0444, 0u);
        EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
    }
    EXPECT_EQ(TempDir::EntriesOf(home_ + "/2009-06-27"), (std::vector<std::string>{"A.JPG", "B.JPG"}));
    EXPECT_EQ(TempDir::EntriesOf(home_ + "/2009-06-28"), (std::vector<std::string>{"C.JPG"}));
    EXPECT_TRUE(batch->Publish(nullptr).empty()) << "a published copy is not published again";
}

// The photo the walk read the date from is handed over open: the copy reads
// that file from its start, wherever its reader stood, and does not open it
// again (here refused once the read right is gone).
TEST_P(SafeCopyTest, APhotoHandedOverOpenIsCopiedFromItsStart) {
    // Over 3 MiB and five bytes more, so the copy does not end on a round block and losing the
    // first 4096 bytes would change the content.
    const std::string content = PatternBytes(3 * 1024 * 1024 + 5);
    MakePhoto("A.JPG", content);
    // Opened before the permissions are taken away: the right to read is checked on opening, and a
    // file already open stays readable.
    const std::unique_ptr<ByteSource> photo = platform_.OpenForReading("E:\\DCIM\\A.JPG");
    ASSERT_TRUE(photo);
    char start[4096];
    // Moves the reader 4096 bytes on. A copy that went on from there would lack its beginning.
    ASSERT_EQ(photo->Read(start, sizeof start), sizeof start);
    std::filesystem::permissions(card_ + "/DCIM/A.JPG", std::filesystem::perms::none);
    const test::UserPermissions asUser;
    if (!asUser.active()) GTEST_SKIP() << "the permission checks cannot be lowered to a user's here";

    std::unique_ptr<CopyBatch> batch = platform_.StartCopyBatch();
    // The batch gets a plain pointer and the test keeps ownership; photo lives until the end of
    // the test, past Publish.
    const CopyResult added = batch->Add("E:\\DCIM\\A.JPG", "C:\\day\\A.JPG", photo.get());
    ASSERT_TRUE(added.ok) << added.error;
    const std::vector<CopyBatch::Published> published = batch->Publish(nullptr);
    ASSERT_TRUE(published[0].ok) << published[0].error;
    EXPECT_EQ(ReadFile(home_ + "/day/A.JPG"), content);
    // The counter-check: without the open photo, Add has to open the file by name. This shows that
    // the copy above succeeded because of the photo handed over.
    EXPECT_FALSE(platform_.StartCopyBatch()->Add("E:\\DCIM\\A.JPG", "C:\\day\\B.JPG").ok)
        << "opened by name, it is refused";
}

TEST_P(SafeCopyTest, FailedFlushOrDroppedBatchLeavesNothing) {
    MakePhoto("A.JPG", PatternBytes(100000));
    MakePhoto("B.JPG", "b");
    MakePhoto("C.JPG", "c");
    std::unique_ptr<CopyBatch> batch = platform_.StartCopyBatch();
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"})
        ASSERT_TRUE(batch->Add(std::string("E:\\DCIM\\") + name, std::string("C:\\day\\") + name).ok);
    // Set after the Add calls, so the three copies are complete and only the flush in Publish
    // fails. The returned errno value becomes the error of each copy.
    platform_.beforeFlush = [] { return EIO; };
    const std::vector<CopyBatch::Published> published = batch->Publish(nullptr);
    ASSERT_EQ(published.size(), 3u);
    for (const auto& p : published) {
        EXPECT_FALSE(p.ok);
        // Dropped is kept for a copy the caller gave up, so a failed one must not be reported as
        // such.
        EXPECT_FALSE(p.dropped);
        EXPECT_EQ(p.error, "Input/output error");
        EXPECT_TRUE(p.destinationFailed) << "the disk's fault, not the photo's";
    }
    EXPECT_TRUE(TempDir::EntriesOf(home_ + "/day").empty());

    // A batch dropped unpublished takes its temporaries with it.
    platform_.beforeFlush = nullptr;
    // The batch is used again after the failed Publish, which shows that the failure did not leave
    // it unusable.
    ASSERT_TRUE(batch->Add("E:\\DCIM\\A.JPG", "C:\\day\\A.JPG").ok);
    // Destroying the batch is the only clean-up here; Publish is not called for this copy.
    batch.reset();
    EXPECT_TRUE(TempDir::EntriesOf(home_ + "/day").empty());
}

TEST_P(SafeCopyTest, NameTakenBeforePublishingIsNeverReplaced) {
    MakePhoto("A.JPG", "photo a");
    MakePhoto("B.JPG", "photo b");
    MakePhoto("C.JPG", "photo c");
    std::unique_ptr<CopyBatch> batch = platform_.StartCopyBatch();
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"})
        ASSERT_TRUE(batch->Add(std::string("E:\\DCIM\\") + name, std::string("C:\\day\\") + name).ok);
    // Written after Add and before Publish, the moment at which another program could take a name
    // that was free when the copy began.
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"}) WriteFile(home_ + "/day/" + name, "someone else's");

    std::vector<std::pair<std::size_t, std::string>> asked;
    // Publish calls this for a name that is taken and tries the place it returns. The three
    // answers differ: another name in the same folder, an empty place, and a name in another
    // folder.
    const auto published = batch->Publish([&](std::size_t index, const DrivePlace& taken) -> DrivePlace {
        asked.emplace_back(index, taken.Text());
        if (index == 0) return "C:\\day\\A_1.JPG";
        if (index == 1) return {};      // the caller gives it up
        return "C:\\elsewhere\\C.JPG";  // not in the same folder: refused
    });
    ASSERT_EQ(published.size(), 3u);
    EXPECT_TRUE(published[0].ok) << published[0].error;
    EXPECT_EQ(published[0].target, "C:\\day\\A_1.JPG");
    EXPECT_TRUE(published[1].dropped);
    EXPECT_FALSE(published[1].ok);
    EXPECT_FALSE(published[2].ok);
    EXPECT_FALSE(published[2].destinationFailed) << "a name refused is the copy's own failure";
    EXPECT_EQ(published[2].error, "Invalid argument");
    // Each copy was asked about once, with its index in the batch and the full place that was
    // taken.
    EXPECT_EQ(asked, (std::vector<std::pair<std::size_t, std::string>>{
                         {0, "C:\\day\\A.JPG"}, {1, "C:\\day\\B.JPG"}, {2, "C:\\day\\C.JPG"}}));
    EXPECT_EQ(ReadFile(home_ + "/day/A_1.JPG"), "photo a");
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"}) EXPECT_EQ(ReadFile(home_ + "/day/" + name), "someone else's");
    // The three foreign files and the one renamed copy; the temporaries of the two copies not
    // filed are gone.
    EXPECT_EQ(TempDir::EntriesOf(home_ + "/day"), (std::vector<std::string>{"A.JPG", "A_1.JPG", "B.JPG", "C.JPG"}));

    // Without anyone to ask, a taken name fails the copy.
    ASSERT_TRUE(batch->Add("E:\\DCIM\\A.JPG", "C:\\day\\A.JPG").ok);
    // The batch holds one copy now, so its result is at index 0 again.
    const auto again = batch->Publish(nullptr);
    EXPECT_FALSE(again[0].ok);
    EXPECT_EQ(again[0].error, "File exists");
    EXPECT_EQ(TempDir::EntriesOf(home_ + "/day").size(), 4u);

    // Offered the very name that was refused (its folder does not show it,
    // as a damaged index of ntfs3 can have it): the copy fails at once
    // rather than asking for good.
    ASSERT_TRUE(batch->Add("E:\\DCIM\\B.JPG", "C:\\day\\B.JPG").ok);
    int offered = 0;
    const auto same = batch->Publish([&](std::size_t, const DrivePlace& taken) -> DrivePlace {
        // The limit of five only ends the test if Publish were to keep asking: the fifth answer
        // would be an empty place, and the copy would be dropped.
        return ++offered < 5 ? taken : DrivePlace();
    });
    EXPECT_EQ(offered, 1);
    EXPECT_FALSE(same[0].ok);
    // The caller did offer a name, so this counts as a failure and not as giving up.
    EXPECT_FALSE(same[0].dropped);
    EXPECT_EQ(same[0].error, "File exists");
    EXPECT_EQ(TempDir::EntriesOf(home_ + "/day").size(), 4u) << "its temporary is removed";
}

// A disk that stores other bytes than it was given (a bad cable, a failing
// disk): the copy read back before its name shows it. Altered once, the
// photo is copied again and filed whole; altered every time, nothing gets
// its name.
TEST_P(SafeCopyTest, ACopyTheDiskAltersIsCopiedAgainAndNeverNamedWrong) {
    struct Case {
        const char* name;
        // For a photo altered every time the number just has to exceed the copies that are made;
        // 1000 is never reached.
        int alterations;  // how many copies of the photo the disk alters
        bool named;
    };
    const Case cases[] = {
        {"altered once", 1, true},
        {"altered every time", 1000, false},
    };
    const std::string content = PatternBytes(5 * 1024 * 1024 + 17);
    MakePhoto("IMG.JPG", content);
    MakePhoto("OTHER.JPG", "another photo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the array, from the address of the element, gives each case a folder of
        // its own: day-0 and day-1. A copy filed by the first case thus cannot stand in the second
        // one's way.
        const std::string day = "day-" + std::to_string(&c - cases);
        int altered = 0;
        // Called with the open copy before it is read back. It leaves OTHER.JPG alone and stops
        // once the wanted number of copies has been altered.
        platform_.beforeReadBack = [&](const std::string& target, int fd) {
            if (target.find("IMG.JPG") == std::string::npos || altered == c.alterations) return;
            ++altered;
            char byte = 0;
            // Offset 4 MiB lies inside the 5 MiB + 17 bytes of the photo. Flipping one bit is sure
            // to change the byte and keeps the size, so only comparing content can reveal it.
            ASSERT_EQ(::pread(fd, &byte, 1, 4 * 1024 * 1024), 1);
            byte = static_cast<char>(byte ^ 0x10);
            ASSERT_EQ(::pwrite(fd, &byte, 1, 4 * 1024 * 1024), 1);
            // Sends the altered byte to the disk, so that it is not only in the cache when the
            // copy is read back.
            ASSERT_EQ(::fsync(fd), 0);
        };
        std::unique_ptr<CopyBatch> batch = platform_.StartCopyBatch();
        ASSERT_TRUE(batch->Add("E:\\DCIM\\IMG.JPG", "C:\\" + day + "\\IMG.JPG").ok);
        ASSERT_TRUE(batch->Add("E:\\DCIM\\OTHER.JPG", "C:\\" + day + "\\OTHER.JPG").ok);
        const auto published = batch->Publish(nullptr);
        // The hook refers to locals of this round, such as altered, and must not stay set beyond
        // it.
        platform_.beforeReadBack = nullptr;
        ASSERT_EQ(published.size(), 2u);
        EXPECT_EQ(published[0].ok, c.named) << published[0].error;
        if (!c.named) {
            EXPECT_EQ(published[0].error, kCopyDiffersText);
            EXPECT_EQ(published[0].code, kCopyDiffers);
        }
        // Altered once, the second copy is left intact and the count stays at 1. Altered every
        // time, the first copy and its one repeat are both hit, which makes 2.
        EXPECT_EQ(altered, c.named ? 1 : 2);  // one copy again, no more
        // A photo whose copy stays wrong must not take the rest of its batch down with it.
        EXPECT_TRUE(published[1].ok) << published[1].error;
        EXPECT_EQ(ReadFile(home_ + "/" + day + "/OTHER.JPG"), "another photo");
        // Nothing else in the folder: no temporary, no second name.
        EXPECT_EQ(TempDir::EntriesOf(home_ + "/" + day), c.named ? (std::vector<std::string>{"IMG.JPG", "OTHER.JPG"})
                                                                 : (std::vector<std::string>{"OTHER.JPG"}));
        if (c.named) EXPECT_TRUE(ReadFile(home_ + "/" + day + "/IMG.JPG") == content);
    }
}

// Each TEST_P above runs once with each of these values, under names such as
// Ways/SafeCopyTest.FailureMidCopyLeavesNothingBehind/SendFile. GoogleTest accepts only letters,
// digits and underscores in that last part.
INSTANTIATE_TEST_SUITE_P(Ways, SafeCopyTest,
                         ::testing::Values(CopyMode{"Unnamed", true, CopyDataPath::Auto},
                                           CopyMode{"NamedTemporary", false, CopyDataPath::Auto},
                                           CopyMode{"SendFile", true, CopyDataPath::SendFile},
                                           CopyMode{"ReadWriteNamed", false, CopyDataPath::ReadWrite}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two runs into one folder where the file system has no unnamed files (FAT,
// exFAT, NTFS, FUSE): each run's temporaries are its own, a run's clean-up
// never touches the other's live ones, and a photo name of 250 bytes still
// leaves room for a temporary.
TEST(TemporariesOfTwoRunsTest, EachRunKeepsItsOwnAndCleansOnlyTheDeadOnes) {
    TempDir dir;
    const std::string card = dir / "card";
    const std::string home = dir / "home";
    std::filesystem::create_directories(card);
    std::filesystem::create_directories(home + "/day");
    // Builds a separate platform over the same two folders, so that two of them can act as two
    // runs of the program at once.
    auto run = [&] {
        auto p = std::make_unique<HookedPlatform>(
            std::vector<DriveEntry>{DriveEntry{'E', card, DriveKind::Removable, "", DriveIcon::SdCard},
                                    DriveEntry{'C', home, DriveKind::Fixed, "", DriveIcon::HardDisk}});
        p->Copy().UseUnnamedTemporaries(false);
        return p;
    };
    auto first = run();
    auto second = run();
    // 246 + 4 = 250 bytes. With the usual limit of 255 bytes for a name, a temporary made by
    // adding ".tagablage.part" to it would need 265 and could not be created.
    const std::string name = std::string(246, 'n') + ".JPG";
    // Different second arguments give different contents, so the two copies cannot be mistaken for
    // each other at the end.
    WriteFile(card + "/a.jpg", PatternBytes(300000, 1));
    WriteFile(card + "/b.jpg", PatternBytes(300000, 2));
    // What a killed run left: nobody holds it.
    WriteFile(home + "/day/.tagablage-0123456789ab-7.tagablage.part", "partial");

    auto batchA = first->StartCopyBatch();
    ASSERT_TRUE(batchA->Add("E:\\a.jpg", "C:\\day\\" + name).ok);
    // At this point the folder holds the dead temporary and the live one of batchA; only the dead
    // one may go. The call further down repeats this the other way round, with batchB's temporary
    // live.
    second->RemoveStaleTemporaries("C:\\day\\");
    auto batchB = second->StartCopyBatch();
    ASSERT_TRUE(batchB->Add("E:\\b.jpg", "C:\\day\\" + name).ok);
    first->RemoveStaleTemporaries("C:\\day\\");

    const std::vector<std::string> waiting = TempDir::EntriesOf(home + "/day");
    ASSERT_EQ(waiting.size(), 2u) << "the dead run's temporary is gone, the two live ones stay";
    EXPECT_NE(waiting[0], waiting[1]);
    for (const std::string& t : waiting) EXPECT_LT(t.size(), 64u) << t;

    const auto a = batchA->Publish(nullptr);
    // batchA has just taken the name, so batchB finds it in use and files its photo under the name
    // given here.
    const auto b = batchB->Publish([&](std::size_t, const DrivePlace&) { return DrivePlace("C:\\day\\other.JPG"); });
    ASSERT_TRUE(a[0].ok) << a[0].error;
    ASSERT_TRUE(b[0].ok) << b[0].error;
    EXPECT_EQ(TempDir::EntriesOf(home + "/day"), (std::vector<std::string>{name, "other.JPG"}));
    EXPECT_EQ(ReadFile(home + "/day/" + name), PatternBytes(300000, 1));
    EXPECT_EQ(ReadFile(home + "/day/other.JPG"), PatternBytes(300000, 2));
}

// Fixture with a single drive C: on the temporary folder and the platform without hooks, for tests
// that look at mode bits and clean-up.
class ReadOnlyAndTemporariesTest : public ::testing::Test {
protected:
    ReadOnlyAndTemporariesTest()
        : platform_({DriveEntry{'C', dir_.path(), DriveKind::Fixed, "", DriveIcon::HardDisk}}) {}

    // Gives the permission bits of a file without following a link. EXPECT is used because ASSERT
    // cannot stand in a function with a return value; on failure the zeroed struct yields 0.
    mode_t Mode(const std::string& rel) {
        struct stat st {};
        EXPECT_EQ(::lstat((dir_ / rel).c_str(), &st), 0);
        return st.st_mode & 07777;
    }

    TempDir dir_;
    DriveMappedPlatform platform_;
};

TEST_F(ReadOnlyAndTemporariesTest, CopiesLoseTheirWriteBitsAndNothingElse) {
    // The expected mode is what a new file gets under the umask, less the write bits: with 027,
    // 0666 becomes 0640 and then 0440.
    struct Case {
        const char* name;
        mode_t umask;
        mode_t after;
    };
    WriteFile(dir_ / "photo.jpg", "x");
    for (const Case& c :
         {Case{"a.jpg", 022, 0444}, Case{"b.jpg", 027, 0440}, Case{"c.jpg", 077, 0400}, Case{"d.jpg", 0, 0444}}) {
        SCOPED_TRACE(c.name);
        // The umask belongs to the whole process. It is put back right after the copy, before an
        // assertion can leave the test.
        const mode_t before = ::umask(c.umask);
        const CopyResult r = CopyOne(platform_, "C:\\photo.jpg", std::string("C:\\out\\") + c.name);
        ::umask(before);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(Mode(std::string("out/") + c.name), c.after);
    }
}

TEST_F(ReadOnlyAndTemporariesTest, RemovesOnlyStaleTemporaries) {
    // Only the first two names match in full: a leading dot, something after it, and the suffix at
    // the very end. The others each miss one part; ".tagablage.part", for one, has nothing between
    // dot and suffix.
    for (const char* name :
         {".IMG_0001.JPG.tagablage.part", ".a.tagablage.part", "IMG_0002.JPG", "IMG_0003.JPG.tagablage.part",
          ".tagablage.part", ".IMG_0004.JPG.part", ".keep.tagablage.part.txt"})
        WriteFile(dir_ / (std::string("day/") + name), "x");
    // A folder and a link whose names do match must stay as well, since only plain files are
    // removed.
    std::filesystem::create_directories(dir_ / "day/.folder.tagablage.part");
    WriteFile(dir_ / "elsewhere.jpg", "x");
    std::filesystem::create_symlink(dir_ / "elsewhere.jpg", dir_ / "day/.link.tagablage.part");

    platform_.RemoveStaleTemporaries("C:\\day\\");
    EXPECT_EQ(TempDir::EntriesOf(dir_ / "day"),
              (std::vector<std::string>{".IMG_0004.JPG.part", ".folder.tagablage.part", ".keep.tagablage.part.txt",
                                        ".link.tagablage.part", ".tagablage.part", "IMG_0002.JPG",
                                        "IMG_0003.JPG.tagablage.part"}));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "elsewhere.jpg"));
    // A missing folder and a path leading out of the drive are passed over quietly; an exception
    // here would fail the test.
    platform_.RemoveStaleTemporaries("C:\\missing\\");
    platform_.RemoveStaleTemporaries("C:\\..\\");
}

}  // namespace
}  // namespace tagablage
