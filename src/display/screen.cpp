#include "display/screen.h"

namespace kestrel {

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr int kReverseBit = 128;
constexpr int kVga = 2;

}  // namespace

Screen::Screen(TerminalState& state, VideoBios& video, Console& console, DirectVideo& directVideo,
               CharacterSets& characterSets, Clock& clock, BackscrollBuffer& backscroll)
    : state_(state),
      video_(video),
      console_(console),
      directVideo_(directVideo),
      characterSets_(characterSets),
      clock_(clock),
      backscroll_(backscroll) {}

void Screen::placeHardwareCursor(int row, int col) {
    video_.setCursorPosition(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(col - 1));
}

void Screen::placeCursor() {
    placeHardwareCursor(cursor_.row, cursor_.col);
}

void Screen::moveCursor(int row, int col) {
    cursor_ = {row, col};
    placeCursor();
}

void Screen::stepDown() {
    if (cursor_.row < kRows) {
        ++cursor_.row;
    } else {
        scrollUp();
    }
}

void Screen::cursorDown() {
    stepDown();
    placeCursor();
}

void Screen::newLine() {
    cursor_.col = 1;
    stepDown();
    placeCursor();
}

void Screen::writeAtCursor(int character, int colourByte) {
    // Every operation here leaves the hardware cursor at the terminal cursor.
    video_.writeCharAttr(static_cast<uint8_t>(character), static_cast<uint8_t>(colourByte), 1);
}

void Screen::putScreenCode(int code, const Pen& pen) {
    code &= 0xFF;
    // A cell holds one byte. Reversing a code that is already a reversed twin
    // (128-255) gives back its plain twin: the reverse of a reversed glyph.
    if (pen.reverse) code ^= kReverseBit;
    writeAtCursor(code, pen.attribute());
    if (cursor_.col < kColumns) {
        ++cursor_.col;
    } else {
        backscroll_.saveBackscrollLine(cursor_.row);
        cursor_.col = 1;
        stepDown();
    }
    // The character took the drawn cursor's cell; the cursor comes back at once.
    forgetCursor();
    blinkSoon();
    placeCursor();
}

void Screen::scrollUp() {
    // The teletype line feed scrolls only from the bottom row, and blanks the
    // new row in the colour byte at the cursor after the carriage return:
    // that of the bottom row's first cell.
    placeHardwareCursor(kRows, 1);
    video_.teletype(kCarriageReturn);
    video_.teletype(kLineFeed);
}

void Screen::clearWindow(int top, int left, int bottom, int right, int fg, int bg) {
    video_.scrollUp(0, textAttribute(fg, bg), static_cast<uint8_t>(top - 1),
                    static_cast<uint8_t>(left - 1), static_cast<uint8_t>(bottom - 1),
                    static_cast<uint8_t>(right - 1));
}

void Screen::drawCursor(CursorDraw mode) {
    if ((mode == CursorDraw::Show && block_.shown) || (mode == CursorDraw::Hide && !block_.shown)) {
        return;
    }
    if (!block_.shown) {
        block_.shown = true;
        block_.savedColour = static_cast<uint8_t>(console_.readAttr(cursor_.row, cursor_.col) & 15);
        block_.savedChar = console_.readChar(cursor_.row, cursor_.col);
        writeAtCursor(block_.savedChar ^ kReverseBit, penKeeper_->pen().attribute());
    } else {
        block_.shown = false;
        writeAtCursor(block_.savedChar,
                      textAttribute(block_.savedColour, penKeeper_->pen().background));
    }
    block_.lastTurn = clock_.now();
}

void Screen::saveScreen(bool withState) {
    if (withState) {
        const Pen& pen = penKeeper_->pen();
        saved_ = Saved{cursor_, pen.foreground, pen.background, border_};
        state_.saved = SavedState{state_.charset};
    }
    directVideo_.saveRect(screenSave_.data(), 1, 1, 25, 40);
}

void Screen::restoreScreen(bool withState) {
    if (withState) {
        moveCursor(saved_.cursor.row, saved_.cursor.col);
        penKeeper_->setColours(saved_.foreground, saved_.background);
        border_ = saved_.border;
        if (state_.saved.charset != state_.charset) {
            characterSets_.selectCharacterSet(state_.saved.charset);
        }
        state_.charset = state_.saved.charset;
        setBorder(border_);
    }
    directVideo_.restoreRect(screenSave_.data(), 1, 1, 25, 40);
}

void Screen::setTerminalBorder(int colour) {
    border_ = colour;
    setBorder(colour);
}

// A VGA takes the colour number itself; other adapters take the matching EGA palette value.
// state_.border is left for the caller to maintain.
void Screen::setBorder(int colour) {
    const int value = state_.adapter == kVga ? (colour & 15) : characterSets_.egaPalette(colour);
    video_.setBorder(static_cast<uint8_t>(value));
}

Text Screen::displayCase(const Text& text) const {
    Text shown = text;
    for (char& c : shown) {
        if (state_.charset == Charset::Lower) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        } else {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return shown;
}

int Screen::messageLeft(int length) {
    // Length 5 halves to 2 and stays, giving column 18; length 7 halves to 3, goes up to 4 and
    // gives 16.
    int half = length / 2;
    if (length % 2 != 0 && half % 2 != 0) ++half;  // x.5 goes to the even neighbour
    return 20 - half;
}

void Screen::showMessage(const Text& text, BoxColours colours, Centiseconds duration) {
    // A longer text would put the box's left edge at column 0 or before;
    // it is cut to what the widest box holds.
    const Text shown = text.size() > kMessageMaxLength ? text.substr(0, kMessageMaxLength) : text;
    const int n = static_cast<int>(shown.size());
    const int left = messageLeft(n);
    // Leaves a blank column on each side: 10 characters give left 15 and right 26, with the text
    // in 16-25.
    const int right = n + left + 1;
    // Must come before the box is cleared, or the restore would bring back the box instead of the
    // text beneath it.
    saveScreen(true);
    clearWindow(11, left, 13, right, colours.fg, colours.bg);
    directVideo_.printAt(
        12, left + 1,
        directVideo_.fgEscape(colours.fg) + directVideo_.bgEscape(colours.bg) + displayCase(shown));
    if (duration != 0) {
        clock_.delayFor(duration, true);
        restoreScreen(true);
    }
}

}  // namespace kestrel
