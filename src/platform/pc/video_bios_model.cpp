/*
 * Carries out the video services directly on the adapter's fields and its text memory, where each
 * cell is a character byte followed by its attribute byte. Teletype output goes through lineFeed
 * to scroll once the cursor leaves the bottom row, while the two window services pass clip first
 * and then share the same scroll. Services that change adapter fields here call touch() last,
 * after the whole change is in place. The private helpers leave that call to the service that uses
 * them, so a new caller of scroll or lineFeed must make it itself.
 */
#include "platform/pc/video_bios_model.h"

#include <algorithm>

namespace kestrel {

namespace {

// Function 12h: the sub-functions in BL and their AL values.
constexpr uint8_t kSelectScanLines = 0x30;
constexpr uint8_t kSelectPaletteLoading = 0x31;
constexpr uint8_t kScanLines200 = 0;
constexpr uint8_t kScanLines350 = 1;
constexpr uint8_t kScanLines400 = 2;
constexpr uint8_t kPaletteLoadingOn = 0;
constexpr uint8_t kPaletteLoadingOff = 1;

constexpr uint8_t kOverscanRegister = 0x11;  // AX=1000h with BL=11h
constexpr uint8_t kColourMask = 0x3F;        // palette registers and DAC: 6 bits
constexpr uint8_t kCursorHidden = 0x20;      // cursor start line bit 5
constexpr uint8_t kCursorLineMask = 0x1F;

constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kBlank = 0x20;

// A glyph row is one byte, so the cell height in pixels is also the stored size of a character.
constexpr int kFontBytes = TextAdapter::kCellPixels;
constexpr int kFontChars = 256;

}  // namespace

// The adapter changes first, so the observer already finds it in the new mode. The test is needed
// because calling an empty std::function throws.
void VideoBiosModel::setMode(uint8_t mode) {
    adapter_.setMode(mode);
    if (modeObserver_) modeObserver_(mode);
}

// Unknown values of AL or BL return early, which leaves the adapter unchanged and untouched.
void VideoBiosModel::alternateSelect(uint8_t al, uint8_t bl) {
    if (bl == kSelectScanLines) {
        switch (al) {
            case kScanLines200:
                adapter_.pendingScanLines = 200;
                break;
            case kScanLines350:
                adapter_.pendingScanLines = 350;
                break;
            case kScanLines400:
                adapter_.pendingScanLines = 400;
                break;
            default:
                return;
        }
    } else if (bl == kSelectPaletteLoading) {
        // The sense is inverted: AL=0 turns the loading on and AL=1 turns it off.
        if (al == kPaletteLoadingOn) {
            adapter_.defaultPaletteLoading = true;
        } else if (al == kPaletteLoadingOff) {
            adapter_.defaultPaletteLoading = false;
        } else {
            return;
        }
    } else {
        return;
    }
    adapter_.touch();
}

// Only bit 0 of BL counts, so 3 enables blinking just as 1 does.
void VideoBiosModel::setBlinkIntensity(uint8_t bl) {
    adapter_.blinkEnabled = (bl & 1) != 0;
    adapter_.touch();
}

// Registers within the palette array keep six bits, so FFh is stored as 3Fh. Register 11h reaches
// the same border field as setBorder, and other numbers change nothing.
void VideoBiosModel::setPaletteRegister(uint8_t reg, uint8_t value) {
    if (reg < adapter_.paletteRegs.size()) {
        adapter_.paletteRegs[reg] = value & kColourMask;
    } else if (reg == kOverscanRegister) {
        adapter_.overscan = value;
    } else {
        return;
    }
    adapter_.touch();
}

void VideoBiosModel::setBorder(uint8_t value) {
    adapter_.overscan = value;
    adapter_.touch();
}

// Red comes in DH, green in CH and blue in CL. DX=3F00h with CX=1020h stores red 63, green 16 and
// blue 32. The register number is cut to its low byte, so 101h addresses entry 1.
void VideoBiosModel::writeDac(uint16_t reg, uint16_t cx, uint16_t dx) {
    if (adapter_.kind() == AdapterKind::Ega) return;
    Dac6& d = adapter_.dac[reg & 0xFF];
    d.red = static_cast<uint8_t>((dx >> 8) & kColourMask);
    d.green = static_cast<uint8_t>((cx >> 8) & kColourMask);
    d.blue = static_cast<uint8_t>(cx & kColourMask);
    adapter_.touch();
}

void VideoBiosModel::readDac(uint16_t reg, uint16_t& cx, uint16_t& dx) {
    if (adapter_.kind() == AdapterKind::Ega) return;
    const Dac6& d = adapter_.dac[reg & 0xFF];
    cx = static_cast<uint16_t>((d.green << 8) | d.blue);
    dx = static_cast<uint16_t>((d.red << 8) | (dx & 0xFF));  // DL is not part of the answer
}

void VideoBiosModel::loadFont(const uint8_t* font, uint8_t bytesPerChar, uint8_t block,
                              uint16_t count, uint16_t first) {
    // Only font block 0 exists here; lines beyond the 8-line cell are not kept.
    if (font == nullptr || block != 0 || bytesPerChar == 0) return;
    const int lines = std::min<int>(bytesPerChar, kFontBytes);
    // Loading stops at character 255: with first=250 and count=10 only six glyphs are copied.
    for (int i = 0; i < count && first + i < kFontChars; ++i) {
        // The source advances by the caller's glyph size and the target by the fixed cell size. In
        // a 14-byte font, glyph 2 starts at byte 28 and its first 8 bytes are kept.
        const uint8_t* source = font + static_cast<size_t>(i) * bytesPerChar;
        uint8_t* target = &adapter_.font[static_cast<size_t>(first + i) * kFontBytes];
        std::copy(source, source + lines, target);
    }
    adapter_.touch();
}

// The position is stored unchecked and may lie off the screen, so code that turns it into a cell
// offset has to test it first.
void VideoBiosModel::setCursorPosition(uint8_t row, uint8_t col) {
    adapter_.cursorRow = row;
    adapter_.cursorCol = col;
    adapter_.touch();
}

void VideoBiosModel::getCursorPosition(uint8_t& row, uint8_t& col) {
    row = static_cast<uint8_t>(adapter_.cursorRow);
    col = static_cast<uint8_t>(adapter_.cursorCol);
}

void VideoBiosModel::setCursorShape(uint8_t start, uint8_t end) {
    adapter_.cursorStart = start & kCursorLineMask;
    adapter_.cursorEnd = end & kCursorLineMask;
    adapter_.cursorVisible = (start & kCursorHidden) == 0;
    adapter_.touch();
}

// The cursor stays where it is. At 80 columns, row 1 column 5 is cell 85, bytes 170 and 171. A row
// below the screen gives an index past the page, so nothing is written.
void VideoBiosModel::writeCharAttr(uint8_t ch, uint8_t attr, uint16_t count) {
    int index = adapter_.cursorRow * adapter_.columns() + adapter_.cursorCol;
    for (int n = 0; n < count && index < cellsInPage(); ++n, ++index) {
        adapter_.text[static_cast<size_t>(index) * 2] = ch;
        adapter_.text[static_cast<size_t>(index) * 2 + 1] = attr;
    }
    adapter_.touch();
}

void VideoBiosModel::writeChar(uint8_t ch, uint16_t count) {
    int index = adapter_.cursorRow * adapter_.columns() + adapter_.cursorCol;
    for (int n = 0; n < count && index < cellsInPage(); ++n, ++index) {
        adapter_.text[static_cast<size_t>(index) * 2] = ch;
    }
    adapter_.touch();
}

void VideoBiosModel::teletype(uint8_t ch) {
    switch (ch) {
        case kBell:
            // A bell changes nothing on the adapter, so this path skips touch().
            return;
        case kBackspace:
            // Backspace only moves left: it erases nothing and stops at column 0 without going up
            // a row.
            if (adapter_.cursorCol > 0) --adapter_.cursorCol;
            break;
        case kCarriageReturn:
            adapter_.cursorCol = 0;
            break;
        case kLineFeed:
            lineFeed();
            break;
        default:
            if (cursorOnScreen()) {
                adapter_.text[cellOffset(adapter_.cursorRow, adapter_.cursorCol)] = ch;
            }
            // At 80 columns, a character in column 79 moves the cursor to column 0 of the next
            // row. The column is reset before lineFeed, so a scroll takes its attribute from
            // column 0, not from the cell just written.
            if (++adapter_.cursorCol >= adapter_.columns()) {
                adapter_.cursorCol = 0;
                lineFeed();
            }
            break;
    }
    adapter_.touch();
}

// Keeps the column. The attribute has to be read before scroll moves the rows, and a cursor below
// the screen ends on the bottom row.
void VideoBiosModel::lineFeed() {
    if (adapter_.cursorRow < TextAdapter::kRows - 1) {
        ++adapter_.cursorRow;
        return;
    }
    // The new bottom row takes the attribute of the cell at the cursor.
    const uint8_t attr = cursorOnScreen()
                             ? adapter_.text[cellOffset(adapter_.cursorRow, adapter_.cursorCol) + 1]
                             : adapter_.text[cellOffset(TextAdapter::kRows - 1, 0) + 1];
    const Window screen{0, 0, TextAdapter::kRows - 1, adapter_.columns() - 1};
    scroll(1, attr, screen, true);
    adapter_.cursorRow = TextAdapter::kRows - 1;
}

void VideoBiosModel::scrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                              uint8_t bottom, uint8_t right) {
    Window w{};
    if (clip(top, left, bottom, right, w)) scroll(lines, attr, w, true);
    adapter_.touch();
}

