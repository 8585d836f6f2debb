/*
 * Loads a settings file once into a vector of UTF-8 lines and answers reads from that vector,
 * searching it anew for the section and then the key. A write edits a copy of the lines and passes
 * it to Commit, which rewrites the whole file through ReplaceFileAtomically or, while writes are
 * held, only keeps the new lines in memory. Unknown lines, comments and blank lines survive
 * because nothing is turned into a key table. The members carry no lock, so one object must not be
 * written in one thread while another uses it.
 */
#include "settings/IniFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>

#include "settings/AtomicFile.h"
#include "settings/TextEncoding.h"

namespace tagablage {

namespace {

// No "\n" here: SplitLines has already cut the text at each one.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Folds only A to Z, whatever the locale; the bytes of any other letter must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The name of a "[Section]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view t = Trim(line);
    // Blanks before the bracket and text behind the closing one are ignored, so " [ Main ] x"
    // names "Main". A line such as "[Main" is no header and stays part of the section above it.
    if (t.empty() || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// Both members are views into the line that was split and are void once that line changes.
struct KeyLine {
    std::string_view key;
    std::string_view value;  // everything after the first "="
};

std::optional<KeyLine> SplitKeyLine(std::string_view line) {
    // Only the first "=" divides, so "a=b=c" gives key "a" and value "b=c". There is no comment
    // syntax: ";a=1" merely has the key ";a", which does not match "a".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{Trim(line.substr(0, eq)), line.substr(eq + 1)};
}

// Lines [begin, end) of the first section of the name; begin is the header.
struct SectionRange {
    // For the lines "[A]", "x=1", "[B]", section A has begin 0 and end 2.
    std::size_t begin;
    std::size_t end;
};

std::optional<SectionRange> FindSection(const std::vector<std::string>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end])) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& lines, SectionRange range, std::string_view key) {
    // Starts behind the header, since a header such as "[x=y]" would split like a key line.
    for (std::size_t i = range.begin + 1; i < range.end; ++i) {
        const auto kv = SplitKeyLine(lines[i]);
        if (kv && SameName(kv->key, key)) return i;
    }
    return std::nullopt;
}

// A line break at the very end adds no empty line: "a\n\nb\n" gives "a", "" and "b", the same as
// without the last break. Replace puts a break behind each line again.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::size_t len = nl - pos;
        if (len > 0 && text[pos + len - 1] == '\r') --len;  // CRLF lines, as many editors can write them
        lines.emplace_back(text, pos, len);
        pos = nl + 1;
    }
    return lines;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    bytes = std::move(buffer).str();
    return true;
}

}  // namespace

