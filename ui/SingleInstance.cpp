#include "ui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>

namespace tagablage::ui {

namespace {

// One window per display: a user logged in twice gets one on each.
QString DisplayName() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
    for (QChar& c : display)
        if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    return display;
}

constexpr int kWaitMs = 5000;

}  // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent) : QObject(parent) {
    if (folder.isEmpty()) return;
    const QString base = QDir(folder).filePath(QStringLiteral("org.tagablage.Tagablage-") + DisplayName());
    socketPath_ = base + QStringLiteral(".socket");
    lock_ = FileDescriptor(::open(QFile::encodeName(base + QStringLiteral(".lock")).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_) return;
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        first_ = false;
        return;
    }
    // Holding the lock: a socket left there is one a killed window left.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] { Accept(); });
    if (!server_->listen(socketPath_)) {
        delete server_;
        server_ = nullptr;
    }
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::RuntimeFolder() { return qEnvironmentVariable("XDG_RUNTIME_DIR"); }

bool SingleInstance::HandOver(const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kWaitMs)) return false;
    // One argument a line; a path holding a line break cannot be a card's.
    QByteArray message;
    for (const QString& argument : arguments)
        if (!argument.contains(QLatin1Char('\n'))) message += argument.toUtf8() + '\n';
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(kWaitMs)) return false;
    // The window answers once it took them.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kWaitMs)) return false;
    return socket.readLine() == "ok\n";
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A message ends with an empty line; anything longer than a few
            // paths is nobody's start.
            if (socket->bytesAvailable() > 65536) {
                socket->abort();
                return;
            }
            const QByteArray all = socket->peek(socket->bytesAvailable());
            if (!all.endsWith("\n\n") && all != "\n") return;
            socket->readAll();
            QStringList arguments;
            for (const QByteArray& line : all.split('\n'))
                if (!line.isEmpty()) arguments << QString::fromUtf8(line);
            socket->write("ok\n");
            socket->flush();
            if (OnArrival) OnArrival(arguments);
        });
    }
}

}  // namespace tagablage::ui
