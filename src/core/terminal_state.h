#pragma once
// The state several subsystems share, created once at start: the port and
// its settings, the character set, duplex, the adapter kind and the DOS
// error-trap flag. What one class alone changes is kept by that class (the
// cursor, border and block cursor by the Screen, the pen by the
// PetsciiDisplay).

#include <cstdint>

#include "platform/line_words.h"
#include "platform/types.h"

namespace kestrel {

// The character set restoreScreen(true) brings back: saveScreen(true) keeps
// the set shown, and dialling a board puts the board's own set there.
struct SavedState {
    Charset charset = Charset::Lower;
};

// Flags hold 0 for false and any other value for true; the program stores -1
// or 1 when it sets them.
struct TerminalState {
    int16_t comPort = 1;  // 1-4
    Speed speed;          // 2400 bit/s until set
    Framing framing = Framing::EightNoneOne;
    int16_t halfDuplex = 0;            // typed keys are also shown locally
    int16_t adapter = 0;               // 0 automatic, 1 EGA, 2 VGA
    Charset charset = Charset::Upper;  // lower once the character sets are loaded
    int16_t errorFlag = 0;             // -1 from the DOS error trap, armed for the whole run
    SavedState saved;
};

// Truth values the program computes itself.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

// Names the program shows.
inline constexpr const char* kDisplayName = "Kestrel Term";
inline constexpr const char* kVersion = "v0.76";
inline constexpr const char* kShortName = "KESTREL";

}  // namespace kestrel
