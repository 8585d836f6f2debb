/*
 * Exercises DriveMappedPlatform, which turns drive paths into real ones and lists, reads, compares
 * and copies through them, and DriveDesktop, which answers questions about the drives. The fixture
 * serves a temporary folder as drive E:, so a test prepares files by their real path, asks by the
 * drive path and compares the two views. Tests that need other drives build a platform of their
 * own. Where the result hangs on the machine, such as root's capabilities or free disk space, a
 * test adapts its expectation or skips.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <fstream>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/ExifLayout.h"
#include "platform/DriveDesktop.h"
#include "platform/DriveMappedPlatform.h"
#include "tests/platform/CopyOne.h"
#include "tests/platform/Permissions.h"
#include "tests/support/TempDir.h"

namespace tagablage {
namespace {

using test::PatternBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The card is a subfolder of the temporary folder rather than the folder itself, so that a test
// can put things beside the card, outside the drive, and see whether they are reached.
class FileServicesTest : public ::testing::Test {
protected:
    FileServicesTest()
        : card_(dir_ / "card"),
          platform_({DriveEntry{'E', card_, DriveKind::Removable, "CANON_DC (E:)", DriveIcon::SdCard}}) {
        std::filesystem::create_directories(card_);
    }

    // The order of these members matters: card_ is made from dir_ and platform_ from card_, and
    // members are initialised in the order they are declared.
    TempDir dir_;
    std::string card_;
    DriveMappedPlatform platform_;
};

TEST_F(FileServicesTest, MapsDrivePathsAndRefusesWhatCannotBeExpressed) {
    struct Case {
        std::string drivePath;
        std::optional<std::string> real;
    };
    const std::string m = card_;
    // Refusal is an empty optional, not a path cleaned of its dots: E:\a\..\..\x is refused as a
    // whole, and so is E:\a\.., which would have stayed on the drive. The row with the NUL passes
    // its length, 7, or the literal would end after the a and be a valid path.
    const std::vector<Case> cases = {
        {"E:\\", m + "/"},
        {"E:", m + "/"},
        {"e:\\DCIM\\100CANON\\", m + "/DCIM/100CANON/"},
        {"E:\\DCIM\\IMG_0001.JPG", m + "/DCIM/IMG_0001.JPG"},
        {"E:\\a\\\\b", m + "/a/b"},
        {"E:\\...\\x", m + "/.../x"},
        {"E:\\.hidden", m + "/.hidden"},
        {"F:\\", std::nullopt},  // no such drive
        {"1:\\", std::nullopt},
        {"E:rel\\x", std::nullopt},  // relative to a current folder
        {"E:\\..\\x", std::nullopt},
        {"E:\\a\\..\\..\\x", std::nullopt},
        {"E:\\a/../../x", std::nullopt},  // '/' separates as well
        {"E:\\.\\x", std::nullopt},
        {"E:\\a\\..", std::nullopt},
        {std::string("E:\\a\0\\..", 7), std::nullopt},
        {"", std::nullopt},
        {"E", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drivePath);
        EXPECT_EQ(platform_.RealPath(c.drivePath), c.real);
    }
}

TEST_F(FileServicesTest, RootMountMapsWithoutDoubleSlash) {
    // The mount point itself ends in a slash here, so joining it with a further one would give
    // //tmp/x.
    DriveMappedPlatform root({DriveEntry{'D', "/", DriveKind::Fixed, "System (D:)", DriveIcon::HardDisk}});
    EXPECT_EQ(root.RealPath("D:\\"), "/");
    EXPECT_EQ(root.RealPath("D:\\tmp\\x"), "/tmp/x");
}

TEST_F(FileServicesTest, DotDotNeverReachesOutsideTheDrive) {
    // This file lies beside the card, just where E:\..\outside.jpg would lead if the dots were
    // followed; a missing file would make the refusals below prove nothing.
    WriteFile(dir_ / "outside.jpg", "secret");
    EXPECT_FALSE(platform_.GetFileInfo("E:\\..\\outside.jpg"));
    EXPECT_EQ(platform_.OpenForReading("E:\\..\\outside.jpg"), nullptr);
    WriteFile(card_ + "/IMG.JPG", "photo");
    CopyResult r = test::CopyOne(platform_, "E:\\IMG.JPG", "E:\\..\\..\\escaped\\IMG.JPG");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "escaped"));
    // From the card, one step up is dir_ and two steps are its parent. The target climbs two, so
    // this is where the folder would appear; the check before covers a climb cut short.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_.path()).parent_path() / "escaped"));
}

TEST_F(FileServicesTest, ListsByNameBytesWithFlagsAndLinksMarked) {
    WriteFile(card_ + "/b.JPG", "b");
    WriteFile(card_ + "/a.jpg", "a");
    WriteFile(card_ + "/.hidden", "h");
    // The two bytes are the UTF-8 form of an a with two dots. Both are above the ASCII range, so
    // the name sorts last when bytes are compared, whatever the locale.
    WriteFile(card_ + "/\xC3\xA4.jpg", "umlaut");
    // Eleven entries are made and ten expected: this one is left out of the listing, since its
    // text as a drive path would mean a file in a folder named back.
    WriteFile(card_ + "/back\\slash.jpg", "cannot be named");
    std::filesystem::create_directories(card_ + "/DCIM");
    std::filesystem::create_directories(card_ + "/Zeta");
    std::filesystem::create_directories(card_ + "/.trash");
    std::filesystem::create_directory_symlink(card_ + "/DCIM", card_ + "/link");
    std::filesystem::create_symlink(card_ + "/a.jpg", card_ + "/link-to-file");
    std::filesystem::create_symlink(card_ + "/gone", card_ + "/link-dangling");

    // Byte order puts the dot before capitals and capitals before small letters, so Zeta comes
    // ahead of a.jpg, and link ahead of the longer names that begin with it.
    const auto entries = platform_.EnumerateFolder("E:\\");
    struct Expected {
        const char* name;
        bool folder;
        bool link;
    };
    // clang-format off
    const std::vector<Expected> expected = {
        {".hidden", false, false}, {".trash", true, false}, {"DCIM", true, false},
        {"Zeta", true, false},    {"a.jpg", false, false}, {"b.JPG", false, false},
        {"link", true, true},  // leads to a folder
        {"link-dangling", false, true}, {"link-to-file", false, true},
        {"\xC3\xA4.jpg", false, false},
    };
    // clang-format on
    ASSERT_EQ(entries.size(), expected.size());
    // The sizes were asserted equal before, so entries[i] stays in range.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].isFolder, expected[i].folder);
        EXPECT_EQ(entries[i].link, expected[i].link);
    }
}

TEST_F(FileServicesTest, CheckDestinationTellsWhyNothingCouldBeCopiedThere) {
    WriteFile(card_ + "/file", "not a folder");
    std::filesystem::create_directories(card_ + "/locked");
    // Mode 0555 lets the folder be listed and entered but nothing be made in it.
    ASSERT_EQ(::chmod((card_ + "/locked").c_str(), 0555), 0);
    // Root passes over file modes, so the guard lowers those capabilities until the end of the
    // test. Where it cannot, the locked folder counts as writable, and its row expects 0.
    test::UserPermissions asUser;
    struct Case {
        const char* folder;
        int expected;
    };
    const Case cases[] = {
        {"E:\\", 0},
        {"E:\\neu\\tiefer\\", 0},  // made when the first photo comes
        {"E:\\file\\Fotos\\", ENOTDIR},
        {"E:\\locked\\neu\\", asUser.active() ? EACCES : 0},
        {"G:\\", ENODEV},  // no such drive
    };
    for (const Case& c : cases) EXPECT_EQ(platform_.CheckDestination(c.folder), c.expected) << c.folder;
    EXPECT_FALSE(std::filesystem::exists(card_ + "/neu")) << "nothing is made by the check";
    ::chmod((card_ + "/locked").c_str(), 0755);
}

// A missing folder, an unknown drive and a file asked for as a folder give the same empty list, so
// a caller cannot tell them from an empty folder by the list alone.
TEST_F(FileServicesTest, MissingOrUnknownFoldersListNothing) {
    EXPECT_TRUE(platform_.EnumerateFolder("E:\\nowhere\\").empty());
    EXPECT_TRUE(platform_.EnumerateFolder("G:\\").empty());
    WriteFile(card_ + "/file.jpg", "x");
    EXPECT_TRUE(platform_.EnumerateFolder("E:\\file.jpg\\").empty());
}

TEST_F(FileServicesTest, UnreadableFolderListsNothing) {
    WriteFile(card_ + "/locked/IMG.JPG", "x");
    ASSERT_EQ(::chmod((card_ + "/locked").c_str(), 0), 0);
    test::UserPermissions asUser;
    if (!asUser.active()) GTEST_SKIP() << "root whose capabilities cannot be lowered: a locked folder stays readable";
    EXPECT_TRUE(platform_.EnumerateFolder("E:\\locked\\").empty());
    // Looking up the folder needs rights in its parent, not in the folder itself, so it exists
    // although it cannot be listed.
    EXPECT_TRUE(platform_.DirectoryExists("E:\\locked\\"));
}

TEST_F(FileServicesTest, ExistenceAndInfoLookAtTheEntryItself) {
    WriteFile(card_ + "/IMG.JPG", "12345");
    std::filesystem::create_directories(card_ + "/DCIM");
    std::filesystem::create_symlink(card_ + "/gone", card_ + "/dangling");
    std::filesystem::create_directory_symlink(card_ + "/DCIM", card_ + "/dirlink");
    // The first entry is the access time, left as it is by UTIME_OMIT; the second is the
    // modification time, with a nanosecond part to show that it is not rounded to seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {1246100000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (card_ + "/IMG.JPG").c_str(), times, 0), 0);

    // The link itself is there though its target is not. Its target, asked for by its own name, is
    // missing.
    EXPECT_TRUE(platform_.GetFileInfo("E:\\dangling"));
    EXPECT_FALSE(platform_.GetFileInfo("E:\\gone"));
    EXPECT_FALSE(platform_.GetFileInfo("X:\\IMG.JPG"));

    EXPECT_TRUE(platform_.DirectoryExists("E:\\DCIM\\"));
    EXPECT_TRUE(platform_.DirectoryExists("E:\\DCIM"));
    // Unlike GetFileInfo, this follows a link: dirlink counts as a folder here, while its info
    // further down describes the link and is not regular.
    EXPECT_TRUE(platform_.DirectoryExists("E:\\dirlink\\"));
    EXPECT_FALSE(platform_.DirectoryExists("E:\\IMG.JPG"));
    EXPECT_FALSE(platform_.DirectoryExists("E:\\missing\\"));

    auto info = platform_.GetFileInfo("E:\\IMG.JPG");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 5u);
    EXPECT_TRUE(info->regular);
    // The factors are long long because the product, about 1.2e18, is far beyond an int; it still
    // fits 64 signed bits.
    EXPECT_EQ(info->mtimeNs, 1246100000LL * 1000000000LL + 123456789);
    auto link = platform_.GetFileInfo("E:\\dirlink");
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->regular);
    EXPECT_FALSE(platform_.GetFileInfo("E:\\missing"));
}

TEST_F(FileServicesTest, SameContentComparesEveryByte) {
    // The size, 204807 bytes, is no round number, so a comparison in blocks of a power of two ends
    // with a short one. The copy differs in the last bit of its last byte and is caught only if
    // that block is compared too.
    const std::string big = PatternBytes(200 * 1024 + 7);
    std::string lastDiffers = big;
    lastDiffers.back() ^= 1;
    WriteFile(card_ + "/a", big);
    WriteFile(card_ + "/b", big);
    WriteFile(card_ + "/c", lastDiffers);
    // One byte shorter and otherwise equal: a comparison that stopped at the end of the shorter
    // file would call them the same.
    WriteFile(card_ + "/d", big.substr(0, big.size() - 1));
    WriteFile(card_ + "/empty1", "");
    WriteFile(card_ + "/empty2", "");
    std::filesystem::create_directories(card_ + "/dir");

    EXPECT_TRUE(platform_.SameContent("E:\\a", "E:\\b"));
    EXPECT_TRUE(platform_.SameContent("E:\\empty1", "E:\\empty2"));
    EXPECT_FALSE(platform_.SameContent("E:\\a", "E:\\c"));
    EXPECT_FALSE(platform_.SameContent("E:\\a", "E:\\d"));
    EXPECT_FALSE(platform_.SameContent("E:\\a", "E:\\missing"));
    // A folder has no content to compare, so even the same one on both sides gives false.
    EXPECT_FALSE(platform_.SameContent("E:\\dir", "E:\\dir"));
}

TEST_F(FileServicesTest, ReadsForwardWithSkipsAndReportsInfo) {
    const std::string data = PatternBytes(10000);
    WriteFile(card_ + "/IMG.JPG", data);
    auto file = platform_.OpenForReading("e:\\IMG.JPG");
    ASSERT_NE(file, nullptr);

    char buf[8192];
    ASSERT_EQ(file->Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), data.substr(0, 2));
    ASSERT_TRUE(file->Skip(100));  // inside the read buffer
    ASSERT_EQ(file->Read(buf, 4), 4u);
    // Reading has passed 2 bytes and skipped 100, so these four start at 102.
    EXPECT_EQ(std::string(buf, 4), data.substr(102, 4));
    ASSERT_TRUE(file->Skip(5000));  // past it
    // The position is now 2 + 100 + 4 + 5000 = 5106. The read asks for more than remains and gets
    // the 4894 bytes up to the end, not an error.
    ASSERT_EQ(file->Read(buf, 8192), 10000u - 5106u);
    EXPECT_EQ(std::string(buf, 10000 - 5106), data.substr(5106));
    // At the end of the file a read gives 0.
    EXPECT_EQ(file->Read(buf, 1), 0u);

    auto info = file->Info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 10000u);
    EXPECT_TRUE(info->regular);
    // The start, wherever reading stands: from the first read, or read again.
    EXPECT_EQ(file->Head(100), data.substr(0, 100));
    EXPECT_EQ(file->Head(6000), data.substr(0, 6000));
    EXPECT_EQ(platform_.ReadStart("E:\\IMG.JPG", 300), data.substr(0, 300));
}

TEST_F(FileServicesTest, HeadAndStartOfShortFilesAndFilesReadInLargeSteps) {
    // The length leaves room for both reads below, 8192 + 10 bytes, to be filled completely.
    const std::string data = PatternBytes(12000);
    WriteFile(card_ + "/big.jpg", data);
    WriteFile(card_ + "/short.jpg", "FFD8");
    auto big = platform_.OpenForReading("E:\\big.jpg");
    ASSERT_NE(big, nullptr);
    char buf[8192];
    ASSERT_EQ(big->Read(buf, 8192), 8192u);  // past the buffer at once
    ASSERT_EQ(big->Read(buf, 10), 10u);      // a later fill must not pass for the start
    EXPECT_EQ(big->Head(kDateLookupBytes), data.substr(0, kDateLookupBytes));
    auto shortFile = platform_.OpenForReading("E:\\short.jpg");
    ASSERT_NE(shortFile, nullptr);
    ASSERT_EQ(shortFile->Read(buf, 2), 2u);
    // Two of the four bytes have been read and far more than four are asked for: Head still begins
    // at the first byte and gives what the file has, without padding.
    EXPECT_EQ(shortFile->Head(kDateLookupBytes), "FFD8");
    EXPECT_EQ(platform_.ReadStart("E:\\short.jpg", kDateLookupBytes), "FFD8");
    // A file that cannot be opened gives no value, which differs from the empty text of an empty
    // start.
    EXPECT_FALSE(platform_.ReadStart("E:\\missing.jpg", 10));
    std::filesystem::create_symlink(card_ + "/big.jpg", card_ + "/link.jpg");
    EXPECT_FALSE(platform_.ReadStart("E:\\link.jpg", 10)) << "a link is not followed";
}

TEST_F(FileServicesTest, ReadingAPhotoLeavesItsAccessTimeAlone) {
    // An access time before the modification time is one any mount but
    // noatime brings up to date on the next read: a write to the card.
    WriteFile(card_ + "/IMG.JPG", PatternBytes(5000));
    const timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (card_ + "/IMG.JPG").c_str(), times, 0), 0);
    {
        // The inner block closes the file before its access time is looked at.
        auto file = platform_.OpenForReading("E:\\IMG.JPG");
        ASSERT_NE(file, nullptr);
        char buf[4096];
        ASSERT_EQ(file->Read(buf, sizeof buf), sizeof buf);
    }
    // The second way of reading opens the file by itself, so it has to spare the access time as
    // well.
    ASSERT_TRUE(platform_.ReadStart("E:\\IMG.JPG", 100));
    struct stat st {};
    ASSERT_EQ(::stat((card_ + "/IMG.JPG").c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
}

TEST_F(FileServicesTest, SameOrBelowResolvesLinksAndMissingParts) {
    std::filesystem::create_directories(card_ + "/DCIM");
    std::filesystem::create_directories(dir_ / "home");
    // Through this link a path on C: ends up on the card, which the letters of the two paths do
    // not show.
    std::filesystem::create_directory_symlink(card_, dir_ / "home/card-link");
    // The card served as a camera too: nothing is written into it either.
    DriveMappedPlatform platform(
        {DriveEntry{'E', card_, DriveKind::Removable, "", DriveIcon::SdCard},
         DriveEntry{'C', dir_ / "home", DriveKind::Fixed, "", DriveIcon::HardDisk},
         DriveEntry{'F', "", DriveKind::Camera, "", DriveIcon::Camera, "disk:" + card_, "Directory Browse"}});
    struct Case {
        const char* path;
        const char* folder;
        bool below;
    };
    const Case cases[] = {
        {"E:\\", "E:\\", true},
        {"E:\\DCIM\\new\\day\\", "E:\\", true},
        {"C:\\card-link\\Fotos\\", "E:\\", true},
        {"C:\\Fotos\\", "E:\\", false},
        {"E:\\", "E:\\DCIM\\", false},
        {"C:\\card-linked\\", "E:\\", false},
        {"C:\\card-link\\Fotos\\", "F:\\", true},
        {"C:\\Fotos\\", "F:\\", false},
        {"Q:\\x\\", "E:\\", true},  // cannot be told: the safe answer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(platform.SameOrBelow(c.path, c.folder), c.below);
    }
}

// A card reached through another mount of its file system: mounted twice,
// or one of its folders bound elsewhere. The paths differ; the mount table
// tells they are one place.
TEST_F(FileServicesTest, SameOrBelowKnowsTheCardThroughAnotherMount) {
    namespace fs = std::filesystem;
    for (const char* folder : {"DCIM/100CANON", "mnt/second", "mnt/bind", "mnt/other"})
        fs::create_directories(dir_ / folder);
    // The table below has to name the paths as they are once links are resolved; the temporary
    // folder may itself be reached through one.
    const std::string card = fs::canonical(card_).string();
    const std::string mnt = fs::canonical(dir_ / "mnt").string();
    fs::create_directories(card + "/DCIM");
    // In each row the third field is the device, the fourth the folder of that file system which
    // is mounted, the fifth the place where it appears. The card, second and bind share device
    // 0:77, with bind showing its DCIM; other is a different device, 0:78. Passing the table as
    // text spares the test real mounts, which need privileges.
    const std::string mountinfo =
        "21 1 8:1 / / rw - ext4 system rw\n"
        "40 21 0:77 / " +
        card +
        " rw - vfat card rw\n"
        "41 21 0:77 / " +
        mnt +
        "/second rw - vfat card rw\n"
        "42 21 0:77 /DCIM " +
        mnt +
        "/bind rw - vfat card rw\n"
        "43 21 0:78 / " +
        mnt + "/other rw - vfat other rw\n";
    // Traced by the table, mnt/bind/Fotos is /DCIM/Fotos on device 0:77, so it lies below both the
    // card and its DCIM. mnt/second/Fotos is /Fotos there, below the card but not below DCIM.
    // mnt/Fotos belongs to the root mount, 8:1, and has nothing to do with the card.
    const struct {
        std::string path, folder;
        bool below;
    } cases[] = {
        {mnt + "/second/Fotos", card, true},
        {mnt + "/bind/Fotos", card, true},
        {mnt + "/bind/Fotos", card + "/DCIM", true},
        {mnt + "/second/DCIM/x", card + "/DCIM", true},
        {mnt + "/second/Fotos", card + "/DCIM", false},
        {mnt + "/other/Fotos", card, false},
        {mnt + "/Fotos", card, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " in " + c.folder);
        EXPECT_EQ(RealPathSameOrBelow(c.path, c.folder, mountinfo), c.below);
    }
}

// A camera's photo is held whole in memory before it is written: one larger
// than half the memory the system has to spare fails by itself, before it is
// downloaded. In a child whose files may not grow past 64 MiB, so that a
// download that does start cannot take the machine's memory.
TEST_F(FileServicesTest, ACameraPhotoLargerThanMemoryCanHoldIsNotDownloaded) {
    namespace fs = std::filesystem;
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    std::uint64_t available = 0;
    // Rows are read as name, number and unit until the wanted one has been taken in, which leaves
    // its number in available. If it never comes, the name differs and the assertion after the
    // loop stops the test.
    while (meminfo >> key >> available >> unit && key != "MemAvailable:") {}
    ASSERT_EQ(key, "MemAvailable:");
    // The table counts in units of 1024 bytes. The photo is as large as all the memory available,
    // and half of that is the limit.
    const std::uint64_t size = available * 1024;  // twice what is allowed
    struct statvfs space {};
    ASSERT_EQ(::statvfs(dir_.path().c_str(), &space), 0);
    // With too little disk space the copy could fail for that reason instead, and the test would
    // say nothing about memory.
    if (space.f_bavail * space.f_frsize <= size) GTEST_SKIP() << "the destination has less room than memory";
    WriteFile(dir_ / "camera/DCIM/100CANON/BIG.JPG", "\xff\xd8");
    fs::resize_file(dir_ / "camera/DCIM/100CANON/BIG.JPG", size);  // sparse
    fs::create_directories(dir_ / "home");

    // The file size limit cannot be raised again by a normal process once the hard limit is
    // lowered, so it is set in a child and the other tests keep theirs.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Both limits, soft and hard, are 64 MiB. With the signal ignored, a write beyond them
        // fails with an error instead of killing the child, which can then report by its exit
        // code.
        const rlimit limit{64 << 20, 64 << 20};
        ::signal(SIGXFSZ, SIG_IGN);
        // The child leaves by _exit, never by returning: a return would go on with the test run in
        // a second process and destroy the child's copy of dir_, while the parent still uses the
        // folder.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        DriveMappedPlatform platform({DriveEntry{'E', "", DriveKind::Camera, "", DriveIcon::Camera,
                                                 "disk:" + dir_ / "camera", "Directory Browse"},
                                      DriveEntry{'C', dir_ / "home", DriveKind::Fixed, "", DriveIcon::HardDisk}});
        // The destination is proven good first, so that an error from Add can be put down to the
        // photo.
        if (platform.CheckDestination("C:\\Fotos\\") != 0) ::_exit(101);
        const CopyResult copy = platform.StartCopyBatch()->Add("E:\\DCIM\\100CANON\\BIG.JPG", "C:\\Fotos\\BIG.JPG");
        ::_exit(copy.ok ? 102 : copy.code == ENOMEM ? 0 : 103);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only if the child ended by itself; one killed by a signal, as
    // when memory runs out, fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: no limit, 101: no destination, 102: copied, 103: another error";
}

TEST_F(FileServicesTest, OpensOnlyRegularFiles) {
    std::filesystem::create_directories(card_ + "/DCIM");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((card_ + "/fifo.jpg").c_str(), 0600), 0);
    EXPECT_EQ(platform_.OpenForReading("E:\\missing.jpg"), nullptr);
    EXPECT_EQ(platform_.OpenForReading("E:\\DCIM"), nullptr);
    EXPECT_EQ(platform_.OpenForReading("E:\\fifo.jpg"), nullptr);  // must not block
    EXPECT_EQ(platform_.OpenForReading("Q:\\x.jpg"), nullptr);
}

TEST_F(FileServicesTest, DrivesAreListedByLetterAndAskedInEitherCase) {
    // The drives are given out of order and one with a small letter, so that the sorted roots in
    // capitals below are the work of the code asked.
    DriveMappedPlatform files({
        DriveEntry{'g', card_, DriveKind::Removable, "STICK (G:)", DriveIcon::Removable},
        DriveEntry{'C', dir_.path(), DriveKind::Fixed, "Persönlicher Ordner (C:)", DriveIcon::HardDisk},
        DriveEntry{'E', dir_ / "gone", DriveKind::Other, "DVD (E:)", DriveIcon::Optical},
    });
    DriveDesktop p(files);
    EXPECT_EQ(p.ListDriveRoots(), (std::vector<std::string>{"C:\\", "E:\\", "G:\\"}));
    EXPECT_EQ(p.GetDriveKind("g:\\"), DriveKind::Removable);
    EXPECT_EQ(p.GetDriveKind("C:\\"), DriveKind::Fixed);
    // Other is also the answer for an unknown letter or an empty text, so it does not show that a
    // drive exists; the DVD drive above has the same kind.
    EXPECT_EQ(p.GetDriveKind("Z:\\"), DriveKind::Other);
    EXPECT_EQ(p.GetDriveKind(""), DriveKind::Other);
    // The current folder belongs to the whole process, so a change would also reach the tests that
    // follow.
    const auto before = std::filesystem::current_path();
    EXPECT_TRUE(p.EnterFolder("C:\\"));
    EXPECT_TRUE(p.EnterFolder("g:\\"));
    EXPECT_FALSE(p.EnterFolder("E:\\"));  // mount point gone
    EXPECT_FALSE(p.EnterFolder("Z:\\"));
    EXPECT_EQ(std::filesystem::current_path(), before);  // probed, not entered

    auto info = p.GetShellInfo("G:\\", ShellInfoKind::DriveSmallIcon);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->displayName, "STICK (G:)");
    EXPECT_FALSE(p.GetShellInfo("Z:\\", ShellInfoKind::DriveSmallIcon));
    EXPECT_EQ(p.GetWindowsFolder(), "C:\\");
    EXPECT_TRUE(p.GetShellInfo(p.GetWindowsFolder(), ShellInfoKind::FolderSmallClosed));
    // Without a drive there is no folder to name, and the answer is an empty text.
    DriveMappedPlatform none({});
    EXPECT_EQ(DriveDesktop(none).GetWindowsFolder(), "");
}

}  // namespace
}  // namespace tagablage
