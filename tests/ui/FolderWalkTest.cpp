// The folder chooser's walk: which levels of a path it keeps, which folders
// below the deepest one it offers and in what order; and the root row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/FakePlatform.h"
#include "ui/FolderWalk.h"

namespace tagablage::ui {
namespace {

// Folders by drive path, each with its listing; a path not here does not
// exist.
class ListedFolders : public FakePlatform {
public:
    std::map<std::string, std::vector<FolderEntry>> folders;
    std::vector<std::string> listed;  // every folder asked for its entries

    bool DirectoryExists(const DrivePlace& path) override { return folders.count(path.Text()) > 0; }

    std::vector<FolderEntry> EnumerateFolder(const DrivePlace& folder) override {
        listed.push_back(folder.Text());
        const auto it = folders.find(folder.Text());
        return it == folders.end() ? std::vector<FolderEntry>{} : it->second;
    }
};

FolderEntry Folder(const char* name, bool link = false) {
    FolderEntry entry;
    entry.name = name;
    entry.isFolder = true;
    entry.link = link;
    return entry;
}

FolderEntry File(const char* name, bool link = false) {
    FolderEntry entry;
    entry.name = name;
    entry.link = link;
    return entry;
}

// ASCII and the Latin-1 letters of UTF-8 ("ä" is C3 A4, "Ä" C3 84): enough
// for the names below.
std::string Upper(const std::string& text) {
    std::string upper = text;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const auto c = static_cast<unsigned char>(upper[i]);
        if (c >= 'a' && c <= 'z') upper[i] = static_cast<char>(c - 32);
        if (c == 0xC3 && i + 1 < upper.size() && static_cast<unsigned char>(upper[i + 1]) >= 0xA0) {
            upper[i + 1] = static_cast<char>(static_cast<unsigned char>(upper[i + 1]) - 0x20);
            ++i;
        }
    }
    return upper;
}

TEST(WalkFolders, KeepsTheLevelsThatExistAndOffersTheFoldersBelowSorted) {
    ListedFolders platform;
    platform.folders = {
        {"C:\\", {Folder(".cache"), Folder(" vorn"), Folder("Musik"), Folder("digitale Fotos"), File("notiz.txt")}},
        {"C:\\digitale Fotos\\",
         {Folder("beta"), Folder("Alpha"), Folder("_x"), Folder("Ärger"), Folder("2009"), Folder(" vorn"),
          Folder(".thumbnails"), File("notiz.txt"), Folder("a:b"), Folder("frage?"), Folder("Bilder", true),
          File("alt", true)}},
        // Below a folder that does not exist: never reached.
        {"C:\\digitale Fotos\\neu\\2010\\", {Folder("x")}},
    };
    const std::vector<std::string> fotos = {" vorn", "2009", "Alpha", "beta", "Bilder", "_x", "Ärger"};
    struct Case {
        const char* path;
        const char* walked;
        std::vector<std::string> levels;
        std::vector<std::string> subFolders;
    };
    // clang-format off
    const Case cases[] = {
        // Dot folders, files, links to files and names a destination path
        // cannot hold are not offered; a link to a folder is a folder.
        {"C:\\digitale Fotos\\", "C:\\digitale Fotos\\", {"C:", "digitale Fotos"}, fotos},
        {"C:\\digitale Fotos", "C:\\digitale Fotos\\", {"C:", "digitale Fotos"}, fotos},
        // A segment that does not exist ends the walk, whatever comes after.
        {"C:\\digitale Fotos\\neu\\2010\\", "C:\\digitale Fotos\\", {"C:", "digitale Fotos"}, fotos},
        // Right below the drive a name starting with a blank is not offered.
        {"C:\\", "C:\\", {"C:"}, {"digitale Fotos", "Musik"}},
        {"C:", "C:\\", {"C:"}, {"digitale Fotos", "Musik"}},
        // No drive: nothing, and nothing is listed.
        {"Q:\\a\\", "", {}, {}},
        {"", "", {}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform.listed.clear();
        const FolderWalk walk = WalkFolders(platform, c.path, Upper);
        EXPECT_EQ(walk.path, c.walked);
        EXPECT_EQ(walk.levels, c.levels);
        EXPECT_EQ(walk.subFolders, c.subFolders);
        // Only the deepest level is listed.
        EXPECT_EQ(platform.listed, *c.walked ? std::vector<std::string>{c.walked} : std::vector<std::string>{});
    }
}

TEST(WalkFolders, NamesEqualByTheirUpperCaseKeepTheListingsOrder) {
    ListedFolders platform;
    std::vector<FolderEntry> listing = {Folder("foto"), Folder("FOTO"), Folder("Foto"), Folder("alpha")};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        platform.folders = {{"C:\\", listing}};
        std::vector<std::string> expected;
        for (const FolderEntry& entry : listing)
            if (entry.name != "alpha") expected.push_back(entry.name);
        expected.insert(expected.begin(), "alpha");
        EXPECT_EQ(WalkFolders(platform, "C:\\", Upper).subFolders, expected);
        std::reverse(listing.begin(), listing.end());
    }
}

TEST(RootRowText, MovesTheDriveLetterToTheFront) {
    const std::pair<const char*, const char*> cases[] = {
        {"Lokaler Datenträger (C:)", "C: [Lokaler Datenträger ]"},
        {"System (C:)", "C: [System ]"},
        {"(C:) Lokaler Datenträger", "C: [Lokaler Datenträger]"},
        {"Daten (alt) (D:)", "Daten (alt) (D:)"},
        {"Lokaler Datenträger", "Lokaler Datenträger"},
        {"", ""},
    };
    for (const auto& [caption, row] : cases) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(RootRowText(caption, 'C'), row);
    }
}

}  // namespace
}  // namespace tagablage::ui
