// Fuzz target for the settings file: any bytes as the INI file. Loading must
// never fail and must hand the window only values it can use; a save of what
// was loaded must read back the same; the integer parser must agree with the
// standard library's.
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "settings/IniFile.h"
#include "settings/PathRules.h"
#include "settings/Settings.h"
#include "settings/TextEncoding.h"

namespace {

using namespace tagablage;
namespace chr = std::chrono;

void Check(bool ok) {
    if (!ok) std::abort();
}

// A folder of its own per process; tmpfs when there is one, so the writes'
// flushes cost nothing.
const std::string& IniPath() {
    static const std::string path = [] {
        static std::string folder =
            (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tagablage-fuzz-XXXXXX");
        if (!mkdtemp(folder.data())) std::abort();
        // libFuzzer ends with exit(); the folder goes with the process.
        std::atexit([] { std::filesystem::remove_all(folder); });
        return folder + "/Tagablage.ini";
    }();
    return path;
}

void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(static_cast<bool>(out));
}

// What ParseIniInteger must give, from std::from_chars.
std::optional<std::int32_t> ReferenceInteger(std::string_view text) {
    int base = 10;
    if (text.starts_with("$")) {
        text.remove_prefix(1);
        base = 16;
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return std::nullopt;
    if (base == 16) {
        // Hex digits only, its 32 bits taken as they stand.
        for (char c : text)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const std::size_t digits = text.find_first_not_of('0');
        if (digits != std::string_view::npos && text.size() - digits > 8) return std::nullopt;
        std::uint32_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value, 16);
        return static_cast<std::int32_t>(value);
    }
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // from_chars takes "-" only before a digit; "--1" and "-" fail above.
    return value;
}

bool IsNormalizedPath(const std::string& path) {
    std::string again = path;
    NormalizeDestPath(again);
    if (again != path) return false;
    if (path.empty()) return true;
    if (path.front() == '\\' || path.back() != '\\' || path.find("\\\\") != std::string::npos) return false;
    for (char c : ForbiddenPathChars)
        if (path.find(c) != std::string::npos) return false;
    if (path.find('/') != std::string::npos) return false;
    return true;
}

// A text value that the file's format carries unchanged: no blanks at its
// ends, no line break, no enclosing quotes, not cut at the length limit.
bool Plain(const std::string& value) {
    if (value.empty()) return true;
    constexpr std::string_view blanks = " \t\r\v\f";
    if (blanks.find(value.front()) != std::string_view::npos || blanks.find(value.back()) != std::string_view::npos)
        return false;
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return false;
    return value.size() < IniFile::kMaxValueChars;
}

void CheckLoaded(const Settings& s) {
    Check(IsNormalizedPath(s.DestPath));
    Check(!s.PathHistory.empty() && s.PathHistory.size() <= 10);
    for (const auto& entry : s.PathHistory) Check(IsNormalizedPath(entry));
    Check(!(s.CheckHeute && (s.CheckAb || s.CheckBis)));
    Check(s.FromDate.ok() && s.ToDate.ok());
    Check(IsValidUtf8(s.SrcDrive) && IsValidUtf8(s.DestDrive) && IsValidUtf8(s.DestPath) && IsValidUtf8(s.DestVolume));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The integer parser on the raw bytes, against the reference.
    if (size <= 24) Check(ParseIniInteger(text) == ReferenceInteger(text));

    // The code page conversion never loses a byte and always gives UTF-8.
    const std::string converted = Windows1252ToUtf8(text);
    Check(IsValidUtf8(converted) && converted.size() >= size);

    const std::string& path = IniPath();
    WriteBytes(path, data, size);

    SettingsDefaults defaults;
    defaults.ScreenWidth = 1024;
    defaults.ScreenHeight = 768;
    defaults.WindowWidth = 457;
    defaults.WindowHeight = 338;
    defaults.PathFieldText = "digitale Fotos\\";
    defaults.Today = chr::year_month_day{chr::year{2024}, chr::month{2}, chr::day{29}};

    const Settings first = LoadSettings(path, defaults);
    CheckLoaded(first);

    // Every value a read hands out is UTF-8 and within the length limit.
    const IniFile ini(path);
    for (const char* key : {"SrcDrive", "DestPath", "DestDrive", "DestVolume"}) {
        if (const auto value = ini.ReadString("Pfade", key)) {
            Check(IsValidUtf8(*value));
            Check(value->size() <= 4 * IniFile::kMaxValueChars);
        }
    }

    // Saving what was loaded and loading again gives the same record, as far
    // as the format carries the values unchanged. The file's unknown lines
    // stay, so this also writes into whatever the input holds. A save is
    // some twenty file replacements: done for one input length in four, so
    // that the reading side gets most of the time.
    if (size % 4 != 0) return 0;
    try {
        SaveSettings(path, first, "1.6.0.0");
    } catch (const SettingsWriteError&) {
        std::abort();  // the file system refused nothing here
    }
    const Settings second = LoadSettings(path, defaults);
    CheckLoaded(second);
    Check(second.MainLeft == first.MainLeft && second.MainTop == first.MainTop);
    Check(second.CheckAb == first.CheckAb && second.CheckBis == first.CheckBis &&
          second.CheckHeute == first.CheckHeute);
    Check(second.FromDate == first.FromDate && second.ToDate == first.ToDate);
    Check(second.ChooserHeight == first.ChooserHeight && second.ChooserWidth == first.ChooserWidth);
    Check(second.ulDateStart == first.ulDateStart);
    if (Plain(first.SrcDrive)) Check(second.SrcDrive == first.SrcDrive);
    if (Plain(first.DestDrive)) Check(second.DestDrive == first.DestDrive);
    if (Plain(first.DestVolume)) Check(second.DestVolume == first.DestVolume);
    if (Plain(first.DestPath)) Check(second.DestPath == first.DestPath);
    bool plainHistory = true;
    for (const auto& entry : first.PathHistory) plainHistory = plainHistory && Plain(entry);
    if (plainHistory && Plain(first.DestPath)) Check(second.PathHistory == first.PathHistory);
    // The two keys that every save writes.
    const IniFile saved(path);
    Check(saved.ReadInteger("Version", "LAST_DATE_START", 0) == 2032);
    Check(saved.ReadString("Version", "ProgVersion", "") == "1.6.0.0");
    return 0;
}
