// Program entry: the application object titled "Tagablage", the main window,
// the hint timings and the message loop.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#include "platform/LinuxPlatform.h"
#include "settings/Settings.h"
#include "ui/CopyFotos.h"
#include "ui/Hints.h"
#include "ui/kit/Toolkit.h"

int main(int argc, char** argv) {
    // Wayland does not let a program place its own windows and dialogs:
    // prefer XWayland where it is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    tagablage::ui::Application app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(tagablage::ui::ApplicationTitle));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tagablage.Tagablage"));

    return tagablage::ui::RunGuarded([&app] {
        tagablage::LinuxPlatform platform;  // chooses the icon theme: before the first icon
        QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tagablage.Tagablage")));
        tagablage::ui::FormEnvironment environment;
        environment.platform = &platform;
        environment.exeName = QCoreApplication::applicationFilePath().toStdString();
        environment.settingsPath = tagablage::SettingsFilePath(environment.exeName);
        tagablage::ui::TForm1 form(environment);
        tagablage::ui::InstallHintTimings(app, 500, 7000);
        form.show();
        return QApplication::exec();
    });
}
