// One window per user and display: a second start hands its arguments to
// the window already open, which comes to the front and chooses the card
// there, and ends. The first start holds a lock in the user's runtime
// folder ($XDG_RUNTIME_DIR, which only the user can enter) and listens on
// a socket beside it, which answers only its own user; without that folder
// every start opens a window. A plain Unix socket: Qt's network module would
// bring Kerberos and a proxy library into every start.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "platform/FileDescriptor.h"

class QSocketNotifier;

namespace tagablage::ui {

class SingleInstance : public QObject {
public:
    // `folder`: where the lock and the socket live; empty for none.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR when it is set, else empty.
    static QString RuntimeFolder();

    // True when no other window holds the lock: this start opens the window.
    bool First() const { return first_; }
    // Hands the arguments (absolute paths, URLs) to the window open; false
    // when it did not take them within a few seconds.
    bool HandOver(const QStringList& arguments);

    // The desktop waits for a program it started to show a window (a busy
    // pointer, a spinning icon); a start that handed over shows none, so it
    // tells the desktop itself that it is done (X11 startup notification,
    // the DESKTOP_STARTUP_ID it was given). Nothing where there is none.
    static void EndStartupNotice(const QByteArray& startupId);

    // Called in the first start with what a later one handed over.
    std::function<void(const QStringList&)> OnArrival;

private:
    struct Connection;
    void Accept();
    void Read(int descriptor);

    QString socketPath_;
    FileDescriptor lock_;
    bool first_ = true;
    FileDescriptor listening_;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

}  // namespace tagablage::ui
