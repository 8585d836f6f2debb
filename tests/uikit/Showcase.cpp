// Shows one of the program's message boxes as the program builds them, for
// a look at them on a real desktop:
//   uikit_showcase warning|confirmation|custom|error|range
// Prints the modal result.
#include <cstdio>
#include <cstring>

#include <QScreen>

#include "ui/kit/Toolkit.h"

using namespace tagablage::ui;

int main(int argc, char** argv) {
    Application app(argc, argv);
    const char* which = argc > 1 ? argv[1] : "warning";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A stand-in for the main window: 457 wide, at its usual place.
    PlacementContext ctx{screen.left() + 300, screen.top() + 150, 457,
                         tagablage::Rect{screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1}, {}};
    int result = mrNone;
    if (!std::strcmp(which, "confirmation")) {
        const std::string today = ShortDateText(Today());
        const std::string text = "Fotos mit Aufnahmedatum...\r\r\t    ab\t" + ShortDateText(Today().addDays(-13)) +
                                 "\r\t    bis\t" + today + "\r\rkopieren    von\tE:\\DCIM\\\r\t   nach\tC:\\digitale Fotos\\[yyyy-mm-dd] ";
        result = ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Confirmation, mbYes | mbNo), PlaceAtMainWindow,
                                  -128, 1, ctx);
    } else if (!std::strcmp(which, "custom")) {
        auto dialog = CreateMessageDialog("\r  Pfad \"C:\\digitale Fotos\\2026-12-14\\\" existiert nicht.\r",
                                          MsgDlgType::Custom, mbOK);
        const int dx = dialog->Width() / 2;
        result = ShowPlacedDialog(std::move(dialog), PlaceAtCursor, dx, -100, ctx);
    } else if (!std::strcmp(which, "range")) {
        result = RunGuarded([]() -> int { throw RangeError(); });
    } else if (!std::strcmp(which, "error")) {
        ShowErrorMessage("Die Datei \"C:\\Tagablage.ini\" kann nicht erstellt werden.");
    } else {
        result = ShowPlacedDialog(CreateMessageDialog("\rkein Wechsellaufwerk mit Kameradaten gefunden!\r",
                                                      MsgDlgType::Warning, mbOK),
                                  PlaceAsCreated, 0, 0, ctx);
    }
    std::printf("%d\n", result);
    return 0;
}
