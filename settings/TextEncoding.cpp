/*
 * Decides whether bytes are UTF-8, converts Windows-1252 text to UTF-8 and finds where a text must
 * be cut to keep whole characters. The functions share no state; a caller checks first and
 * converts only what fails, since converting valid UTF-8 would encode its multi-byte characters
 * twice.
 */
#include "settings/TextEncoding.h"

#include <cstdint>

namespace tagablage {

namespace {

// Windows-1252 bytes 0x80..0x9F; the other high bytes equal Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes at most, which is enough for the table's 16-bit values and single bytes passed in:
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        std::size_t len = 0;
        unsigned char min2 = 0x80, max2 = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) min2 = 0xA0;  // overlong
            if (b == 0xED) max2 = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) min2 = 0x90;  // overlong
            if (b == 0xF4) max2 = 0x8F;  // past U+10FFFF
        } else {
            // Stray continuation bytes end here, as do C0 and C1, which could only start overlong
            // forms, and anything above F4.
            return false;
        }
        // Must come before the reads of p[1] and beyond, which would otherwise run past the end of
        // a cut-off sequence.
        if (static_cast<std::size_t>(end - p) < len) return false;
        if (p[1] < min2 || p[1] > max2) return false;
        for (std::size_t i = 2; i < len; ++i) {
            if (!IsContinuation(p[i])) return false;
        }
        p += len;
    }
    return true;
}

// Cannot fail, as each byte value has a result: 0x80 to 0x9F go through the table, others are
// their own code point, so E4 becomes C3 A4.
std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F)
            AppendUtf8(out, kHighControls[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

std::size_t Utf8PrefixBytes(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
        // Tested only at the start of a character, so the cut never splits one: for "äb" and a
        // maximum of 1 the result is 2, both bytes of "ä".
        if (chars == maxChars) return i;
        ++chars;
    }
    return text.size();
}

}  // namespace tagablage
