// Keys as the desktop hands them over: each with the time it happened, in
// milliseconds, and a held key's repeats marked as such. Sent, not posted:
// Qt asks the shortcuts about a press first, as it does for the desktop's.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>

namespace tagablage::test {

inline void SendKey(QWidget* to, QEvent::Type type, Qt::Key key, quint64 time, bool repeat = false,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QString text;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) text = QStringLiteral("\r");
    if (key == Qt::Key_Space) text = QStringLiteral(" ");
    if (key == Qt::Key_Escape) text = QStringLiteral("\x1b");
    QKeyEvent event(type, key, modifiers, text, repeat);
    event.setTimestamp(time);
    QApplication::sendEvent(to, &event);
}

inline void PressKey(QWidget* to, Qt::Key key, quint64 time, bool repeat = false,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendKey(to, QEvent::KeyPress, key, time, repeat, modifiers);
}

inline void ReleaseKey(QWidget* to, Qt::Key key, quint64 time, bool repeat = false,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendKey(to, QEvent::KeyRelease, key, time, repeat, modifiers);
}

}  // namespace tagablage::test
