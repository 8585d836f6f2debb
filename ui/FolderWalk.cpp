#include "ui/FolderWalk.h"

#include <algorithm>
#include <utility>

#include "settings/PathRules.h"

namespace tagablage::ui {

FolderWalk WalkFolders(FolderBrowsing& platform, const std::string& path,
                       const std::function<std::string(const std::string&)>& upperCase) {
    FolderWalk walk;
    std::string walked;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        start = end + 1;
        walked += segment + '\\';
        if (!platform.DirectoryExists(walked)) break;
        walk.path = walked;
        walk.levels.push_back(std::move(segment));
    }
    // A drive that cannot be read at all gives no level and nothing below it.
    if (walk.levels.empty()) return walk;

    const bool atRoot = walk.levels.size() == 1;
    std::vector<std::string> keys;  // the upper-cased names, in the same order
    for (const FolderEntry& entry : platform.EnumerateFolder(walk.path)) {
        // Names beginning with a full stop are the desktop's hidden folders
        // (".cache", ".Trash-1000"): not offered.
        if (entry.name.empty() || entry.name[0] == '.') continue;
        if (!entry.isFolder) continue;
        // A folder the path field cannot carry would come back as another,
        // missing folder ("a:b" as "ab"): it is not offered.
        if (!KeepsFolderName(entry.name, atRoot)) continue;
        // By upper-cased name, byte by byte (umlauts after Z); a name goes
        // after every name equal to it, so equal names keep the listing's
        // order.
        std::string key = upperCase(entry.name);
        const auto at = std::upper_bound(keys.begin(), keys.end(), key);
        walk.subFolders.insert(walk.subFolders.begin() + (at - keys.begin()), entry.name);
        keys.insert(at, std::move(key));
    }
    return walk;
}

std::string RootRowText(const std::string& caption, char driveLetter) {
    std::string t = caption;
    // Positions count from 1; a text that does not occur is at 0.
    const auto position = [&t](const char* what) -> std::size_t {
        const std::size_t at = t.find(what);
        return at == std::string::npos ? 0 : at + 1;
    };
    const std::size_t c = position("(");
    const std::size_t d = position(":)");
    if (d != c + 2) return t;
    if (c > 0) t.erase(c - 1, 4);  // "(C:)"
    t.insert(0, " : [");
    if (t.size() >= 5 && t[4] == ' ') t.erase(4, 1);  // the name began with a space
    t += ']';
    t[0] = driveLetter;
    return t;
}

}  // namespace tagablage::ui