SettingsWriteError::SettingsWriteError(const std::string& path)
    : std::runtime_error("nach " + path + " kann nicht geschrieben werden"), path_(path) {}

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string_view hex;
    bool isHex = false;
    if (text.front() == '$') {
        hex = text.substr(1);
        isHex = true;
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = text.substr(2);
        isHex = true;
    }
    if (isHex) {
        // A bare "$" or "0x" is no number.
        if (hex.empty()) return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : hex) {
            const int d = hexDigit(c);
            if (d < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(d);
            // Checked after each digit, so value is below 2^32 before the next multiplication and
            // the 64 bits cannot overflow. Leading zeros do no harm.
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    bool negative = false;
    // A sign is taken only before decimal digits: "-0x10" gets here and fails at the "x".
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Lets 2147483648 through because "-2147483648" is valid; without the minus sign the check
        // after the loop refuses it.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return;  // missing: no keys, and the first write creates it
    try {
        std::string bytes;
        // Only a plain file is read: a FIFO or device would block or never end.
        if (!S_ISREG(st.st_mode) || !ReadWholeFile(path_, bytes)) {
            unreadable_ = true;
            return;
        }
        // Every leading byte-order mark goes: an editor that adds one on each
        // save leaves several, and one kept in the first line would turn
        // into a mark again once the file is written back, changing which
        // section the lines behind it belong to.
        while (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        // Runs after the marks are gone and before splitting, so that lines_ holds UTF-8 whatever
        // the file held.
        if (!IsValidUtf8(bytes)) bytes = Windows1252ToUtf8(bytes);
        lines_ = SplitLines(bytes);
    } catch (const std::exception&) {
        // Out of memory on a monstrous file: read as empty, never overwrite it.
        lines_.clear();
        unreadable_ = true;
    }
}

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const {
    const auto range = FindSection(lines_, section);
    if (!range) return std::nullopt;
    const auto index = FindKey(lines_, *range, key);
    if (!index) return std::nullopt;
    // FindKey returns only lines that split, so the result can be dereferenced unchecked.
    std::string_view value = Trim(SplitKeyLine(lines_[*index])->value);
    // The length check keeps a lone quote from counting as both ends. Blanks inside the quotes
    // stay, as nothing is trimmed afterwards.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, Utf8PrefixBytes(value, kMaxValueChars)));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    auto value = ReadString(section, key);
    // The default stands in for a missing key only; "Key=" gives an empty string.
    return value ? std::move(*value) : std::string(def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const auto text = ReadString(section, key);
    if (!text) return def;
    return ParseIniInteger(*text).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // Text such as "true" is no number and so gives the default, not true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    for (const char c : value) line += (c == '\r' || c == '\n') ? ' ' : c;

    // Edited as a copy, so that lines_ is unchanged if the write throws.
    std::vector<std::string> lines = lines_;
    if (const auto range = FindSection(lines, section)) {
        if (const auto index = FindKey(lines, *range, key)) {
            // The whole line is replaced, including the spelling of the key and any blanks around
            // the "=".
            lines[*index] = std::move(line);
        } else {
            // After the section's last non-blank line, so blank lines that
            // part it from the next section stay where they are.
            std::size_t at = range->end;
            while (at > range->begin + 1 && Trim(lines[at - 1]).empty()) --at;
            // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, the
            // new line goes in at 2. In a section without keys it lands right below the header.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        }
    } else {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(std::move(line));
    }
    Commit(std::move(lines));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(std::string_view section) {
    std::vector<std::string> lines;
    lines.reserve(lines_.size());
    bool inErased = false;
    bool changed = false;
    for (const auto& line : lines_) {
        // Each header decides anew, which is how later sections of the same name go too. Lines
        // before the first header are kept.
        if (const auto name = SectionName(line)) inErased = SameName(*name, section);
        if (inErased) {
            changed = true;
            continue;
        }
        lines.push_back(line);
    }
    // Without a match the file is not touched, nor created if it is missing.
    if (changed) Commit(std::move(lines));
}

// A plain flag, not a counter: one WriteHeld ends any number of calls. Nothing writes held lines
// on destruction, so without WriteHeld or a later direct write they are lost.
void IniFile::HoldWrites() { holding_ = true; }

void IniFile::WriteHeld() {
    holding_ = false;
    if (!pending_) return;
    // If this throws, pending_ stays set and WriteHeld can be called again to retry; holding_ is
    // already off, so other writes go straight to the file.
    Replace(lines_);
    pending_ = false;
}

void IniFile::Commit(std::vector<std::string> lines) {
    if (holding_) {
        pending_ = true;
    } else {
        // Must come before lines_ is assigned: when it throws, memory still matches what was there
        // before the write.
        Replace(lines);
    }
    lines_ = std::move(lines);
}

void IniFile::Replace(const std::vector<std::string>& lines) const {
    std::string content;
    for (const auto& line : lines) {
        content += line;
        content += '\n';
    }
    // unreadable_ is tested first, so such a file is never replaced; the flag is not reset, and
    // each write through this object throws.
    if (unreadable_ || !ReplaceFileAtomically(path_, content)) {
        std::error_code ec;
        // Gives the error a full path even if path_ is relative, or path_ itself when the full one
        // cannot be found.
        const auto full = std::filesystem::absolute(path_, ec);
        throw SettingsWriteError(ec ? path_ : full.string());
    }
}

}  // namespace tagablage
