#include "platform/LinuxPlatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/DriveRules.h"
#include "platform/GphotoCamera.h"

namespace tagablage {

namespace {

// Where no desktop names a theme, Qt finds only "hicolor", which has no
// drive or folder icons; Adwaita has them. Qt settles the themes it looks
// in at its first icon lookup, so this must come before any.
void EnsureIconTheme() {
    static bool done = false;
    if (done) return;
    done = true;
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != QLatin1String("hicolor")) return;
    // Taken as the theme, not as the fallback: Qt would read hicolor's long
    // index of folders first for every icon, which costs more at the start
    // than all else the icons need, and hicolor has no drive icons anyway.
    // Adwaita's own parent is hicolor, so its icons are still found.
    const QString adwaita = QStringLiteral("Adwaita");
    for (const QString& folder : QIcon::themeSearchPaths()) {
        if (QFile::exists(folder + QLatin1Char('/') + adwaita + QStringLiteral("/index.theme"))) {
            QIcon::setThemeName(adwaita);
            return;
        }
    }
    QIcon::setFallbackThemeName(adwaita);
}

// The first theme icon of `names`, else the style's icon; null without an
// application to draw with.
std::shared_ptr<const QIcon> ThemeIcon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    EnsureIconTheme();
    for (const char* name : names) {
        QIcon icon = QIcon::fromTheme(QLatin1String(name));
        if (!icon.isNull()) return std::make_shared<const QIcon>(icon);
    }
    // Styles come with QApplication; under a plain QGuiApplication only theme icons can be had.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::make_shared<const QIcon>(QApplication::style()->standardIcon(fallback));
    return nullptr;
}

std::shared_ptr<const QIcon> DriveIconFor(DriveIcon icon) {
    switch (icon) {
    case DriveIcon::HardDisk: return ThemeIcon({"drive-harddisk"}, QStyle::SP_DriveHDIcon);
    case DriveIcon::Removable: return ThemeIcon({"drive-removable-media"}, QStyle::SP_DriveFDIcon);
    case DriveIcon::SdCard:
        return ThemeIcon({"media-flash-sd-mmc", "media-flash", "drive-removable-media"}, QStyle::SP_DriveFDIcon);
    case DriveIcon::Optical: return ThemeIcon({"drive-optical"}, QStyle::SP_DriveCDIcon);
    case DriveIcon::Camera: return ThemeIcon({"camera-photo", "phone"}, QStyle::SP_DriveFDIcon);
    }
    return nullptr;
}

// Reads to the end instead of asking for the size first, since files under /proc report a size of
// 0. A file that cannot be opened gives an empty string.
std::string ReadWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Without a program for folders, xdg-open fails in the background and
// nothing shows: ask first which program the desktop would take. Where
// xdg-mime is missing, the opening itself tells.
bool HasFolderBrowser() {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return true;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
    // A query that does not finish within 3 seconds counts as yes, so the folder is still tried.
    // The second wait gives the killed process time to end before `query` is destroyed.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    // xdg-mime prints the name of the program's desktop entry, and nothing where none is set, so
    // blank output means no.
    return query.exitStatus() == QProcess::NormalExit && !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

LinuxPlatform::LinuxPlatform() : LinuxPlatform(std::make_unique<MountWatcher>(), std::make_unique<UsbWatcher>()) {}

LinuxPlatform::LinuxPlatform(std::unique_ptr<MountWatcher> mounts, std::unique_ptr<UsbWatcher> usb)
    : LinuxPlatform(MachineDrives()) {
    // Watched since before the drives were read: what changed meanwhile is
    // caught by reading them once more.
    watcher_ = std::move(mounts);
    usb_ = std::move(usb);
    cameras_ = std::make_unique<CameraSearch>(&UsbWatcher::CameraLikeDevicePresent, &GphotoCamera::Detect);
    // The window shows meanwhile; cameras found join the list as a card does.
    cameras_->Start();
    const bool mounted = watcher_->WaitForChange(0);
    usb_->Take();
    if (mounted) RefreshDrives();
}

LinuxPlatform::LinuxPlatform(std::vector<DriveEntry> drives)
    : DriveMappedPlatform(std::move(drives)), DriveDesktop(static_cast<DriveMappedPlatform&>(*this)) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) EnsureIconTheme();
}

std::vector<DesktopServices::DriveSignal> LinuxPlatform::DriveChangeSignals() {
    std::vector<DriveSignal> found;
    if (watcher_ && watcher_->Watching()) found.push_back(DriveSignal{watcher_->Descriptor(), true});
    if (usb_ && usb_->Descriptor() >= 0) found.push_back(DriveSignal{usb_->Descriptor(), false});
    if (cameras_ && cameras_->Descriptor() >= 0) found.push_back(DriveSignal{cameras_->Descriptor(), false});
    return found;
}