void VideoBiosModel::scrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                                uint8_t bottom, uint8_t right) {
    Window w{};
    if (clip(top, left, bottom, right, w)) scroll(lines, attr, w, false);
    adapter_.touch();
}

// Only the far edges are limited. A window starting beyond them comes out inverted and is refused:
// with 25 rows, top 30 and bottom 40 become 30 and 24.
bool VideoBiosModel::clip(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                          Window& w) const {
    w.top = top;
    w.left = left;
    w.bottom = std::min<int>(bottom, TextAdapter::kRows - 1);
    w.right = std::min<int>(right, adapter_.columns() - 1);
    return w.top <= w.bottom && w.left <= w.right;
}

// Expects a window already clipped, since it tests no bounds. For rows 5 to 9 scrolled up by 2,
// rows 7, 8 and 9 are copied to 5, 6 and 7, then 9 and 8 are blanked.
void VideoBiosModel::scroll(int lines, uint8_t attr, const Window& w, bool up) {
    const int height = w.bottom - w.top + 1;
    // With lines equal to the height the copy loop does not run and every row of the window is
    // blanked.
    if (lines == 0 || lines > height) lines = height;
    const size_t width = static_cast<size_t>(w.right - w.left + 1) * 2;
    // Rows that keep content, walked so that no source row is overwritten
    // before it is copied.
    for (int i = 0; i < height - lines; ++i) {
        const int target = up ? w.top + i : w.bottom - i;
        const int source = up ? target + lines : target - lines;
        std::copy_n(&adapter_.text[cellOffset(source, w.left)], width,
                    &adapter_.text[cellOffset(target, w.left)]);
    }
    for (int i = 0; i < lines; ++i) {
        const int row = up ? w.bottom - i : w.top + i;
        uint8_t* cell = &adapter_.text[cellOffset(row, w.left)];
        for (size_t at = 0; at < width; at += 2) {
            cell[at] = kBlank;
            cell[at + 1] = attr;
        }
    }
}

bool VideoBiosModel::cursorOnScreen() const {
    return adapter_.cursorRow >= 0 && adapter_.cursorRow < TextAdapter::kRows &&
           adapter_.cursorCol >= 0 && adapter_.cursorCol < adapter_.columns();
}

// Gives the byte offset of a cell's character, with the attribute one byte later. The caller must
// make sure that the cell is on the screen.
size_t VideoBiosModel::cellOffset(int row, int col) const {
    return static_cast<size_t>(row * adapter_.columns() + col) * 2;
}

}  // namespace kestrel
