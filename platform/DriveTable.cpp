#include "platform/DriveTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/DriveRules.h"

namespace tagablage {

namespace {

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool PathSameOrBelow(const std::string& path, const std::string& folder) {
    return folder == "/" || path == folder || path.rfind(folder + "/", 0) == 0;
}

// Where a resolved path lies inside its file system: which file system (the
// block device behind the mount where there is one, so that the kernel's
// and a FUSE driver's mount of one card agree; else the mount's device
// number) and the path from that file system's root. A second mount of a
// card, or a bind mount of one of its folders, names the same place as the
// card's own mount.
struct FileSystemPlace {
    dev_t fileSystem = 0;
    std::string path;
};

std::optional<FileSystemPlace> PlaceOf(const std::string& resolved, std::string_view mountinfo) {
    std::optional<FileSystemPlace> best;
    std::size_t bestLength = 0;
    std::size_t pos = 0;
    while (pos < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', pos);
        if (end == std::string_view::npos) end = mountinfo.size();
        const std::string_view line = mountinfo.substr(pos, end - pos);
        pos = end + 1;
        // id parent maj:min root mountpoint options [optional...] - fstype source super
        std::vector<std::string_view> fields;
        for (std::size_t at = 0; at < line.size();) {
            std::size_t stop = line.find(' ', at);
            if (stop == std::string_view::npos) stop = line.size();
            if (stop > at) fields.push_back(line.substr(at, stop - at));
            at = stop + 1;
        }
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3) continue;
        const std::string mountPoint = DecodeMountField(fields[4]);
        // The deepest mount holding the path; of two at one place, the later one hides the earlier.
        if (!PathSameOrBelow(resolved, mountPoint) || mountPoint.size() < bestLength) continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(std::string(fields[2]).c_str(), "%u:%u", &major, &minor) != 2) continue;
        FileSystemPlace place;
        place.fileSystem = makedev(major, minor);
        const std::string source = DecodeMountField(*(dash + 2));
        struct stat st {};
        if (!source.empty() && source.front() == '/' && ::stat(source.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            place.fileSystem = st.st_rdev;
        std::string root = DecodeMountField(fields[3]);
        if (root == "/") root.clear();
        place.path = root + (mountPoint == "/" ? resolved : resolved.substr(mountPoint.size()));
        if (place.path.empty()) place.path = "/";
        best = std::move(place);
        bestLength = mountPoint.size();
    }
    return best;
}

// The deepest part of a resolved path that exists: its identity.
bool StatDeepestExisting(std::string path, struct stat& st) {
    while (::stat(path.c_str(), &st) != 0) {
        if (path == "/" || path.empty()) return false;
        const std::size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    }
    return true;
}

}  // namespace

std::string DriveRoot(char letter) { return std::string(1, letter) + ":\\"; }

DriveTable::DriveTable(std::vector<DriveEntry> drives) {
    for (auto& d : drives) Add(std::move(d));
}

void DriveTable::Add(DriveEntry entry) {
    entry.letter = UpperLetter(entry.letter);
    if (entry.letter < 'A' || entry.letter > 'Z') return;
    while (entry.mountPoint.size() > 1 && entry.mountPoint.back() == '/') entry.mountPoint.pop_back();
    struct stat st {};
    devices_[entry.letter - 'A'] =
        ::stat(entry.mountPoint.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
    auto it = std::lower_bound(drives_.begin(), drives_.end(), entry.letter,
                               [](const DriveEntry& d, char l) { return d.letter < l; });
    if (it != drives_.end() && it->letter == entry.letter)
        *it = std::move(entry);
    else
        drives_.insert(it, std::move(entry));
}

const DriveEntry* DriveTable::Find(char letter) const {
    letter = UpperLetter(letter);
    for (const auto& d : drives_)
        if (d.letter == letter) return &d;
    return nullptr;
}

std::optional<std::string> DriveTable::RealPath(const DrivePlace& place) const {
    const DriveEntry* drive = place.Valid() ? Find(place.Letter()) : nullptr;
    if (!drive || drive->mountPoint.empty()) return std::nullopt;
    std::string out = drive->mountPoint == "/" ? std::string() : drive->mountPoint;
    for (const std::string& name : place.Names()) {
        // A listing's name never holds one; any other would lead elsewhere.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
        out += '/';
        out += name;
    }
    if (place.IsFolder() || out.empty()) out += '/';
    return out;
}

int DriveTable::CheckStillMounted(const DriveEntry& drive) const {
    const std::uint64_t device = devices_[drive.letter - 'A'];
    struct stat rootStat {};
    if (::stat(drive.mountPoint.c_str(), &rootStat) != 0) return errno;
    if (!S_ISDIR(rootStat.st_mode) || (device != 0 && static_cast<std::uint64_t>(rootStat.st_dev) != device))
        return ENODEV;
    return 0;
}

std::string ResolvedPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path r = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
    if (ec) r = std::filesystem::absolute(path).lexically_normal();
    std::string text = r.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool RealPathSameOrBelow(const std::string& path, const std::string& folder) {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    const std::string mountinfo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return RealPathSameOrBelow(path, folder, mountinfo);
}

bool RealPathSameOrBelow(const std::string& path, const std::string& folder, std::string_view mountinfo) {
    const std::string p = ResolvedPath(path);
    const std::string f = ResolvedPath(folder);
    if (PathSameOrBelow(p, f)) return true;
    // The same folder reached through another mount (a second mount of the
    // card, a bind mount of one of its folders) is the card all the same.
    const std::optional<FileSystemPlace> placeOfPath = PlaceOf(p, mountinfo);
    const std::optional<FileSystemPlace> placeOfFolder = PlaceOf(f, mountinfo);
    if (placeOfPath && placeOfFolder && placeOfPath->fileSystem == placeOfFolder->fileSystem &&
        PathSameOrBelow(placeOfPath->path, placeOfFolder->path))
        return true;
    // And by identity: a folder above the path that is the folder itself.
    struct stat folderStat {};
    if (::stat(f.c_str(), &folderStat) != 0) return false;
    std::string above = p;
    struct stat st {};
    while (StatDeepestExisting(above, st)) {
        if (st.st_dev == folderStat.st_dev && st.st_ino == folderStat.st_ino) return true;
        if (above == "/") break;
        const std::size_t slash = above.rfind('/');
        above = slash == 0 || slash == std::string::npos ? std::string("/") : above.substr(0, slash);
    }
    return false;
}

}  // namespace tagablage
