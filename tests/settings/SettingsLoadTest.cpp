// LoadSettings on a missing file and on hand-made files.
#include <gtest/gtest.h>

#include "settings/Settings.h"
#include "tests/settings/TestFiles.h"

namespace tagablage {
namespace {

using namespace std::chrono;
using test::TempDir;
using test::WriteFile;

using test::Defaults;
using test::kToday;

// Each test stores hand-made text with LoadFrom, or names a file that does not exist, and compares
// the Settings that LoadSettings returns. Tests with a table call LoadFrom once per row, so each
// call has to replace the file of the row before; SCOPED_TRACE names the row that failed.
class SettingsLoad : public ::testing::Test {
protected:
    Settings LoadFrom(const std::string& bytes, const SettingsDefaults& defaults = Defaults()) {
        WriteFile(path_, bytes);
        return LoadSettings(path_, defaults);
    }
    TempDir dir_;
    // Built from dir_, which must therefore stay declared above it: members are initialised in the
    // order of their declaration.
    std::string path_ = dir_ / "Tagablage.ini";
};

TEST_F(SettingsLoad, MissingFileGivesEveryDefault) {
    const Settings s = LoadSettings(dir_ / "missing.ini", Defaults());
    Settings expected;
    expected.MainLeft = 283;  // (1024 - 457) / 2
    expected.MainTop = 239;   // (768 - 289) / 2
    expected.SrcDrive = "N:\\DCIM\\";
    expected.DestPath = "digitale Fotos\\";
    expected.DestDrive = "C:\\";
    expected.PathHistory = {"digitale Fotos\\"};
    expected.FromDate = kToday;
    expected.ToDate = kToday;
    expected.ChooserHeight = 232;
    expected.ChooserWidth = 225;
    EXPECT_EQ(s, expected);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.ini"));  // loading never creates it
}

// Integer division drops the fraction toward zero: (800 - 803) / 2 is -3 / 2 and gives -1, not -2,
// while (800 - 801) / 2 gives 0. A negative position is not raised to 0.
TEST_F(SettingsLoad, DefaultPositionCentresAndTruncatesTowardZero) {
    const struct {
        int screen, window, expected;
    } cases[] = {{1024, 457, 283}, {800, 801, 0}, {800, 803, -1}, {800, 800, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screen << " - " << c.window);
        SettingsDefaults d = Defaults();
        d.ScreenWidth = c.screen;
        d.WindowWidth = c.window;
        d.ScreenHeight = c.screen;
        d.WindowHeight = c.window;
        const Settings s = LoadSettings(dir_ / "missing.ini", d);
        EXPECT_EQ(s.MainLeft, c.expected);
        EXPECT_EQ(s.MainTop, c.expected);
    }
}

// Both $ and 0x mark a hexadecimal number: $10 is 16. The text zehn is no number and 4294967296 is
// 2^32, one more than 32 bits hold, so both give the default instead of 0 or a cut value.
TEST_F(SettingsLoad, NumbersAreReadAsStoredOrFallBack) {
    const Settings s = LoadFrom(
        "[Form1]\nLeft=-3000\nTop=$10\nHeight=999\nWidth=999\n"
        "[Form2]\nHeight=zehn\nWidth=4294967296\n"
        "[Version]\nProgVersion=9.9.9.9\nLAST_DATE_START=7\nulDateStart=0x7E\n");
    EXPECT_EQ(s.MainLeft, -3000);  // off the screen: used unchanged
    EXPECT_EQ(s.MainTop, 16);
    EXPECT_EQ(s.MainHeight, 0);  // Form1 Height and Width are never read
    EXPECT_EQ(s.MainWidth, 0);
    EXPECT_EQ(s.ChooserHeight, 232);
    EXPECT_EQ(s.ChooserWidth, 225);
    EXPECT_EQ(s.ulDateStart, 0x7Eu);
}

// SaveSettings writes the number signed, so the load has to turn it back: -1294967296 + 4294967296
// is 3000000000.
TEST_F(SettingsLoad, ulDateStartTakesBackAll32Bits) {
    EXPECT_EQ(LoadFrom("[Version]\nulDateStart=-1294967296\n").ulDateStart, 3000000000u);
    EXPECT_EQ(LoadFrom("[Version]\nulDateStart=$FFFFFFFF\n").ulDateStart, 4294967295u);
}

TEST_F(SettingsLoad, PathsAreTrimmedAndOnlyDestPathIsNormalised) {
    const Settings s = LoadFrom(
        "[Pfade]\n"
        "SrcDrive=  e:\\dcim  \n"
        "DestPath=  C:\\\\Urlaub\\\\Grüße  \n"
        "DestDrive=\n");
    EXPECT_EQ(s.SrcDrive, "e:\\dcim");
    EXPECT_EQ(s.DestPath, "Urlaub\\Grüße\\");
    EXPECT_EQ(s.DestDrive, "");  // passed on as read; the window judges it
    EXPECT_EQ(s.PathHistory, std::vector<std::string>{"Urlaub\\Grüße\\"});
}

// A letter with a colon is cut or completed to the bare root, its case kept. Text that does not
// begin that way, like 1: with its digit, passes unchanged.
TEST_F(SettingsLoad, DestDriveIsADriveRoot) {
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"C:\\", "C:\\"}, {"C:", "C:\\"}, {"d:", "d:\\"},     {"E:\\Fotos", "E:\\"},
        {"", ""},         {"1:", "1:"},   {"Fotos", "Fotos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(LoadFrom(std::string("[Pfade]\nDestDrive=") + c.stored + "\n").DestDrive, c.read);
    }
}

// Entries come back in the order of their numbers, not of the lines: 0 stands below 2 in the file
// but leads the list. Missing numbers leave no gap, and DestPath is not added while an entry is
// left.
TEST_F(SettingsLoad, HistoryReadsAllTenKeysAndDropsEmptyEntries) {
    const Settings s = LoadFrom(
        "[Pfade]\nDestPath=Fotos\n"
        "[ComboList]\n"
        "2=zwei\n"
        "0=C:\\null\n"
        "3=C:\\\n"    // normalises to nothing: dropped
        "5=zwei\\\n"  // equal entries all stay
        "9=neun\n"
        "10=zehn\n"  // only 0 to 9 are read
        "11=elf\n");
    EXPECT_EQ(s.PathHistory, (std::vector<std::string>{"null\\", "zwei\\", "zwei\\", "neun\\"}));
}

// Key 1 holds only backslashes and key 2 only forbidden characters, so all three entries normalise
// to nothing, and the list falls back to DestPath.
TEST_F(SettingsLoad, HistoryOfOnlyEmptyEntriesIsDestPathAlone) {
    const Settings s = LoadFrom("[Pfade]\nDestPath=Fotos\n[ComboList]\n0=\n1=\\\\\n2=?*\n");
    EXPECT_EQ(s.PathHistory, std::vector<std::string>{"Fotos\\"});
}

// CheckHeute loads as true only while the other two are off. Numbers other than 0, such as 2 and
// -1, switch a flag on; ja is no number and leaves it off.
TEST_F(SettingsLoad, TodayFilterOnlyWhenNeitherOtherFilterIsOn) {
    const struct {
        const char* datum;
        bool ab, bis, heute;
    } cases[] = {
        {"CheckAb=1\nCheckHeute=1\n", true, false, false},
        {"CheckBis=1\nCheckHeute=1\n", false, true, false},
        {"CheckHeute=1\n", false, false, true},
        {"CheckAb=2\nCheckBis=0x1\n", true, true, false},
        {"CheckAb=ja\nCheckHeute=ja\n", false, false, false},
        {"CheckAb=0\nCheckBis=0\nCheckHeute=-1\n", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datum);
        const Settings s = LoadFrom(std::string("[Datum]\n") + c.datum);
        EXPECT_EQ(s.CheckAb, c.ab);
        EXPECT_EQ(s.CheckBis, c.bis);
        EXPECT_EQ(s.CheckHeute, c.heute);
    }
}

// Only a plain 0 turns the proof of each copy off: a file without the key,
// or a value that cannot be read, keeps it on.
TEST_F(SettingsLoad, CopiesAreVerifiedUnlessTurnedOff) {
    const struct {
        const char* file;
        bool verify;
    } cases[] = {
        {"[Datum]\nCheckAb=1\n", true},
        {"[Kopie]\nPruefen=0\n", false},
        {"[Kopie]\nPruefen=1\n", true},
        {"[Kopie]\nPruefen=nein\n", true},
        {"[Kopie]\nPruefen=\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(LoadFrom(c.file).VerifyCopies, c.verify);
    }
}

// The load is stricter than CheckDateText, which accepts 24.07.2009x and 01.01.0000: here nothing
// may follow the year's four digits, and days before 14.09.1752 give today. Outer blanks and
// quotes are taken off first.
TEST_F(SettingsLoad, DatesTheProgramCannotHoldGiveToday) {
    const struct {
        const char* text;
        year_month_day expected;
    } cases[] = {
        {"24.07.2009", year{2009} / 7 / 24},
        {"29.02.2008", year{2008} / 2 / 29},
        {"14.09.1752", year{1752} / 9 / 14},  // the first day the date fields hold
        {"13.09.1752", kToday},
        {"01.01.0001", kToday},
        {"31.12.9999", year{9999} / 12 / 31},
        {" '24.07.2009' ", year{2009} / 7 / 24},
        {"31.02.2009", kToday},
        {"00.00.0000", kToday},
        {"01.01.0000", kToday},
        {"24.07.2009x", kToday},
        {"24.07.20090", kToday},
        {"24.7.2009", kToday},
        {"", kToday},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Settings s = LoadFrom(std::string("[Datum]\nVom=") + c.text + "\nBis=" + c.text + "\n");
        EXPECT_EQ(s.FromDate, c.expected);
        EXPECT_EQ(s.ToDate, c.expected);
    }
    // Each date falls back by itself: a readable Bis does not stand in for the missing Vom.
    EXPECT_EQ(LoadFrom("[Datum]\nBis=01.02.2003\n").FromDate, kToday);  // missing key
}

TEST_F(SettingsLoad, HostileFileStillGivesDefaultsAndWhatIsReadable) {
    std::string bytes;
    // As 131 is odd, 256 steps in a row give each byte value once, zero bytes and line breaks
    // included.
    for (int i = 0; i < 10000; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
    // The first line break ends the rubbish, so that [Datum] begins a line of its own.
    bytes += "\n[Datum]\r\nVom=24.07.2009\r\nVom=25.07.2009\r\n" + std::string(3'000'000, '[') + "\n";
    const Settings s = LoadFrom(bytes);
    EXPECT_EQ(s.FromDate, year{2009} / 7 / 24);  // first key wins
    EXPECT_EQ(s.SrcDrive, "N:\\DCIM\\");
    EXPECT_EQ(s.ChooserWidth, 225);
}

}  // namespace
}  // namespace tagablage
