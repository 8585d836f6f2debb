// The desktop services only the windows use, cut by who uses them: the
// drives as the drive lists show them (shell names and icons), the file
// browser, the screen's work area and caption height, and the program's
// version record the settings read. Icons are
// handed out as QIcon behind a forward declaration; the engine never sees
// this header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveTable.h"

class QIcon;

namespace tagablage {

// What GetShellInfo is asked for.
enum class ShellInfoKind {
    DriveSmallIcon,     // a drive root: display name and small icon
    FolderSmallClosed,  // a folder: small closed-folder icon
    FolderSmallOpen,    // a folder: small open-folder icon
};

struct ShellInfo {
    std::string displayName;                 // drives only, e.g. "CANON_DC (E:)"
    std::shared_ptr<const QIcon> smallIcon;  // may be null where no icon exists
};

// left, top inclusive; right, bottom exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct FileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t release = 0;
    std::uint16_t build = 0;
};

// The drives as the drive lists show them, and how they come and go.
class DriveList {
public:
    virtual ~DriveList() = default;

    // Roots of all present drives ("C:\"), in ascending letter order.
    virtual std::vector<std::string> ListDriveRoots() = 0;
    virtual DriveKind GetDriveKind(const std::string& root) = 0;
    // Probes a drive root for use; does not change the current folder.
    virtual bool EnterFolder(const std::string& root) = 0;
    // Display name and small icon of a drive root, or a folder's small icon.
    virtual std::optional<ShellInfo> GetShellInfo(const std::string& path, ShellInfoKind what) = 0;
    // A folder whose icons stand for folders; empty when there is none.
    virtual std::string GetWindowsFolder() = 0;

    // The drive a real path lies on (a card's mount point or a folder on
    // it), the deepest one where drives lie inside each other; a camera
    // by its libgphoto2 port ("usb:001,007"). 0 for none.
    virtual char DriveHolding(const std::string& realPath) { return 0; }
    virtual char CameraOnPort(const std::string& port) { return 0; }

    // What tells that drives may have come or gone: descriptors to wait on,
    // readable or, where `urgent`, with urgent data (POLLPRI). None where
    // nothing tells.
    struct DriveSignal {
        int descriptor = -1;
        bool urgent = false;
    };
    virtual std::vector<DriveSignal> DriveChangeSignals() { return {}; }
    // Takes what a signal's descriptor holds once it fired, so that it is
    // quiet until the next change.
    virtual void TakeDriveSignal(int descriptor) {}
    // Reads the drives again: listed drives keep their letters, new ones
    // get free letters. True when the drives changed. Never while a copy runs.
    virtual bool RefreshDrives() { return false; }
    // True while drives are still being looked for (a camera search under
    // way): what it finds joins through a drive signal.
    virtual bool DrivesPending() { return false; }
};

// The desktop's file browser.
class FileBrowser {
public:
    virtual ~FileBrowser() = default;
    // Opens a folder in the desktop's file browser; false when there is no
    // file browser to start.
    virtual bool OpenInExplorer(const std::string& folder) = 0;
};

// Where windows go on the screen.
class ScreenArea {
public:
    virtual ~ScreenArea() = default;
    virtual Rect GetWorkArea() = 0;
    virtual int GetCaptionHeight() = 0;
};

// The version record of a program, which the settings file carries.
class VersionRecords {
public:
    virtual ~VersionRecords() = default;
    // Version record of an executable (a real path, not a drive path).
    virtual std::optional<FileVersion> ReadFileVersion(const std::string& path) = 0;
};

// All of them, as one implementation serves them; each user takes the
// part it uses.
class DesktopServices : public DriveList, public FileBrowser, public ScreenArea, public VersionRecords {};

}  // namespace tagablage
