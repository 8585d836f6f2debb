/*
 * Keeps one window per display by a file lock and brings later starts' arguments to it over a Unix
 * socket. The constructor takes the lock first and only then replaces the socket and listens; a
 * start that loses the lock keeps just the socket's path, which HandOver needs. In the window's
 * process, Accept and Read run from notifiers on the event loop, sharing the connections by
 * descriptor until Read passes a finished message to OnArrival. HandOver waits with poll instead
 * and needs no event loop.
 */
#include "ui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QtGui/qguiapplication_platform.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tagablage::ui {

namespace {

// One window per display: a user logged in twice gets one on each.
QString DisplayName() {
    // The result becomes part of a file name, so a slash or colon must not survive: ":0" gives
    // "_0", "wayland-0" gives "wayland_0".
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
    for (QChar& c : display)
        if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    return display;
}

// The limit of a single wait in milliseconds; HandOver waits anew before each send and receive, so
// it bounds silence, not the whole exchange.
constexpr int kWaitMs = 5000;
// A message longer than a few paths is nobody's start.
constexpr qsizetype kLongest = 65536;

// Fails when the encoded path leaves no room for the closing NUL, which comes from zeroing the
// structure; a cut-off name would point to another socket.
bool SocketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

// Waits for the descriptor to be ready for `events`; false after kWaitMs.
bool Ready(int descriptor, short events) {
    pollfd fd{descriptor, events, 0};
    int n;
    // An interrupted wait starts again with the full time. poll also returns 1 for an error or
    // hang-up, so callers must still check the call that follows.
    while ((n = ::poll(&fd, 1, kWaitMs)) < 0 && errno == EINTR) {}
    return n == 1;
}

}  // namespace

// The order of the members matters: they are destroyed in reverse, so the notifier is gone before
// the socket it watches.
struct SingleInstance::Connection {
    FileDescriptor socket;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray received;
};

SingleInstance::SingleInstance(const QString& folder, QObject* parent) : QObject(parent) {
    // first_ starts out true and only a refused lock clears it; the other early returns leave a
    // start that opens its window but cannot be reached by later ones.
    if (folder.isEmpty()) return;
    const QString base = QDir(folder).filePath(QStringLiteral("org.tagablage.Tagablage-") + DisplayName());
    socketPath_ = base + QStringLiteral(".socket");
    // The lock file stays behind on purpose of the scheme: the lock belongs to the open
    // descriptor, so the kernel drops it however the process ends. O_CLOEXEC keeps programs
    // started from here from holding it on.
    lock_ = FileDescriptor(::open(QFile::encodeName(base + QStringLiteral(".lock")).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_) return;
    // Without LOCK_NB a second start would hang here until the first window closes.
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        first_ = false;
        return;
    }
    sockaddr_un address{};
    if (!SocketAddress(socketPath_, address)) return;
    // Holding the lock: a socket left there is one a killed window left.
    ::unlink(address.sun_path);
    listening_ = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listening_) return;
    // bind creates the socket file with the mode the mask leaves, here 0600. The mask belongs to
    // the whole process, so it is put back at once.
    const mode_t mask = ::umask(0177);
    const bool bound = ::bind(listening_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    if (!bound || ::listen(listening_.get(), 8) != 0) {
        listening_ = FileDescriptor();
        return;
    }
    notifier_ = new QSocketNotifier(listening_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
}

SingleInstance::~SingleInstance() {
    connections_.clear();
    // Only the listening start removes the socket file; one that lost the lock would otherwise cut
    // off the open window. lock_ is released after this body, so no new start can have put its own
    // socket there yet.
    if (listening_) {
        // Left to the parent, the notifier would be deleted after the members, when listening_ is
        // already gone.
        delete notifier_;
        ::unlink(QFile::encodeName(socketPath_).constData());
    }
}

QString SingleInstance::RuntimeFolder() { return qEnvironmentVariable("XDG_RUNTIME_DIR"); }

bool SingleInstance::HandOver(const QStringList& arguments) {
    sockaddr_un address{};
    if (!SocketAddress(socketPath_, address)) return false;
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return false;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) return false;
        // A connection still under way turns writable once it is settled, and SO_ERROR then tells
        // whether it succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        if (!Ready(socket.get(), POLLOUT) || ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
            error != 0)
            return false;
    }
    // One argument a line, an empty line at the end; a path holding a line
    // break cannot be a card's.
    QByteArray message;
    // "/a" and "/b" travel as "/a\n/b\n\n"; no arguments at all as a single "\n".
    for (const QString& argument : arguments)
        if (!argument.contains(QLatin1Char('\n'))) message += argument.toUtf8() + '\n';
    message += '\n';
    for (qsizetype sent = 0; sent < message.size();) {
        if (!Ready(socket.get(), POLLOUT)) return false;
        // send may take only part of the message, so sent advances by what it took. MSG_NOSIGNAL
        // turns a closed window into an error instead of a SIGPIPE that ends the process.
        const ssize_t n = ::send(socket.get(), message.constData() + sent,
                                 static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
        if (n > 0) sent += n;
    }
    // The window answers once it took them.
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!Ready(socket.get(), POLLIN)) return false;
        char buffer[16];
        const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        // Zero means the other side closed without answering, as Read does with a message that is
        // too long.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
        if (n > 0) answer.append(buffer, n);
    }
    return answer == "ok\n";
}

