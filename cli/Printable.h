// Text from a card, a camera or the mount table, made safe for a terminal.
#pragma once

#include <string>

namespace tagablage::cli {

// Control bytes as "\xNN": a name would otherwise move the cursor, clear the
// screen or fake a line of our own.
inline std::string Printable(const std::string& text) {
    std::string shown;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace tagablage::cli
