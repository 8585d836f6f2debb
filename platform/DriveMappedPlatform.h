// File services on a table of drive letters: each place goes to the
// back-end of its drive's kind (a disk mapped to a real folder, a camera),
// chosen by its letter; the durable copy writes through the one table that
// turns places into real paths.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CameraDrive.h"
#include "platform/DiskDrive.h"
#include "platform/DriveBackend.h"
#include "platform/DriveTable.h"
#include "platform/DurableCopy.h"
#include "platform/FileServices.h"

namespace tagablage {

class DriveMappedPlatform : public FileServices {
public:
    explicit DriveMappedPlatform(std::vector<DriveEntry> drives);
    DriveMappedPlatform(const DriveMappedPlatform&) = delete;
    DriveMappedPlatform& operator=(const DriveMappedPlatform&) = delete;

    std::vector<FolderEntry> EnumerateFolder(const DrivePlace& folder) override;
    FolderListing ListFolder(const DrivePlace& folder) override;
    bool DirectoryExists(const DrivePlace& path) override;
    int CheckDestination(const DrivePlace& folder) override;
    std::optional<FreeRoom> FreeSpace(const DrivePlace& folder) override;
    std::optional<FileInfo> GetFileInfo(const DrivePlace& path) override;
    bool SameContent(const DrivePlace& a, const DrivePlace& b) override;
    std::optional<std::string> ReadStart(const DrivePlace& path, std::size_t n) override;
    std::optional<std::string> ReadEnd(const DrivePlace& path, std::size_t n) override;
    bool SameOrBelow(const DrivePlace& path, const DrivePlace& folder) override;
    std::unique_ptr<ByteSource> OpenForReading(const DrivePlace& path) override;
    std::unique_ptr<CopyBatch> StartCopyBatch() override;
    void RemoveStaleTemporaries(const DrivePlace& folder) override;
    std::optional<std::string> RealPath(const DrivePlace& place) override;
    int CheckSource(const DrivePlace& folder) override;
    void ReleaseDevices() override;
    void SetVerifyCopies(bool on) override { copy_.SetVerify(on); }

    const DriveTable& Drives() const { return drives_; }
    // The folder behind a drive that serves a folder as a camera
    // ("disk:/FOLDER"); nothing for any other drive.
    std::optional<std::string> ServedFolder(const DrivePlace& place) const;
    // The copy's own settings and, for tests, its hooks.
    DurableCopy& Copy() { return copy_; }

    // While *flag is non-zero, a copy stops at its next block and leaves
    // nothing behind (a second Ctrl-C). Null: never.
    void SetAbortFlag(const volatile std::sig_atomic_t* flag) { copy_.SetAbortFlag(flag); }

protected:
    // A camera another program holds (EBUSY): true when that program was
    // asked to let it go and did. By default nobody is asked.
    virtual bool ReleaseHolder(const std::string& port) { return false; }
    // Hands back what ReleaseHolder took; after each run.
    virtual void GiveBackHolders() {}
    // Adds a drive, replacing one with the same letter.
    void AddDriveEntry(DriveEntry entry) { drives_.Add(std::move(entry)); }
    // Serves these drives from now on; never while a copy runs.
    void ReplaceDrives(std::vector<DriveEntry> drives) { drives_ = DriveTable(std::move(drives)); }

private:
    // The back-end of the drive a place is on, by its letter.
    DriveBackend& DriveOf(const DrivePlace& place);

    DriveTable drives_;
    DurableCopy copy_{drives_};
    // Where the run copies to, as its destination check found it (the
    // deepest folder that exists): a camera's photo must fit there.
    std::string runDestination_;
    DiskDrive disk_{drives_, copy_, runDestination_};
    // By port, connected at first use and let go after each run.
    std::map<std::string, std::unique_ptr<CameraDrive>> cameras_;
};

}  // namespace tagablage
