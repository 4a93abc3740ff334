#pragma once
// The ring of the last 400 screen lines that the cursor left.

#include <array>
#include <cstdint>

#include "core/terminal_state.h"
#include "display/direct_video.h"

namespace kestrel {

class BackscrollBuffer {
  public:
    static constexpr int kLines = 400;
    static constexpr int kLineBytes = 80;

    BackscrollBuffer(TerminalState& state, DirectVideo& directVideo);

    // Copies screen row `row` (the one the cursor leaves) into slot
    // backscrollNext and advances it.
    void saveBackscrollLine(int row);
    // Every slot back to 80 zero bytes, backscrollNext to 0.
    void erase();

    // The 80 bytes of a slot; the index is taken modulo 400.
    uint8_t* slot(int index) { return lines_[wrap(index)].data(); }
    const uint8_t* slot(int index) const { return lines_[wrap(index)].data(); }

  private:
    static int wrap(int index) { return ((index % kLines) + kLines) % kLines; }

    TerminalState& state_;
    DirectVideo& directVideo_;
    std::array<std::array<uint8_t, kLineBytes>, kLines> lines_{};
};

}  // namespace kestrel
