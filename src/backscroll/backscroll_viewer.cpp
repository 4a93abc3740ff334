/*
 * Pages through the saved lines on a full screen until Esc, with the lines in rows 1-23 and the
 * key help in rows 24 and 25. The position is one number, viewEnd_, which moves between limits
 * taken from the buffer's next(). Page moves redraw all 23 rows, while single-line moves scroll
 * the window and draw the one row that came free. Setting redraw_ makes the loop in run() paint
 * the status lines and the window again before it polls for a key.
 */
#include "backscroll/backscroll_viewer.h"

#include "display/c64_colours.h"
#include "platform/pc_keys.h"

namespace kestrel {

namespace {

constexpr int kLines = BackscrollBuffer::kLines;
constexpr int kRows = BackscrollViewer::kWindowRows;
constexpr int kColumns = 40;

// The window as the BIOS scroll services count it: rows 0-22, columns 0-39,
// blank rows in colour byte 0.
constexpr uint8_t kWindowTop = 0;
constexpr uint8_t kWindowLeft = 0;
constexpr uint8_t kWindowBottom = kRows - 1;
constexpr uint8_t kWindowRight = kColumns - 1;
constexpr uint8_t kBlankColour = 0;

// Black on light grey.
constexpr const char* kStatusLine1 = "{@}O    up/down:scroll           esc:exit   ";
constexpr const char* kStatusLine2 = "  ctrl-home:erase buffer                ";
// Black on light red.
constexpr const char* kEraseBar = "{@}J                                        ";
constexpr const char* kEraseQuestion = "     erase buffer: are you sure? y/n    ";

int forward(int slot) {
    return (slot + 1) % kLines;
}
int back(int slot) {
    return (slot + kLines - 1) % kLines;
}

}  // namespace

BackscrollViewer::BackscrollViewer(TerminalState& state, BackscrollBuffer& buffer,
                                   DirectVideo& directVideo, Screen& screen, const PenKeeper& pen,
                                   CharacterSets& characterSets, Clock& clock, Keyboard& keyboard,
                                   VideoBios& video)
    : state_(state),
      buffer_(buffer),
      directVideo_(directVideo),
      screen_(screen),
      pen_(pen),
      characterSets_(characterSets),
      clock_(clock),
      keyboard_(keyboard),
      video_(video) {}

void BackscrollViewer::run() {
    // The whole screen blank on black.
    screen_.clearWindow(1, 1, 25, kColumns, pen_.pen().foreground, c64::kBlack);
    // Starts at the newest lines: with next() at 100 the window shows slots 77 to 99.
    viewEnd_ = buffer_.next();
    redraw_ = true;
    Text key;
    for (;;) {
        if (redraw_) {
            drawStatusLines();
            // Two zero bytes pass as an extended key with scan code kNone, so the first drawing
            // takes the same path as a key press.
            key = Text(2, '\0');  // draws the window below
            redraw_ = false;
        }
        // Only extended keys do anything; plain letters are ignored.
        if (key.size() >= 2 && key[0] == '\0') handleExtendedKey(static_cast<uint8_t>(key[1]));
        key = keyboard_.poll();
        if (key.size() == 1 && key[0] == keychar::kEsc) return;
    }
}

void BackscrollViewer::drawStatusLines() {
    directVideo_.printAt(24, 1, kStatusLine1);
    directVideo_.printAt(25, 1, kStatusLine2);
}

void BackscrollViewer::handleExtendedKey(uint8_t scanCode) {
    switch (scanCode) {
        case scan::kPgDn:
            pageForward();
            drawWindow();
            break;
        case scan::kPgUp:
            pageBack();
            drawWindow();
            break;
        case scan::kNone:  // the viewer's own request to redraw the window
            drawWindow();
            break;
        case scan::kUp:
            lineBack();
            break;
        case scan::kDown:
            lineForward();
            break;
        case scan::kShiftTab:
            state_.charset = otherCharset(state_.charset);
            characterSets_.selectCharacterSet(state_.charset);
            break;
        case scan::kCtrlHome:
            confirmErase();
            break;
        default:
            break;
    }
}

// With next() at 10 the view stops at viewEnd_ 33, whose top row is slot 10, the oldest line in a
// full ring. Adding kLines keeps the remainder from going negative.
bool BackscrollViewer::atOldest() const {
    return (viewEnd_ - kRows + kLines) % kLines == buffer_.next();
}

bool BackscrollViewer::atNewest() const {
    return viewEnd_ == buffer_.next();
}

void BackscrollViewer::pageForward() {
    for (int i = 0; i < kRows && !atNewest(); ++i) viewEnd_ = forward(viewEnd_);
}

void BackscrollViewer::pageBack() {
    // The limit is tested at each step, so a page near the oldest line is a short one.
    for (int i = 0; i < kRows && !atOldest(); ++i) viewEnd_ = back(viewEnd_);
}

void BackscrollViewer::lineBack() {
    if (atOldest()) return;
    viewEnd_ = back(viewEnd_);
    video_.scrollDown(1, kBlankColour, kWindowTop, kWindowLeft, kWindowBottom, kWindowRight);
    // After a step from 100 to 99 the freed top row takes slot 76. The number may be negative
    // here, as drawSlot wraps it.
    drawSlot(viewEnd_ - kRows, 1);
}

void BackscrollViewer::lineForward() {
    if (atNewest()) return;
    viewEnd_ = forward(viewEnd_);
    video_.scrollUp(1, kBlankColour, kWindowTop, kWindowLeft, kWindowBottom, kWindowRight);
    drawSlot(viewEnd_ - 1, kRows);
}

void BackscrollViewer::drawWindow() {
    // Row r shows slot viewEnd - 23 + r - 1.
    for (int row = 1; row <= kRows; ++row) drawSlot(viewEnd_ - kRows + row - 1, row);
}

void BackscrollViewer::drawSlot(int slot, int row) {
    // The lowest slot passed is -23, for row 1 with viewEnd_ at 0; it becomes 377.
    directVideo_.restoreRect(buffer_.slot((slot + kLines) % kLines), row, 1, 1, kColumns);
}

void BackscrollViewer::confirmErase() {
    directVideo_.printAt(24, 1, kEraseBar);
    directVideo_.printAt(25, 1, screen_.displayCase(kEraseQuestion));
    const Text answer = clock_.waitKey();
    // Any other answer keeps the lines; an erase also puts next() back to 0.
    if (answer == "y" || answer == "Y") buffer_.erase();
    // viewEnd stays where it was; the status lines and the window are drawn
    // again either way.
    redraw_ = true;
}

}  // namespace kestrel
