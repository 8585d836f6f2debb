// The settings file is UTF-8; one that is not (saved by an editor in the
// 8-bit code page of German texts, Windows-1252) must keep its umlauts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tagablage {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Every byte becomes its Windows-1252 character. The five bytes the code
// page leaves undefined become the control characters of the same number,
// so that no byte is lost.
std::string Windows1252ToUtf8(std::string_view text);

// Bytes of the longest start of a UTF-8 text that holds at most `maxChars`
// characters; never splits a character.
std::size_t Utf8PrefixBytes(std::string_view text, std::size_t maxChars);

}  // namespace tagablage
