#include "platform/DriveTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace tagablage {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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

std::optional<std::string> DriveTable::RealPath(const std::string& drivePath) const {
    if (drivePath.size() < 2 || drivePath[1] != ':') return std::nullopt;
    const DriveEntry* drive = Find(drivePath[0]);
    if (!drive || drive->mountPoint.empty()) return std::nullopt;
    // A NUL would cut the path short at the system call.
    if (drivePath.find('\0') != std::string::npos) return std::nullopt;
    std::string_view rest(drivePath);
    rest.remove_prefix(2);
    // "C:name" is relative to a current folder, which this program never uses.
    if (!rest.empty() && !IsSeparator(rest.front())) return std::nullopt;

    std::string out = drive->mountPoint == "/" ? std::string() : drive->mountPoint;
    const bool trailing = rest.empty() || IsSeparator(rest.back());
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t end = pos;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::string_view part = rest.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        // "." and ".." would let a name from a card or a date text lead
        // outside the folder it is meant for.
        if (part == "." || part == "..") return std::nullopt;
        out += '/';
        out += part;
    }
    if (trailing || out.empty()) out += '/';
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
    const std::string p = ResolvedPath(path);
    const std::string f = ResolvedPath(folder);
    if (f == "/") return true;
    return p == f || p.rfind(f + "/", 0) == 0;
}

}  // namespace tagablage
