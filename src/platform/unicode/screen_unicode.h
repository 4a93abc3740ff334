#pragma once
// Text of the screen as Unicode: the Commodore 64 screen codes of both
// character sets (for dumps and the terminal frontend), code page 437 for
// the DOS text screen, and UTF-8 encoding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

// Screen code of set 0 (upper case and graphics) or set 1 (lower and upper
// case; only bit 0 of `set` counts) as a code point. Codes 128-255 are the
// reversed twins of 0-127 and give the twin's character.
char32_t screenCodeToUnicode(int set, uint8_t code);

// A code page 437 character as the DOS text screen shows it (0 as a space).
char32_t cp437ToUnicode(uint8_t code);

// The code page 437 code 128-255 that shows `codePoint`, for text typed
// beyond ASCII; none when the code page has no such character.
std::optional<uint8_t> unicodeToCp437High(char32_t codePoint);

// Appends the UTF-8 encoding of a code point.
void appendUtf8(std::string& out, char32_t codePoint);
std::string toUtf8(char32_t codePoint);
// The code points of UTF-8 text; a malformed or cut sequence is one
// U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);

}  // namespace kestrel
