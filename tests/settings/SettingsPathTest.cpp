// Where the settings file lives.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "settings/Settings.h"
#include "tests/settings/TestFiles.h"

namespace tagablage {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// Only what follows the last dot of the file name is replaced: "tagablage.1.6.bin" loses just
// ".bin", and the dot in the folder "app.d" is left alone. A name without a dot gets the ending
// added.
TEST(IniPathBesideExecutable, ReplacesTheExtensionOfTheNameOnly) {
    const struct {
        const char* exe;
        const char* ini;
    } cases[] = {
        {"/usr/local/bin/tagablage", "/usr/local/bin/tagablage.ini"},
        {"/opt/Tagablage/Tagablage.exe", "/opt/Tagablage/Tagablage.ini"},
        {"/opt/app.d/tagablage", "/opt/app.d/tagablage.ini"},
        {"/opt/tagablage.1.6.bin", "/opt/tagablage.1.6.ini"},
        {"/home/u/Grüße/tagablage", "/home/u/Grüße/tagablage.ini"},
        {"tagablage", "tagablage.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(IniPathBesideExecutable(c.exe), c.ini);
    }
}

// Gives each test an empty bin and home folder, points HOME at the latter and removes
// XDG_CONFIG_HOME, so the settings of the user who runs the tests can neither be read nor change a
// result.
class SettingsFilePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_ / "bin");
        std::filesystem::create_directory(dir_ / "home");
    }
    void MakeBinReadOnly() { ASSERT_EQ(::chmod((dir_ / "bin").c_str(), 0555), 0); }

    // The order matters: home_ takes its value from dir_, and since members are destroyed in
    // reverse, the environment is restored before the folder it points into goes away.
    TempDir dir_;
    ScopedEnv home_{"HOME", (dir_ / "home").c_str()};
    ScopedEnv xdg_{"XDG_CONFIG_HOME", nullptr};
};

// No settings file exists yet, so being able to create one there is enough.
TEST_F(SettingsFilePathTest, BesideTheExecutableWhenItsFolderIsWritable) {
    EXPECT_EQ(SettingsFilePath(dir_ / "bin/tagablage"), dir_ / "bin/tagablage.ini");
}

TEST_F(SettingsFilePathTest, BesideTheExecutableWhenTheFileExists) {
    WriteFile(dir_ / "bin/tagablage.ini", "[Form1]\n");
    // Has to come after WriteFile, because a folder without write permission takes no new files.
    // The existing file then wins over the folder being closed.
    MakeBinReadOnly();
    EXPECT_EQ(SettingsFilePath(dir_ / "bin/tagablage"), dir_ / "bin/tagablage.ini");
}

TEST_F(SettingsFilePathTest, InTheUsersConfigFolderWhenInstalledOutOfReach) {
    MakeBinReadOnly();
    // The file name here is fixed, with a capital T, and no longer follows the name of the
    // executable.
    EXPECT_EQ(SettingsFilePath(dir_ / "bin/tagablage"), dir_ / "home/.config/tagablage/Tagablage.ini");
    {
        // Hides the fixture's setting for this block only; at its end the variable is unset again,
        // which the next cases need.
        const ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ / "xdg").c_str());
        EXPECT_EQ(SettingsFilePath(dir_ / "bin/tagablage"), dir_ / "xdg/tagablage/Tagablage.ini");
    }
    {
        const ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");  // ignored, as the XDG rules ask
        EXPECT_EQ(SettingsFilePath(dir_ / "bin/tagablage"), dir_ / "home/.config/tagablage/Tagablage.ini");
    }
    // With an empty executable path there is no folder to look beside, so the config folder is
    // used.
    EXPECT_EQ(SettingsFilePath(""), dir_ / "home/.config/tagablage/Tagablage.ini");
}

TEST_F(SettingsFilePathTest, InstalledProgramUsesTheConfigFolderEvenWhereItCouldWrite) {
    // Root can write /usr/bin; an installed program still keeps its settings per user.
    for (const char* exe : {"/usr/bin/tagablage", "/usr/local/bin/tagablage", "/opt/tagablage/bin/tagablage"}) {
        EXPECT_EQ(SettingsFilePath(exe), dir_ / "home/.config/tagablage/Tagablage.ini") << exe;
    }
}

TEST_F(SettingsFilePathTest, SaveCreatesTheConfigFolderAndLoadReadsItBack) {
    MakeBinReadOnly();
    const std::string path = SettingsFilePath(dir_ / "bin/tagablage");
    Settings s;
    s.DestPath = "Fotos\\";
    s.PathHistory = {"Fotos\\"};
    s.FromDate = s.ToDate = std::chrono::year{2009} / 7 / 24;
    // Neither .config nor the folder inside it exists at this point, so the save has to create
    // both.
    SaveSettings(path, s, "1.6.0.0");
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "bin"));
    SettingsDefaults d;
    // Differs from the saved date, so a load that found no file and fell back to today would fail
    // the check below.
    d.Today = std::chrono::year{2026} / 1 / 1;
    EXPECT_EQ(LoadSettings(path, d).FromDate, std::chrono::year{2009} / 7 / 24);
}

}  // namespace
}  // namespace tagablage
