// Reading the settings file: the value rules and what hand-made and hostile
// files do.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "settings/IniFile.h"
#include "tests/settings/TestFiles.h"

namespace tagablage {
namespace {

using test::TempDir;
using test::WriteFile;

class IniRead : public ::testing::Test {
protected:
    // The bytes reach the file unchanged, so each test decides the encoding and line ends itself.
    // A second call in one test overwrites the first file.
    IniFile Load(const std::string& bytes) {
        WriteFile(dir_ / "t.ini", bytes);
        return IniFile(dir_ / "t.ini");
    }
    TempDir dir_;
};

TEST_F(IniRead, ValuesLoseBlanksAtBothEndsAndOnePairOfQuotes) {
    const IniFile ini = Load(
        "[S]\n"
        "plain=Fotos\n"
        "blanks=  \t digitale Fotos\\ \t \n"
        "double=\"  quoted  \"\n"
        "single='x'\n"
        "twice=\"\"x\"\"\n"
        "mixed=\"x'\n"
        "lone=\"\n"
        "emptyQuotes=\"\"\n"
        "empty=\n"
        "onlyBlanks=    \n"
        "equals=a=b=c\n"
        "  spaced key  = v\n");
    // clang-format off
    const struct {
        // Blanks outside the quotes go first, then one matching pair of quotes, so blanks inside
        // the quotes survive. ""x"" therefore keeps its inner pair, and a lone quote or two
        // different ones are no pair and stay. Only the first "=" divides key from value.
        const char* key;
        const char* value;
    } cases[] = {
        {"plain", "Fotos"},         {"blanks", "digitale Fotos\\"}, {"double", "  quoted  "},
        {"single", "x"},            {"twice", "\"x\""},             {"mixed", "\"x'"},
        {"lone", "\""},             {"emptyQuotes", ""},            {"empty", ""},
        {"onlyBlanks", ""},         {"equals", "a=b=c"},            {"spaced key", "v"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadString("S", c.key), std::optional<std::string>(c.value));
    }
    // Without a default an absent key is nullopt, which keeps it apart from a key with an empty
    // value.
    EXPECT_EQ(ini.ReadString("S", "missing"), std::nullopt);
    EXPECT_EQ(ini.ReadString("Other", "plain"), std::nullopt);
    EXPECT_EQ(ini.ReadString("S", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("S", "empty", "def"), "");  // present, even empty, wins over the default
}

TEST_F(IniRead, NamesMatchWithoutRegardToCase) {
    // Blanks inside the section brackets are dropped as well, so "[  Datum  ]" is found as DATUM.
    const IniFile ini = Load("[pFaDe]\nDESTPATH=x\n[  Datum  ]\ncheckab=1\n");
    EXPECT_EQ(ini.ReadString("Pfade", "DestPath"), "x");
    EXPECT_TRUE(ini.ReadBool("DATUM", "CheckAb", false));
}

TEST_F(IniRead, ReadsAtMost2047Characters) {
    std::string value;
    // Each "ä" is two bytes in UTF-8, so 3000 of them are 6000 bytes, of which 4094 may come back.
    for (int i = 0; i < 3000; ++i) value += "ä";
    const IniFile ini = Load("[S]\nlong=" + value + "\nshort=" + std::string(2047, 'a') + "\n");
    const auto read = ini.ReadString("S", "long");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 2047u * 2);  // characters, not bytes: no umlaut is cut in half
    // A value of exactly the limit comes back whole.
    EXPECT_EQ(ini.ReadString("S", "short")->size(), 2047u);
}

// Decimal numbers must fit the signed range, but hexadecimal ones may fill all 32 bits and are
// taken as two's complement: $FFFFFFFF is -1, while 4294967295 in decimal would be refused.
// Leading zeros do not count towards the width, and a sign before a hexadecimal number is refused.
TEST(ParseIniInteger, AcceptsDecimalAndHexadecimalWithin32Bits) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"$FFFFFFFF", -1},
        {"0x80000000", INT32_MIN},
        {"$00000000FF", 255},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"ja", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"$G", std::nullopt},
        {"-$10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIniInteger(c.text), c.value);
    }
}

TEST_F(IniRead, IntegersAndBooleansFallBackToTheirDefault) {
    const IniFile ini = Load(
        "[S]\nhex= $10 \njunk=zehn\nbig=4294967296\nquoted=\"7\"\n"
        "two=2\nhexOne=0x1\nja=ja\nzero=0\nempty=\n");
    EXPECT_EQ(ini.ReadInteger("S", "hex", -1), 16);
    EXPECT_EQ(ini.ReadInteger("S", "junk", -1), -1);
    // 4294967296 is 2^32, which would turn into 0 if it were merely cut to 32 bits.
    EXPECT_EQ(ini.ReadInteger("S", "big", -1), -1);
    EXPECT_EQ(ini.ReadInteger("S", "quoted", -1), 7);
    EXPECT_EQ(ini.ReadInteger("S", "missing", 5), 5);
    // A boolean is read as an integer and any value other than 0 tested here is true. Text that is
    // no number gives the default, which is why "ja" is asked for with both defaults.
    EXPECT_TRUE(ini.ReadBool("S", "two", false));
    EXPECT_TRUE(ini.ReadBool("S", "hexOne", false));
    EXPECT_FALSE(ini.ReadBool("S", "ja", false));
    EXPECT_TRUE(ini.ReadBool("S", "ja", true));
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    // An empty value is no number, so the default applies here, unlike in ReadString, where the
    // empty text wins.
    EXPECT_TRUE(ini.ReadBool("S", "empty", true));
}

