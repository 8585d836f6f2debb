/*
 * Turns mount table text into a lettered list of drives and adjusts that list when mounts change.
 * BuildDriveTable parses the lines, lets later mounts replace earlier ones on the same path,
 * filters by type and place, asks sysfs about each disk, keeps one mount per device, then sorts
 * and hands out letters. KeepLetters merges a fresh table into one already listed, and AddCameras
 * appends after the last entry, so it relies on ascending letters. No state is kept between calls;
 * sysfs is read anew on each build.
 */
#include "platform/DriveRules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

namespace tagablage {

namespace {

namespace fs = std::filesystem;

// One parsed mountinfo line. The path, type and source are stored decoded, while `device` stays as
// written because Classify uses it directly as a folder name, such as dev/block/8:17.
struct Mount {
    // Breaks the tie when one device is mounted at several places.
    long id = 0;
    std::string device;  // "MAJ:MIN"
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// Where a drive's letter falls: groups in letter order.
enum class Group { Fixed = 0, HotPlug = 1, Removable = 2, Rest = 3 };

// The defaults describe a fixed hard disk, and Classify returns them unchanged when sysfs cannot
// be followed to a whole disk. `group` decides only the letter order, while `kind` and `icon` go
// into the drive entry.
struct Candidate {
    Mount mount;
    Group group = Group::Fixed;
    DriveKind kind = DriveKind::Fixed;
    DriveIcon icon = DriveIcon::HardDisk;
};

// clang-format off
const std::set<std::string, std::less<>> kDroppedTypes = {
    // network
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs", "lustre", "davfs",
    "fuse.sshfs", "sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gvfsd-fuse", "fuse.davfs2", "fuse.glusterfs",
    "fuse.ceph", "fuse.curlftpfs",
    // images (snaps and the like)
    "squashfs", "erofs", "fuse.squashfuse",
    // virtual: never a block device, listed for trees that claim otherwise
    "proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "overlay", "cgroup", "cgroup2", "autofs", "ramfs",
    "mqueue", "hugetlbfs", "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl",
    "binfmt_misc", "efivarfs", "nsfs",
};
// clang-format on

const char* const kSystemPlaces[] = {"boot", "efi", "usr", "var",  "opt", "srv", "tmp",
                                     "proc", "sys", "dev", "snap", "etc", "bin", "sbin"};

// Splits at slashes and drops empty parts, so "/media//card/" gives "media" and "card", and "/"
// gives nothing. The views point into `path`, which must outlive them.
std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        if (end > pos) parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// True only for something below the media folder: "/media/card" and "/run/media/u" count, "/media"
// and "/run/media" do not.
bool IsUnderMedia(std::string_view path) {
    auto parts = Components(path);
    return (parts.size() >= 2 && parts[0] == "media") ||
           (parts.size() >= 3 && parts[0] == "run" && parts[1] == "media");
}

bool IsSystemPlace(std::string_view path) {
    auto parts = Components(path);
    if (parts.empty()) return false;  // "/" itself is a drive
    // A hidden folder at any depth rules the mount out. Reading front() needs a non-empty part,
    // which Components guarantees.
    for (auto part : parts)
        if (part.front() == '.') return true;
    const auto first = parts[0];
    // Compares a prefix, so "/lib64" is treated like "/lib".
    if (first.substr(0, 3) == "lib") return true;
    if (first == "run") return !(parts.size() >= 3 && parts[1] == "media");
    // Only the first part is compared: "/var/data" is a system place, "/mnt/var" is not.
    for (const char* place : kSystemPlaces)
        if (first == place) return true;
    return false;
}

// Gives nothing when the file cannot be opened or holds no line, so each caller picks its own
// default with value_or.
std::optional<std::string> ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// Splits at spaces before decoding, because a space inside a path is written as "\040" and must
// not end its field. The optional fields vary in number, so type and source are found relative to
// the "-" and not by a fixed index.
std::optional<Mount> ParseLine(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) end = line.size();
        if (end > pos) fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    // id parent maj:min root mountpoint options [optional...] - fstype source super
    auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 2)
        return std::nullopt;
    Mount m;
    // std::stol throws on text that is no number or does not fit a long; such a line is dropped
    // and does not stop the whole table.
    try {
        m.id = std::stol(std::string(fields[0]));
    } catch (...) {
        return std::nullopt;
    }
    m.device = std::string(fields[2]);
    m.mountPoint = DecodeMountField(fields[4]);
    m.fsType = DecodeMountField(*(dash + 1));
    m.source = DecodeMountField(*(dash + 2));
    if (m.mountPoint.empty() || m.mountPoint.front() != '/') return std::nullopt;
    return m;
}

// The whole disk behind a block device's sysfs folder: the parent of a
// partition, the first underlying device of a mapper device.
std::optional<fs::path> WholeDisk(fs::path dev) {
    std::error_code ec;
    // Each round goes from partition to disk and then one device down, so an encrypted volume on
    // sda2 ends at sda. A stack that is still not resolved after eight rounds gives nothing, and
    // Classify then keeps the fixed defaults.
    for (int depth = 0; depth < 8; ++depth) {
        if (fs::exists(dev / "partition", ec)) dev = dev.parent_path();
        fs::path slaves = dev / "slaves";
        std::optional<fs::path> lower;
        if (fs::is_directory(slaves, ec)) {
            std::vector<fs::path> names;
            for (const auto& e : fs::directory_iterator(slaves, ec)) names.push_back(e.path());
            // Directory order is unspecified; sorting makes the same underlying device win on each
            // run.
            std::sort(names.begin(), names.end());
            // The entries in `slaves` are links. They must be resolved first, or parent_path in
            // the next round would lead back to `slaves` and not to the disk.
            if (!names.empty()) lower = fs::canonical(names.front(), ec);
            if (ec) lower.reset();
        }
        if (!lower) return dev;
        dev = *lower;
    }
    return std::nullopt;
}

// Climbs from the disk's folder through its parents until it meets a USB or FireWire device, the
// sysfs root or "/". `disk` must be a resolved path, as the parents of a link say nothing about
// the bus.
bool HangsOnBus(const fs::path& disk, const fs::path& sysfs) {
    std::error_code ec;
    const fs::path stop = fs::canonical(sysfs, ec);
    for (fs::path p = disk; !p.empty() && p != stop && p != p.parent_path(); p = p.parent_path()) {
        // The last part of the link's target names the bus: "../../bus/usb" gives "usb". A folder
        // without this link is passed over.
        fs::path subsystem = fs::read_symlink(p / "subsystem", ec);
        if (ec) continue;
        const std::string bus = subsystem.filename().string();
        if (bus == "usb" || bus == "firewire") return true;
    }
    return false;
}

// Sorts a mount into its group and kind by what sysfs tells of its disk;
// nothing when there is no block device behind it.
std::optional<Candidate> Classify(const Mount& m, const fs::path& sysfs) {
    std::error_code ec;
    fs::path link = sysfs / "dev" / "block" / m.device;
    if (!fs::exists(link, ec)) {
        // btrfs reports a device number of its own; its source still names
        // the block device.
        if (m.source.rfind("/dev/", 0) != 0) return std::nullopt;
        link = sysfs / "class" / "block" / fs::path(m.source).filename();
        if (!fs::exists(link, ec)) return std::nullopt;
    }
    Candidate c;
    c.mount = m;
    if (m.mountPoint == "/") return c;  // the system disk is fixed, whatever it hangs on

    fs::path dev = fs::canonical(link, ec);
    if (ec) return c;
    auto disk = WholeDisk(dev);
    if (!disk) return c;
    const std::string name = disk->filename().string();

    // Tested before the removable flag, since an optical drive usually reports itself as removable
    // and would otherwise join the cards.
    if (m.fsType == "iso9660" || m.fsType == "udf" || name.rfind("sr", 0) == 0) {
        c.group = Group::Rest;
        c.kind = DriveKind::Other;
        c.icon = DriveIcon::Optical;
        return c;
    }
    // A missing or unreadable flag counts as "0", not removable.
    bool removableMedia = ReadLine(*disk / "removable").value_or("0") == "1";
    bool sdCard = false;
    // Without a readable type the device counts as an SD card; only the exact text "MMC" keeps it
    // from being one.
    if (name.rfind("mmcblk", 0) == 0) {
        // eMMC soldered to the board is fixed; an SD card is not.
        sdCard = ReadLine(*disk / "device" / "type").value_or("SD") != "MMC";
        removableMedia = removableMedia || sdCard;
    }
    if (name.rfind("msblk", 0) == 0 || name.rfind("mspblk", 0) == 0) removableMedia = true;
    // A disk image under /media is how a test or an image tool presents a card.
    if (name.rfind("loop", 0) == 0 && IsUnderMedia(m.mountPoint)) removableMedia = true;

    // The medium is asked before the bus: a USB stick whose flag is "1" goes to Removable, while a
    // USB disk with "0" goes to HotPlug. Both show the kind Removable but get their letters in
    // different groups.
    if (removableMedia) {
        c.group = Group::Removable;
        c.kind = DriveKind::Removable;
        c.icon = sdCard ? DriveIcon::SdCard : DriveIcon::Removable;
    } else if (HangsOnBus(*disk, sysfs)) {
        c.group = Group::HotPlug;
        c.kind = DriveKind::Removable;
        c.icon = DriveIcon::Removable;
    }
    return c;
}

std::string LastPart(const std::string& path) {
    auto parts = Components(path);
    return parts.empty() ? std::string() : std::string(parts.back());
}

}  // namespace

