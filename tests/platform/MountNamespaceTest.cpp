// Cases that need a file system of their own: a full disk and a card image.
// Each runs in a child process inside a private mount namespace, so nothing
// it mounts is seen outside; without root or loop devices they skip.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "platform/CopyProof.h"
#include "platform/DriveMappedPlatform.h"
#include "platform/FileDescriptor.h"
#include "platform/LinuxPlatform.h"
#include "platform/MountWatcher.h"
#include "tests/platform/CopyOne.h"
#include "tests/support/TempDir.h"

namespace tagablage {
namespace {

using test::PatternBytes;
using test::TempDir;
using test::WriteFile;

// Runs `body` in a child inside a new mount namespace and returns what it
// wrote; a text starting with "SKIP " tells why it could not run.
std::string InMountNamespace(const std::function<std::string()>& body) {
    // The child writes its text to fds[1] and the parent reads it from fds[0]. Each side closes
    // the end it does not use: while the parent still held the writing end, its read loop would
    // never see the end of the text.
    int fds[2];
    if (::pipe(fds) != 0) return "SKIP no pipe";
    // The child works on a copy of the memory, so whatever the body changes in captured variables
    // is lost. A failed expectation in there would not reach the parent's test result either,
    // which is why the bodies return text to compare.
    pid_t pid = ::fork();
    if (pid < 0) return "SKIP no fork";
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        // A new namespace starts as a copy whose mounts may still pass changes on to their peers.
        // Making the whole tree private, from "/" down, stops that, so it has to come before the
        // body mounts anything.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            out = "SKIP no private mount namespace (needs root)";
        else
            out = body();
        // The child leaves by _exit right after this, which runs no destructors: its copy of a
        // test's TempDir must not delete the folder the parent still uses.
        ssize_t ignored = ::write(fds[1], out.data(), out.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Waiting comes after the pipe was read to its end. The other way round, a text larger than
    // the pipe holds would block the child while the parent waited for it.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// A macro because GTEST_SKIP returns from the function it stands in, which must be the test
// itself. rfind from position 0 matches only at the start of the text, and substr(5) cuts off
// "SKIP " with its blank.
#define SKIP_IF_ASKED(out) \
    if ((out).rfind("SKIP ", 0) == 0) GTEST_SKIP() << (out).substr(5)

// The destination check asks the mount table, not the paths: a card
// mounted a second time, or one of its folders bound elsewhere, is the card.
TEST(MountNamespaceTest, ADestinationOnTheCardThroughAnotherMountIsOnTheCard) {
    TempDir dir;
    // Made by the parent on the ordinary file system, to serve as mount points in the child.
    for (const char* folder : {"card", "bind", "second", "home"}) std::filesystem::create_directories(dir / folder);
    const std::string out = InMountNamespace([&]() -> std::string {
        if (::mount("tmpfs", (dir / "card").c_str(), "tmpfs", 0, "size=1m") != 0) return "SKIP no tmpfs mount";
        // Made after the mount, so that it lies on the tmpfs and not in the folder underneath,
        // which the mount hides.
        std::filesystem::create_directories(dir / "card/DCIM/100CANON");
        // "bind" shows only the card's DCIM and "second" shows the whole card, so both lead to the
        // same file system under paths that have no part of the card's path in them.
        if (::mount((dir / "card/DCIM").c_str(), (dir / "bind").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount((dir / "card").c_str(), (dir / "second").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "SKIP no bind mount";
        DriveMappedPlatform platform({DriveEntry{'E', dir / "card", DriveKind::Removable, "", DriveIcon::SdCard},
                                      DriveEntry{'C', dir.path(), DriveKind::Fixed, "", DriveIcon::HardDisk}});
        std::ostringstream s;
        // Each answer is printed as 1 or 0. "C:\bind\Fotos\" is DCIM/Fotos on the card, and
        // "C:\bind\" is DCIM itself; "C:\home\Fotos\" stays on the file system below, which makes
        // the fourth digit 0.
        for (const char* path : {"C:\\bind\\Fotos\\", "C:\\second\\Fotos\\", "C:\\bind\\", "C:\\home\\Fotos\\"})
            s << platform.SameOrBelow(path, "E:\\");
        return s.str();
    });
    SKIP_IF_ASKED(out);
    EXPECT_EQ(out, "1110");
}

// A camera's photo comes into memory whole before it is written: one the
// destination cannot hold is refused before it is downloaded.
TEST(MountNamespaceTest, ACameraPhotoLargerThanTheRoomLeftIsNotDownloaded) {
    TempDir dir;
    WriteFile(dir / "camera/DCIM/100CANON/BIG.JPG", PatternBytes(1000));
    // 8 MiB by its size, against a destination of 1 MiB, while the file itself takes hardly any
    // space on the disk.
    std::filesystem::resize_file(dir / "camera/DCIM/100CANON/BIG.JPG", 8 * 1024 * 1024);  // sparse
    std::filesystem::create_directories(dir / "small");
    const std::string out = InMountNamespace([&]() -> std::string {
        if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=1m") != 0) return "SKIP no tmpfs mount";
        DriveEntry camera{
            'E', "", DriveKind::Camera, "", DriveIcon::Camera, "disk:" + dir / "camera", "Directory Browse"};
        DriveMappedPlatform platform(
            {camera, DriveEntry{'C', dir / "small", DriveKind::Fixed, "", DriveIcon::HardDisk}});
        std::ostringstream s;
        // Gives 0: the destination as such is usable, so the refusal that follows is about this
        // photo's size.
        s << platform.CheckDestination("C:\\Fotos\\") << "|";
        s << (platform.OpenForReading("E:\\DCIM\\100CANON\\BIG.JPG") == nullptr) << "|";
        // The batch stays alive until the descriptors are counted below, so a download that it
        // kept open would still be seen.
        std::unique_ptr<CopyBatch> batch = platform.StartCopyBatch();
        const CopyResult copy = batch->Add("E:\\DCIM\\100CANON\\BIG.JPG", "C:\\Fotos\\BIG.JPG");
        s << copy.ok << "|" << (copy.code == ENOSPC) << "|";
        // Nothing of it was held in memory.
        int downloads = 0;
        // Each entry links to what the descriptor has open, so a download held in memory would
        // show up by its name.
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            // With an error code, a descriptor that cannot be read gives an empty path, which does
            // not match, instead of an exception in the child.
            std::error_code ec;
            downloads +=
                std::filesystem::read_symlink(fd.path(), ec).string().find("tagablage-photo") != std::string::npos;
        }
        s << downloads;
        return s.str();
    });
    SKIP_IF_ASKED(out);
    EXPECT_EQ(out, "0|1|0|1|0");
}

TEST(MountNamespaceTest, FullDiskFailsTheCopyAndLeavesNothing) {
    TempDir dir;
    // Three times the size of the destination, so the copy cannot fit whatever the file system
    // needs for itself.
    WriteFile(dir / "card/DCIM/BIG.JPG", PatternBytes(3 * 1024 * 1024));
    WriteFile(dir / "card/DCIM/SMALL.JPG", PatternBytes(1000));
    std::filesystem::create_directories(dir / "small");
    const std::string out = InMountNamespace([&]() -> std::string {
        if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=1m") != 0) return "SKIP no tmpfs mount";
        DriveMappedPlatform platform({DriveEntry{'E', dir / "card", DriveKind::Removable, "", DriveIcon::SdCard},
                                      DriveEntry{'C', dir / "small", DriveKind::Fixed, "", DriveIcon::HardDisk}});
        std::ostringstream s;
        CopyResult big = test::CopyOne(platform, "E:\\DCIM\\BIG.JPG", "C:\\2009-06-27\\BIG.JPG");
        // The listing must be empty after the failure: a partial photo left under any name would
        // raise the count.
        s << big.ok << "|" << big.error << "|" << platform.EnumerateFolder("C:\\2009-06-27\\").size() << "|";
        CopyResult small = test::CopyOne(platform, "E:\\DCIM\\SMALL.JPG", "C:\\2009-06-27\\SMALL.JPG");
        // The small photo goes to the same folder right after the failure, so this also shows that
        // the failed copy's blocks were given back.
        s << small.ok << "|" << platform.SameContent("E:\\DCIM\\SMALL.JPG", "C:\\2009-06-27\\SMALL.JPG") << "|";
        // Filled to the last block, the disk says so before any copy.
        s << platform.CheckDestination("C:\\Fotos\\") << "|";
        // As large as the whole tmpfs, which already holds SMALL.JPG, so it cannot fit completely
        // and takes the blocks that are left.
        WriteFile(dir / "small/ballast", PatternBytes(1024 * 1024));
        s << (platform.CheckDestination("C:\\Fotos\\") == ENOSPC);
        return s.str();
    });
    SKIP_IF_ASKED(out);
    // Refused, nothing under the folder, and the space came back for the next photo.
    EXPECT_EQ(out, "0|No space left on device|0|1|1|0|1");
}

// The proof of a copy reads it from the disk, not from the page cache: the
// destination's block device is asked for at least the photo's bytes, and
// without the proof it is not. Where pages cannot be dropped (tmpfs) the
// read-back says so.
TEST(MountNamespaceTest, VerifiedCopyIsReadBackFromTheDisk) {
    if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkfs.ext4 is missing (e2fsprogs)";
    TempDir dir;
    const std::size_t size = 4 * 1024 * 1024;
    WriteFile(dir / "card/DCIM/A.JPG", PatternBytes(size));
    // One byte longer than A.JPG, so the two photos are not the same file under two names.
    WriteFile(dir / "card/DCIM/B.JPG", PatternBytes(size + 1));
    const std::string image = dir / "disk.img";
    ASSERT_EQ(std::system(("truncate -s 64M '" + image + "' && mkfs.ext4 -q '" + image + "' >/dev/null 2>&1").c_str()),
              0);
    std::filesystem::create_directories(dir / "disk");
    std::filesystem::create_directories(dir / "ram");
    const std::string out = InMountNamespace([&]() -> std::string {
        // The mount command sets up the loop device by itself, which the bare system call would
        // not do.
        if (std::system(("mount -o loop '" + image + "' '" + (dir / "disk") + "' 2>/dev/null").c_str()) != 0)
            return "SKIP no loop device";
        if (::mount("tmpfs", (dir / "ram").c_str(), "tmpfs", 0, "size=16m") != 0) return "SKIP no tmpfs mount";
        // The loop device under the disk, and the sectors read from it so far.
        std::string device;
        {
            // Prints the source of the mount, for example "/dev/loop0" and a line end. What
            // follows the last slash, with line end and blanks removed, is the name under
            // /sys/block: "loop0".
            FILE* p = ::popen(("findmnt -n -o SOURCE '" + (dir / "disk") + "'").c_str(), "r");
            char line[256] = {};
            if (p && std::fgets(line, sizeof line, p)) device = line;
            if (p) ::pclose(p);
        }
        device = device.substr(device.rfind('/') + 1);
        while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
        // The first three numbers of the file are reads completed, reads merged and sectors read.
        // If the file cannot be opened, nothing is extracted and sectors keeps its -1, which the
        // check below turns into a skip.
        auto sectorsRead = [&]() -> long long {
            std::ifstream stat("/sys/block/" + device + "/stat");
            long long ios = 0, merges = 0, sectors = -1;
            stat >> ios >> merges >> sectors;
            return sectors;
        };
        if (device.empty() || sectorsRead() < 0) return "SKIP no statistics for the loop device";
        DriveMappedPlatform platform({DriveEntry{'E', dir / "card", DriveKind::Removable, "", DriveIcon::SdCard},
                                      DriveEntry{'C', dir / "disk", DriveKind::Fixed, "", DriveIcon::HardDisk},
                                      DriveEntry{'R', dir / "ram", DriveKind::Fixed, "", DriveIcon::HardDisk}});
        std::ostringstream s;
        long long before = sectorsRead();
        CopyResult verified = test::CopyOne(platform, "E:\\DCIM\\A.JPG", "C:\\day\\A.JPG");
        // These statistics count in sectors of 512 bytes whatever the device's block size, so 4
        // MiB read back are 8192 sectors.
        const long long verifiedBytes = (sectorsRead() - before) * 512;
        // The first copy ran with the setting untouched, so it also shows that copies are verified
        // unless this is switched off.
        platform.SetVerifyCopies(false);
        before = sectorsRead();
        CopyResult unverified = test::CopyOne(platform, "E:\\DCIM\\B.JPG", "C:\\day\\B.JPG");
        const long long unverifiedBytes = (sectorsRead() - before) * 512;
        // The upper limit is half the photo, not zero, because the file system may read some of
        // its own structures during the copy.
        s << verified.ok << unverified.ok << "|" << (verifiedBytes >= static_cast<long long>(size)) << "|"
          << (unverifiedBytes < static_cast<long long>(size) / 2) << "|";
        // A flushed file on the disk loses its cached pages; one on tmpfs cannot.
        for (const std::string& folder : {dir / "disk", dir / "ram"}) {
            const std::string path = folder + "/probe";
            WriteFile(path, PatternBytes(size));
            // Closed at the end of each turn, so that no open file keeps the file system busy when
            // it is unmounted below. The flush that follows matters for the result: pages not yet
            // written cannot be dropped from the cache, and the read would be served from memory.
            FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
            ::fsync(fd.get());
            std::vector<char> buffer;
            const ReadBack back = ReadBackFromDisk(fd.get(), size, buffer);
            FingerprintStream expected;
            const std::string bytes = PatternBytes(size);
            expected.Add(bytes.data(), bytes.size());
            // Two digits for each folder: whether the bytes came from the disk, and whether they
            // were read without error and match. The disk gives 11. The tmpfs gives 01, as its
            // content is right but exists in memory only.
            s << back.fromDisk << (back.error == 0 && back.size == size && back.fingerprint == expected.Result());
        }
        ::umount((dir / "ram").c_str());
        ::umount((dir / "disk").c_str());
        return s.str();
    });
    SKIP_IF_ASKED(out);
    EXPECT_EQ(out, "11|1|1|1101");
}

TEST(MountNamespaceTest, UnmountedDiskGetsNoCopyInItsEmptyFolder) {
    TempDir dir;
    WriteFile(dir / "card/DCIM/IMG.JPG", "photo");
    std::filesystem::create_directories(dir / "disk");
    const std::string out = InMountNamespace([&]() -> std::string {
        if (::mount("tmpfs", (dir / "disk").c_str(), "tmpfs", 0, "size=1m") != 0) return "SKIP no tmpfs mount";
        // Built while the disk is still mounted, so that drive F is known with its file system
        // before that goes away.
        DriveMappedPlatform platform({DriveEntry{'E', dir / "card", DriveKind::Removable, "", DriveIcon::SdCard},
                                      DriveEntry{'F', dir / "disk", DriveKind::Removable, "", DriveIcon::Removable}});
        // After this the mount point is an ordinary empty folder again, one that a copy could be
        // written into without any error from the system.
        if (::umount((dir / "disk").c_str()) != 0) return "SKIP cannot unmount";
        CopyResult r = test::CopyOne(platform, "E:\\DCIM\\IMG.JPG", "F:\\2009-06-27\\IMG.JPG");
        // The 0 after the error text counts what drive F lists. The last value shows that
        // CheckDestination reports the same ENODEV before any copy is tried.
        return std::to_string(r.ok) + "|" + r.error + "|" + std::to_string(platform.EnumerateFolder("F:\\").size()) +
               "|" + std::to_string(platform.CheckDestination("F:\\Fotos\\") == ENODEV);
    });
    SKIP_IF_ASKED(out);
    EXPECT_EQ(out, "0|No such device|0|1");
}

TEST(MountNamespaceTest, CardImageUnderMediaIsARemovableDrive) {
    if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkfs.ext4 is missing (e2fsprogs)";
    TempDir dir;
    const std::string image = dir / "card.img";
    // The label has parentheses on purpose: a display name ends in the letter in parentheses, and
    // the expected name below has the label's own turned into square brackets.
    const std::string make =
        "truncate -s 8M '" + image + "' && mkfs.ext4 -q -L 'Urlaub (2009)' '" + image + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string out = InMountNamespace([&]() -> std::string {
        // A private /media, so the real one is never touched.
        if (::mount("tmpfs", "/media", "tmpfs", 0, "size=1m") != 0) return "SKIP cannot mount over /media";
        // Lies on the private tmpfs and disappears with it.
        std::filesystem::create_directories("/media/user/CARD");
        const std::string mount = "mount -o loop '" + image + "' /media/user/CARD 2>/dev/null";
        if (std::system(mount.c_str()) != 0) return "SKIP no loop device";
        // Stays if no drive has this mount point. It is no "SKIP " text, so the assertion below
        // fails.
        std::string found = "none";
        for (const auto& d : LinuxPlatform::MachineDrives())
            if (d.mountPoint == "/media/user/CARD")
                found = std::string(1, d.letter) + "|" + std::to_string(static_cast<int>(d.kind)) + "|" + d.displayName;
        ::umount("/media/user/CARD");
        return found;
    });
    SKIP_IF_ASKED(out);
    ASSERT_NE(out, "none");
    const char letter = out[0];
    // Which letter is free depends on the machine's other drives, so only the lower bound is
    // fixed.
    EXPECT_GE(letter, 'D');
    // The text is letter, bar, kind, bar, name. Taking three characters relies on the kind
    // printing as one digit, and the name then begins at position 4.
    EXPECT_EQ(out.substr(1, 3), "|" + std::to_string(static_cast<int>(DriveKind::Removable)) + "|");
    // The label comes from /dev/disk/by-label, which only udev makes.
    const std::string name = std::filesystem::exists("/dev/disk/by-label") ? "Urlaub [2009]" : "CARD";
    EXPECT_EQ(out.substr(4), name + " (" + letter + ":)");
}

TEST(MountNamespaceTest, TheWatcherTellsOfEveryMountAndUnmountAndOfNothingElse) {
    TempDir dir;
    std::filesystem::create_directories(dir / "card");
    const std::string out = InMountNamespace([&]() -> std::string {
        MountWatcher watcher;
        if (!watcher.Watching()) return "SKIP no /proc/self/mountinfo";
        std::ostringstream s;
        // With 0 the call only looks and does not wait. The first look at a new watcher must be
        // quiet, or the mounts that were already there would count as a change.
        s << watcher.WaitForChange(0) << "|";  // nothing yet
        // Creates folders and a file at the later mount point: changes in the files are not
        // changes in the mount table.
        WriteFile(dir / "card/DCIM/IMG.JPG", "written, not mounted");
        s << watcher.WaitForChange(0) << "|";
        if (::mount("tmpfs", (dir / "card").c_str(), "tmpfs", 0, "size=1m") != 0) return "SKIP no tmpfs mount";
        s << watcher.WaitForChange(1000) << "|";
        // The call before has used up the change, so one mount is reported once and not again on
        // each call.
        s << watcher.WaitForChange(0) << "|";  // seen already
        if (::umount((dir / "card").c_str()) != 0) return "SKIP cannot unmount";
        s << watcher.WaitForChange(1000);
        return s.str();
    });
    SKIP_IF_ASKED(out);
    EXPECT_EQ(out, "0|0|1|0|1");
}

TEST(MountNamespaceTest, ACardMountedLaterGetsAFreeLetterAndTheOthersKeepTheirs) {
    if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkfs.ext4 is missing (e2fsprogs)";
    TempDir dir;
    const std::string image = dir / "card.img";
    ASSERT_EQ(std::system(("truncate -s 8M '" + image + "' && mkfs.ext4 -q '" + image + "' >/dev/null 2>&1").c_str()),
              0);
    const std::string out = InMountNamespace([&]() -> std::string {
        // Hides whatever is mounted below /media, so the card made here is the only one found
        // there.
        if (::mount("tmpfs", "/media", "tmpfs", 0, "size=1m") != 0) return "SKIP cannot mount over /media";
        LinuxPlatform platform;
        // Has to exist before the card is mounted, as it tells of changes from its own start on.
        MountWatcher watcher;
        // Writes each drive as "letter=mount point " with a closing blank. The blank makes the
        // searches below exact: "/media/user/CARD " does not match a longer path that begins the
        // same way.
        const auto letters = [&] {
            std::string text;
            for (const DriveEntry& d : platform.Drives().Entries())
                text += std::string(1, d.letter) + "=" + d.mountPoint + " ";
            return text;
        };
        const std::string before = letters();
        // A copy, because RefreshDrives may change the list while the old entries are still needed
        // for comparison.
        const std::vector<DriveEntry> beforeEntries = platform.Drives().Entries();
        std::filesystem::create_directories("/media/user/CARD");
        if (std::system(("mount -o loop '" + image + "' /media/user/CARD 2>/dev/null").c_str()) != 0)
            return "SKIP no loop device";
        std::ostringstream s;
        // The operands of << are evaluated from left to right since C++17, which std::filesystem
        // requires, so the wait ends before the drives are read again. Both print 1, for a mount
        // seen and a list that changed.
        s << watcher.WaitForChange(1000) << "|" << platform.RefreshDrives() << "|";
        const std::string with = letters();
        // Every drive listed before is still there under its letter.
        bool kept = true;
        for (const DriveEntry& d : beforeEntries)
            kept = kept && with.find(std::string(1, d.letter) + "=" + d.mountPoint + " ") != std::string::npos;
        s << kept << "|";
        s << (with.find("=/media/user/CARD ") != std::string::npos) << "|";
        ::umount("/media/user/CARD");
        // The same order counts here: letters() is compared after the refresh, and the list must
        // be back to exactly what it was before the card came.
        s << watcher.WaitForChange(1000) << "|" << platform.RefreshDrives() << "|" << (letters() == before) << "|";
        s << platform.RefreshDrives();  // nothing changed since
        return s.str();
    });
    SKIP_IF_ASKED(out);
    EXPECT_EQ(out, "1|1|1|1|1|1|1|0");
}

}  // namespace
}  // namespace tagablage
