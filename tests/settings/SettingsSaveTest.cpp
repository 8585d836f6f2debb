// SaveSettings: the written file, round trips and failed saves.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "settings/Settings.h"
#include "tests/settings/TestFiles.h"

namespace tagablage {
namespace {

using namespace std::chrono;
using test::FileSizeLimit;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using test::Defaults;
using test::kToday;

// The settings that most save tests write. They must be values the load gives back unchanged, or
// the round trip would differ: paths already end in one backslash, CheckHeute is off because
// CheckAb and CheckBis are on, and both dates lie after 14.09.1752.
Settings Sample() {
    Settings s;
    s.MainLeft = -12;
    s.MainTop = 40;
    s.MainHeight = 289;
    s.MainWidth = 457;
    s.SrcDrive = "E:\\DCIM\\";
    s.DestPath = "Urlaub\\Grüße\\";
    s.DestDrive = "D:\\";
    s.DestVolume = "/media/anna/PLATTE";
    s.PathHistory = {"Urlaub\\Grüße\\", "digitale Fotos\\", "Fotos\\2009\\"};
    s.CheckAb = true;
    s.CheckBis = true;
    s.CheckHeute = false;
    s.FromDate = year{2009} / 7 / 24;
    s.ToDate = year{2010} / 2 / 28;
    s.ChooserHeight = 400;
    s.ChooserWidth = 300;
    s.ulDateStart = 3000000000u;  // above 2^31
    return s;
}

// Compares the whole file, so the order of sections and keys counts too. ulDateStart goes out
// signed: 3000000000 - 4294967296 is -1294967296. Sample does not set VerifyCopies, so Pruefen=1
// shows the value a new Settings starts with.
TEST(SettingsSave, WritesEveryKeyInItsOrder) {
    TempDir dir;
    SaveSettings(dir / "t.ini", Sample(), "1.6.0.0");
    EXPECT_EQ(ReadFile(dir / "t.ini"),
              "[Form1]\nLeft=-12\nTop=40\nHeight=289\nWidth=457\n"
              "[Pfade]\nSrcDrive=E:\\DCIM\\\nDestPath=Urlaub\\Grüße\\\nDestDrive=D:\\\nDestVolume=/media/anna/PLATTE\n"
              "[ComboList]\n0=Urlaub\\Grüße\\\n1=digitale Fotos\\\n2=Fotos\\2009\\\n"
              "[Datum]\nCheckAb=1\nCheckBis=1\nCheckHeute=0\nVom=24.07.2009\nBis=28.02.2010\n"
              "[Kopie]\nPruefen=1\n"
              "[Form2]\nHeight=400\nWidth=300\n"
              "[Version]\nProgVersion=1.6.0.0\nLAST_DATE_START=2032\nulDateStart=-1294967296\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.ini"});  // no temporary file left
}

TEST(SettingsSave, RoundTripGivesBackEveryReadValue) {
    TempDir dir;
    Settings s = Sample();
    SaveSettings(dir / "t.ini", s, "1.6.0.0");
    Settings loaded = LoadSettings(dir / "t.ini", Defaults());
    s.MainHeight = 0;  // written, never read
    s.MainWidth = 0;
    EXPECT_EQ(loaded, s);

    // Saving what was loaded changes nothing but the unread window size.
    s.CheckAb = false;
    // Both range filters have to be off before CheckHeute can come back as true; with one of them
    // on, the load would clear it.
    s.CheckBis = false;
    s.CheckHeute = true;
    s.ulDateStart = 2031;
    SaveSettings(dir / "t.ini", s, "1.6.0.0");
    EXPECT_EQ(LoadSettings(dir / "t.ini", Defaults()), s);
}

TEST(SettingsSave, AFileWithTwoByteOrderMarksReadsTheSameAfterASave) {
    // Found by the settings fuzzer: the second mark, kept in the first line,
    // became the file's mark once written back, and "[pfade]" behind it a
    // section that took the DestPath line below it.
    TempDir dir;
    WriteFile(dir / "t.ini", "\xEF\xBB\xBF\xEF\xBB\xBF[pfade]\r\n  DestPath = '[p=");
    // The reference is the first load, not fixed values: whatever the odd bytes are read as, a
    // save must not change it.
    const Settings first = LoadSettings(dir / "t.ini", Defaults());
    SaveSettings(dir / "t.ini", first, "1.6.0.0");
    EXPECT_EQ(LoadSettings(dir / "t.ini", Defaults()), first);
}

// Old keys 2 and 3 must go, or a history that has become shorter would get c and d back at the
// next load.
TEST(SettingsSave, KeepsUnknownKeysAndReplacesComboListWhole) {
    TempDir dir;
    WriteFile(dir / "t.ini",
              "[Eigenes]\nFarbe=blau\n"
              "[Pfade]\nNotiz=bleibt\nDestPath=alt\n"
              "[ComboList]\n0=a\n1=b\n2=c\n3=d\n10=zehn\nFremd=weg\n"
              "[Version]\nLAST_DATE_START=1999\nProgVersion=0.1\n");
    Settings s = Sample();
    s.PathHistory = {"neu\\", ""};  // written unchanged, the empty one included
    SaveSettings(dir / "t.ini", s, "?.?.?.?");
    const std::string text = ReadFile(dir / "t.ini");
    EXPECT_NE(text.find("[Eigenes]\nFarbe=blau\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Notiz=bleibt\n"), std::string::npos) << text;
    // ComboList is erased and added anew at the end, and Datum, which the old file lacks, follows
    // as the next new section. Finding the two side by side shows that no old key is left behind
    // 1.
    EXPECT_NE(text.find("[ComboList]\n0=neu\\\n1=\n[Datum]"), std::string::npos) << text;
    EXPECT_EQ(text.find("zehn"), std::string::npos) << text;
    EXPECT_EQ(text.find("Fremd"), std::string::npos) << text;
    const IniFile ini(dir / "t.ini");
    EXPECT_EQ(ini.ReadString("Version", "LAST_DATE_START"), "2032");
    EXPECT_EQ(ini.ReadString("Version", "ProgVersion"), "?.?.?.?");
}

TEST(SettingsSave, StoresAtMostTenHistoryEntriesAndNoSectionForNone) {
    TempDir dir;
    Settings s = Sample();
    s.PathHistory.clear();
    for (int i = 0; i < 12; ++i) s.PathHistory.push_back("p" + std::to_string(i) + "\\");
    SaveSettings(dir / "t.ini", s, "1.6.0.0");
    const IniFile ini(dir / "t.ini");
    EXPECT_EQ(ini.ReadString("ComboList", "9"), "p9\\");
    // Asks the file itself, because LoadSettings reads only 0 to 9 and would not show an eleventh
    // entry.
    EXPECT_EQ(ini.ReadString("ComboList", "10"), std::nullopt);
    EXPECT_EQ(LoadSettings(dir / "t.ini", Defaults()).PathHistory.size(), 10u);

    // The section from the save above must vanish, header included, when the history is empty.
    s.PathHistory.clear();
    SaveSettings(dir / "t.ini", s, "1.6.0.0");
    EXPECT_EQ(ReadFile(dir / "t.ini").find("ComboList"), std::string::npos);
}

TEST(SettingsSave, RefusedFileKeepsItsContentAndGivesTheMessage) {
    TempDir dir;
    const std::string path = dir / "Tagablage.ini";
    WriteFile(path, "[Form1]\nLeft=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    try {
        SaveSettings(path, Sample(), "1.6.0.0");
        FAIL() << "saved into a read-only file";
    } catch (const SettingsWriteError& e) {
        EXPECT_STREQ(e.what(), ("nach " + path + " kann nicht geschrieben werden").c_str());
    }
    // Left is still 1 and not the -12 of Sample, so no key got through before the refusal.
    EXPECT_EQ(ReadFile(path), "[Form1]\nLeft=1\n");
}

TEST(SettingsSave, AFailedSaveLeavesTheEarlierSaveWhole) {
    TempDir dir;
    const std::string path = dir / "t.ini";
    SaveSettings(path, Sample(), "1.6.0.0");
    const std::string before = ReadFile(path);

    // The keys before DestPath fit, DestPath does not: none of them is written.
    Settings next = Sample();
    // Left comes before DestPath in the file and ulDateStart after it. Written alone, the new Left
    // would fit under the limit, so an unchanged file shows that the keys are written together or
    // not at all.
    next.MainLeft = 77;
    next.DestPath = std::string(3000, 'x') + "\\";
    next.ulDateStart = 5;
    {
        const FileSizeLimit limit(before.size() + 100);
        EXPECT_THROW(SaveSettings(path, next, "1.6.0.0"), SettingsWriteError);
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.ini"});
}

// Answers only the version question; nothing else is asked of it here.
class VersionOnlyPlatform : public DesktopServices {
public:
    explicit VersionOnlyPlatform(std::optional<FileVersion> version) : version_(version) {}
    // Gives the same answer for each path, so a test has to look at askedFor to see which file was
    // meant.
    std::optional<FileVersion> ReadFileVersion(const std::string& path) override {
        askedFor = path;
        return version_;
    }
    std::string askedFor;

    // The answers from here on are fixed and leave no trace: a test would not notice a call to
    // them.
    std::vector<std::string> ListDriveRoots() override { return {}; }
    DriveKind GetDriveKind(const std::string&) override { return DriveKind::Other; }
    std::optional<ShellInfo> GetShellInfo(const std::string&, ShellInfoKind) override { return std::nullopt; }
    std::string GetWindowsFolder() override { return {}; }
    bool EnterFolder(const std::string&) override { return false; }
    bool OpenInExplorer(const std::string&) override { return false; }
    Rect GetWorkArea() override { return {}; }
    int GetCaptionHeight() override { return 0; }

private:
    std::optional<FileVersion> version_;
};

// The four numbers are joined by dots without padding, up to 65535, the largest 16-bit value.
// Without a version the text keeps its four parts as question marks, and SaveSettings stores it
// like any other.
TEST(ProgramVersionText, FourNumbersOrQuestionMarks) {
    VersionOnlyPlatform ours(FileVersion{1, 6, 0, 0});
    EXPECT_EQ(ProgramVersionText(ours, "/usr/bin/tagablage"), "1.6.0.0");
    EXPECT_EQ(ours.askedFor, "/usr/bin/tagablage");
    VersionOnlyPlatform big(FileVersion{65535, 10, 200, 3000});
    EXPECT_EQ(ProgramVersionText(big, "x"), "65535.10.200.3000");
    VersionOnlyPlatform none(std::nullopt);
    EXPECT_EQ(ProgramVersionText(none, "x"), "?.?.?.?");
}

}  // namespace
}  // namespace tagablage
