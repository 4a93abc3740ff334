#pragma once
// The PETSCII display interpreter: every received byte and every locally
// echoed key is printed as a Commodore 64 screen code or carried out as a
// control code. It keeps the pen the text is drawn with and the background
// prefix; the screen keeps the cursor.

#include <array>
#include <cstdint>

#include "backscroll/backscroll_buffer.h"
#include "core/terminal_state.h"
#include "display/character_sets.h"
#include "display/direct_video.h"
#include "display/pen.h"
#include "display/screen.h"
#include "platform/console.h"
#include "platform/speaker.h"
#include "serial/uart_driver.h"

namespace kestrel {

class PetsciiDisplay : public PenKeeper {
  public:
    // Control classes of displayTable entries 256 and above.
    static constexpr int16_t kLineControl = 256;
    static constexpr int16_t kCursorMotion = 257;
    static constexpr int16_t kScreenControl = 258;
    static constexpr int16_t kModeControl = 259;
    static constexpr int16_t kColour = 260;  // + colour number
    static constexpr int16_t kNoEffect = 512;

    PetsciiDisplay(TerminalState& state, Screen& screen, DirectVideo& directVideo,
                   CharacterSets& characterSets, BackscrollBuffer& backscroll, UartDriver& uart,
                   Speaker& speaker, Console& console);

    void buildDisplayTable();
    void displayCode(int code);
    // Up to 80 bytes waiting in the receive ring.
    Text readReceived();

    int16_t tableEntry(int code) const { return displayTable_[code & 255]; }

    const Pen& pen() const override { return pen_; }
    void setColours(int foreground, int background) override;
    // The background of the next characters and of every cell on the screen.
    void setBackground(int colour);
    // The background prefix came and waits for the next code.
    bool backgroundNext() const { return backgroundNext_; }

  private:
    void lineControl(int code);
    void cursorMotion(int code);
    void screenControl(int code);
    void modeControl(int code);
    // A colour code: the text colour, or the background after the prefix.
    void colourCode(int colour, bool background);
    void insertSpace();

    TerminalState& state_;
    Screen& screen_;
    DirectVideo& directVideo_;
    CharacterSets& characterSets_;
    BackscrollBuffer& backscroll_;
    UartDriver& uart_;
    Speaker& speaker_;
    Console& console_;
    Pen pen_;
    bool backgroundNext_ = false;
    std::array<int16_t, 256> displayTable_{};
    std::array<uint8_t, 80> rowScratch_{};
};

}  // namespace kestrel
