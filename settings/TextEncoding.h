// The settings file is UTF-8; a file written by a Windows program is in the
// Windows-1252 code page and must keep its umlauts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tagablage {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Every byte becomes its Windows-1252 character. The five bytes the code
// page leaves undefined become the control characters of the same number,
// as Windows converts them, so no byte is lost.
std::string Windows1252ToUtf8(std::string_view text);

// Bytes of the longest start of a UTF-8 text that holds at most `maxChars`
// characters; never splits a character.
std::size_t Utf8PrefixBytes(std::string_view text, std::size_t maxChars);

}  // namespace tagablage
