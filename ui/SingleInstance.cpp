#include "ui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QtGui/qguiapplication_platform.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

void SingleInstance::EndStartupNotice(const QByteArray& startupId) {
    if (startupId.isEmpty()) return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return found;
    };
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN"), more = atom("_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;
    // The messages come from a window of the sender's own.
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    // remove: ID="..." with \ and " escaped, ended by a NUL, in pieces of
    // 20 bytes, the first under _NET_STARTUP_INFO_BEGIN.
    QByteArray message = "remove: ID=\"";
    for (const char c : startupId) {
        if (c == '"' || c == '\\') message += '\\';
        message += c;
    }
    message += "\"";
    message += '\0';
    for (qsizetype at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + at, std::min<qsizetype>(20, message.size() - at));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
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
