#pragma once
// CHARSET.C64, the two Commodore 64 character sets in the adapter's font
// memory, and the Commodore 64 colours in the EGA palette or the VGA DAC.

#include <array>
#include <cstdint>

#include "core/terminal_state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/video.h"

namespace kestrel {

class PortOperations;
class TerminalScreen;

class CharacterSets {
  public:
    static constexpr int kFontBytes = 4096;
    static constexpr int kSetBytes = 2048;

    CharacterSets(TerminalState& state, VideoBios& video, Dos& dos, Console& console);

    // Finds and reads CHARSET.C64, then enters the terminal screen; when the
    // file cannot be opened, closes the port, leaves the terminal screen,
    // prints the error text and ends the program.
    void loadCharacterSets(PortOperations& port, TerminalScreen& screen);
    void selectCharacterSet(Charset set);
    void applyC64Palette();
    void setDacColour(int reg, int red, int green, int blue);
    void saveDac();
    void restorePalette();

    uint16_t egaPalette(int colour) const { return egaPalette_[colour & 15]; }
    const std::array<uint8_t, kFontBytes>& fontData() const { return fontData_; }

  private:
    // The first path of the search that opens for reading, or empty.
    Text findCharacterSetFile();
    bool canOpen(const Text& path);
    void readFontData(const Text& path);
    // Writes a test colour to DAC register 255 and reads it back.
    bool dacAnswers(uint16_t cx, uint16_t dx);
    void showMissingFileText();

    TerminalState& state_;
    VideoBios& video_;
    Dos& dos_;
    Console& console_;
    std::array<uint8_t, kFontBytes> fontData_{};
    std::array<uint16_t, 16> egaPalette_{};
    std::array<uint16_t, 16> savedDacCx_{};  // green << 8 | blue
    std::array<uint16_t, 16> savedDacDx_{};  // red << 8
};

}  // namespace kestrel