// Works in one pass, so a decoded backslash never starts another escape. "\040" becomes 0*64 + 4*8
// + 0 = 32, a space. Incomplete escapes and values above 255, such as "\777" (511), stay as
// written.
std::string DecodeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4) {
            auto isOct = [](char c) { return c >= '0' && c <= '7'; };
            if (isOct(field[i + 1]) && isOct(field[i + 2]) && isOct(field[i + 3])) {
                int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
                if (v <= 0xFF) {
                    out += static_cast<char>(v);
                    // Skips the three digits; the loop's own step passes the backslash.
                    i += 3;
                    continue;
                }
            }
        }
        out += field[i];
    }
    return out;
}

std::string DriveDisplayName(const std::string& label, char letter) {
    std::string name = label;
    std::replace(name.begin(), name.end(), '(', '[');
    std::replace(name.begin(), name.end(), ')', ']');
    return name + " (" + letter + ":)";
}

// Takes two passes, so that drives listed before claim their letters ahead of new ones. If
// /media/b was D: and the fresh table has /media/a as D: and /media/b as E:, then /media/b keeps
// D: and /media/a moves on to E:.
std::vector<DriveEntry> KeepLetters(const std::vector<DriveEntry>& listed, std::vector<DriveEntry> fresh) {
    std::string taken;
    std::vector<DriveEntry> kept, added;
    for (DriveEntry& drive : fresh) {
        // Cameras all have an empty mount point, so the port is compared too; otherwise every
        // camera would match the first one listed.
        const auto before = std::find_if(listed.begin(), listed.end(), [&](const DriveEntry& d) {
            return d.mountPoint == drive.mountPoint && d.camera == drive.camera;
        });
        if (before != listed.end()) {
            // Letter and name are taken over together because the name contains the letter.
            drive.letter = before->letter;
            drive.displayName = before->displayName;
            taken += drive.letter;
            kept.push_back(std::move(drive));
        } else {
            added.push_back(std::move(drive));
        }
    }
    for (DriveEntry& drive : added) {
        char letter = drive.letter;
        while (letter <= 'Z' && taken.find(letter) != std::string::npos) ++letter;
        if (letter > 'Z') continue;
        // The name ends in its letter: " (E:)".
        const std::size_t mark = drive.displayName.rfind(" (");
        if (mark != std::string::npos) drive.displayName = drive.displayName.substr(0, mark) + " (" + letter + ":)";
        drive.letter = letter;
        taken += letter;
        kept.push_back(std::move(drive));
    }
    std::sort(kept.begin(), kept.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
    return kept;
}

std::vector<DriveEntry> BuildDriveTable(std::string_view mountinfo, const std::string& sysfsRoot,
                                        const std::string& homeFolder, const LabelLookup& label) {
    // Mount paths carry no final slash, so the home folder must lose its own to compare equal
    // below. A lone "/" is kept.
    std::string home = homeFolder;
    while (home.size() > 1 && home.back() == '/') home.pop_back();

    // A later mount on the same path hides the earlier one.
    std::map<std::string, Mount> visible;
    std::size_t pos = 0;
    while (pos < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', pos);
        if (end == std::string_view::npos) end = mountinfo.size();
        if (auto m = ParseLine(mountinfo.substr(pos, end - pos))) visible[m->mountPoint] = *m;
        pos = end + 1;
    }

    // One candidate per device: under /media or /run/media first, then the
    // lower mount id.
    std::map<std::string, Candidate> byDevice;
    // Filtering starts only once the hidden mounts are gone: a tmpfs mounted over a disk's folder
    // removes that path from the table and does not bring the disk back.
    for (const auto& [path, m] : visible) {
        // A home folder with a mount of its own is already C: and would otherwise appear twice.
        if (kDroppedTypes.count(m.fsType) || IsSystemPlace(path) || path == home) continue;
        auto c = Classify(m, sysfsRoot);
        if (!c) continue;
        auto [it, inserted] = byDevice.emplace(m.device, *c);
        if (inserted) continue;
        const Mount& held = it->second.mount;
        const bool newMedia = IsUnderMedia(m.mountPoint), heldMedia = IsUnderMedia(held.mountPoint);
        // With device 8:17 at /mnt/card (id 40) and /media/card (id 52), the media path wins
        // despite its higher id. The id decides only when both or neither lie under media.
        if ((newMedia && !heldMedia) || (newMedia == heldMedia && m.id < held.id)) it->second = *c;
    }

    std::vector<Candidate> ordered;
    for (auto& [device, c] : byDevice) ordered.push_back(std::move(c));
    // Paths are unique here, being the keys of `visible`, so no two candidates tie and the letters
    // come out the same for the same mounts.
    std::sort(ordered.begin(), ordered.end(), [](const Candidate& a, const Candidate& b) {
        if (a.group != b.group) return a.group < b.group;
        return a.mount.mountPoint < b.mount.mountPoint;
    });

    std::vector<DriveEntry> drives;
    if (!home.empty())
        drives.push_back(
            DriveEntry{'C', home, DriveKind::Fixed, DriveDisplayName("Persönlicher Ordner", 'C'), DriveIcon::HardDisk});
    // Starts at D even without a home folder, which leaves C unused. That gives room for 23
    // drives, D to Z.
    char letter = 'D';
    for (const auto& c : ordered) {
        if (letter > 'Z') break;
        std::string name;
        if (c.mount.mountPoint == "/") {
            name = "System";
        } else {
            // The lookup may be an empty function, which must not be called. Without a label,
            // "/media/usb/CARD" is named "CARD".
            name = label ? label(c.mount.mountPoint) : std::string();
            if (name.empty()) name = LastPart(c.mount.mountPoint);
        }
        drives.push_back(DriveEntry{letter, c.mount.mountPoint, c.kind, DriveDisplayName(name, letter), c.icon});
        ++letter;
    }
    return drives;
}

void AddCameras(std::vector<DriveEntry>& drives, const std::vector<std::pair<std::string, std::string>>& cameras) {
    // Reads only the last entry, so `drives` must be in ascending letter order. After Z the next
    // character is past the limit and no camera is added.
    char letter = drives.empty() ? 'C' : static_cast<char>(drives.back().letter + 1);
    // With no drives, or only C:, cameras begin at D.
    if (letter < 'D') letter = 'D';
    for (const auto& [model, port] : cameras) {
        if (letter > 'Z') break;
        drives.push_back(
            DriveEntry{letter, "", DriveKind::Camera, DriveDisplayName(model, letter), DriveIcon::Camera, port, model});
        ++letter;
    }
}

}  // namespace tagablage
