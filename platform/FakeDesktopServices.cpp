/*
 * Answers the desktop questions of the window tests by asking DriveDesktop first and then putting
 * icons of known colours over the real ones. What a test sets beforehand, such as failing drives,
 * folder icons or a Windows folder, is read at each call, so it takes effect from the next one.
 * Requests to open a folder are only recorded.
 */
#include "platform/FakeDesktopServices.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

namespace tagablage {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A 16 by 16 icon of one colour. Pixmaps need a running application; without
// one there is no icon, as where a theme has none.
std::shared_ptr<const QIcon> PlainIcon(const QColor& color) {
    // The cast gives null both without an application and with a QCoreApplication that has no GUI,
    // so either case leaves before a pixmap is made.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return std::make_shared<const QIcon>(pixmap);
}

}  // namespace

void FakeDesktopServices::FailShellInfo(char letter) { shellInfoFails_.insert(Upper(letter)); }

QColor FakeDesktopServices::DriveIconColor(DriveIcon icon) {
    switch (icon) {
    case DriveIcon::HardDisk: return QColor(128, 128, 128);
    case DriveIcon::Removable: return QColor(0, 0, 255);
    case DriveIcon::SdCard: return QColor(0, 160, 0);
    case DriveIcon::Optical: return QColor(255, 200, 0);
    case DriveIcon::Camera: return QColor(160, 0, 160);
    }
    return QColor(0, 0, 0);
}

QColor FakeDesktopServices::FolderIconColor(bool open) { return open ? QColor(255, 128, 0) : QColor(128, 64, 0); }

std::optional<ShellInfo> FakeDesktopServices::GetShellInfo(const std::string& path, ShellInfoKind what) {
    if (what == ShellInfoKind::DriveSmallIcon) {
        // The empty test must come first, as path[0] is read next. Letters are stored and looked
        // up in upper case, so failing 'd' also fails "D:\".
        if (path.empty() || shellInfoFails_.count(Upper(path[0]))) return std::nullopt;
        auto info = DriveDesktop::GetShellInfo(path, what);
        // Find's result is dereferenced untested: this relies on DriveDesktop giving an answer
        // only for a drive in the table.
        if (info) info->smallIcon = PlainIcon(DriveIconColor(Files().Drives().Find(path[0])->icon));
        return info;
    }
    auto info = DriveDesktop::GetShellInfo(path, what);
    if (!info) return info;
    const bool open = what == ShellInfoKind::FolderSmallOpen;
    if (folderIcons_) {
        info->smallIcon = open ? folderIcons_->second : folderIcons_->first;
    } else {
        info->smallIcon = PlainIcon(FolderIconColor(open));
    }
    return info;
}

std::string FakeDesktopServices::GetWindowsFolder() {
    // An empty string that was set still counts as set and is returned; only an unset value asks
    // DriveDesktop.
    return windowsFolder_ ? *windowsFolder_ : DriveDesktop::GetWindowsFolder();
}

bool FakeDesktopServices::OpenInExplorer(const std::string& folder) {
    explorerCalls_.push_back(ExplorerCall{folder, Files().RealPath(folder).value_or(std::string())});
    return fileBrowser_;
}

}  // namespace tagablage
