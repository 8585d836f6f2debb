/*
 * Answers the desktop's questions about drives from the drive table and folders that `files_`
 * gives access to. Roots come in as strings whose first character picks the table entry, and real
 * paths and camera ports are matched back to a letter. Nothing is kept between calls, so an answer
 * holds only until the table changes.
 */
#include "platform/DriveDesktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/VersionNote.h"

namespace tagablage {

std::vector<std::string> DriveDesktop::ListDriveRoots() {
    std::vector<std::string> roots;
    for (const auto& d : files_.Drives().Entries()) roots.push_back(DriveRoot(d.letter));
    return roots;
}

DriveKind DriveDesktop::GetDriveKind(const std::string& root) {
    const DriveEntry* drive = root.empty() ? nullptr : files_.Drives().Find(root[0]);
    return drive ? drive->kind : DriveKind::Other;
}

bool DriveDesktop::EnterFolder(const std::string& root) {
    auto real = files_.RealPath(root);
    struct stat st {};
    // Entering needs search permission on the folder, not just its existence, hence X_OK.
    return real && ::stat(real->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(real->c_str(), X_OK) == 0;
}

std::optional<ShellInfo> DriveDesktop::GetShellInfo(const std::string& path, ShellInfoKind what) {
    if (what == ShellInfoKind::DriveSmallIcon) {
        const DriveEntry* drive = path.empty() ? nullptr : files_.Drives().Find(path[0]);
        if (!drive || path.size() < 2 || path[1] != ':') return std::nullopt;
        return ShellInfo{drive->displayName, nullptr};
    }
    if (!files_.DirectoryExists(path)) return std::nullopt;
    return ShellInfo{};
}

std::string DriveDesktop::GetWindowsFolder() {
    const DriveTable& drives = files_.Drives();
    if (drives.Find('C')) return DriveRoot('C');
    return drives.Entries().empty() ? std::string() : DriveRoot(drives.Entries().front().letter);
}

char DriveDesktop::DriveHolding(const std::string& realPath) {
    if (realPath.empty() || realPath[0] != '/') return 0;
    char found = 0;
    std::size_t deepest = 0;
    for (const DriveEntry& drive : files_.Drives().Entries()) {
        std::string root = drive.mountPoint;
        // Cutting five characters keeps the slash: "disk:/srv/dcim" gives "/srv/dcim".
        if (root.empty() && drive.camera.rfind("disk:/", 0) == 0) root = drive.camera.substr(5);
        if (root.empty()) continue;
        const std::string resolved = ResolvedPath(root);
        // Matching roots all hold the same path, so the longer one lies deeper: for
        // /media/card/DCIM, /media/card (11) beats /media (6). On a tie the later entry wins.
        if (resolved.size() >= deepest && RealPathSameOrBelow(realPath, root)) {
            found = drive.letter;
            deepest = resolved.size();
        }
    }
    return found;
}

char DriveDesktop::CameraOnPort(const std::string& port) {
    // Disks have an empty `camera`, so an empty port would otherwise match the first of them.
    for (const DriveEntry& drive : files_.Drives().Entries())
        if (!port.empty() && drive.camera == port) return drive.letter;
    return 0;
}

std::optional<FileVersion> DriveDesktop::ReadFileVersion(const std::string& path) { return ReadVersionNote(path); }

}  // namespace tagablage
