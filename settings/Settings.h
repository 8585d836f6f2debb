// Every stored setting of the program: read once while the main window is
// built, written once each time it closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DesktopServices.h"
#include "settings/IniFile.h"

namespace tagablage {

// The source text of a first start; also what stands for one that cannot
// take a drive letter (an empty value in a hand-edited file).
inline constexpr const char* kDefaultSrcDrive = "N:\\DCIM\\";

struct Settings {
    std::int32_t MainLeft = 0;    // Form1/Left
    std::int32_t MainTop = 0;     // Form1/Top
    std::int32_t MainHeight = 0;  // Form1/Height, written, never read
    std::int32_t MainWidth = 0;   // Form1/Width, written, never read
    std::string SrcDrive;         // Pfade/SrcDrive, e.g. "N:\DCIM\"
    std::string DestPath;         // Pfade/DestPath, normalised
    std::string DestDrive;        // Pfade/DestDrive, e.g. "C:\"
    // Pfade/DestVolume: the folder DestDrive stood for when it was saved
    // ("/media/anna/STICK"), since letters move when drives come and go;
    // empty where the file has no such key.
    std::string DestVolume;
    std::vector<std::string> PathHistory;    // ComboList/0..9, most recent first
    bool CheckAb = false;                    // Datum/CheckAb
    bool CheckBis = false;                   // Datum/CheckBis
    bool CheckHeute = false;                 // Datum/CheckHeute
    std::chrono::year_month_day FromDate{};  // Datum/Vom
    std::chrono::year_month_day ToDate{};    // Datum/Bis
    std::int32_t ChooserHeight = 0;          // Form2/Height
    std::int32_t ChooserWidth = 0;           // Form2/Width
    std::uint32_t ulDateStart = 0;           // Version/ulDateStart
    // Kopie/Pruefen: each copy read back from the disk and compared with
    // the photo before it gets its name; files without the key mean on.
    bool VerifyCopies = true;

    bool operator==(const Settings&) const = default;
};

// What the defaults of a missing file depend on at the moment of loading.
struct SettingsDefaults {
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int WindowWidth = 0;
    int WindowHeight = 0;
    std::string PathFieldText;  // the path field's text, at start "digitale Fotos\"
    std::chrono::year_month_day Today{};
};

// Where a window of `window` pixels stands, centred on a screen of `screen`
// pixels (one axis): the position of a first start.
std::int32_t Centred(int screen, int window);

// Never fails: whatever is missing or unusable in the file gets its default.
Settings LoadSettings(const std::string& iniPath, const SettingsDefaults& defaults);

// Writes every key in a fixed order, all in one atomic replacement of the
// file. Throws SettingsWriteError when the file system refuses it; the file
// then keeps every old value.
void SaveSettings(const std::string& iniPath, const Settings& settings, const std::string& programVersionText);

// 0 for a valid "dd.mm.yyyy", 1 for a wrong form, 2 for a wrong day, 3 for
// a wrong month (judged before the day).
int CheckDateText(const std::string& text);

// "dd.mm.yyyy", as the file stores dates.
std::string FormatDateText(std::chrono::year_month_day date);

// The executable's version record as "1.6.0.0", or "?.?.?.?" without one.
std::string ProgramVersionText(VersionRecords& platform, const std::string& exeName);

// The executable's path with its extension (from the last point after the
// last "/") replaced by ".ini", or ".ini" appended when it has none.
std::string IniPathBesideExecutable(const std::string& exeName);

// Where the settings live: beside the executable when that file exists or
// its folder is writable; otherwise, for an installed program, in
// $XDG_CONFIG_HOME/tagablage/Tagablage.ini (~/.config when unset).
std::string SettingsFilePath(const std::string& exeName);

}  // namespace tagablage
