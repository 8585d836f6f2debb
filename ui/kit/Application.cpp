#include "ui/kit/Application.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>

#include "ui/kit/Accessibility.h"
#include "ui/kit/ErrorDisplay.h"
#include "ui/kit/Title.h"

namespace tagablage::ui {

namespace {

// The text for anything thrown that is not a std::exception.
constexpr const char* UnknownErrorText = "Unbekannter Fehler";

// Shows an error from a place that must not throw itself: were the error
// box to fail (a test seam without an answer, say), the message still
// reaches standard error instead of unwinding through Qt's event loop.
void ShowErrorSafely(const std::string& text) noexcept {
    try {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            ShowErrorMessage(text);
            return;
        }
        std::fprintf(stderr, "%s: %s\n", ApplicationTitle, text.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s (%s)\n", ApplicationTitle, text.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: %s\n", ApplicationTitle, text.c_str());
    }
}

// Shift+F10 asks for the focused control's context menu, as the Menu key
// does (the platform turns that one into a context-menu request itself):
// keyboards without a Menu key reach the folder chooser that way. True when
// a control took the request.
bool ContextMenuByKeyboard(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return false;
    const QPoint centre = widget->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, centre, widget->mapToGlobal(centre), key->modifiers());
    // Passed up to the parents until one takes it, as every context-menu
    // request is.
    QCoreApplication::sendEvent(widget, &request);
    return request.isAccepted();
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // No display name: Qt would append it to every window title, and a
    // message box is captioned "Warnung", not "Warnung — Tagablage".
    setApplicationName(QString::fromUtf8(ApplicationTitle));
    InstallAccessibleNames();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        if (ContextMenuByKeyboard(receiver, event)) return true;
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorSafely(e.what());
    } catch (...) {
        ShowErrorSafely(UnknownErrorText);
    }
    return false;
}

int RunGuarded(const std::function<int()>& startUp) {
    try {
        return startUp();
    } catch (const std::exception& e) {
        ShowErrorSafely(e.what());
    } catch (...) {
        ShowErrorSafely(UnknownErrorText);
    }
    return 0;
}

}  // namespace tagablage::ui
