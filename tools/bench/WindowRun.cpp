// tagablage-bench-window CARD DESTINATION: one copy run of the real main
// window, messages processed after each photo as in the program, with the
// card as a removable drive and DESTINATION as the fixed drive C:. Prints
// "Kopierlauf: S s" (the run alone, without start-up) and the counts.
//
// Runs on Qt's offscreen platform unless a display is set; the window is
// shown, so every count and progress step is painted.
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/FakePlatform.h"
#include "ui/CopyFotos.h"
#include "ui/CopyRun.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

using namespace tagablage;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Aufruf: tagablage-bench-window KARTE ZIEL\n";
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::filesystem::create_directories(argv[2]);

    QTemporaryDir settings;
    FakePlatform platform;
    platform.AddDrive('C', DriveKind::Fixed, "ZIEL (C:)", std::filesystem::absolute(argv[2]).string());
    platform.AddDrive('E', DriveKind::Removable, "KARTE (E:)", std::filesystem::absolute(argv[1]).string());

    ui::FormEnvironment environment;
    environment.platform = &platform.Parts();
    environment.exeName = settings.filePath("tagablage").toStdString();
    environment.settingsPath = settings.filePath("Tagablage.ini").toStdString();
    ui::TForm1 form(environment);
    form.show();
    for (int i = 0; i < 5; ++i) ui::ProcessMessages();

    ui::ScopedDialogAnswers answers({ui::mrYes});
    const auto start = std::chrono::steady_clock::now();
    form.Run().vCopyFotos();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const ScanCounts& counts = form.Run().Counts();
    std::printf("Kopierlauf: %.3f s\ngefunden: %u\nkopiert: %u\nvorhanden: %u\nfehlgeschlagen: %u\n", seconds,
                counts.found, counts.copied, counts.present, counts.failed);
    return counts.failed == 0 ? 0 : 1;
}
