#include "ui/StartPlace.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace tagablage::ui {

std::optional<StartPlace> StartPlaceFrom(const QString& argument, const QString& workingFolder) {
    if (argument.isEmpty()) return std::nullopt;
    const QUrl url(argument);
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
