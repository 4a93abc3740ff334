#pragma once
// The pen the terminal's text is drawn with: its two colours and the reverse
// mode. The PETSCII interpreter keeps it; the screen services draw with it.

#include <cstdint>

#include "display/c64_colours.h"

namespace kestrel {

// A text attribute byte: the background in the high nibble.
constexpr uint8_t textAttribute(int foreground, int background) {
    return static_cast<uint8_t>(((background & 15) << 4) | (foreground & 15));
}

struct Pen {
    int foreground = c64::kLightGreen;
    int background = c64::kBlack;
    bool reverse = false;

    uint8_t attribute() const { return textAttribute(foreground, background); }
    friend bool operator==(const Pen&, const Pen&) = default;
};

// Who keeps the pen. The screen services ask it for the pen (the block
// cursor's colours, what saveScreen keeps) and give the colours back when
// they restore the screen.
class PenKeeper {
  public:
    virtual ~PenKeeper() = default;
    virtual const Pen& pen() const = 0;
    // New text colours; the reverse mode stays as it is.
    virtual void setColours(int foreground, int background) = 0;
};

}  // namespace kestrel
