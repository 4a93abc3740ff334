#pragma once
// A terminal screen as a PETSCII stream that draws it again: the character
// set, the background, a clear, then every cell in its colour and reverse
// state, and the cursor put back where it stood. Played into a terminal that
// shows PETSCII (file: line, a BBS's screen file), it gives the same cells.
//
// The background is one colour for the whole screen, as on a Commodore 64:
// a cell whose own background differs keeps its character and colour and
// takes the screen's background. Blank cells at the end of a row are left
// to the clear. The last cell of the screen is written without scrolling
// (the character goes to column 39, then cursor left and insert move it to
// column 40, and column 39 is written).

#include <array>
#include <cstdint>

#include "display/c64_colours.h"
#include "platform/line_words.h"
#include "platform/types.h"

namespace kestrel {

struct SeqScreen {
    // 25 rows of 40 cells, two bytes each (screen code, colour byte with the
    // background in bits 4-7).
    std::array<uint8_t, 2000> cells{};
    Charset charset = Charset::Lower;
    int background = c64::kBlack;       // the screen's background colour
    int foreground = c64::kLightGreen;  // the text colour to leave the terminal in
    bool reverse = false;               // the reverse state to leave the terminal in
    int cursorRow = 1;                  // where the cursor goes at the end, from 1
    int cursorCol = 1;
};

Text screenToSeq(const SeqScreen& screen);

// The PETSCII code that shows screen code 0-127 (reverse aside).
uint8_t petsciiForScreenCode(uint8_t code);
// The PETSCII colour code of Commodore 64 colour 0-15.
uint8_t petsciiColourCode(int colour);

}  // namespace kestrel
