#include "ui/RoomCheck.h"

#include <QGuiApplication>
#include <optional>

#include "engine/RoomNeeded.h"
#include "ui/kit/Beep.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui {
namespace {

// "1.234.567.890 Bytes"
std::string ExactBytes(std::uint64_t bytes) {
    std::string digits = std::to_string(bytes);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ".");
    return digits + (bytes == 1 ? " Byte" : " Bytes");
}

}  // namespace

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

std::string SizeText(std::uint64_t bytes) {
    if (bytes < 1000) return ExactBytes(bytes);
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // Rounded as it will be shown: 999 950 bytes read "1,00 MB", not "1000 kB".
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    for (char& c : shown) c = c == '.' ? ',' : c;
    return shown + " " + units[unit];
}

bool ConfirmRoom(ScanFiles files, const RoomQuestion& q, const PlacementContext& placement) {
    const std::optional<FreeRoom>& free = q.free;
    if (!free) return true;
    RoomAsked asked;
    {
        const WaitCursor wait;
        // The sizes were summed by one look at each photo; only where they
        // do not fit are the date filter and the photos already there
        // weighed, which reads the start of each. Not on a camera: it may
        // send its photos only whole.
        asked = q.cardPhotos;
        if (asked.bytes > free->bytes && !q.camera) asked = RoomToCopy(files, q.sourceRoot, q.setup, q.ulDateStart, free->block);
    }
    if (asked.bytes <= free->bytes) return true;

    std::string need = SizeText(asked.bytes);
    std::string have = SizeText(free->bytes);
    if (need == have) {
        need = ExactBytes(asked.bytes);
        have = ExactBytes(free->bytes);
    }
    const std::string photos =
        asked.photos == 1 ? "Das Foto braucht " : "Die " + std::to_string(asked.photos) + " Fotos brauchen ";
    const std::string text = "\rIm Ziel ist nicht genug Platz.\r\r" + photos + need + ", im Ziel sind nur " + have +
                             " frei:\r\r\t" + q.setup.destination.Text() + q.realFolderLine +
                             "\r\rTrotzdem kopieren? Kopiert wird, bis das Ziel voll ist;\rdie übrigen Fotos bleiben " +
                             (q.camera ? "auf der Kamera." : "auf der Karte.") + "\r";
    Beep();
    return ShowAtMainWindow(CreateMessageDialog(text, MsgDlgType::Warning, mbYes | mbNo), placement) == mrYes;
}

}  // namespace tagablage::ui
