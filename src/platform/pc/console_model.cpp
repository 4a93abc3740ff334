/*
 * Carries out the program's cursor, colour, window and print calls on the emulated text screen
 * through the video BIOS model. The cursor is not stored here: each step of print() reads it back
 * from the adapter, moves it with locate(), and leaves wrapping and scrolling to newLine(). The
 * viewport and colour byte are the state that print() and clear() share. In 80-column mode print()
 * also copies its text to the output stream.
 */
#include "platform/pc/console_model.h"

#include <ostream>

#include "platform/unicode/screen_unicode.h"

namespace kestrel {

namespace {

constexpr uint8_t kCursorHidden = 0x20;  // cursor start line bit 5
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

}  // namespace

void ConsoleModel::locate(int row, int col) {
    bios_.setCursorPosition(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(col - 1));
}

// The shape and the visibility are the adapter's own (a mode set resets
// both), so each call keeps the other half as the adapter has it.
void ConsoleModel::setCursorShape(int startLine, int endLine) {
    // The mask keeps bit 5 out of the caller's start line, so a shape value cannot hide the cursor
    // by accident.
    const uint8_t hidden = adapter_.cursorVisible ? 0 : kCursorHidden;
    bios_.setCursorShape(static_cast<uint8_t>((startLine & 0x1F) | hidden),
                         static_cast<uint8_t>(endLine & 0x1F));
}

void ConsoleModel::showCursor(bool visible) {
    const uint8_t hidden = visible ? 0 : kCursorHidden;
    bios_.setCursorShape(static_cast<uint8_t>(adapter_.cursorStart | hidden), adapter_.cursorEnd);
}

void ConsoleModel::setWidth(int cols, int rows) {
    // Row counts other than the adapter's, and widths other than 40 and 80, are ignored and leave
    // the screen as it is.
    if (rows != TextAdapter::kRows) return;
    uint8_t mode = 0;
    if (cols == 40) {
        mode = 1;
    } else if (cols == 80) {
        mode = 3;
    } else {
        return;
    }
    // Asking for the current width returns before the mode set, so the screen contents and the
    // print window survive.
    if (adapter_.columns() == cols) return;
    // A new width is a new screen: the print window is the whole of it.
    bios_.setMode(mode);
    viewportTop_ = 1;
    viewportBottom_ = TextAdapter::kRows;
}

void ConsoleModel::setViewport(int top, int bottom) {
    // A bad range keeps the old window; a good one also moves the cursor to its top left.
    if (top < 1 || bottom > TextAdapter::kRows || top > bottom) return;
    viewportTop_ = top;
    viewportBottom_ = bottom;
    locate(top, 1);
}

void ConsoleModel::setColour(int fg, int bg) {
    // Background goes in the high four bits: colour 14 on 1 gives 1Eh.
    colourByte_ = static_cast<uint8_t>(((bg & 0x0F) << 4) | (fg & 0x0F));
}

void ConsoleModel::clear() {
    // As with INT 10h, a scroll by 0 rows blanks the whole window.
    bios_.scrollUp(0, colourByte_, static_cast<uint8_t>(viewportTop_ - 1), 0,
                   static_cast<uint8_t>(viewportBottom_ - 1),
                   static_cast<uint8_t>(adapter_.columns() - 1));
    locate(viewportTop_, 1);
}

void ConsoleModel::print(const Text& text, bool newline) {
    for (const char c : text) {
        const auto ch = static_cast<uint8_t>(c);
        // CR and LF each start a new line, so a CR LF pair moves down two.
        if (ch == kCarriageReturn || ch == kLineFeed) {
            newLine();
            continue;
        }
        // The BIOS call writes at the cursor without advancing it, hence the move below. A
        // character in the last column wraps at once, which on the bottom row scrolls the window.
        bios_.writeCharAttr(ch, colourByte_, 1);
        if (adapter_.cursorCol + 1 < adapter_.columns()) {
            locate(cursorRow(), cursorCol() + 1);
        } else {
            newLine();
        }
    }
    if (newline) newLine();
    if (adapter_.columns() == 80) {
        std::string line;
        for (const char c : text) {
            const auto ch = static_cast<uint8_t>(c);
            if (ch < 0x80) {
                line.push_back(c);
            } else {
                appendUtf8(line, cp437ToUnicode(ch));
            }
        }
        out_ << line;
        if (newline) out_ << '\n';
        out_.flush();
    }
}

void ConsoleModel::newLine() {
    int row = cursorRow();
    // A cursor below the window also takes the scrolling branch and comes back to the window's
    // bottom row.
    if (row < viewportBottom_) {
        ++row;
    } else {
        // The bottom of the print window: the window scrolls up one row.
        bios_.scrollUp(1, colourByte_, static_cast<uint8_t>(viewportTop_ - 1), 0,
                       static_cast<uint8_t>(viewportBottom_ - 1),
                       static_cast<uint8_t>(adapter_.columns() - 1));
        row = viewportBottom_;
    }
    locate(row, 1);
}

bool ConsoleModel::inside(int row, int col) const {
    return row >= 1 && row <= TextAdapter::kRows && col >= 1 && col <= adapter_.columns();
}

uint8_t ConsoleModel::readChar(int row, int col) {
    if (!inside(row, col)) return 0;
    // Each cell is a character byte followed by its attribute: row 2, column 3 at 80 columns is
    // cell 82, so bytes 164 and 165.
    return adapter_.text[static_cast<size_t>((row - 1) * adapter_.columns() + col - 1) * 2];
}

uint8_t ConsoleModel::readAttr(int row, int col) {
    if (!inside(row, col)) return 0;
    return adapter_.text[static_cast<size_t>((row - 1) * adapter_.columns() + col - 1) * 2 + 1];
}

}  // namespace kestrel
