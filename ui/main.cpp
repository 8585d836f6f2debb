// Program entry: the application object titled "Tagablage", the main window,
// the hint timings and the message loop; --help and --version answer on
// standard output without a window.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QEvent>
#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "platform/LinuxPlatform.h"
#include "settings/Settings.h"
#include "ui/CopyFotos.h"
#include "ui/CopyRun.h"
#include "ui/EndSignals.h"
#include "ui/Hints.h"
#include "ui/SingleInstance.h"
#include "ui/StartPlace.h"
#include "ui/kit/Application.h"
#include "ui/kit/Title.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace {

const char kUsage[] =
    "Aufruf: tagablage [--help] [--version] [KARTE]\n"
    "\n"
    "Öffnet das Fenster von Tagablage: die Fotos (*.jpg) der Speicherkarte einer\n"
    "Kamera werden schreibgeschützt in einen Ordner je Aufnahmetag kopiert,\n"
    "<Zielpfad>/yyyy-mm-dd/, ohne je etwas zu überschreiben.\n"
    "Dasselbe ohne Fenster: tagablage-cli --help\n"
    "\n"
    "KARTE (der Einhängepunkt einer Karte, ein Ordner darauf oder eine\n"
    "file://-Adresse, wie der Desktop sie übergibt) wird als Quelle gewählt.\n"
    "Ist das Fenster schon offen, kommt es nach vorn und wählt die Karte dort.\n"
    "\n"
    "  -h, --help  diese Hilfe\n"
    "  --version   Version zeigen\n";

// Answers --help and --version before the application object exists, so
// that neither needs a display. Returns true when one was answered.
bool AnsweredOnStandardOutput(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tagablage %s\n", TAGABLAGE_VERSION);
            return true;
        }
    }
    return false;
}

// Runs `then` once, from the event loop, after `window` was first painted.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget& window, std::function<void()> then) : then_(std::move(then)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(then_, nullptr));
        }
        return false;
    }

private:
    std::function<void()> then_;
};

}  // namespace

int main(int argc, char** argv) {
    // A full disk or closed pipe behind standard output is a failure too.
    if (AnsweredOnStandardOutput(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;

    // Taken by the toolkit as it starts.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");

    // Wayland does not let a program place its own windows and dialogs:
    // prefer XWayland where it is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    tagablage::ui::Application app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(tagablage::ui::ApplicationTitle));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tagablage.Tagablage"));

    // The places handed over, made absolute for a window that runs in
    // another folder; options are Qt's own, taken by the application.
    QStringList places;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1Char('-'))) continue;
        if (const auto place = tagablage::ui::StartPlaceFrom(arguments[i], QDir::currentPath()))
            places << (place->path.empty() ? arguments[i] : QString::fromStdString(place->path));
    }
    tagablage::ui::SingleInstance instance(tagablage::ui::SingleInstance::RuntimeFolder());
    if (!instance.First() && instance.HandOver(places)) {
        tagablage::ui::SingleInstance::EndStartupNotice(startupId);
        return 0;
    }

    return tagablage::ui::RunGuarded([&app, &places, &instance] {
        tagablage::LinuxPlatform platform;  // chooses the icon theme: before the first icon
        tagablage::ui::FormEnvironment environment;
        environment.platform = &platform.Parts();
        environment.exeName = QCoreApplication::applicationFilePath().toStdString();
        environment.settingsPath = tagablage::SettingsFilePath(environment.exeName);
        tagablage::ui::TForm1 form(environment);
        // A logout or Ctrl-C ends the window as its close button does.
        tagablage::ui::EndSignals endSignals([&form] { form.EndBySignal(); });
        platform.SetAbortFlag(tagablage::ui::EndSignals::AbortFlag());
        form.Run().SetAbortFlag(tagablage::ui::EndSignals::AbortFlag());
        tagablage::ui::InstallHintTimings(app, 500, 7000);
        const auto choose = [&form](const QStringList& given) {
            for (const QString& argument : given) {
                const auto place = tagablage::ui::StartPlaceFrom(argument, QDir::currentPath());
                if (!place) continue;
                if (form.ChooseStartPlace(*place)) return;
                std::fprintf(stderr, "tagablage: %s ist keine Karte in \"kopiere von:\"\n",
                             argument.toLocal8Bit().constData());
            }
        };
        choose(places);
        instance.OnArrival = [&form, choose](const QStringList& given) {
            choose(given);
            form.BringToFront();
        };
        // The title bar's and the task bar's icon, once the window has been
        // drawn: it is installed into hicolor, whose long index Qt reads
        // before it finds it, and nothing in the window waits for it.
        AfterFirstPaint windowIcon(form, [] {
            QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tagablage.Tagablage")));
        });
        form.show();
        const int status = QApplication::exec();
        instance.OnArrival = nullptr;  // the window goes before the socket does
        return status;
    });
}