void SingleInstance::Accept() {
    while (true) {
        // The new socket does not inherit the non-blocking mode, and Read relies on it to leave
        // its receive loop.
        FileDescriptor socket(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket) return;
        // Only the user's own starts are heard.
        ucred peer{};
        socklen_t size = sizeof peer;
        // The kernel supplies the peer's user; a stranger's connection is dropped and the loop
        // goes on to the next.
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) continue;
        // Taken before the move empties socket; the number is also the key by which Read finds the
        // connection.
        const int descriptor = socket.get();
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(socket);
        connection->notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        connect(connection->notifier.get(), &QSocketNotifier::activated, this,
                [this, descriptor] { Read(descriptor); });
        connections_[descriptor] = std::move(connection);
    }
}

void SingleInstance::Read(int descriptor) {
    const auto found = connections_.find(descriptor);
    if (found == connections_.end()) return;
    Connection& connection = *found->second;
    char buffer[4096];
    // After the loop, 0 means the sender closed its end, a negative value that nothing more can be
    // read now.
    ssize_t n;
    while ((n = ::recv(descriptor, buffer, sizeof buffer, 0)) > 0) connection.received.append(buffer, n);
    const QByteArray& all = connection.received;
    // Checked before closing and length, so a complete message counts even if its sender has
    // already gone.
    const bool complete = all.endsWith("\n\n") || all == "\n";
    if (!complete && n != 0 && all.size() <= kLongest) return;  // more to come
    if (!complete) {
        // Closed early, or too long.
        connections_.erase(found);
        return;
    }
    // Copied out before the erase below, since all refers into the connection that it destroys.
    QStringList arguments;
    for (const QByteArray& line : all.split('\n'))
        if (!line.isEmpty()) arguments << QString::fromUtf8(line);
    if (::send(descriptor, "ok\n", 3, MSG_NOSIGNAL) < 0) {
        // The other start gave up waiting: the card is chosen all the same.
    }
    // The notifier goes before its descriptor, and before OnArrival can
    // run a loop of its own.
    connections_.erase(found);
    if (OnArrival) OnArrival(arguments);
}

void SingleInstance::EndStartupNotice(const QByteArray& startupId) {
    if (startupId.isEmpty()) return;
    // Null on a platform other than X11, such as Wayland; nothing is sent then.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    // Each call waits for the server's reply, which xcb allocates and the caller must free; a
    // failed request gives XCB_ATOM_NONE.
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN"), more = atom("_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;
    // The messages come from a window of the sender's own.
    const xcb_window_t window = xcb_generate_id(connection);
    // Keeps the window manager from handling this window, which is never mapped.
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
    // An id of 25 plain characters makes 39 bytes with the frame and the NUL: one piece of 20 and
    // one of 19, the rest of its event staying zero.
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
    // Requests are only queued until now; a start that ends right after could take them with it.
    xcb_flush(connection);
}

}  // namespace tagablage::ui