// The literals are split after \xDC and \xDF because the letters that follow are hexadecimal
// digits and would become part of the escape.
TEST_F(IniRead, Windows1252FileKeepsItsUmlauts) {
    // "Übersee" and "Grüße" in the Windows-1252 code page, CRLF lines,
    // with the euro sign (0x80) and an undefined byte (0x81).
    // clang-format off
    const IniFile ini = Load("[Pfade]\r\nDestPath=\xDC" "bersee\\Gr\xFC\xDF" "e\\\r\nx=\x80\x81\r\n");
    EXPECT_EQ(ini.ReadString("Pfade", "DestPath"), "Übersee\\Grüße\\");
    // clang-format on
    EXPECT_EQ(ini.ReadString("Pfade", "x"), "\u20AC\u0081");
}

TEST_F(IniRead, Utf8FileWithByteOrderMarksAndCrlf) {
    // An editor that adds a mark on each save leaves several.
    for (const char* marks : {"\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF"}) {
        // A mark is three bytes long, so the trace shows how many there are.
        SCOPED_TRACE(std::string(marks).size() / 3);
        const IniFile ini = Load(std::string(marks) + "[Pfade]\r\nDestPath=Grüße\\\r\n");
        // A mark left in place would stand before the "[" and the section would not be recognised.
        EXPECT_EQ(ini.ReadString("Pfade", "DestPath"), "Grüße\\");
    }
}

TEST_F(IniRead, DuplicatesFirstOneWins) {
    const IniFile ini = Load(
        "top=before any section\n"
        "[S]\nk=first\nK=second\n"
        "[s]\nk=third\nonlyLater=x\n");
    EXPECT_EQ(ini.ReadString("S", "k"), "first");
    // A later section of the same name is never looked at.
    EXPECT_EQ(ini.ReadString("S", "onlyLater"), std::nullopt);
    // Keys before the first section belong to none, and an empty section name does not reach them.
    EXPECT_EQ(ini.ReadString("", "top"), std::nullopt);
}

TEST_F(IniRead, HostileFilesNeverFailAndKnownLinesStillCount) {
    std::string garbage;
    // 7919 is odd, so each run of 256 steps yields every byte value once, line ends and brackets
    // included. The sequence is the same on each run, which keeps a failure repeatable.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    const std::string endless(5'000'000, 'x');
    // clang-format off
    const IniFile ini = Load(garbage + "\n" +
                             "[Form1]\n"
                             "Left\n"  // a key without "=" is no key
                             "=orphan value\n"
                             "[unclosed\n"  // opens no section
                             "Top=12\n"
                             "endless=" + endless + "\n" +
                             endless +  // an endless last line without a line end
                             "\n[Pfade]\n" + std::string("nul=a\0b", 7));
    // clang-format on
    EXPECT_EQ(ini.ReadString("Form1", "Left"), std::nullopt);
    // The unclosed bracket did not end Form1, so Top still belongs to it.
    EXPECT_EQ(ini.ReadInteger("Form1", "Top", 0), 12);
    EXPECT_EQ(ini.ReadString("Form1", "endless"), std::string(2047, 'x'));
    // The lengths are given explicitly because a C string would stop at the zero byte. This line
    // also has no line end, and its value must still be read.
    EXPECT_EQ(ini.ReadString("Pfade", "nul"), std::string("a\0b", 3));
}

TEST_F(IniRead, SomethingThatIsNoPlainFileReadsAsEmpty) {
    std::filesystem::create_directory(dir_ / "folder.ini");
    const IniFile folder(dir_ / "folder.ini");
    EXPECT_EQ(folder.ReadString("S", "k"), std::nullopt);

    // Opening a pipe for reading waits for a writer, and there is none here, so the kind of file
    // has to be known before it is opened.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.ini").c_str(), 0600), 0);
    const IniFile fifo(dir_ / "fifo.ini");  // would block forever if it were opened
    EXPECT_EQ(fifo.ReadString("S", "k"), std::nullopt);

    // A missing file is no error: it acts like an empty one and every read gives its default.
    const IniFile missing(dir_ / "missing.ini");
    EXPECT_EQ(missing.ReadInteger("S", "k", 3), 3);
}

}  // namespace
}  // namespace tagablage
