// A place on a drive: its letter and the names that lead there, one for
// each folder and the file's own, as the card or the disk lists them. A
// name may hold any byte but NUL, "\" included, which a drive path's text
// cannot tell from a folder's end: a place made from a listing keeps such
// a name whole. The text form ("E:\DCIM\100CANON\IMG_0001.JPG") is what the
// program shows and stores; the platform turns a place into a real path.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tagablage {

class DrivePlace {
public:
    // No place at all: every file service answers as for a missing drive.
    DrivePlace() = default;
    // The text of a drive path: "E:\" and "E:" a root, a final "\" a folder;
    // "/" separates as "\" does, and empty names are passed over. Text that
    // is no place gives no place: no letter, "E:name" (relative to a
    // current folder, which this program never has), a "." or ".." among
    // the names (they would lead out of the folder meant) or a NUL.
    // Implicit: drive paths come as text from the settings, the windows and
    // the command line, and are read as places where they enter.
    DrivePlace(std::string_view text) { Parse(text); }
    DrivePlace(const std::string& text) { Parse(text); }
    DrivePlace(const char* text) { Parse(text ? std::string_view(text) : std::string_view()); }

    bool Valid() const { return letter_ != 0; }
    // 'A'..'Z', upper case; 0 for no place.
    char Letter() const { return letter_; }
    const std::vector<std::string>& Names() const { return names_; }
    // A folder (its text ends with "\"); a root is one.
    bool IsFolder() const { return folder_; }
    // The last name; empty for a root.
    const std::string& Name() const;

    // The file `name` in this folder, and the folder `name` in it.
    DrivePlace File(std::string name) const;
    DrivePlace Folder(std::string name) const;
    // The folder holding this place; a root is its own.
    DrivePlace Parent() const;
    // The same place with its last name replaced.
    DrivePlace Renamed(std::string name) const;
    // True when this is `folder` or lies below it.
    bool Within(const DrivePlace& folder) const;

    // "E:\DCIM\100CANON\IMG_0001.JPG", a folder with its final "\".
    std::string Text() const;

    friend bool operator==(const DrivePlace& a, const DrivePlace& b) {
        return a.letter_ == b.letter_ && a.folder_ == b.folder_ && a.names_ == b.names_;
    }
    friend bool operator<(const DrivePlace& a, const DrivePlace& b);
    friend std::ostream& operator<<(std::ostream& out, const DrivePlace& place);

private:
    void Parse(std::string_view text);

    char letter_ = 0;
    std::vector<std::string> names_;
    bool folder_ = false;
};

}  // namespace tagablage
