#pragma once
// Text screenshots of the 40x25 terminal screen for readable expectations:
// each row of screen codes as ASCII (trailing blanks trimmed), or the
// foreground, background or reverse bit of every cell.

#include <cstdint>
#include <string>

#include "platform/line_words.h"

namespace kestrel::test {

// The screen codes as the given Commodore 64 set shows them (0 upper case and
// graphics, 1 lower and upper case). Reversed twins show as their plain
// glyph; graphics without an ASCII look-alike show as '{'.
std::string screenText(const uint8_t* memory, int charset, int firstRow = 1, int lastRow = 25);
// The same in the set a terminal state names.
inline std::string screenText(const uint8_t* memory, Charset charset, int firstRow = 1,
                              int lastRow = 25) {
    return screenText(memory, charset == Charset::Lower ? 1 : 0, firstRow, lastRow);
}
// The same rows in the Unicode characters the dumps and the terminal frontend
// show (UTF-8), reversed twins as their plain glyph, trailing blanks trimmed.
std::string unicodeText(const uint8_t* memory, int charset, int firstRow = 1, int lastRow = 25);
// One hex digit per cell: the foreground (or background) colour number.
std::string foregroundText(const uint8_t* memory, int firstRow = 1, int lastRow = 25);
std::string backgroundText(const uint8_t* memory, int firstRow = 1, int lastRow = 25);
// 'R' for a reversed cell (code 128-255), '.' otherwise.
std::string reverseText(const uint8_t* memory, int firstRow = 1, int lastRow = 25);

// An expected block written as a raw string that starts with a line end:
// drops that first line end.
std::string block(const char* text);

// The ASCII look of one screen code in a set.
char screenCodeChar(uint8_t code, int charset);

}  // namespace kestrel::test
