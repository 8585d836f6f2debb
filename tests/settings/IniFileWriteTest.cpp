// Writing the settings file: what stays, where new lines go, and that a
// refused or failing write never leaves a damaged file.
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/IniFile.h"
#include "tests/settings/TestFiles.h"

namespace tagablage {
namespace {

using test::FileSizeLimit;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string Message(const std::string& path) { return "nach " + path + " kann nicht geschrieben werden"; }

TEST(IniWrite, FirstWriteCreatesTheFile) {
    TempDir dir;
    IniFile ini(dir / "t.ini");
    ini.WriteString("Pfade", "DestPath", "Grüße\\");
    ini.WriteInteger("Form1", "Left", -5);
    ini.WriteBool("Datum", "CheckAb", true);
    ini.WriteInteger("Pfade", "Zahl", 7);
    EXPECT_EQ(ReadFile(dir / "t.ini"), "[Pfade]\nDestPath=Grüße\\\nZahl=7\n[Form1]\nLeft=-5\n[Datum]\nCheckAb=1\n");
    // Each write went to the file at once: a fresh reader sees them all.
    EXPECT_EQ(IniFile(dir / "t.ini").ReadInteger("Pfade", "Zahl", 0), 7);
}

TEST(IniWrite, KeepsEveryLineItDoesNotWrite) {
    TempDir dir;
    WriteFile(dir / "t.ini",
              "; written by hand\n"
              "orphan=before any section\n"
              "[Pfade]\n"
              "DestPath=alt\n"
              "Eigenes=bleibt\n"
              "kein Schlüssel\n"
              "\n"
              "[Fremd]\n"
              "x=1\n");
    IniFile ini(dir / "t.ini");
    ini.WriteString("pfade", "destpath", "neu");    // replaced where it stands
    ini.WriteString("Pfade", "DestDrive", "C:\\");  // after the last line, before the blank one
    EXPECT_EQ(ReadFile(dir / "t.ini"),
              "; written by hand\n"
              "orphan=before any section\n"
              "[Pfade]\n"
              "destpath=neu\n"
              "Eigenes=bleibt\n"
              "kein Schlüssel\n"
              "DestDrive=C:\\\n"
              "\n"
              "[Fremd]\n"
              "x=1\n");
}

TEST(IniWrite, Windows1252FileIsWrittenBackAsUtf8) {
    TempDir dir;
    WriteFile(dir / "t.ini", "[Fremd]\r\nName=M\xFCller\r\n[Pfade]\r\nDestPath=x\r\n");
    IniFile ini(dir / "t.ini");
    ini.WriteString("Pfade", "DestPath", "Übersee\\");
    EXPECT_EQ(ReadFile(dir / "t.ini"), "[Fremd]\nName=Müller\n[Pfade]\nDestPath=Übersee\\\n");
}

TEST(IniWrite, DuplicatesOnlyTheFirstIsWrittenAndLaterOnesStay) {
    TempDir dir;
    WriteFile(dir / "t.ini", "[S]\nk=1\nk=2\n[T]\n[s]\nk=3\nn=4\n");
    IniFile ini(dir / "t.ini");
    ini.WriteString("S", "k", "neu");
    ini.WriteString("S", "n", "5");  // not in the first [S]: added there, the later one stays shadowed
    EXPECT_EQ(ReadFile(dir / "t.ini"), "[S]\nk=neu\nk=2\nn=5\n[T]\n[s]\nk=3\nn=4\n");
    const IniFile again(dir / "t.ini");
    EXPECT_EQ(again.ReadString("S", "k"), "neu");
    EXPECT_EQ(again.ReadString("S", "n"), "5");
}

TEST(IniWrite, EraseSectionRemovesEverySectionOfTheName) {
    TempDir dir;
    WriteFile(dir / "t.ini", "[ComboList]\n0=a\n11=b\n[Pfade]\nx=1\n[combolist]\n3=c\n");
    IniFile ini(dir / "t.ini");
    ini.EraseSection("ComboList");
    EXPECT_EQ(ReadFile(dir / "t.ini"), "[Pfade]\nx=1\n");
    ini.EraseSection("Fehlt");  // nothing to remove: the file stays as it is
    EXPECT_EQ(ReadFile(dir / "t.ini"), "[Pfade]\nx=1\n");
}

TEST(IniWrite, ALineBreakInAValueCannotAddKeysOrSections) {
    TempDir dir;
    IniFile ini(dir / "t.ini");
    ini.WriteString("Pfade", "DestPath", "Fotos\\\n[Version]\r\nulDateStart=99");
    const IniFile again(dir / "t.ini");
    EXPECT_EQ(again.ReadString("Pfade", "DestPath"), "Fotos\\ [Version]  ulDateStart=99");
    EXPECT_EQ(again.ReadString("Version", "ulDateStart"), std::nullopt);
}

TEST(IniWrite, ReadOnlyFileRefusesWithTheMessageAndKeepsEarlierKeys) {
    TempDir dir;
    const std::string path = dir / "Tagablage.ini";
    IniFile ini(path);
    ini.WriteInteger("Form1", "Left", 10);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    try {
        ini.WriteInteger("Form1", "Top", 20);
        FAIL() << "a read-only settings file was written";
    } catch (const SettingsWriteError& e) {
        EXPECT_STREQ(e.what(), Message(path).c_str());
    }
    EXPECT_EQ(ReadFile(path), "[Form1]\nLeft=10\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Tagablage.ini"});  // no temporary file left
}

TEST(IniWrite, ReadOnlyFolderRefusesAndCreatesNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir / "bin");
    ASSERT_EQ(::chmod((dir / "bin").c_str(), 0555), 0);
    const std::string path = dir / "bin/tagablage.ini";
    IniFile ini(path);
    EXPECT_THROW(
        {
            try {
                ini.WriteString("Pfade", "DestPath", "x");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), Message(path).c_str());
                throw;
            }
        },
        SettingsWriteError);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "bin"));
}

