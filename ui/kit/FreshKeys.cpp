#include "ui/kit/FreshKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <unordered_map>

namespace tagablage::ui {

namespace {

// The keys that press a button or answer a dialog: Enter and Space press,
// Escape says no, and an Alt key is a button's shortcut. Alt itself and the
// other modifiers press nothing.
bool PressesOrAnswers(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_Escape: return true;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta: return false;
    default: return key.modifiers().testFlag(Qt::AltModifier);
    }
}

// The physical key where the desktop names it (a letter's press and release
// differ in key code when Shift changed in between), else the key code.
std::uint64_t KeyOf(const QKeyEvent& key) {
    if (key.nativeScanCode() != 0) return key.nativeScanCode();
    return (std::uint64_t{1} << 32) | static_cast<std::uint32_t>(key.key());
}

// Which keys are down, from every key the application sees. A key counts as
// one press from when it goes down until it comes up; the time of that
// press tells its own events (the shortcut check, the press itself, its way
// up the parents) from a later press of the key. An event without a time
// (made by a program, not by the desktop) cannot be told apart and is taken
// as a press of its own.
class KeysDown : public QObject {
public:
    using QObject::QObject;

    bool Fresh(const QKeyEvent& press) const {
        if (press.isAutoRepeat()) return false;
        const auto down = down_.find(KeyOf(press));
        return down == down_.end() || down->second == press.timestamp();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (!key.isAutoRepeat() && key.timestamp() != 0) down_.try_emplace(KeyOf(key), key.timestamp());
            break;
        }
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (!key.isAutoRepeat()) down_.erase(KeyOf(key));
            break;
        }
        case QEvent::ApplicationStateChange:
            if (static_cast<const QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
                down_.clear();
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::unordered_map<std::uint64_t, quint64> down_;  // key -> time of the press that put it down
};

// On the guarded widgets, after KeysDown has seen the event (the
// application's filters come first).
class FreshOnly : public QObject {
public:
    FreshOnly(QObject* parent, const KeysDown& keys) : QObject(parent), keys_(keys) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (!PressesOrAnswers(key) || keys_.Fresh(key)) return false;
        // Taken, so that it goes no further up and is no shortcut; the
        // press that follows the shortcut check is dropped here as well.
        event->accept();
        return true;
    }

private:
    const KeysDown& keys_;
};

}  // namespace

void TakeFreshKeysOnly(QWidget* widget) {
    static QPointer<KeysDown> keys;
    static QPointer<FreshOnly> filter;
    if (!keys) {
        keys = new KeysDown(qApp);
        qApp->installEventFilter(keys);
        filter = new FreshOnly(qApp, *keys);
    }
    widget->installEventFilter(filter);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(filter);
}

}  // namespace tagablage::ui
