#include "settings/PathRules.h"

#include "settings/TextEncoding.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tagablage {

namespace {

// Bytes taken by the first character of a UTF-8 text: the drive prefix may
// start with any character, an umlaut included. A byte that starts no valid
// sequence counts as one character of its own.
std::size_t FirstCharBytes(const std::string& text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t len = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4;
    if (len > text.size()) return 1;
    for (std::size_t i = 1; i < len; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    }
    return len;
}

}  // namespace

bool KeepsFolderName(std::string_view name, bool atRoot) {
    if (name.empty() || name == "." || name == "..") return false;
    if (atRoot && name.front() == ' ') return false;
    // Bytes of multi-byte characters are all above 0x7F: the checks of
    // single bytes cannot hit one of them.
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || IsForbiddenPathChar(ch)) return false;
    }
    return IsValidUtf8(name);
}

void NormalizeDestPath(std::string& text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    std::size_t start = 0;
    const std::size_t first = FirstCharBytes(text);
    if (first > 0 && text.size() >= first + 2 && text[first] == ':' && text[first + 1] == '\\') {
        start = first + 2;
    }

    // One pass over the text with a backslash appended; equal to removing
    // characters in place, without the quadratic cost on long texts.
    std::string out;
    out.reserve(text.size() - start + 1);
    bool afterSeparator = true;
    auto take = [&](char c) {
        if (IsForbiddenPathChar(c)) return;
        if (c == '\\') {
            if (afterSeparator) return;
            afterSeparator = true;
        } else {
            afterSeparator = false;
        }
        out.push_back(c);
    };
    for (std::size_t i = start; i < text.size(); ++i) take(text[i]);
    take('\\');

    // "." and ".." are steps, not folder names: resolved here, never above
    // the drive's root, so that the path names the folder the copies go to.
    if (out.find('.') != std::string::npos) {
        std::vector<std::string_view> kept;
        std::string_view rest = out;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\\');
            const std::string_view name = rest.substr(0, end);
            rest.remove_prefix(end + 1);
            if (name == ".") continue;
            if (name == "..") {
                if (!kept.empty()) kept.pop_back();
                continue;
            }
            kept.push_back(name);
        }
        std::string resolved;
        for (std::string_view name : kept) resolved.append(name).push_back('\\');
        out = std::move(resolved);
    }
    text = std::move(out);
}

}  // namespace tagablage
