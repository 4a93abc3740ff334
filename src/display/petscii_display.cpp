/*
 * Carries out PETSCII one code at a time through a 256-entry table: an entry below 256 is a screen
 * code to draw, a higher one picks a control handler. Controls run between hiding the block cursor
 * and asking for it back. The pen and a waiting background prefix carry over from call to call,
 * while the cursor position is asked of the screen each time.
 */
#include "display/petscii_display.h"

#include "display/petscii_codes.h"

namespace kestrel {

namespace {

using namespace petscii;

constexpr int kSpace = 32;
constexpr int kMaxQueuedNotes = 10;
constexpr std::size_t kReceiveSlice = 80;

}  // namespace

PetsciiDisplay::PetsciiDisplay(TerminalState& state, Screen& screen, DirectVideo& directVideo,
                               CharacterSets& characterSets, BackscrollBuffer& backscroll,
                               UartDriver& uart, Speaker& speaker, Console& console)
    : state_(state),
      screen_(screen),
      directVideo_(directVideo),
      characterSets_(characterSets),
      backscroll_(backscroll),
      uart_(uart),
      speaker_(speaker),
      console_(console) {}

// Must run before displayCode: the table starts as zeros, which would draw each code but 0 as
// screen code 0. Codes given no entry, such as the function keys 133-140, keep kNoEffect and print
// nothing.
void PetsciiDisplay::buildDisplayTable() {
    displayTable_.fill(kNoEffect);

    const auto fill = [this](int first, int last, int firstScreenCode) {
        for (int code = first; code <= last; ++code) {
            displayTable_[code] = static_cast<int16_t>(firstScreenCode + code - first);
        }
    };
    fill(32, 63, 32);
    fill(64, 95, 0);
    fill(96, 127, 64);
    fill(160, 191, 96);
    fill(192, 223, 64);
    fill(224, 254, 96);
    // 255 is the same pi as 126 and 222.
    displayTable_[255] = 94;

    for (const int code : {kReturn, kShiftedReturn, kDelete}) displayTable_[code] = kLineControl;
    for (const int code : {kCursorDown, kCursorRight, kCursorUp, kCursorLeft}) {
        displayTable_[code] = kCursorMotion;
    }
    for (const int code : {kReverseOn, kReverseOff, kHome, kClear, kInsert}) {
        displayTable_[code] = kScreenControl;
    }
    for (const int code : {kLowerCaseSet, kUpperCaseSet, kBackgroundPrefix, kBell, kLowTone}) {
        displayTable_[code] = kModeControl;
    }
    for (int colour = 0; colour < 16; ++colour) {
        displayTable_[kColourCodes[colour]] = static_cast<int16_t>(kColour + colour);
    }
}

void PetsciiDisplay::displayCode(int code) {
    code &= 0xFF;
    if (code == 0) return;
    const int16_t entry = displayTable_[code];
    // The background prefix is for the code after it only.
    const bool background = backgroundNext_;
    // Cleared before the dispatch so that a second prefix can set it again. In 2, 28 the 28 sets
    // background 2; in 2, 65, 28 the 65 uses the prefix up and the 28 sets the text colour. A code
    // 0 has already returned and leaves the prefix waiting.
    backgroundNext_ = false;
    if (entry < kLineControl) {
        screen_.putScreenCode(entry, pen_);
        return;
    }
    // Puts the covered character back before a control moves the cursor, scrolls or copies the
    // cell; otherwise a reversed block would stay behind.
    screen_.drawCursor(CursorDraw::Hide);
    if (entry >= kColour && entry < kColour + 16) {
        colourCode(entry - kColour, background);
    } else {
        switch (entry) {
            case kLineControl:
                lineControl(code);
                break;
            case kCursorMotion:
                cursorMotion(code);
                break;
            case kScreenControl:
                screenControl(code);
                break;
            case kModeControl:
                modeControl(code);
                break;
            default:
                break;
        }
    }
    screen_.blinkSoon();
}

void PetsciiDisplay::lineControl(int code) {
    const ScreenPosition at = screen_.cursor();
    // Delete blanks the cell before the cursor without closing up the row: from row 5, column 1 it
    // blanks row 4, column 40. At row 1, column 1 it does nothing.
    if (code == kDelete) {
        if (at.col == 1 && at.row > 1) {
            screen_.moveCursor(at.row - 1, Screen::kColumns);
            screen_.writeAtCursor(kSpace, pen_.attribute());
        } else if (at.col > 1) {
            screen_.moveCursor(at.row, at.col - 1);
            screen_.writeAtCursor(kSpace, pen_.attribute());
        }
    } else {
        // Saved before newLine, which scrolls on the bottom row and would leave other text under
        // this row number.
        backscroll_.saveBackscrollLine(at.row);
        if (code == kReturn) pen_.reverse = false;
        screen_.newLine();
    }
}

void PetsciiDisplay::cursorMotion(int code) {
    const ScreenPosition at = screen_.cursor();
    switch (code) {
        case kCursorDown:
            screen_.cursorDown();
            break;
        case kCursorRight:
            if (at.col < Screen::kColumns) {
                screen_.moveCursor(at.row, at.col + 1);
            } else {
                screen_.newLine();
            }
            break;
        case kCursorUp:
            if (at.row > 1) screen_.moveCursor(at.row - 1, at.col);
            break;
        case kCursorLeft:
            if (at.col > 1) {
                screen_.moveCursor(at.row, at.col - 1);
            } else if (at.row > 1) {
                screen_.moveCursor(at.row - 1, Screen::kColumns);
            }
            break;
        default:
            break;
    }
}

void PetsciiDisplay::insertSpace() {
    const ScreenPosition at = screen_.cursor();
    // A row whose last cell is in use is left alone, so no character is pushed off its end. The
    // block cursor must be hidden by now: over a blank in column 40 it would read as 160, not 32.
    if (console_.readChar(at.row, Screen::kColumns) != kSpace) return;
    const int cells = Screen::kColumns - at.col;
    // The scratch row keeps the overlapping copy from reading cells it has already overwritten.
    // From column 38 two cells move to 39-40; from column 40 none do.
    directVideo_.saveRect(rowScratch_.data(), at.row, at.col, 1, cells);
    directVideo_.restoreRect(rowScratch_.data(), at.row, at.col + 1, 1, cells);
    screen_.writeAtCursor(kSpace, pen_.attribute());
}

void PetsciiDisplay::screenControl(int code) {
    switch (code) {
        case kInsert:
            insertSpace();
            break;
        case kReverseOn:
            pen_.reverse = true;
            break;
        case kReverseOff:
            pen_.reverse = false;
            break;
        case kHome:
        case kClear: {
            const ScreenPosition at = screen_.cursor();
            if (at != ScreenPosition{1, 1}) backscroll_.saveBackscrollLine(at.row);
            if (code == kClear) {
                screen_.clearWindow(1, 1, 25, 80, pen_.foreground, pen_.background);
            }
            screen_.moveCursor(1, 1);
            break;
        }
        default:
            break;
    }
}

void PetsciiDisplay::modeControl(int code) {
    switch (code) {
        case kLowerCaseSet:
        case kUpperCaseSet: {
            const Charset set = code == kLowerCaseSet ? Charset::Lower : Charset::Upper;
            if (state_.charset != set) {
                state_.charset = set;
                characterSets_.selectCharacterSet(set);
            }
            break;
        }
        case kBackgroundPrefix:
            backgroundNext_ = true;
            break;
        case kBell:
        case kLowTone:
            // While ten or more notes wait, further tones are dropped, so a run of bells cannot
            // pile up.
            if (speaker_.queuedNotes() < kMaxQueuedNotes) {
                speaker_.play(code == kBell ? "MBL12O3A" : "MBL12O1D");
            }
            break;
        default:
            break;
    }
}

// Affects later drawing only; unlike setBackground it repaints no cells.
void PetsciiDisplay::setColours(int foreground, int background) {
    pen_.foreground = foreground;
    pen_.background = background;
}

void PetsciiDisplay::setBackground(int colour) {
    pen_.background = colour;
    directVideo_.fillBackground(colour);
}

void PetsciiDisplay::colourCode(int colour, bool background) {
    if (background) {
        setBackground(colour);
    } else {
        pen_.foreground = colour;
    }
}

Text PetsciiDisplay::readReceived() {
    Text received;
    std::size_t count = 0;
    // Ends at an empty ring, a failed read or 80 bytes; anything beyond that stays for the next
    // call.
    while (uart_.comReceiveCount() != 0 && count < kReceiveSlice) {
        const std::optional<uint8_t> byte = uart_.comReadByte();
        if (!byte) break;
        received += static_cast<char>(*byte);
        ++count;
    }
    return received;
}

}  // namespace kestrel
