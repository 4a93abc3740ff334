#pragma once
// The services that draw on the 40x25 terminal screen: the terminal cursor,
// characters at it with wrap and scroll, the block cursor, clearing, the
// whole-screen save and restore with the display state, the border and
// message boxes.
//
// The terminal cursor is the screen's alone: whoever moves it asks the
// screen. The terminal text goes through the video BIOS one cell at a time at
// the hardware cursor, which every operation here leaves at the terminal
// cursor, so a character is written where the hardware cursor already
// stands. A prompt that borrows the hardware cursor for its own field runs
// between saveScreen(true) and restoreScreen(true), and the restore puts it
// back. The whole-screen copies and the box text use the direct-video
// routines on the same text memory.

#include <array>
#include <cstdint>

#include "backscroll/backscroll_buffer.h"
#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/c64_colours.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "display/pen.h"
#include "platform/console.h"
#include "platform/video.h"

namespace kestrel {

// A place on the terminal screen, counted from 1.
struct ScreenPosition {
    int row = 1;
    int col = 1;
    friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

// What drawCursor does with the block cursor.
enum class CursorDraw : int8_t { Toggle = -1, Hide = 0, Show = 1 };

// The block cursor the terminal screen draws (the hardware cursor stays
// hidden there) and the clock of its blinking.
struct BlockCursor {
    bool shown = false;
    // While shown: the character and the text colour of the cell under it.
    uint8_t savedChar = 0;
    uint8_t savedColour = 0;
    Centiseconds lastTurn = 0;  // 0 makes the next quiet pass turn it
    friend bool operator==(const BlockCursor&, const BlockCursor&) = default;
};

// The colours of a message box: its text on its background.
struct BoxColours {
    int fg;
    int bg;
};

// The message boxes every screen shows: a notice that passes, a warning
// that asks before something is lost or tells that it was, and a question
// with its answer.
namespace box {
constexpr BoxColours kNotice{c64::kYellow, c64::kBlue};
constexpr BoxColours kWarning{c64::kYellow, c64::kRed};
constexpr BoxColours kQuestion{c64::kBlack, c64::kLightGrey};
}  // namespace box

class Screen {
  public:
    // The widest text a message box holds: 38 characters and a blank column
    // on each side fill the 40 columns.
    static constexpr int kMessageMaxLength = 38;
    static constexpr int kColumns = 40;
    static constexpr int kRows = 25;
    // The block cursor turns when more than this has passed since its last turn.
    static constexpr Centiseconds kBlinkInterval = 33;

    Screen(TerminalState& state, VideoBios& video, Console& console, DirectVideo& directVideo,
           CharacterSets& characterSets, Clock& clock, BackscrollBuffer& backscroll);
    // The keeper of the pen, wired before anything is drawn.
    void setPenKeeper(PenKeeper* keeper) { penKeeper_ = keeper; }

    // Where the next character goes.
    ScreenPosition cursor() const { return cursor_; }
    void moveCursor(int row, int col);
    // Down one row, scrolling on the bottom row.
    void cursorDown();
    // Column 1 of the next row, scrolling on the bottom row.
    void newLine();

    // One cell at the cursor; the cursor stays.
    void writeAtCursor(int character, int colourByte);
    // Writes a screen code at the cursor with the pen and moves on, wrapping
    // at column 40 and scrolling from the last cell.
    void putScreenCode(int code, const Pen& pen);
    void clearWindow(int top, int left, int bottom, int right, int fg, int bg);
    void drawCursor(CursorDraw mode);
    const BlockCursor& blockCursor() const { return block_; }
    // True once the cursor's turn has come; until then the clock knows when
    // it comes, so a quiet machine may sleep until then.
    bool blinkDue() { return !clock_.within(block_.lastTurn, kBlinkInterval); }
    // The cursor turns at the next quiet pass.
    void blinkSoon() { block_.lastTurn = 0; }
    // The drawn cursor went with a clear of the screen under it.
    void forgetCursor() { block_.shown = false; }
    void saveScreen(bool withState);
    void restoreScreen(bool withState);
    // Shows a colour in the border: the terminal's own, or another screen's.
    void setBorder(int colour);
    // The terminal's border: what restoreScreen(true) shows again.
    int border() const { return border_; }
    void setTerminalBorder(int colour);
    Text displayCase(const Text& text) const;
    // Centred box on rows 11-13; duration 0 leaves it up for the caller.
    void showMessage(const Text& text, BoxColours colours, Centiseconds duration);

    // The left column of a message box for a text of `length` characters:
    // 20 - length / 2, halves going to the even neighbour.
    static int messageLeft(int length);

  private:
    // What saveScreen(true) keeps beside the whole-screen image; the
    // character set to bring back is TerminalState's saved.charset.
    struct Saved {
        ScreenPosition cursor;
        int foreground = c64::kLightGreen;
        int background = c64::kBlack;
        int border = c64::kLightBlue;
    };

    void placeHardwareCursor(int row, int col);
    void placeCursor();
    void scrollUp();
    // The row below, or the screen scrolled on the bottom row; the hardware
    // cursor is left for the caller to place.
    void stepDown();

    TerminalState& state_;
    VideoBios& video_;
    Console& console_;
    DirectVideo& directVideo_;
    CharacterSets& characterSets_;
    Clock& clock_;
    BackscrollBuffer& backscroll_;
    PenKeeper* penKeeper_ = nullptr;
    ScreenPosition cursor_;
    int border_ = c64::kLightBlue;
    BlockCursor block_;
    Saved saved_;
    std::array<uint8_t, 2000> screenSave_{};
};

}  // namespace kestrel
