// Faults that strike while photos are filed, on real file systems: small
// tmpfs mounts, loop images (ext4, Btrfs, XFS) and drives mounted through
// FUSE (exFAT, FAT32, NTFS), made by the test in a mount namespace of its
// own, so that nothing outlives the test process. Needs root; each test
// skips with the reason when it cannot have what it needs.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace tagablage::faults {

// What a run of tagablage-cli left behind and said.
struct CliRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
    // The counts printed: "gefunden:", "kopiert:", "vorhanden:", "fehlgeschlagen:".
    std::map<std::string, long> counts;
};

struct CliOptions {
    // Lower the capabilities that let root read any file, so that file
    // permissions count for the program as they do for a user.
    bool asUser = false;
    // Given before SOURCE and DESTINATION ("--json", "--check").
    std::vector<std::string> arguments{};
};

// Runs tagablage-cli SOURCE DESTINATION to its end.
CliRun RunCli(const std::string& source, const std::string& destination, CliOptions options = {});
// Starts it and returns at once, output going to logPrefix.out and .err;
// WaitCli collects the result.
pid_t StartCli(const std::string& source, const std::string& destination, const std::string& logPrefix,
               CliOptions options = {});
CliRun WaitCli(pid_t pid, const std::string& logPrefix);

// A photo of the card: a real camera file, padded to `bytes` with bytes
// that differ from photo to photo, so a mixed-up or partial copy shows.
struct CardPhoto {
    std::string relative;  // below the card's root, e.g. "DCIM/100CANON/IMG_0001.JPG"
    std::string day;       // the day folder it belongs in, e.g. "2008-05-30"
};

// The file systems our users' cards and photo disks carry: the kernel's own,
// and exFAT, FAT32 and NTFS through the FUSE drivers, as on machines whose
// kernel lacks those.
enum class FileSystem { Tmpfs, Ext4, Btrfs, Xfs, ExfatFuse, Fat32Fuse, NtfsFuse };
std::string NameOf(FileSystem fileSystem);

class FaultTest : public ::testing::Test {
public:
    // A file the tests use to fill a drive; not a photo, not checked.
    static constexpr const char* kBallast = "Ballast.bin";

protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh folder below the test's own temporary folder.
    std::string Folder(const std::string& name);
    // Mounts a tmpfs of `size` (as mount's size= option) on a fresh folder.
    std::string MountTmpfs(const std::string& name, const std::string& size);
    // Makes an ext4 image of `megabytes` and loop-mounts it on a fresh
    // folder; skips the test when there are no loop devices.
    std::string MountExt4(const std::string& name, int megabytes);
    // Mounts the image of an ext4 drive made by MountExt4 again, after it
    // was taken away.
    void MountExt4Again(const std::string& name);
    // Makes a drive of the file system, at least `megabytes` big (or the
    // least it can be), and mounts it on a fresh folder. Skips the test when
    // the kernel, a loop device, /dev/fuse or a tool is missing, fails it
    // when the mount fails; returns empty then.
    std::string MountDrive(FileSystem fileSystem, const std::string& name, int megabytes);
    // Fills the drive with a ballast file up to `leaveFree` bytes; by
    // writing until the drive is full, so it works where the file system
    // cannot tell its free space (fusefat). Returns the error number the
    // full drive gave.
    int FillDrive(const std::string& drive, std::uint64_t leaveFree);

    // Changes the options of a mount made here ("ro", "rw", "size=64m").
    void Remount(const std::string& mountPoint, const std::string& options);

    // Writes `count` photos of `bytes` each onto the card at `root`, spread
    // over the DCIM folders given, and returns them in order of the walk.
    // Cards of another `variant` have photos of the same names and days but
    // other bytes, as from another camera.
    std::vector<CardPhoto> MakeCard(const std::string& root, int count, std::size_t bytes,
                                    const std::vector<std::string>& folders = {"100CANON"}, std::uint32_t variant = 0);

    // The destination holds, under each photo's name, nothing but an exact
    // copy of that photo; no other file (a temporary above all) is there.
    // Returns how many photos are there.
    int CheckDestination(const std::string& card, const std::vector<CardPhoto>& photos, const std::string& destination);

    // Runs tagablage-cli again, with the fault gone, and checks that it
    // completes the job: every photo there, exact, none copied twice.
    void CheckNextRunCompletes(const std::string& card, const std::vector<CardPhoto>& photos,
                               const std::string& destination, int alreadyThere);

    // Starts a FUSE driver (args: the program and its arguments, in the
    // foreground) and waits until it has mounted on `path`; it is unmounted
    // and ended with the test. Fails the test and returns false when it
    // does not mount.
    bool MountFuseDaemon(const std::vector<std::string>& args, const std::string& path);

private:
    std::string MountFuse(FileSystem fileSystem, const std::string& image, const std::string& path);

    std::unique_ptr<test::TempDir> temp_;
    std::string root_;
    std::vector<std::string> mounts_;
    std::vector<pid_t> fuseDaemons_;
};

bool SameBytes(const std::string& a, const std::string& b);
using test::ListTree;
using test::ReadFile;

}  // namespace tagablage::faults
