/*
 * Turns drive-path text into a letter, a list of names and a folder mark, and builds further
 * places from these parts without going back to text. Parsing is the one step that splits and
 * checks names; the methods that derive a place work on a copy and take a new name as given.
 * Comparisons use the parts too, byte for byte, so only the letter ignores case.
 */
#include "platform/DrivePlace.h"

#include <ostream>
#include <tuple>
#include <utility>

namespace tagablage {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

void DrivePlace::Parse(std::string_view text) {
    if (text.size() < 2 || text[1] != ':' || text.find('\0') != std::string_view::npos) return;
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return;
    std::string_view rest = text.substr(2);
    if (!rest.empty() && !IsSeparator(rest.front())) return;
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t end = pos;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        const std::string_view name = rest.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty()) continue;
        if (name == "." || name == "..") return;
        names.emplace_back(name);
    }
    // Members are set only once the whole text has passed, so rejected text leaves the place as it
    // was constructed: letter 0, no names.
    letter_ = letter;
    names_ = std::move(names);
    // The empty test comes first because "E:" leaves nothing in `rest` to take a last character
    // from.
    folder_ = names_.empty() || IsSeparator(rest.back());
}


const std::string& DrivePlace::Name() const {
    static const std::string none;
    return names_.empty() ? none : names_.back();
}

DrivePlace DrivePlace::File(std::string name) const {
    DrivePlace place = *this;
    place.names_.push_back(std::move(name));
    place.folder_ = false;
    return place;
}

DrivePlace DrivePlace::Folder(std::string name) const {
    DrivePlace place = File(std::move(name));
    place.folder_ = true;
    return place;
}

DrivePlace DrivePlace::Parent() const {
    DrivePlace place = *this;
    if (!place.names_.empty()) place.names_.pop_back();
    // No place stays no place here, without becoming a folder.
    place.folder_ = Valid();
    return place;
}

DrivePlace DrivePlace::Renamed(std::string name) const {
    DrivePlace place = *this;
    if (!place.names_.empty()) place.names_.back() = std::move(name);
    return place;
}

// Compares whole names, so "E:\DCIM2\A.JPG" is not within "E:\DCIM\"; the folder marks play no
// part.
bool DrivePlace::Within(const DrivePlace& folder) const {
    if (!Valid() || letter_ != folder.letter_ || names_.size() < folder.names_.size()) return false;
    for (std::size_t i = 0; i < folder.names_.size(); ++i)
        if (names_[i] != folder.names_[i]) return false;
    return true;
}

std::string DrivePlace::Text() const {
    if (!Valid()) return std::string();
    std::string text = std::string(1, letter_) + ":";
    for (const std::string& name : names_) text += "\\" + name;
    if (folder_) text += "\\";
    return text;
}

bool operator<(const DrivePlace& a, const DrivePlace& b) {
    return std::tie(a.letter_, a.names_, a.folder_) < std::tie(b.letter_, b.names_, b.folder_);
}

std::ostream& operator<<(std::ostream& out, const DrivePlace& place) { return out << place.Text(); }

}  // namespace tagablage
