#include "settings/Settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/ExifLayout.h"
#include "settings/PathRules.h"

namespace tagablage {

namespace {

namespace chr = std::chrono;

constexpr std::size_t kMaxHistoryStored = 10;

int TwoDigits(const std::string& text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// The first day the window's date fields hold: the day Britain took up the
// Gregorian calendar, where Qt's date fields begin.
constexpr chr::year_month_day kFirstHeldDay{chr::year{1752}, chr::month{9}, chr::day{14}};

// A date the program can hold, or today. Only ten characters are a date the
// program wrote; year 0000 has no day in the calendar the window uses, and
// an earlier day than the date fields hold would show as another day.
chr::year_month_day ReadDate(const IniFile& ini, std::string_view key, chr::year_month_day today) {
    const auto text = ini.ReadString("Datum", key);
    if (!text || text->size() != 10 || CheckDateText(*text) != 0) return today;
    const int year = std::atoi(text->c_str() + 6);
    if (year == 0) return today;
    const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(TwoDigits(*text, 3))},
                                   chr::day{static_cast<unsigned>(TwoDigits(*text, 0))}};
    return date.ok() && date >= kFirstHeldDay ? date : today;
}

// The destination drive is a drive's root: "C:" alone (a hand edit) would
// make every target relative to a current folder that drive does not have.
void NormalizeDestDrive(std::string& drive) {
    const bool letter =
        !drive.empty() && ((drive[0] >= 'A' && drive[0] <= 'Z') || (drive[0] >= 'a' && drive[0] <= 'z'));
    if (letter && drive.size() >= 2 && drive[1] == ':') drive = drive.substr(0, 2) + "\\";
}

}  // namespace

std::int32_t Centred(int screen, int window) {
    // Integer division truncates toward zero, as the window expects.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(screen) - window) / 2);
}

Settings LoadSettings(const std::string& iniPath, const SettingsDefaults& defaults) {
    const IniFile ini(iniPath);
    Settings s;

    s.MainLeft = ini.ReadInteger("Form1", "Left", Centred(defaults.ScreenWidth, defaults.WindowWidth));
    s.MainTop = ini.ReadInteger("Form1", "Top", Centred(defaults.ScreenHeight, defaults.WindowHeight));

    s.SrcDrive = ini.ReadString("Pfade", "SrcDrive", kDefaultSrcDrive);
    s.DestPath = ini.ReadString("Pfade", "DestPath", defaults.PathFieldText);
    NormalizeDestPath(s.DestPath);
    s.DestDrive = ini.ReadString("Pfade", "DestDrive", "C:\\");
    NormalizeDestDrive(s.DestDrive);
    s.DestVolume = ini.ReadString("Pfade", "DestVolume", "");

    // All ten keys are read: a gap does not end the list.
    for (std::size_t n = 0; n < kMaxHistoryStored; ++n) {
        std::string entry = ini.ReadString("ComboList", std::to_string(n), "");
        NormalizeDestPath(entry);
        if (!entry.empty()) s.PathHistory.push_back(std::move(entry));
    }
    if (s.PathHistory.empty()) s.PathHistory.push_back(s.DestPath);

    s.CheckAb = ini.ReadBool("Datum", "CheckAb", false);
    s.CheckBis = ini.ReadBool("Datum", "CheckBis", false);
    // The today filter excludes the other two.
    s.CheckHeute = (s.CheckAb || s.CheckBis) ? false : ini.ReadBool("Datum", "CheckHeute", false);

    s.FromDate = ReadDate(ini, "Vom", defaults.Today);
    s.ToDate = ReadDate(ini, "Bis", defaults.Today);

    // The folder chooser's minimum size.
    s.VerifyCopies = ini.ReadBool("Kopie", "Pruefen", true);
    s.ChooserHeight = ini.ReadInteger("Form2", "Height", 232);
    s.ChooserWidth = ini.ReadInteger("Form2", "Width", 225);

    // Stored as its 32 bits taken as a signed number.
    s.ulDateStart = static_cast<std::uint32_t>(ini.ReadInteger("Version", "ulDateStart", 0));
    return s;
}

void SaveSettings(const std::string& iniPath, const Settings& s, const std::string& programVersionText) {
    IniFile ini(iniPath);
    ini.HoldWrites();

    ini.WriteInteger("Form1", "Left", s.MainLeft);
    ini.WriteInteger("Form1", "Top", s.MainTop);
    ini.WriteInteger("Form1", "Height", s.MainHeight);
    ini.WriteInteger("Form1", "Width", s.MainWidth);

    ini.WriteString("Pfade", "SrcDrive", s.SrcDrive);
    ini.WriteString("Pfade", "DestPath", s.DestPath);
    ini.WriteString("Pfade", "DestDrive", s.DestDrive);
    ini.WriteString("Pfade", "DestVolume", s.DestVolume);

    // Removed first, so no entry of an earlier, longer list stays behind.
    ini.EraseSection("ComboList");
    for (std::size_t i = 0; i < std::min(kMaxHistoryStored, s.PathHistory.size()); ++i) {
        ini.WriteString("ComboList", std::to_string(i), s.PathHistory[i]);
    }

    ini.WriteBool("Datum", "CheckAb", s.CheckAb);
    ini.WriteBool("Datum", "CheckBis", s.CheckBis);
    ini.WriteBool("Datum", "CheckHeute", s.CheckHeute);
    ini.WriteString("Datum", "Vom", FormatDateText(s.FromDate));
    ini.WriteString("Datum", "Bis", FormatDateText(s.ToDate));

    ini.WriteBool("Kopie", "Pruefen", s.VerifyCopies);
    ini.WriteInteger("Form2", "Height", s.ChooserHeight);
    ini.WriteInteger("Form2", "Width", s.ChooserWidth);

    ini.WriteString("Version", "ProgVersion", programVersionText);
    // Written on every save: the first capture-date offset the reader refuses.
    ini.WriteInteger("Version", "LAST_DATE_START", static_cast<std::int32_t>(kLastDateStart));
    ini.WriteInteger("Version", "ulDateStart", static_cast<std::int32_t>(s.ulDateStart));
    ini.WriteHeld();
}

int CheckDateText(const std::string& text) {
    if (text.size() < 10) return 1;
    for (std::size_t i = 0; i < 10; ++i) {
        const bool point = i == 2 || i == 5;
        if (point ? text[i] != '.' : (text[i] < '0' || text[i] > '9')) return 1;
    }
    const int day = TwoDigits(text, 0);
    const int month = TwoDigits(text, 3);
    // The year runs on over any further digits and is taken as a signed
    // 16-bit number, as "%hd" reads it: strtol's result cut to 16 bits.
    const long longYear = std::strtol(text.c_str() + 6, nullptr, 10);
    const int year = static_cast<std::int16_t>(longYear);

    if (month == 0 || month > 12) return 3;
    int days = 31;
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        days = leap ? 29 : 28;
    } else if (month == 4 || month == 6 || month == 9 || month == 11) {
        days = 30;
    }
    if (day == 0 || day > days) return 2;
    return 0;
}

std::string FormatDateText(std::chrono::year_month_day date) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return text;
}

std::string ProgramVersionText(VersionRecords& platform, const std::string& exeName) {
    const auto version = platform.ReadFileVersion(exeName);
    if (!version) return "?.?.?.?";
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", version->major, version->minor, version->release, version->build);
    return text;
}

}  // namespace tagablage
