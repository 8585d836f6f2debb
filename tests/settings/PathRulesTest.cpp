#include <gtest/gtest.h>

#include "settings/PathRules.h"

namespace tagablage {
namespace {

struct PathCase {
    const char* input;
    const char* expected;
};

TEST(NormalizeDestPath, CleansPathsForGluingBetweenRootAndDayFolder) {
    const PathCase cases[] = {
        {"", ""},
        {"ab", "ab\\"},
        {"C:\\", ""},
        {"C:\\Fotos", "Fotos\\"},
        {"digitale Fotos\\", "digitale Fotos\\"},
        {"\\\\Fotos\\\\\\2009", "Fotos\\2009\\"},
        {"D:Fotos", "DFotos\\"},
        {"Fo?to*s", "Fotos\\"},
        {"a\\:\\b", "a\\b\\"},
        {"C:\\D:\\x", "D\\x\\"},
        // Only backslashes, a lone backslash, a prefix with nothing after.
        {"\\\\\\", ""},
        {"\\", ""},
        {"x:\\\\\\", ""},
        // Every forbidden character goes; a text of nothing else is empty.
        {":*?\"<>|", ""},
        {"a|b<c>d\"e", "abcde\\"},
        // A slash separates folders, as people type it on Linux.
        {"Bilder/Urlaub 2026", "Bilder\\Urlaub 2026\\"},
        {"/Fotos//2009/", "Fotos\\2009\\"},
        {"C:/Fotos", "Fotos\\"},
        {"Fotos/../Bilder", "Bilder\\"},
        // A forbidden character between two backslashes leaves one.
        {"Fotos\\?\\2009", "Fotos\\2009\\"},
        {"Fotos\\|\\|\\2009\\", "Fotos\\2009\\"},
        // Umlauts pass unchanged; an umlaut may begin a drive prefix.
        {"Urlaub\\Übersee äöüß", "Urlaub\\Übersee äöüß\\"},
        {"Ä:\\Fotos", "Fotos\\"},
        // No case change, blanks kept.
        {" Fotos ", " Fotos \\"},
        // Only a prefix at the very start counts.
        {"Fotos\\C:\\x", "Fotos\\C\\x\\"},
        // Steps are resolved within the drive; longer runs of dots are names.
        {"Fotos\\..\\Bilder", "Bilder\\"},
        {"Fotos\\.\\2009\\", "Fotos\\2009\\"},
        {"..\\..\\x", "x\\"},
        {"a\\b\\..\\..\\..", ""},
        {"...\\.x\\x.\\", "...\\.x\\x.\\"},
        {"C:\\..\\Fotos", "Fotos\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("input: ") + c.input);
        std::string text = c.input;
        NormalizeDestPath(text);
        EXPECT_EQ(text, c.expected);
        // A normalised path stays as it is.
        NormalizeDestPath(text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(NormalizeDestPath, HandlesLongTextsAndBytesThatAreNoCharacter) {
    std::string text(100000, '\\');
    text += "a";
    text += std::string(100000, ':');
    NormalizeDestPath(text);
    EXPECT_EQ(text, "a\\");

    std::string broken = "\xC3:\\x";  // a lone lead byte is a character of its own
    NormalizeDestPath(broken);
    EXPECT_EQ(broken, "x\\");
}

TEST(KeepsFolderName, OnlyNamesThePathCarriesUnchanged) {
    struct Case {
        std::string_view name;
        bool atRoot;
        bool kept;
    };
    using namespace std::string_view_literals;
    // clang-format off
    const Case cases[] = {
        {"Fotos", true, true}, {"\xC3\x84rger 2009", true, true}, {".versteckt", false, true},
        {"\xF0\x9F\x93\xB7", false, true},                      // U+1F4F7, four bytes
        {" Fotos", false, true}, {" Fotos", true, false},        // the settings file drops a leading blank
        {"a:b", false, false}, {"a?", false, false}, {"a*", false, false}, {"\"x\"", false, false},
        {"<x>", false, false}, {"a|b", false, false}, {"a\\b", false, false},
        {".", false, false}, {"..", false, false}, {"", false, false},
        {"a\nb", false, false}, {"a\x7F", false, false}, {"a\0b"sv, false, false},
        {"\xE4rger", false, false},                               // Latin-1, not UTF-8
        {"\xC3", false, false}, {"\xC0\xAF", false, false},        // cut short; overlong "/"
        {"\xED\xA0\x80", false, false}, {"\xF4\x90\x80\x80", false, false},  // surrogate; above U+10FFFF
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(KeepsFolderName(c.name, c.atRoot), c.kept) << std::string(c.name) << (c.atRoot ? " (root)" : "");
    }
}

TEST(ForbiddenPathChars, AreExactlyTheSevenCharacters) {
    EXPECT_EQ(ForbiddenPathChars, ":*?\"<>|");
    for (const char c : std::string_view(":*?\"<>|")) EXPECT_TRUE(IsForbiddenPathChar(c)) << c;
    for (const char c : std::string_view("\\/ aZ.-_\0", 9)) EXPECT_FALSE(IsForbiddenPathChar(c)) << int(c);
}

}  // namespace
}  // namespace tagablage
