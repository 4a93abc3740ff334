/*
 * Turns a copy of the 40 by 25 text screen into a stream of PETSCII codes that paints it again.
 * screenToSeq picks the colour most blanks share, clears in it, and then writes the rows from top
 * to bottom, leaving out trailing blanks that the clear has already painted. SeqWriter remembers
 * the colour and reverse state the stream has reached, so a cell's colour or reverse code goes out
 * only on a change.
 */
#include "capture/screen_seq.h"

#include "display/petscii_codes.h"

namespace kestrel {

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25;

using namespace petscii;

constexpr uint8_t kSpace = 32;
constexpr uint8_t kReverseBit = 0x80;

class SeqWriter {
  public:
    SeqWriter(const SeqScreen& screen, int clearForeground)
        : screen_(screen), foreground_(clearForeground) {}

    void put(int code) { out_.push_back(static_cast<char>(code)); }

    void colour(int c) {
        if (c == foreground_) return;
        put(petsciiColourCode(c));
        foreground_ = c;
    }

    void reverse(bool on) {
        if (on == reverse_) return;
        put(on ? kReverseOn : kReverseOff);
        reverse_ = on;
    }

    void cell(int row, int col) {
        const uint8_t code = codeAt(row, col);
        colour(attrAt(row, col) & 0x0F);
        reverse((code & kReverseBit) != 0);
        put(petsciiForScreenCode(code & ~kReverseBit & 0xFF));
    }

    void newLine() {
        put(kReturn);
        reverse_ = false;  // a return ends reverse
    }

    uint8_t codeAt(int row, int col) const { return screen_.cells[index(row, col)]; }
    uint8_t attrAt(int row, int col) const { return screen_.cells[index(row, col) + 1]; }
    Text take() { return std::move(out_); }

  private:
    static std::size_t index(int row, int col) {
        // Two bytes a cell, code then attribute, with row and col counted from 1: row 2, column 1
        // is at index 80.
        return static_cast<std::size_t>(((row - 1) * kColumns + (col - 1)) * 2);
    }

    const SeqScreen& screen_;
    Text out_;
    int foreground_;
    bool reverse_ = false;
};

// The foreground most blank cells have: the clear paints the screen in it.
int commonBlankForeground(const SeqScreen& screen) {
    int count[16] = {};
    for (std::size_t i = 0; i < screen.cells.size(); i += 2) {
        if (screen.cells[i] == kSpace) ++count[screen.cells[i + 1] & 0x0F];
    }
    // The current foreground wins a tie and is the answer when no cell is blank, because only a
    // larger count replaces it.
    int best = screen.foreground & 15;
    for (int c = 0; c < 16; ++c) {
        if (count[c] > count[best]) best = c;
    }
    return best;
}

}  // namespace

// Drops the reverse bit and shifts by range: 1 becomes 65, 33 stays 33, 65 becomes 97 and 97
// becomes 161.
uint8_t petsciiForScreenCode(uint8_t code) {
    code &= 0x7F;
    if (code < 32) return static_cast<uint8_t>(code + 64);
    if (code < 64) return code;
    if (code < 96) return static_cast<uint8_t>(code + 32);
    return static_cast<uint8_t>(code + 64);
}

uint8_t petsciiColourCode(int colour) {
    return static_cast<uint8_t>(kColourCodes[static_cast<std::size_t>(colour & 15)]);
}

Text screenToSeq(const SeqScreen& screen) {
    const int clearForeground = commonBlankForeground(screen);
    const int background = screen.background & 15;
    SeqWriter w(screen, clearForeground);
    w.put(screen.charset == Charset::Upper ? kUpperCaseSet : kLowerCaseSet);
    w.put(kBackgroundPrefix);
    w.put(petsciiColourCode(background));
    w.put(petsciiColourCode(clearForeground));
    w.put(kClear);

    const auto blank = [&](int row, int col) {
        return w.codeAt(row, col) == kSpace && (w.attrAt(row, col) & 0x0F) == clearForeground;
    };
    for (int row = 1; row <= kRows; ++row) {
        int last = kColumns;
        while (last > 0 && blank(row, last)) --last;
        // Writing column 40 of the last row directly would wrap and scroll the picture up. With A
        // and B in columns 39 and 40, B goes out at 39, the insert pushes it to 40, and A fills
        // the gap.
        if (row == kRows && last == kColumns) {
            for (int col = 1; col <= kColumns - 2; ++col) w.cell(row, col);
            w.cell(row, kColumns);  // at column 39 for now
            w.put(kCursorLeft);
            w.put(kInsert);  // column 39 moves to 40
            w.cell(row, kColumns - 1);
            break;
        }
        for (int col = 1; col <= last; ++col) w.cell(row, col);
        // A full row has wrapped to the next one already.
        if (last < kColumns && row < kRows) w.newLine();
    }

    w.put(kHome);
    // Steps count from the home position, so cursor row 5 takes four downs.
    for (int r = 1; r < screen.cursorRow && r < kRows; ++r) w.put(kCursorDown);
    for (int c = 1; c < screen.cursorCol && c < kColumns; ++c) w.put(kCursorRight);
    w.colour(screen.foreground & 15);
    w.reverse(screen.reverse);
    return w.take();
}

}  // namespace kestrel
