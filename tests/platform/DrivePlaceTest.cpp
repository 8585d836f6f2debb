/*
 * Checks DrivePlace, the parsed form of a drive path, from two sides: what its text constructor
 * accepts and prints back, and what places built name by name keep that their text would lose. The
 * last test hands such places to a DriveMappedPlatform over a temporary folder, to show that a
 * name reaches the disk unsplit and cannot lead elsewhere.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveMappedPlatform.h"
#include "platform/DrivePlace.h"
#include "tests/support/TempDir.h"

namespace tagablage {
namespace {

TEST(DrivePlaceTest, ReadsTheTextOfADrivePath) {
    struct Case {
        const char* text;
        bool valid;
        std::vector<std::string> names;
        bool folder;
        const char* shown;  // its text again
    };
    // A trailing separator is what makes a place a folder, so a\\b ends as a file; runs of
    // separators and forward slashes collapse into single backslashes. A refused text leaves no
    // names and shows as empty.
    const Case cases[] = {
        {"E:\\", true, {}, true, "E:\\"},
        {"e:", true, {}, true, "E:\\"},
        {"E:\\DCIM\\100CANON\\", true, {"DCIM", "100CANON"}, true, "E:\\DCIM\\100CANON\\"},
        {"E:\\DCIM\\IMG_0001.JPG", true, {"DCIM", "IMG_0001.JPG"}, false, "E:\\DCIM\\IMG_0001.JPG"},
        {"E:/DCIM//a\\\\b", true, {"DCIM", "a", "b"}, false, "E:\\DCIM\\a\\b"},
        {"E:\\...\\.hidden", true, {"...", ".hidden"}, false, "E:\\...\\.hidden"},
        {"", false, {}, false, ""},
        {"E", false, {}, false, ""},
        {"EE:\\", false, {}, false, ""},
        {"1:\\", false, {}, false, ""},
        {"E:name", false, {}, false, ""},           // relative to a current folder
        {"E:\\DCIM\\..\\x", false, {}, false, ""},  // would lead out of the folder meant
        {"E:\\.\\x", false, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DrivePlace place(c.text);
        EXPECT_EQ(place.Valid(), c.valid);
        EXPECT_EQ(place.Names(), c.names);
        EXPECT_EQ(place.IsFolder(), c.folder);
        EXPECT_EQ(place.Text(), c.shown);
    }
    // The length is given because a plain literal would end at the NUL: E, colon, backslash, a,
    // NUL and b make 6.
    EXPECT_FALSE(DrivePlace(std::string("E:\\a\0b", 6)).Valid()) << "a NUL would cut the path short";
}

TEST(DrivePlaceTest, PlacesMadeFromAListingKeepEachNameWhole) {
    const DrivePlace folder("E:\\DCIM\\");
    const DrivePlace photo = folder.Folder("Urlaub \"2008\"\\Tag 1").File("IMG.JPG");
    EXPECT_EQ(photo.Names(), (std::vector<std::string>{"DCIM", "Urlaub \"2008\"\\Tag 1", "IMG.JPG"}));
    EXPECT_EQ(photo.Parent(), folder.Folder("Urlaub \"2008\"\\Tag 1"));
    // Parsed from text, the same letters give three names instead of two, as the backslash inside
    // the second name separates again.
    EXPECT_NE(photo.Parent(), DrivePlace("E:\\DCIM\\Urlaub \"2008\"\\Tag 1\\")) << "its text is another place";
    EXPECT_TRUE(photo.Within(folder));
    // DCIM2 starts with the letters of DCIM, so a comparison of text prefixes without the
    // separator would get this wrong.
    EXPECT_FALSE(DrivePlace("E:\\DCIM2\\x").Within(folder));
    EXPECT_FALSE(DrivePlace("F:\\DCIM\\x").Within(folder));
    // The root is its own parent, so a loop climbing with Parent must stop there itself.
    EXPECT_EQ(DrivePlace("E:\\").Parent(), DrivePlace("E:\\"));
    EXPECT_EQ(photo.Renamed("IMG_1.JPG").Text(), "E:\\DCIM\\Urlaub \"2008\"\\Tag 1\\IMG_1.JPG");
}

TEST(DrivePlaceTest, ANameHoldingABackslashIsFoundOnTheDisk) {
    test::TempDir dir;
    const std::string card = dir.path() + "/card";
    // On the disk a backslash is an ordinary character: this makes one folder inside DCIM, not
    // two.
    std::filesystem::create_directories(card + "/DCIM/a\\b");
    DriveMappedPlatform platform({DriveEntry{'E', card, DriveKind::Removable, "CARD (E:)", DriveIcon::SdCard}});
    const DrivePlace folder = DrivePlace("E:\\DCIM\\").Folder("a\\b");
    EXPECT_EQ(platform.RealPath(folder), card + "/DCIM/a\\b/");
    EXPECT_TRUE(platform.DirectoryExists(folder));
    EXPECT_FALSE(platform.DirectoryExists(folder.Text())) << "the text names a folder a, then b";
    // A name no listing gives: never a way to another folder.
    EXPECT_EQ(platform.RealPath(DrivePlace("E:\\").File("..")), std::nullopt);
    // Inside a real path the slashes would separate and the dots climb, so a single name holding
    // them gets no path.
    EXPECT_EQ(platform.RealPath(DrivePlace("E:\\").File("x/../..")), std::nullopt);
    EXPECT_EQ(platform.RealPath(DrivePlace("E:\\").File("")), std::nullopt);
}

}  // namespace
}  // namespace tagablage
