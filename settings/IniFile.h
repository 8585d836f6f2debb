// The settings file: text in lines, "[Section]" headers and "Key=Value"
// lines. Names are matched without regard to letter case; lines the program
// does not know are kept as they stand on every write.
//
// Duplicates, which only a hand-edited file holds: the first section of a
// name is the one read and written, later ones of the same name are kept
// but never looked at (EraseSection removes them all). Within it the first
// key of a name is read and replaced; later ones of that name are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tagablage {

// A write that the file system refused: the file keeps what it held before
// that write, and nothing of what it would have written.
class SettingsWriteError : public std::runtime_error {
public:
    explicit SettingsWriteError(const std::string& path);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A decimal number with an optional sign, or a hexadecimal one after "$",
// "0x" or "0X" (its 32 bits, so $FFFFFFFF is -1). Nothing for any other
// text or a number outside 32 bits.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

class IniFile {
public:
    // Longest value that a read returns, in characters.
    static constexpr std::size_t kMaxValueChars = 2047;

    // Reads the file now. A missing, unreadable or unusable file reads as a
    // file without keys; nothing here fails. A file that is not valid UTF-8
    // is read as Windows-1252 and will be written back as UTF-8.
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }

    // The value without blanks at both ends and without one pair of
    // enclosing quotes, at most kMaxValueChars; nothing when the key is missing.
    std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The default when the key is missing or holds no number.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
    // Read as a number with the default 1 or 0; any number other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Each write replaces the file at once, atomically, unless writes are
    // held (below). A line break in a value is written as a blank, so that no
    // value can add lines of its own. Throws SettingsWriteError when the file
    // system refuses.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Removes every section of the name with all its lines.
    void EraseSection(std::string_view section);

    // Keeps the writes that follow in memory, where reads see them, until
    // WriteHeld replaces the file with all of them at once: many keys, one
    // replacement, and a file that holds either none of them or all.
    void HoldWrites();
    // Throws SettingsWriteError when the file system refuses; the file then
    // keeps its earlier content whole. Writes nothing when nothing was held.
    void WriteHeld();

private:
    void Commit(std::vector<std::string> lines);
    void Replace(const std::vector<std::string>& lines) const;

    std::string path_;
    std::vector<std::string> lines_;  // UTF-8, without line ends
    bool unreadable_ = false;         // exists but could not be read: never overwrite it
    bool holding_ = false;            // writes wait for WriteHeld
    bool pending_ = false;            // held writes the file does not have yet
};

}  // namespace tagablage