void LinuxPlatform::TakeDriveSignal(int descriptor) {
    // A search is started only from RefreshDrives, which never runs during
    // a copy: a run on a camera then never waits for libgphoto2.
    if (usb_ && descriptor == usb_->Descriptor() && usb_->Take()) usbChanged_ = true;
    if (cameras_ && descriptor == cameras_->Descriptor()) cameras_->Take();
}

bool LinuxPlatform::RefreshDrives() {
    if (cameras_ && usbChanged_) {
        usbChanged_ = false;
        cameras_->Start();
    }
    std::vector<DriveEntry> next = KeepLetters(
        Drives().Entries(), MachineDrives(cameras_ ? cameras_->Cameras() : std::vector<GphotoCamera::Found>{}));
    const auto same = [](const DriveEntry& a, const DriveEntry& b) {
        return a.letter == b.letter && a.mountPoint == b.mountPoint && a.kind == b.kind &&
               a.displayName == b.displayName && a.icon == b.icon;
    };
    const std::vector<DriveEntry>& now = Drives().Entries();
    if (std::equal(now.begin(), now.end(), next.begin(), next.end(), same)) return false;
    ReplaceDrives(std::move(next));
    return true;
}

std::vector<DriveEntry> LinuxPlatform::MachineDrives(const std::vector<GphotoCamera::Found>& cameras) {
    const std::string home = QFile::encodeName(QDir::homePath()).toStdString();
    LabelLookup label = [](const std::string& mountPoint) {
        return QStorageInfo(QFile::decodeName(QByteArray::fromStdString(mountPoint))).name().toStdString();
    };
    std::vector<DriveEntry> drives = BuildDriveTable(ReadWhole("/proc/self/mountinfo"), "/sys", home, label);
    std::vector<std::pair<std::string, std::string>> listed;
    for (const GphotoCamera::Found& camera : cameras) listed.emplace_back(camera.model, camera.port);
    for (const GphotoCamera::Found& camera : GphotoCamera::ServedFolders())
        listed.emplace_back(camera.model, camera.port);
    AddCameras(drives, listed);
    return drives;
}

bool LinuxPlatform::ReleaseHolder(const std::string& port) {
    if (!gvfs_) gvfs_ = std::make_unique<GvfsHold>();
    return gvfs_->Release(port);
}

void LinuxPlatform::GiveBackHolders() {
    if (gvfs_) gvfs_->GiveBack();
}

std::optional<ShellInfo> LinuxPlatform::GetShellInfo(const std::string& path, ShellInfoKind what) {
    // The base class answers first: nothing from it ends the call, and otherwise its other fields
    // are kept and only the small icon is set here.
    auto info = DriveDesktop::GetShellInfo(path, what);
    if (!info) return info;
    switch (what) {
    case ShellInfoKind::DriveSmallIcon: info->smallIcon = DriveIconFor(Drives().Find(path[0])->icon); break;
    case ShellInfoKind::FolderSmallClosed: info->smallIcon = ThemeIcon({"folder"}, QStyle::SP_DirClosedIcon); break;
    case ShellInfoKind::FolderSmallOpen: info->smallIcon = ThemeIcon({"folder-open"}, QStyle::SP_DirOpenIcon); break;
    }
    return info;
}

bool LinuxPlatform::OpenInExplorer(const std::string& folder) {
    // A path without a real counterpart stops here, before xdg-mime is run, which can take
    // seconds. True from openUrl means only that the request was passed on, not that a window
    // appeared.
    auto real = RealPath(folder);
    if (!real || !HasFolderBrowser()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(*real))));
}

Rect LinuxPlatform::GetWorkArea() {
    QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen) return DriveDesktop::GetWorkArea();
    const QRect r = screen->availableGeometry();
    // QRect::right() is left + width - 1, so the edges are added up to lie just outside: left 0
    // and width 1920 give 1920, not 1919.
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int LinuxPlatform::GetCaptionHeight() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return DriveDesktop::GetCaptionHeight();
    // A window the window manager has framed tells the real height.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isWindow() || !w->isVisible()) continue;
        // geometry() leaves the frame out and frameGeometry() includes it: contents at 130 in a
        // frame at 100 give 30. A result of 0 means no frame above the contents, so the next
        // window is tried, and at last the style's own figure.
        const int top = w->geometry().top() - w->frameGeometry().top();
        if (top > 0) return top;
    }
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

}  // namespace tagablage
