#include "ui/kit/Toolkit.h"

#include <QDebug>

#include <cstdio>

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

}  // namespace

void ShowErrorMessage(const std::string& text) {
    ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Error, mbOK), PlaceAsCreated, 0, 0, PlacementContext{});
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // No display name: Qt would append it to every window title, and a
    // message box is captioned "Warnung", not "Warnung — Tagablage".
    setApplicationName(QString::fromUtf8(ApplicationTitle));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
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
