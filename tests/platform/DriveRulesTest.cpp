/*
 * Checks how a mount table and a sysfs tree become a list of drives with letters, kinds, names and
 * icons, and how letters survive a change of drives. The table tests build disks in a FakeSysfs,
 * write mount lines with Line, pass both to BuildDriveTable and compare the result. A disk has to
 * exist before a partition or mapper device is put on it, because paths are looked up by name. The
 * letter tests need no sysfs: they write small tables by hand with Drives and run them through
 * KeepLetters and AddCameras.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/DriveRules.h"
#include "tests/support/TempDir.h"

namespace tagablage {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// A sysfs tree in a temporary folder: disks under devices/, each reachable
// through dev/block/MAJ:MIN as on a real system.
class FakeSysfs {
public:
    // The bus picks the device path. Usb and Firewire also get a subsystem link on a parent
    // device; Pci and Platform get none.
    enum class Bus { Pci, Usb, Firewire, Platform };

    const std::string& root() const { return root_; }

    // Writes the disk's attribute files and links it by number and by name. Both must be new in
    // this tree, since creating a link that exists throws. The path is kept in disks_ for
    // Partition and Mapper.
    void Disk(const std::string& name, const std::string& majMin, Bus bus, bool removable = false,
              const std::string& mmcType = "") {
        std::string host;
        switch (bus) {
        case Bus::Pci: host = "devices/pci0000:00/0000:00:1f.2/ata1/host0"; break;
        case Bus::Usb: host = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6"; break;
        case Bus::Firewire: host = "devices/pci0000:00/0000:00:1c.0/fw0/fw0.0/host7"; break;
        case Bus::Platform: host = "devices/platform/soc/mmc0/mmc0:0001"; break;
        }
        // The link sits on the device 2-1, several folders above the disk, so the bus is found by
        // walking up from the disk and not at the disk itself.
        if (bus == Bus::Usb) BusLink("devices/pci0000:00/0000:00:14.0/usb2/2-1", "usb");
        if (bus == Bus::Firewire) BusLink("devices/pci0000:00/0000:00:1c.0/fw0", "firewire");
        const std::string disk = host + "/block/" + name;
        WriteFile(root_ + "/" + disk + "/removable", removable ? "1\n" : "0\n");
        // Without an mmcType there is no device/type file at all, which is not the same as an
        // empty one.
        if (!mmcType.empty()) WriteFile(root_ + "/" + disk + "/device/type", mmcType + "\n");
        disks_[name] = disk;
        Link(majMin, disk);
    }

    // The partition's folder lies inside the disk's, so the bus is reached through the same
    // parents, while the removable file stays one level up. An unknown disk makes at() throw. The
    // partition enters disks_ too, so a mapper device can stand on it.
    void Partition(const std::string& disk, const std::string& name, const std::string& majMin) {
        const std::string part = disks_.at(disk) + "/" + name;
        WriteFile(root_ + "/" + part + "/partition", "1\n");
        disks_[name] = part;
        Link(majMin, part);
    }

    // A mapper device (an opened encrypted partition) on `lower`.
    void Mapper(const std::string& name, const std::string& majMin, const std::string& lower) {
        // Nothing above devices/virtual names a bus. The link in slaves is the one way from here
        // to the real disk.
        const std::string dm = "devices/virtual/block/" + name;
        fs::create_directories(root_ + "/" + dm + "/slaves");
        fs::create_symlink(Up(dm + "/slaves") + disks_.at(lower), root_ + "/" + dm + "/slaves/" + lower);
        disks_[name] = dm;
        Link(majMin, dm);
    }

private:
    // Leads from a folder back to the root of the tree, one "../" for each part of the path:
    // "a/b/c" has two slashes, and the last step added after the loop makes three.
    static std::string Up(const std::string& from) {
        std::string up;
        for (char c : from)
            if (c == '/') up += "../";
        return up + "../";
    }
    // Both link folders are two levels deep, hence the fixed "../../". The link under class/block
    // offers the device by name, for mounts whose number is not listed under dev/block.
    void Link(const std::string& majMin, const std::string& target) {
        fs::create_directories(root_ + "/dev/block");
        fs::create_symlink("../../" + target, root_ + "/dev/block/" + majMin);
        fs::create_directories(root_ + "/class/block");
        fs::create_symlink("../../" + target, root_ + "/class/block/" + fs::path(target).filename().string());
    }
    // Disks on the same bus share one parent device here, so a second USB disk finds the link
    // already made. The bus folder must be created first: exists() follows the link, and a link
    // leading nowhere would count as absent and be created again, which throws.
    void BusLink(const std::string& device, const std::string& bus) {
        fs::create_directories(root_ + "/bus/" + bus);
        fs::create_directories(root_ + "/" + device);
        if (!fs::exists(root_ + "/" + device + "/subsystem", ec_))
            fs::create_symlink(Up(device) + "bus/" + bus, root_ + "/" + device + "/subsystem");
    }

    // dir_ has to stay before root_: members are initialised in the order they are declared, and
    // root_ is built from dir_.
    TempDir dir_;
    std::string root_ = dir_ / "sys";
    std::map<std::string, std::string> disks_;
    std::error_code ec_;
};

// One line in the format of /proc/self/mountinfo. Line(40, "8:17", "/mnt/a", "vfat") gives "40 1
// 8:17 / /mnt/a rw,relatime shared:40 - vfat /dev/x rw". A root other than "/" describes a bind
// mount of a folder inside the file system.
std::string Line(int id, const std::string& majMin, const std::string& mountPoint, const std::string& type,
                 const std::string& source = "/dev/x", const std::string& root = "/") {
    return std::to_string(id) + " 1 " + majMin + " " + root + " " + mountPoint +
           " rw,relatime shared:" + std::to_string(id) + " - " + type + " " + source + " rw\n";
}

struct Expect {
    char letter;
    std::string mountPoint;
    DriveKind kind;
    std::string name;
    DriveIcon icon;
};

void ExpectTable(const std::vector<DriveEntry>& got, const std::vector<Expect>& want) {
    // A wrong size ends this helper before got is indexed past its end. The calling test itself
    // goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].mountPoint);
        EXPECT_EQ(got[i].letter, want[i].letter);
        EXPECT_EQ(got[i].mountPoint, want[i].mountPoint);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].displayName, want[i].name);
        EXPECT_EQ(got[i].icon, want[i].icon);
    }
}

// With no label the name comes from the last part of the mount point.
const LabelLookup kNoLabels = [](const std::string&) { return std::string(); };

// The expected order of letters: the home folder, fixed disks, external hard disks, then cards and
// sticks, and the optical drive last. Within a group the mount points are sorted, which is why
// /mnt/firewire comes before /media/user/CANON_DC.
TEST(DriveRulesTest, DesktopWithCardsSticksAndSystemMounts) {
    FakeSysfs sys;
    using Bus = FakeSysfs::Bus;
    sys.Disk("sda", "8:0", Bus::Pci);
    sys.Partition("sda", "sda1", "8:1");
    sys.Partition("sda", "sda2", "8:2");
    sys.Partition("sda", "sda3", "8:3");
    sys.Disk("sdb", "8:16", Bus::Usb, true);  // USB stick
    sys.Partition("sdb", "sdb1", "8:17");
    // Its removable file says 0, yet the table expects a removable drive: the USB bus counts as
    // well as the flag.
    sys.Disk("sdc", "8:32", Bus::Usb, false);  // USB hard disk
    sys.Partition("sdc", "sdc1", "8:33");
    sys.Disk("sdd", "8:48", Bus::Firewire, false);
    // The two mmcblk disks have the same bus and the same removable flag. Just device/type tells
    // them apart: SD becomes a removable card, MMC a fixed disk.
    sys.Disk("mmcblk0", "179:0", Bus::Platform, false, "SD");
    sys.Partition("mmcblk0", "mmcblk0p1", "179:1");
    sys.Disk("mmcblk1", "179:8", Bus::Platform, false, "MMC");  // eMMC on the board
    sys.Partition("mmcblk1", "mmcblk1p2", "179:10");
    sys.Disk("sr0", "11:0", Bus::Pci, true);
    // The loop devices differ by mount: squashfs gets no letter even below /media, ext4 below
    // /run/media is removable, and ext4 below /mnt is fixed.
    sys.Disk("loop0", "7:0", Bus::Platform);
    sys.Disk("loop1", "7:1", Bus::Platform);
    sys.Disk("loop2", "7:2", Bus::Platform);
    sys.Disk("loop3", "7:3", Bus::Platform);
    sys.Disk("msblk0", "240:0", Bus::Platform);
    // Gives the nfs4 mount a number that sysfs lists. Otherwise the unknown device alone could
    // keep it out and the test would say nothing about its type.
    sys.Disk("sde", "8:64", Bus::Pci);
    sys.Partition("sde", "sde1", "8:65");

    // Of ids 21 to 34 just "/" may get a letter; 40 to 48 each get one, and the tmpfs at 49 gets
    // none although it lies below /media. The broken line and the empty one at the end must be
    // passed over without harm to the rest.
    std::string text = Line(21, "8:2", "/", "ext4", "/dev/sda2") + Line(22, "0:5", "/proc", "proc", "proc") +
                       Line(23, "0:21", "/sys", "sysfs") + Line(24, "0:22", "/dev", "devtmpfs") +
                       Line(25, "0:23", "/run", "tmpfs") + Line(26, "8:1", "/boot/efi", "vfat", "/dev/sda1") +
                       Line(27, "0:24", "/tmp", "tmpfs") + Line(28, "8:3", "/var", "ext4", "/dev/sda3") +
                       Line(29, "0:40", "/mnt/overlay", "overlay", "overlay") +
                       Line(30, "7:0", "/snap/core/1", "squashfs", "/dev/loop0") +
                       Line(31, "7:1", "/media/user/image", "squashfs", "/dev/loop1") +
                       Line(32, "8:65", "/mnt/nas", "nfs4", "server:/export") +  // a network type is dropped by name
                       Line(33, "0:50", "/mnt/share", "cifs", "//server/share") +
                       Line(34, "0:60", "/run/user/1000/doc", "fuse.portal", "portal") +
                       Line(40, "8:17", "/media/user/STICK", "vfat", "/dev/sdb1") +
                       Line(41, "8:33", "/media/user/Backup", "ext4", "/dev/sdc1") +
                       Line(42, "8:48", "/mnt/firewire", "ext4", "/dev/sdd") +
                       Line(43, "179:1", "/media/user/CANON_DC", "vfat", "/dev/mmcblk0p1") +
                       Line(44, "179:10", "/data", "ext4", "/dev/mmcblk1p2") +
                       Line(45, "11:0", "/media/user/DVD", "iso9660", "/dev/sr0") +
                       Line(46, "7:2", "/run/media/user/CAM", "ext4", "/dev/loop2") +
                       Line(47, "7:3", "/mnt/image", "ext4", "/dev/loop3") +
                       Line(48, "240:0", "/media/user/MS", "vfat", "/dev/msblk0") +
                       Line(49, "0:70", "/media/user/tmp", "tmpfs", "tmpfs") + "garbage line\n\n";

    // The round brackets in the label must come out as square ones, so that "(K:)" is the only
    // pair of round brackets in the name.
    LabelLookup labels = [](const std::string& mp) {
        return mp == "/media/user/STICK" ? std::string("Urlaub (2009)") : std::string();
    };
    // The home folder is given with a slash at its end, and the table must list it without one.
    auto table = BuildDriveTable(text, sys.root(), "/home/user/", labels);
    using K = DriveKind;
    using I = DriveIcon;
    ExpectTable(table, {
                           {'C', "/home/user", K::Fixed, "Persönlicher Ordner (C:)", I::HardDisk},
                           {'D', "/", K::Fixed, "System (D:)", I::HardDisk},
                           {'E', "/data", K::Fixed, "data (E:)", I::HardDisk},
                           {'F', "/mnt/image", K::Fixed, "image (F:)", I::HardDisk},
                           {'G', "/media/user/Backup", K::Removable, "Backup (G:)", I::Removable},
                           {'H', "/mnt/firewire", K::Removable, "firewire (H:)", I::Removable},
                           {'I', "/media/user/CANON_DC", K::Removable, "CANON_DC (I:)", I::SdCard},
                           {'J', "/media/user/MS", K::Removable, "MS (J:)", I::Removable},
                           {'K', "/media/user/STICK", K::Removable, "Urlaub [2009] (K:)", I::Removable},
                           {'L', "/run/media/user/CAM", K::Removable, "CAM (L:)", I::Removable},
                           {'M', "/media/user/DVD", K::Other, "DVD (M:)", I::Optical},
                       });
}

TEST(DriveRulesTest, OneLetterPerDevicePreferringMediaThenLowerId) {
    FakeSysfs sys;
    sys.Disk("sdb", "8:16", FakeSysfs::Bus::Usb, true);
    sys.Partition("sdb", "sdb1", "8:17");
    sys.Disk("sdc", "8:32", FakeSysfs::Bus::Pci);
    sys.Partition("sdc", "sdc1", "8:33");
    // sdb1 is mounted three times: CARD wins over /mnt/a in spite of its higher id, because it
    // lies below /media. For sdc1 both places are below /mnt, so id 40 wins over 41 although its
    // line comes later.
    const std::string text = Line(30, "8:17", "/mnt/a", "vfat") + Line(50, "8:17", "/media/user/CARD", "vfat") +
                             Line(60, "8:17", "/home/user/bound", "vfat", "/dev/sdb1", "/DCIM") +
                             Line(41, "8:33", "/mnt/z", "ext4") + Line(40, "8:33", "/mnt/y", "ext4");
    auto table = BuildDriveTable(text, sys.root(), "/home/user", kNoLabels);
    ExpectTable(table, {
                           {'C', "/home/user", DriveKind::Fixed, "Persönlicher Ordner (C:)", DriveIcon::HardDisk},
                           {'D', "/mnt/y", DriveKind::Fixed, "y (D:)", DriveIcon::HardDisk},
                           {'E', "/media/user/CARD", DriveKind::Removable, "CARD (E:)", DriveIcon::Removable},
                       });
}

TEST(DriveRulesTest, DecodesEscapesAndLetsALaterMountHideAnEarlierOne) {
    FakeSysfs sys;
    sys.Disk("sdb", "8:16", FakeSysfs::Bus::Usb, true);
    sys.Disk("sdc", "8:32", FakeSysfs::Bus::Usb, true);
    sys.Disk("sdd", "8:48", FakeSysfs::Bus::Usb, true);
    // The mount table writes special characters as a backslash and three octal digits: \040 is 32,
    // a space, and \134 is 92, a backslash. Two disks share the place SAME; the later mount covers
    // the earlier, so sdc gets no letter and three entries remain.
    const std::string text =
        Line(40, "8:16", "/media/user/My\\040Card\\134x", "vfat") + Line(41, "8:32", "/media/user/SAME", "vfat") +
        Line(42, "8:48", "/media/user/SAME", "vfat") + Line(43, "8:48", "/media/user/home", "vfat");
    auto table = BuildDriveTable(text, sys.root(), "/home/user", kNoLabels);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[1].mountPoint, "/media/user/My Card\\x");
    EXPECT_EQ(table[1].displayName, "My Card\\x (D:)");
    // sdd is on top at SAME and also mounted at "home": one letter, at SAME.
    EXPECT_EQ(table[2].mountPoint, "/media/user/SAME");
    // Three octal digits are decoded: \011 is a tab, \012 a line break. A double backslash and the
    // short "\04" at the end stay as they are.
    EXPECT_EQ(DecodeMountField("a\\011b\\012c\\\\d\\04"), "a\tb\nc\\\\d\\04");
}

TEST(DriveRulesTest, SystemPlacesAndHiddenPathsAreNoDrives) {
    FakeSysfs sys;
    std::string text;
    // "/run/mediax" checks that /run/media is matched as a whole folder name and not as a mere
    // beginning. "/mnt/a/.b/c" has its hidden folder in the middle of the path.
    const std::vector<std::string> places = {
        "/boot",      "/efi",        "/usr/local",   "/var/lib/docker", "/opt/x", "/srv/x",   "/tmp/x",
        "/snap/x",    "/etc/x",      "/bin/x",       "/sbin/x",         "/lib/x", "/lib64/x", "/libexec",
        "/run/foo",   "/run/mediax", "/media/.hide", "/mnt/a/.b/c",     "/dev/x", "/proc/x",  "/sys/x",
        "/home/user",  // the home folder is C: already
    };
    int id = 100;
    for (const auto& place : places) {
        const std::string dev = "8:" + std::to_string(id);
        // A disk of its own for each place: a place missing from the table is then missing because
        // of its path, not because another mount of the same device took the letter.
        sys.Disk("sd" + std::to_string(id), dev, FakeSysfs::Bus::Pci);
        text += Line(id++, dev, place, "ext4");
    }
    // One mount that must be kept, so the test cannot pass on a table that lost everything but the
    // home folder.
    sys.Disk("sdkeep", "9:1", FakeSysfs::Bus::Usb, true);
    text += Line(id, "9:1", "/run/media/user/KEEP", "ext4");
    auto table = BuildDriveTable(text, sys.root(), "/home/user", kNoLabels);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].mountPoint, "/run/media/user/KEEP");
}

TEST(DriveRulesTest, LettersEndAtZ) {
    FakeSysfs sys;
    std::string text;
    for (int i = 0; i < 30; ++i) {
        const std::string dev = "8:" + std::to_string(i);
        char name[8];
        // Two digits keep the order of names equal to the order of numbers; without the zero, S10
        // would sort before S2.
        std::snprintf(name, sizeof name, "S%02d", i);
        sys.Disk(std::string("sd") + name, dev, FakeSysfs::Bus::Usb, true);
        text += Line(40 + i, dev, std::string("/media/user/") + name, "vfat");
    }
    auto table = BuildDriveTable(text, sys.root(), "/home/user", kNoLabels);
    // C is the home folder, and D to Z are 23 letters for S00 to S22. The seven sticks from S23 on
    // get no drive.
    ASSERT_EQ(table.size(), 24u);  // C and D..Z
    EXPECT_EQ(table.back().letter, 'Z');
    EXPECT_EQ(table.back().mountPoint, "/media/user/S22");
    EXPECT_EQ(table[1].mountPoint, "/media/user/S00");
}

TEST(DriveRulesTest, MapperDeviceTakesTheKindOfTheDiskBelow) {
    FakeSysfs sys;
    sys.Disk("sdb", "8:16", FakeSysfs::Bus::Usb, false);
    sys.Partition("sdb", "sdb1", "8:17");
    // One mapper device stands on a partition and the other, dm-1, on a whole disk, so the way
    // down must work for both. The USB disk below dm-0 makes it removable although its own
    // removable file says 0.
    sys.Mapper("dm-0", "253:0", "sdb1");
    sys.Disk("sda", "8:0", FakeSysfs::Bus::Pci);
    sys.Mapper("dm-1", "253:1", "sda");
    const std::string text = Line(40, "253:0", "/media/user/Secret", "ext4", "/dev/mapper/luks-1") +
                             Line(41, "253:1", "/home", "ext4", "/dev/mapper/home");
    auto table = BuildDriveTable(text, sys.root(), "/home/user", kNoLabels);
    ExpectTable(table, {
                           {'C', "/home/user", DriveKind::Fixed, "Persönlicher Ordner (C:)", DriveIcon::HardDisk},
                           {'D', "/home", DriveKind::Fixed, "home (D:)", DriveIcon::HardDisk},
                           {'E', "/media/user/Secret", DriveKind::Removable, "Secret (E:)", DriveIcon::Removable},
                       });
}

TEST(DriveRulesTest, BtrfsIsFoundThroughItsSourceDevice) {
    FakeSysfs sys;
    sys.Disk("sdf", "8:80", FakeSysfs::Bus::Usb, false);
    sys.Partition("sdf", "sdf1", "8:81");
    // btrfs mounts carry device numbers that sysfs does not list.
    const std::string text = Line(40, "0:55", "/media/user/Archiv", "btrfs", "/dev/sdf1") +
                             Line(41, "0:56", "/media/user/Nothing", "btrfs", "/dev/sdz9") +
                             Line(42, "0:57", "/media/user/Fuse", "fuse.x", "x");
    auto table = BuildDriveTable(text, sys.root(), "/home/user", kNoLabels);
    // The home folder and Archiv remain. /dev/sdz9 is not in the tree, and the source "x" of the
    // fuse mount is no device at all.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].mountPoint, "/media/user/Archiv");
    EXPECT_EQ(table[1].kind, DriveKind::Removable);  // a USB disk
}

// Drives as "E=/media/u/KARTE": letter and mount point; named after the
// mount point's last part.
std::vector<DriveEntry> Drives(std::initializer_list<const char*> drives) {
    std::vector<DriveEntry> table;
    for (const char* text : drives) {
        DriveEntry entry;
        // The text must have one letter, one separator and then the path, as the path is taken
        // from the third character on.
        entry.letter = text[0];
        entry.mountPoint = text + 2;
        // The path "/" has an empty last part, so the root drive is called " (D:)" here and not
        // "System (D:)".
        entry.displayName = DriveDisplayName(fs::path(entry.mountPoint).filename().string(), entry.letter);
        table.push_back(entry);
    }
    return table;
}

// Puts names and mount points into one string, in table order, so a failure shows the whole table.
// The letter is compared through the display name, so KeepLetters has to renew that name when it
// changes a letter.
std::string Letters(const std::vector<DriveEntry>& table) {
    std::string text;
    for (const DriveEntry& d : table) text += d.displayName + "=" + d.mountPoint + " ";
    return text;
}

TEST(DriveRulesTest, LettersOfListedDrivesStayWhenOthersComeAndGo) {
    struct Case {
        const char* name;
        std::vector<DriveEntry> listed, fresh, expected;
    };
    // Each case gives the drives shown so far, the table as built anew, and the result. When EINS
    // is replaced by ZWEI, E: is free and is used again. When EINS goes while ZWEI stays, ZWEI
    // keeps F: and E: is left as a gap.
    const Case cases[] = {
        {"a second card comes", Drives({"C=/home/u", "D=/", "E=/media/u/EINS"}),
         Drives({"C=/home/u", "D=/", "E=/media/u/EINS", "F=/media/u/ZWEI"}),
         Drives({"C=/home/u", "D=/", "E=/media/u/EINS", "F=/media/u/ZWEI"})},
        {"one card for another", Drives({"C=/home/u", "D=/", "E=/media/u/EINS"}),
         Drives({"C=/home/u", "D=/", "E=/media/u/ZWEI"}), Drives({"C=/home/u", "D=/", "E=/media/u/ZWEI"})},
        {"the first of two cards goes", Drives({"C=/home/u", "D=/", "E=/media/u/EINS", "F=/media/u/ZWEI"}),
         Drives({"C=/home/u", "D=/", "E=/media/u/ZWEI"}), Drives({"C=/home/u", "D=/", "F=/media/u/ZWEI"})},
        // A fresh start would put the fixed disk before the cards: it takes
        // the next letter free instead of moving them.
        {"a fixed disk comes beside two cards", Drives({"C=/home/u", "D=/", "E=/media/u/EINS", "F=/media/u/ZWEI"}),
         Drives({"C=/home/u", "D=/", "E=/mnt/daten", "F=/media/u/EINS", "G=/media/u/ZWEI"}),
         Drives({"C=/home/u", "D=/", "E=/media/u/EINS", "F=/media/u/ZWEI", "G=/mnt/daten"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Letters(KeepLetters(c.listed, c.fresh)), Letters(c.expected));
    }
}

TEST(DriveRulesTest, CamerasFollowTheDrivesAndKeepTheirLetters) {
    std::vector<DriveEntry> listed = Drives({"C=/home/u", "D=/", "E=/media/u/EINS"});
    // The cameras take the letters after the last drive: E: is in use, so they get F: and G:. Each
    // pair holds the model and the port.
    AddCameras(listed, {{"Google Pixel 7", "usb:001,007"}, {"Canon EOS (PTP)", "usb:002,003"}});
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[3].displayName, "Google Pixel 7 (F:)");
    EXPECT_EQ(listed[3].kind, DriveKind::Camera);
    EXPECT_EQ(listed[3].icon, DriveIcon::Camera);
    EXPECT_EQ(listed[3].camera, "usb:001,007");
    EXPECT_EQ(listed[3].mountPoint, "");
    EXPECT_EQ(listed[4].displayName, "Canon EOS [PTP] (G:)");
    // The model keeps its round brackets; they are replaced in the display name alone.
    EXPECT_EQ(listed[4].cameraModel, "Canon EOS (PTP)");

    // A card comes: a fresh start would give it F:, but the cameras keep
    // theirs; the phone unplugged, its letter is free again.
    std::vector<DriveEntry> fresh = Drives({"C=/home/u", "D=/", "E=/media/u/EINS", "F=/media/u/ZWEI"});
    AddCameras(fresh, {{"Google Pixel 7", "usb:001,007"}, {"Canon EOS (PTP)", "usb:002,003"}});
    // The new table has ZWEI at F: and the cameras at G: and H:. The cameras go back to F: and G:,
    // and ZWEI takes H:. Both cameras have an empty mount point, so that alone cannot tell which
    // is which.
    const std::vector<DriveEntry> kept = KeepLetters(listed, fresh);
    EXPECT_EQ(Letters(kept),
              "u (C:)=/home/u  (D:)=/ EINS (E:)=/media/u/EINS Google Pixel 7 (F:)= "
              "Canon EOS [PTP] (G:)= ZWEI (H:)=/media/u/ZWEI ");
    std::vector<DriveEntry> unplugged = Drives({"C=/home/u", "D=/", "E=/media/u/EINS", "F=/media/u/ZWEI"});
    AddCameras(unplugged, {{"Canon EOS (PTP)", "usb:002,003"}});
    // The table kept above is now the listed one. With the phone gone F: is free, yet ZWEI stays
    // at H:, although the new table offers it F:.
    EXPECT_EQ(Letters(KeepLetters(kept, unplugged)),
              "u (C:)=/home/u  (D:)=/ EINS (E:)=/media/u/EINS Canon EOS [PTP] (G:)= ZWEI "
              "(H:)=/media/u/ZWEI ");
}

TEST(DriveRulesTest, DisplayNamesKeepTheLetterFindable) {
    EXPECT_EQ(DriveDisplayName("Daten (alt)", 'E'), "Daten [alt] (E:)");
    // An empty name still gets the space before the bracket, so the ending has the same form for
    // each name.
    EXPECT_EQ(DriveDisplayName("", 'F'), " (F:)");
    EXPECT_EQ(DriveDisplayName("Persönlicher Ordner", 'C'), "Persönlicher Ordner (C:)");
}

}  // namespace
}  // namespace tagablage
