// Shows one of the program's message boxes as the program builds them, for
// a look at them on a real desktop:
//   uikit_showcase warning|confirmation|custom|error|range
// Prints the modal result.
#include <cstdio>
#include <cstring>

#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "ui/kit/Application.h"
#include "ui/kit/DateText.h"
#include "ui/kit/ErrorDisplay.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"
#include "ui/kit/Placement.h"
#include "ui/kit/Title.h"
#include "ui/kit/Today.h"

using namespace tagablage::ui;

int main(int argc, char** argv) {
    Application app(argc, argv);
    // An unknown word ends in the last branch below and shows the warning too.
    const char* which = argc > 1 ? argv[1] : "warning";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A stand-in for the main window, framed by the window manager before
    // the box is built.
    QWidget mainWindow;
    mainWindow.setWindowTitle(QString::fromUtf8(ApplicationTitle));
    mainWindow.resize(449, 262);
    mainWindow.move(screen.left() + 300, screen.top() + 150);
    mainWindow.show();
    QElapsedTimer waited;
    waited.start();
    // The window manager frames the window asynchronously, so events are processed for half a
    // second. Reading frameGeometry() at once could give a rectangle without the frame.
    while (waited.elapsed() < 500) {
        ProcessMessages();
    }
    const QRect main = mainWindow.frameGeometry();
    std::printf("main frame %d,%d %dx%d\n", main.left(), main.top(), main.width(), main.height());
    // The box is placed by the main window's outer frame. The + 1 turns QRect's last pixel into
    // the exclusive edge that Rect uses.
    PlacementContext ctx{main.left(),
                         main.top(),
                         main.width(),
                         tagablage::Rect{screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1},
                         {}};
    // Report where the box really is once the window manager has framed it.
    QTimer::singleShot(1000, [] {
        // Runs inside the box's event loop, as main is blocked by then. If the box was closed
        // within the first second, nothing is printed.
        if (const QWidget* box = QApplication::activeModalWidget()) {
            const QRect f = box->frameGeometry();
            std::printf("shown frame %d,%d %dx%d\n", f.left(), f.top(), f.width(), f.height());
            // Output to a pipe or file is buffered, and the line should appear while the box is
            // still open.
            std::fflush(stdout);
        }
    });
    // Stays mrNone for "error", which yields no result.
    int result = mrNone;
    if (!std::strcmp(which, "confirmation")) {
        const std::string today = ShortDateText(Today());
        // Both ends count, so 13 days back makes a range of 14 days: 14 December gives 1 December.
        const std::string text = "Fotos mit Aufnahmedatum...\r\r\t    ab\t" + ShortDateText(Today().addDays(-13)) +
                                 "\r\t    bis\t" + today +
                                 "\r\rkopieren    von\tE:\\DCIM\\\r\t   nach\tC:\\digitale Fotos\\[yyyy-mm-dd] ";
        result = ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Confirmation, mbYes | mbNo), PlaceAtMainWindow,
                                  -128, 1, ctx);
    } else if (!std::strcmp(which, "custom")) {
        auto dialog = CreateMessageDialog("\r  Pfad \"C:\\digitale Fotos\\2026-12-14\\\" existiert nicht.\r",
                                          MsgDlgType::Custom, mbOK);
        // Half the outer width centres the box on the cursor. It is read before the move, which
        // leaves the pointer empty.
        const int dx = dialog->Width() / 2;
        result = ShowPlacedDialog(std::move(dialog), PlaceAtCursor, dx, -100, ctx);
    } else if (!std::strcmp(which, "range")) {
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void.
        result = RunGuarded([]() -> int { throw RangeError(); });
    } else if (!std::strcmp(which, "error")) {
        ShowErrorMessage("Die Datei \"C:\\Tagablage.ini\" kann nicht erstellt werden.");
    } else {
        result = ShowPlacedDialog(
            CreateMessageDialog("\rkein Wechsellaufwerk mit Kameradaten gefunden!\r", MsgDlgType::Warning, mbOK),
            PlaceAsCreated, 0, 0, ctx);
    }
    std::printf("result %d\n", result);
    // The exit status does not depend on the button; the result is only printed.
    return 0;
}