TEST(IniWrite, AFolderInThePlaceOfTheFileIsNeverReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir / "t.ini");
    WriteFile(dir / "t.ini/inside", "keep");
    IniFile ini(dir / "t.ini");
    EXPECT_THROW(ini.WriteString("S", "k", "v"), SettingsWriteError);
    EXPECT_EQ(ReadFile(dir / "t.ini/inside"), "keep");
}

TEST(IniWrite, AFullDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "t.ini";
    const std::string old = "[Pfade]\nDestPath=alt\n[Fremd]\n" + std::string(500, 'k') + "=v\n";
    WriteFile(path, old);
    IniFile ini(path);
    {
        const FileSizeLimit limit(old.size() + 100);
        EXPECT_THROW(ini.WriteString("Pfade", "DestPath", std::string(4000, 'n')), SettingsWriteError);
    }
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.ini"});
    // The failed write changed nothing in memory either: the next one builds on the file.
    ini.WriteString("Pfade", "DestDrive", "C:\\");
    EXPECT_EQ(IniFile(path).ReadString("Pfade", "DestPath"), "alt");
}

TEST(IniWrite, HeldWritesReplaceTheFileOnceWithAllOfThem) {
    TempDir dir;
    const std::string path = dir / "t.ini";
    WriteFile(path, "[Pfade]\nDestPath=alt\n");
    IniFile ini(path);
    ini.HoldWrites();
    ini.WriteString("Pfade", "DestPath", "neu");
    ini.EraseSection("ComboList");
    ini.WriteInteger("Form1", "Left", 3);
    EXPECT_EQ(ini.ReadString("Pfade", "DestPath"), "neu");  // seen at once here
    EXPECT_EQ(ReadFile(path), "[Pfade]\nDestPath=alt\n");   // but not yet in the file
    ini.WriteHeld();
    EXPECT_EQ(ReadFile(path), "[Pfade]\nDestPath=neu\n[Form1]\nLeft=3\n");

    // Refused: none of the held writes reaches the file.
    ini.HoldWrites();
    ini.WriteInteger("Form1", "Left", 4);
    ini.WriteString("Pfade", "DestPath", std::string(4000, 'n'));
    {
        const FileSizeLimit limit(100);
        EXPECT_THROW(ini.WriteHeld(), SettingsWriteError);
    }
    EXPECT_EQ(ReadFile(path), "[Pfade]\nDestPath=neu\n[Form1]\nLeft=3\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.ini"});

    // Holding nothing new writes nothing, not even a missing file.
    IniFile fresh(dir / "neu.ini");
    fresh.HoldWrites();
    fresh.WriteHeld();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.ini"});
}

