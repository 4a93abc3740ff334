#pragma once
// PC colour adapter and its video BIOS (interrupt 10h, display page 0).
// Every method is one BIOS function with the registers it takes; rows and
// columns here are 0-based as the BIOS counts them.

#include <cstdint>

namespace kestrel {

class VideoBios {
  public:
    virtual ~VideoBios() = default;

    // AH=00h: set video mode (1: 40x25 colour text, 3: 80x25 colour text).
    // Clears the screen; palette and DAC stay when default loading is off.
    virtual void setMode(uint8_t mode) = 0;
    // AH=12h alternate select, AL and BL as passed: BL=30h selects the scan
    // lines for text modes (AL=0: 200, 1: 350, 2: 400) from the next mode set
    // on; BL=31h switches default palette loading (AL=0 on, AL=1 off).
    virtual void alternateSelect(uint8_t al, uint8_t bl) = 0;
    // AX=1003h: BL=0 attribute bit 7 is background intensity, BL=1 blinking.
    virtual void setBlinkIntensity(uint8_t bl) = 0;
    // AX=1000h: attribute palette register BL := BH.
    virtual void setPaletteRegister(uint8_t reg, uint8_t value) = 0;
    // AX=1001h: overscan (border) register := BH.
    virtual void setBorder(uint8_t value) = 0;
    // AX=1010h: DAC register BX := DH red, CH green, CL blue (6 bits each).
    virtual void writeDac(uint16_t reg, uint16_t cx, uint16_t dx) = 0;
    // AX=1015h: read DAC register BX into DH red, CH green, CL blue. An EGA
    // has no DAC and leaves cx and dx as they were.
    virtual void readDac(uint16_t reg, uint16_t& cx, uint16_t& dx) = 0;
    // AX=1100h: load `count` characters of `bytesPerChar` bytes from `font`
    // into font block `block`, starting at character `first`.
    virtual void loadFont(const uint8_t* font, uint8_t bytesPerChar, uint8_t block, uint16_t count,
                          uint16_t first) = 0;
    // AH=02h / AH=03h: the hardware cursor position (0-based).
    virtual void setCursorPosition(uint8_t row, uint8_t col) = 0;
    virtual void getCursorPosition(uint8_t& row, uint8_t& col) = 0;
    // AH=01h: cursor scan lines; start bit 5 set hides the cursor.
    virtual void setCursorShape(uint8_t start, uint8_t end) = 0;
    // AH=09h: write character and attribute `count` times at the cursor; the
    // cursor does not move.
    virtual void writeCharAttr(uint8_t ch, uint8_t attr, uint16_t count) = 0;
    // AH=0Ah: write the character only, keeping each cell's attribute.
    virtual void writeChar(uint8_t ch, uint16_t count) = 0;
    // AH=0Eh: teletype output of one character (CR, LF, BEL, BS handled; on the
    // bottom row LF scrolls up with the attribute at the cursor).
    virtual void teletype(uint8_t ch) = 0;
    // AH=06h / 07h: scroll the window up / down by `lines` (0 clears it),
    // freed rows blank in `attr`.
    virtual void scrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                          uint8_t right) = 0;
    virtual void scrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                            uint8_t right) = 0;

    // Segment B800h, offset 0: the colour text memory (4000 bytes; the 40x25
    // screen uses the first 2000). Read and written directly.
    virtual uint8_t* textMemory() = 0;
    static constexpr int kTextMemorySize = 4000;
};

}  // namespace kestrel
