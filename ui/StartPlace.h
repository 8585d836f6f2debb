// What the desktop hands over when it starts the program for a card: the
// card's mount point or a folder on it, as a path or a file:// URL (GNOME
// for "x-content/image-dcf", KDE's Solid action), or a camera as GVFS
// names it, gphoto2://usb:001,007/, or as KDE's Solid names it,
// /org/kde/solid/udev/sys/devices/.../usb1/1-2 (its place in /sys).
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace tagablage::ui {

struct StartPlace {
    std::string path;        // an absolute real path; empty for a camera
    std::string cameraPort;  // libgphoto2's port of a camera: "usb:001,007"
};

// A relative path counts from `workingFolder`; a Solid address is looked up
// below `sysfs`. Nothing for an argument that names no place this computer
// can look at (another URL scheme, a device that is gone).
std::optional<StartPlace> StartPlaceFrom(const QString& argument, const QString& workingFolder,
                                         const QString& sysfs = QStringLiteral("/sys"));

}  // namespace tagablage::ui
