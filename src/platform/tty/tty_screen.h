#pragma once
// The adapter's screen as a text terminal shows it. composeFrame() lays the
// picture (text area and border) out on a terminal of a given size;
// frameUpdate() gives the bytes that turn one shown frame into the next,
// writing only the cells that differ. Both are pure, so the whole picture
// path is testable without a terminal.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/text_adapter.h"

namespace kestrel {

enum class ColourDepth { TrueColour, Palette256 };

struct TtyCell {
    char32_t ch = U' ';
    Rgb fg{};
    Rgb bg{};
    bool blink = false;
    // In the terminal's own colours: outside the picture, or the notice.
    bool plain = true;
    friend bool operator==(const TtyCell&, const TtyCell&) = default;
};

struct TtyFrame {
    int width = 0;
    int height = 0;
    std::vector<TtyCell> cells;  // row after row
    // The terminal rows of the adapter's text (none for a notice): when the
    // program scrolls, the terminal scrolls these rows too instead of
    // having every cell written again.
    int textTop = 0;
    int textRows = 0;
    const TtyCell& at(int col, int row) const {
        return cells[static_cast<size_t>(row * width + col)];
    }
};

// Where the picture goes: the screen of `screenCols` x 25 cells with a
// border of up to four columns and two rows on each side as far as the
// terminal has room, centred. `fits` is false when even the bare screen
// does not fit.
struct PictureLayout {
    bool fits = false;
    int left = 0;  // first column of the picture (border included), from 0
    int top = 0;
    int borderCols = 0;
    int borderRows = 0;
};
PictureLayout layoutPicture(int termCols, int termRows, int screenCols);

// The terminal's cells for the adapter's state. Each screen code shows as
// its character in set `charset` (0 or 1) of the 40-column screen, a
// reversed code (128-255) as its twin in swapped colours; an 80-column
// screen shows code page 437. Colours are what the adapter shows through
// its palette and DAC. A terminal too small for the screen gets a one-line
// notice instead.
TtyFrame composeFrame(const TextAdapter& adapter, int charset, int termCols, int termRows);

// The notice a too-small terminal shows.
std::string tooSmallNotice(int screenCols);

// The bytes that make a terminal showing `shown` show `next`: the changed
// cells only, or everything after a clear when the size differs (or nothing
// has been shown yet). Empty when nothing changed. When the text rows of
// `next` are those of `shown` moved up, the terminal's scroll region moves
// them (index at the bottom margin) and only the rest is written.
std::string frameUpdate(const TtyFrame& shown, const TtyFrame& next, ColourDepth depth);

}  // namespace kestrel
