/*
 * Combines drive mapping, copy faults and desktop answers for tests in one object. Drives are
 * added to a table that starts empty, and copy hooks consult the faults set by the test, while
 * shell questions go to DriveMappedPlatform first and have their icons replaced afterwards. Copies
 * and folder openings are recorded as they are asked for.
 */
#include "platform/FakePlatform.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <algorithm>

namespace tagablage {

namespace {

// Changes ASCII letters only, whatever the locale: 'd' (100) becomes 100 - 97 + 65 = 68, 'D'.
// Other characters come back unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A 16 by 16 icon of one colour. Pixmaps need a running application; without
// one (engine tests) there is no icon, as where a theme has none.
std::shared_ptr<const QIcon> PlainIcon(const QColor& color) {
    // Leaves before any pixmap is made, also when the running application is a QCoreApplication
    // without a GUI.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return std::make_shared<const QIcon>(pixmap);
}

}  // namespace

FakePlatform::FakePlatform() : DriveMappedPlatform({}) {}

void FakePlatform::AddDrive(char letter, DriveKind kind, std::string displayName, std::string folder,
                            std::optional<DriveIcon> icon) {
    // An icon given by the caller wins; otherwise kinds without a case of their own here get the
    // hard disk.
    if (!icon) icon = kind == DriveKind::Removable ? DriveIcon::Removable
                      : kind == DriveKind::Other   ? DriveIcon::Optical
                                                   : DriveIcon::HardDisk;
    AddDriveEntry(DriveEntry{letter, std::move(folder), kind, std::move(displayName), *icon});
}

void FakePlatform::ClearCopyFaults() {
    copyFailure_ = nullptr;
    failAfter_.reset();
    flushFailure_ = {0, 0};
}

void FakePlatform::FailShellInfo(char letter) { shellInfoFails_.insert(Upper(letter)); }

QColor FakePlatform::DriveIconColor(DriveIcon icon) {
    switch (icon) {
    case DriveIcon::HardDisk: return QColor(128, 128, 128);
    case DriveIcon::Removable: return QColor(0, 0, 255);
    case DriveIcon::SdCard: return QColor(0, 160, 0);
    case DriveIcon::Optical: return QColor(255, 200, 0);
    }
    return QColor(0, 0, 0);
}

QColor FakePlatform::FolderIconColor(bool open) { return open ? QColor(255, 128, 0) : QColor(128, 64, 0); }

std::optional<std::string> FakePlatform::RefuseCopy(const std::string& source, const std::string& target) {
    // Recorded before the failure is consulted, so refused copies are listed too. With no failure
    // function set, the copy goes ahead.
    copyCalls_.emplace_back(source, target);
    return copyFailure_ ? copyFailure_(source, target) : std::nullopt;
}

int FakePlatform::BeforeFlush() {
    if (flushFailure_.first <= 0) return 0;
    // Each failed flush uses up one of the times left: with {2, EIO} two flushes return EIO and
    // the third returns 0.
    --flushFailure_.first;
    return flushFailure_.second;
}

int FakePlatform::BeforeCopyBlock(std::uint64_t written, std::size_t& nextBlock) {
    if (!failAfter_) return 0;
    // Tested before the subtraction below, which is unsigned and would wrap if more than the limit
    // were written. A limit of 0 fails the first block.
    if (written >= failAfter_->first) return failAfter_->second;
    // The minimum is taken in 64 bits and is never above the old nextBlock, so the cast back to
    // size_t loses nothing.
    nextBlock = static_cast<std::size_t>(std::min<std::uint64_t>(nextBlock, failAfter_->first - written));
    return 0;
}

std::optional<ShellInfo> FakePlatform::GetShellInfo(const std::string& path, ShellInfoKind what) {
    if (what == ShellInfoKind::DriveSmallIcon) {
        // Checks for an empty path before reading its first character, and ignores the case of the
        // drive letter.
        if (path.empty() || shellInfoFails_.count(Upper(path[0]))) return std::nullopt;
        auto info = DriveMappedPlatform::GetShellInfo(path, what);
        if (info) info->smallIcon = PlainIcon(DriveIconColor(FindDrive(path[0])->icon));
        return info;
    }
    auto info = DriveMappedPlatform::GetShellInfo(path, what);
    // Any kind other than FolderSmallOpen gets the closed folder's colour.
    if (info) info->smallIcon = PlainIcon(FolderIconColor(what == ShellInfoKind::FolderSmallOpen));
    return info;
}

std::string FakePlatform::GetWindowsFolder() {
    return windowsFolder_ ? *windowsFolder_ : DriveMappedPlatform::GetWindowsFolder();
}

void FakePlatform::OpenInExplorer(const std::string& folder) {
    // A folder that maps to no real path is still recorded, with an empty real path.
    explorerCalls_.push_back(ExplorerCall{folder, RealPath(folder).value_or(std::string())});
}

}  // namespace tagablage
