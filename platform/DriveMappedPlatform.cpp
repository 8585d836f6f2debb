/*
 * Sends each file question to the back-end of the drive its place names: `DriveOf` looks up the
 * letter and yields the shared disk back-end or the camera's own. Questions about two places, such
 * as `SameContent` and `SameOrBelow`, ask for each side's back-end separately, so a camera and a
 * disk can be compared. Camera back-ends stay in `cameras_` between calls, and `ReleaseDevices`
 * lets their devices go after a run.
 */
#include "platform/DriveMappedPlatform.h"

#include <utility>

#include "platform/FileDescriptor.h"

namespace tagablage {

DriveMappedPlatform::DriveMappedPlatform(std::vector<DriveEntry> drives) : drives_(std::move(drives)) {}

DriveBackend& DriveMappedPlatform::DriveOf(const DrivePlace& place) {
    const DriveEntry* drive = drives_.Find(place.Letter());
    // A letter no drive has, or had: the disk's answers are those of
    // nothing there.
    if (!drive || drive->camera.empty()) return disk_;
    // Keyed by port, not letter; a first lookup inserts a null pointer, which is filled just
    // below. The callback holds `this`, so the platform must outlive its cameras.
    std::unique_ptr<CameraDrive>& camera = cameras_[drive->camera];
    if (!camera)
        camera = std::make_unique<CameraDrive>(drive->cameraModel, drive->camera, runDestination_,
                                               [this](const std::string& port) { return ReleaseHolder(port); });
    return *camera;
}

int DriveMappedPlatform::CheckSource(const DrivePlace& folder) { return DriveOf(folder).CheckSource(folder); }

void DriveMappedPlatform::ReleaseDevices() {
    // The cameras let go first, and only then do earlier holders get their ports back. Clearing
    // the destination keeps the next run from being measured against this run's folder.
    for (auto& [port, camera] : cameras_) camera->Release();
    GiveBackHolders();
    runDestination_.clear();
}

std::optional<std::string> DriveMappedPlatform::ServedFolder(const DrivePlace& place) const {
    const DriveEntry* drive = drives_.Find(place.Letter());
    if (!drive || drive->camera.rfind("disk:", 0) != 0) return std::nullopt;
    return drive->camera.substr(5);
}

std::optional<std::string> DriveMappedPlatform::RealPath(const DrivePlace& place) { return drives_.RealPath(place); }

std::vector<FolderEntry> DriveMappedPlatform::EnumerateFolder(const DrivePlace& folder) {
    return DriveOf(folder).EnumerateFolder(folder);
}

FolderListing DriveMappedPlatform::ListFolder(const DrivePlace& folder) { return DriveOf(folder).ListFolder(folder); }

bool DriveMappedPlatform::DirectoryExists(const DrivePlace& path) { return DriveOf(path).DirectoryExists(path); }

// On a disk this also records the deepest existing folder as the run's destination, so it is more
// than a query.
int DriveMappedPlatform::CheckDestination(const DrivePlace& folder) { return DriveOf(folder).CheckDestination(folder); }

std::optional<FreeRoom> DriveMappedPlatform::FreeSpace(const DrivePlace& folder) {
    return DriveOf(folder).FreeSpace(folder);
}

std::optional<FileInfo> DriveMappedPlatform::GetFileInfo(const DrivePlace& path) {
    return DriveOf(path).GetFileInfo(path);
}

bool DriveMappedPlatform::SameContent(const DrivePlace& a, const DrivePlace& b) {
    struct stat stA {
    }, stB{};
    // A file that cannot be opened counts as different. Sizes are compared first, so files of
    // unequal length are never read through here.
    FileDescriptor fa(DriveOf(a).OpenWhole(a, stA));
    if (!fa) return false;
    FileDescriptor fb(DriveOf(b).OpenWhole(b, stB));
    if (!fb) return false;
    if (stA.st_size != stB.st_size) return false;
    return SameBytes(fa.get(), fb.get());
}

std::optional<std::string> DriveMappedPlatform::ReadStart(const DrivePlace& path, std::size_t n) {
    return DriveOf(path).ReadPart(path, n, false);
}

std::optional<std::string> DriveMappedPlatform::ReadEnd(const DrivePlace& path, std::size_t n) {
    // On a disk, a 100-byte file with n = 64 is read from offset 36; one of 10 bytes is returned
    // whole.
    return DriveOf(path).ReadPart(path, n, true);
}

bool DriveMappedPlatform::SameOrBelow(const DrivePlace& path, const DrivePlace& folder) {
    const bool pathOnDevice = DriveOf(path).OnDevice(path);
    // A folder served as a camera is a folder of this computer: nothing is
    // written into it either.
    if (const std::optional<std::string> served = ServedFolder(folder); served && !pathOnDevice) {
        const std::optional<std::string> realPath = RealPath(path);
        return !realPath || RealPathSameOrBelow(*realPath, *served);
    }
    // A camera holds no folder of a disk, nor lies in one.
    if (pathOnDevice || DriveOf(folder).OnDevice(folder)) return path.Within(folder);
    auto realPath = RealPath(path);
    auto realFolder = RealPath(folder);
    // A place without a real path counts as overlapping, the cautious answer.
    if (!realPath || !realFolder) return true;
    return RealPathSameOrBelow(*realPath, *realFolder);
}

std::unique_ptr<ByteSource> DriveMappedPlatform::OpenForReading(const DrivePlace& path) {
    return DriveOf(path).OpenForReading(path);
}

std::unique_ptr<CopyBatch> DriveMappedPlatform::StartCopyBatch() {
    // The back-end is picked anew for each place, so one batch can draw on several drives; the
    // platform must live as long as the batch opens files.
    return copy_.StartBatch(
        [this](const DrivePlace& place, struct stat& st) { return DriveOf(place).OpenWhole(place, st); });
}

void DriveMappedPlatform::RemoveStaleTemporaries(const DrivePlace& folder) {
    DriveOf(folder).RemoveStaleTemporaries(folder);
}

}  // namespace tagablage
