/*
 * Turns one start argument into either a folder path or a camera port. The order of the tests
 * matters: a Solid address also begins with a slash and must be caught before plain paths, and
 * paths before URLs. Only the Solid case reads the file system; whether a folder exists is not
 * checked here.
 */
#include "ui/StartPlace.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace tagablage::ui {

namespace {

// The libgphoto2 port of the USB device at a Solid address: its bus and
// device numbers, as /sys tells them.
std::optional<StartPlace> SolidCamera(const QString& argument, const QString& sysfs) {
    // The prefix is cut without its last slash, so the rest begins with one and can be appended to
    // sysfs: "/devices/x/1-2" is read below "/sys/devices/x/1-2".
    const QString devicePath = argument.mid(QStringLiteral("/org/kde/solid/udev/sys").size());
    // Keeps the files read below sysfs.
    if (devicePath.contains(QLatin1String(".."))) return std::nullopt;
    // Gives 0 for a missing file, text that is no number, or a value outside 1 to 999, the range
    // that fits three digits.
    const auto number = [&](const char* name) {
        QFile file(sysfs + devicePath + QLatin1Char('/') + QLatin1String(name));
        bool ok = false;
        const int n = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt(&ok) : 0;
        return ok && n > 0 && n < 1000 ? n : 0;
    };
    const int bus = number("busnum"), device = number("devnum");
    if (bus == 0 || device == 0) return std::nullopt;
    return StartPlace{{},
                      QStringLiteral("usb:%1,%2")
                          .arg(bus, 3, 10, QLatin1Char('0'))
                          .arg(device, 3, 10, QLatin1Char('0'))
                          .toStdString()};
}

}  // namespace

std::optional<StartPlace> StartPlaceFrom(const QString& argument, const QString& workingFolder, const QString& sysfs) {
    if (argument.isEmpty()) return std::nullopt;
    if (argument.startsWith(QLatin1String("/org/kde/solid/udev/sys/"))) return SolidCamera(argument, sysfs);
    const QUrl url(argument);
    // A scheme of one letter is taken for a drive letter or a file name with a colon, not for a
    // URL.
    if (argument.startsWith(QLatin1Char('/')) || url.scheme().isEmpty() || url.scheme().size() == 1) {
        const QString path = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument));
        return StartPlace{QFile::encodeName(path).toStdString(), {}};
    }
    if (url.isLocalFile()) return StartPlace{QFile::encodeName(QDir::cleanPath(url.toLocalFile())).toStdString(), {}};
    if (url.scheme() == QLatin1String("gphoto2") || argument.startsWith(QLatin1String("gphoto2://"))) {
        // The host is the port, bracketed by older GVFS ("[usb:001,007]"),
        // which a URL parser takes for an address.
        QString port = argument.mid(10).section(QLatin1Char('/'), 0, 0);
        port = QUrl::fromPercentEncoding(port.toLatin1());
        if (port.startsWith(QLatin1Char('[')) && port.endsWith(QLatin1Char(']'))) port = port.mid(1, port.size() - 2);
        if (port.startsWith(QLatin1String("usb:"))) return StartPlace{{}, port.toStdString()};
    }
    return std::nullopt;
}

}  // namespace tagablage::ui
