// File services on a table of drive letters, each mapped to a real folder.
// Every drive path is turned into a real path here and nowhere else; the
// shell services are neutral so that the Linux and fake platforms can give
// them meaning.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

struct stat;

namespace tagablage {

enum class DriveIcon { HardDisk, Removable, SdCard, Optical };

struct DriveEntry {
    char letter = 0;          // 'C'..'Z' (stored upper case)
    std::string mountPoint;   // absolute real path of the drive's root
    DriveKind kind = DriveKind::Fixed;
    std::string displayName;  // e.g. "CANON_DC (E:)"
    DriveIcon icon = DriveIcon::HardDisk;
};

// How a copy moves its bytes. Auto tries copy_file_range, then sendfile,
// then read/write; tests force the later ones.
enum class CopyDataPath { Auto, SendFile, ReadWrite };

// An absolute real path with links and dots resolved as far as it exists,
// the missing rest as it stands, without a final slash.
std::string ResolvedPath(const std::string& path);
// True when the real path `path` is `folder` or lies below it, both
// resolved; either may not exist yet.
bool RealPathSameOrBelow(const std::string& path, const std::string& folder);

class DriveMappedPlatform : public Platform {
public:
    explicit DriveMappedPlatform(std::vector<DriveEntry> drives);

    // ---- file services ----
    std::vector<FolderEntry> EnumerateFolder(const std::string& folder) override;
    FolderListing ListFolder(const std::string& folder) override;
    bool FileExists(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    std::optional<FileInfo> GetFileInfo(const std::string& path) override;
    bool SameContent(const std::string& a, const std::string& b) override;
    std::optional<std::string> ReadStart(const std::string& path, std::size_t n) override;
    bool SameOrBelow(const std::string& path, const std::string& folder) override;
    std::unique_ptr<ByteSource> OpenForReading(const std::string& path) override;
    CopyResult CopyFileMakingFolders(const std::string& source, const std::string& target) override;
    std::unique_ptr<CopyBatch> StartCopyBatch() override;
    void MarkReadOnly(const std::string& path) override;
    void RemoveStaleTemporaries(const std::string& folder) override;

    // ---- drives ----
    std::vector<std::string> ListDriveRoots() override;
    DriveKind GetDriveKind(const std::string& root) override;
    bool EnterFolder(const std::string& root) override;
    std::optional<std::string> RealPath(const std::string& drivePath) override;

    // ---- shell services, neutral here ----
    // A drive root gives its display name; a folder that exists gives an
    // empty record. No icons.
    std::optional<ShellInfo> GetShellInfo(const std::string& path, ShellInfoKind what) override;
    // The root of C: when there is one, else of the lowest drive.
    std::string GetWindowsFolder() override;
    void OpenInExplorer(const std::string& folder) override {}
    std::optional<FileVersion> ReadFileVersion(const std::string& path) override;
    Rect GetWorkArea() override { return Rect{0, 0, 1024, 768}; }
    int GetCaptionHeight() override { return 19; }

    const std::vector<DriveEntry>& Drives() const { return drives_; }
    // The drive of a letter in either case; null when there is none.
    const DriveEntry* FindDrive(char letter) const;

    // Suffix of the hidden temporary that a copy writes into where the file
    // system cannot make unnamed files: ".tagablage-RUN-N.tagablage.part",
    // RUN different for every process, so that no two runs ever share one.
    static constexpr const char* kTemporarySuffix = ".tagablage.part";

    // While *flag is non-zero, a copy stops at its next block and leaves
    // nothing behind (a second Ctrl-C). Null: never.
    void SetAbortFlag(const volatile std::sig_atomic_t* flag) { abortFlag_ = flag; }

protected:
    // Adds a drive, replacing one with the same letter; keeps letter order.
    void AddDriveEntry(DriveEntry entry);

    // Test seam, called before each block of data a copy writes, with the
    // bytes written so far. A non-zero error number ends the copy as if the
    // write had failed with it; `nextBlock` may be lowered.
    virtual int BeforeCopyBlock(std::uint64_t written, std::size_t& nextBlock) { return 0; }
    // Test seam, called as each copy starts: an error text refuses the copy
    // before anything is written.
    virtual std::optional<std::string> RefuseCopy(const std::string& source, const std::string& target) {
        return std::nullopt;
    }
    // Test seam, called before the data of copies is flushed, ahead of
    // their names: a non-zero error number fails the flush as if the disk
    // had reported it.
    virtual int BeforeFlush() { return 0; }

    // Test seams: force the named-temporary way and the slower data paths.
    bool allowUnnamedTemporary_ = true;
    CopyDataPath copyDataPath_ = CopyDataPath::Auto;

private:
    class FileBatch;
    struct Temporary;  // one copy waiting for its name

    // Writes source into a temporary beside target; folders this makes are
    // added to `madeIn` (their parents, whose entries must be flushed).
    CopyResult WriteTemporary(const std::string& source, const std::string& target, bool readOnly,
                              bool refuseExisting, Temporary& out, std::vector<std::string>& madeIn);
    // Copies from `in` into a new temporary in out.dir; 0 or an error number.
    int FillTemporary(int in, const struct stat& srcStat, bool unnamed, Temporary& out);
    int CopyData(int in, int out);

    // Set once an unnamed file could not be given a name here: from then on
    // copies take the named-temporary way at once.
    bool unnamedCannotBeNamed_ = false;
    const volatile std::sig_atomic_t* abortFlag_ = nullptr;
    // This process's part of temporary names, and the number of the next.
    std::string runToken_;
    std::uint64_t nextTemporary_ = 0;

    std::vector<DriveEntry> drives_;
    // Device of each letter's mount point when the table was made (0 when
    // it could not be looked at), to notice a disk that went away.
    std::uint64_t devices_[26] = {};
};

}  // namespace tagablage