TEST(IniWrite, KeepsModeAndSymbolicLinkOfTheFile) {
    TempDir dir;
    WriteFile(dir / "real.ini", "[S]\nk=1\n");
    ASSERT_EQ(::chmod((dir / "real.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("real.ini", dir / "link.ini");
    IniFile ini(dir / "link.ini");
    ini.WriteString("S", "k", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real.ini"), "[S]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.ini", "real.ini"}));
}

// The settings folder can hold a link that someone else made, to a file of
// anyone's (/etc/passwd under root). Only links of the user's own that lead
// to the user's own file are written through; anything else is refused and
// stays exactly as it was.
TEST(IniWrite, ALinkIsWrittenThroughOnlyWhenItAndItsFileAreTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    const uid_t self = ::geteuid();
    constexpr uid_t kOther = 4242;
    struct Case {
        const char* what;
        uid_t linkOwner;
        std::optional<uid_t> middleLinkOwner;  // a second link between the two
        uid_t fileOwner;
        bool written;
    };
    const Case cases[] = {
        {"own link, own file", self, std::nullopt, self, true},
        {"own links in a row, own file", self, self, self, true},
        {"own link, another user's file", self, std::nullopt, kOther, false},
        {"another user's link, own file", kOther, std::nullopt, self, false},
        {"own link to another user's link to an own file", self, kOther, self, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir / "elsewhere");
        const std::string file = dir / "elsewhere/real.ini";
        WriteFile(file, "[S]\nk=1\n");
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner, 0), 0);
        std::string linkTarget = file;  // absolute, as a link into /etc would be
        if (c.middleLinkOwner) {
            std::filesystem::create_symlink("real.ini", dir / "elsewhere/middle.ini");
            ASSERT_EQ(::lchown((dir / "elsewhere/middle.ini").c_str(), *c.middleLinkOwner, 0), 0);
            linkTarget = dir / "elsewhere/middle.ini";
        }
        const std::string link = dir / "Tagablage.ini";
        std::filesystem::create_symlink(linkTarget, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
        const auto entriesBefore = TempDir::EntriesOf(dir / "elsewhere");

        IniFile ini(link);
        EXPECT_EQ(ini.ReadString("S", "k"), "1");  // reading through any link is harmless
        if (c.written) {
            ini.WriteString("S", "k", "2");
            EXPECT_EQ(ReadFile(file), "[S]\nk=2\n");
        } else {
            try {
                ini.WriteString("S", "k", "2");
                ADD_FAILURE() << "written through";
            } catch (const SettingsWriteError& e) {
                EXPECT_STREQ(e.what(), Message(link).c_str());
            }
            EXPECT_EQ(ReadFile(file), "[S]\nk=1\n");
        }
        EXPECT_EQ(std::filesystem::read_symlink(link), linkTarget);  // the link itself stays
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.fileOwner);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Tagablage.ini", "elsewhere"}));
        EXPECT_EQ(TempDir::EntriesOf(dir / "elsewhere"), entriesBefore);  // no temporary left
    }
}

// The temporary name is built from the file's name; for a name near the
// limit it must still fit, and a failed write must not leave it behind.
TEST(IniWrite, ANameNearTheLimitIsWrittenAndAFailureLeavesNoTemporary) {
    TempDir dir;
    std::string name;
    for (int i = 0; i < 125; ++i) name += "\xC3\xA4";  // "ä": a cut must not split it
    name += ".ini";                                    // 254 bytes
    IniFile ini(dir / name);
    ini.WriteString("S", "k", "1");
    ini.WriteString("S", "k", "2");
    EXPECT_EQ(ReadFile(dir / name), "[S]\nk=2\n");
    {
        const FileSizeLimit limit(4);
        EXPECT_THROW(ini.WriteString("S", "k", "3"), SettingsWriteError);
    }
    EXPECT_EQ(ReadFile(dir / name), "[S]\nk=2\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
}

TEST(IniWrite, CreatesMissingFoldersPrivateToTheUser) {
    TempDir dir;
    IniFile ini(dir / "config/tagablage/Tagablage.ini");
    ini.WriteInteger("Form2", "Width", 225);
    EXPECT_EQ(ReadFile(dir / "config/tagablage/Tagablage.ini"), "[Form2]\nWidth=225\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "config/tagablage").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace tagablage
