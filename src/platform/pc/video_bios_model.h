#pragma once
// The video BIOS (interrupt 10h, display page 0) of the emulated colour
// adapter: every service acts on the TextAdapter's registers and memory as
// the PC BIOS does, and marks the adapter changed. Rows and columns are
// 0-based. Adapter quirks kept from the hardware:
// - Teletype on the bottom row scrolls with the attribute of the cell at
//   the cursor, and a printable character keeps its cell's attribute.
// - Scroll services clip a right column or bottom row beyond the screen to
//   its edge; AL=0 or AL beyond the window height clears the window.
// - Write character (and attribute) with a count runs along the rows and
//   stops at the end of the page.
// - An EGA has no DAC: DAC writes are dropped and a DAC read leaves CX and DX
//   as the caller had them.
// - Cursor shape start line bit 5 hides the cursor.

#include <cstddef>
#include <functional>

#include "platform/pc/text_adapter.h"
#include "platform/video.h"

namespace kestrel {

class VideoBiosModel : public VideoBios {
  public:
    explicit VideoBiosModel(TextAdapter& adapter) : adapter_(adapter) {}

    // Called after every mode set with the new mode, before the caller goes
    // on: a frontend switches screens here, so that what the program prints
    // next already lands on the right one.
    void setModeObserver(std::function<void(int mode)> observer) {
        modeObserver_ = std::move(observer);
    }

    void setMode(uint8_t mode) override;
    void alternateSelect(uint8_t al, uint8_t bl) override;
    void setBlinkIntensity(uint8_t bl) override;
    void setPaletteRegister(uint8_t reg, uint8_t value) override;
    void setBorder(uint8_t value) override;
    void writeDac(uint16_t reg, uint16_t cx, uint16_t dx) override;
    void readDac(uint16_t reg, uint16_t& cx, uint16_t& dx) override;
    void loadFont(const uint8_t* font, uint8_t bytesPerChar, uint8_t block, uint16_t count,
                  uint16_t first) override;
    void setCursorPosition(uint8_t row, uint8_t col) override;
    void getCursorPosition(uint8_t& row, uint8_t& col) override;
    void setCursorShape(uint8_t start, uint8_t end) override;
    void writeCharAttr(uint8_t ch, uint8_t attr, uint16_t count) override;
    void writeChar(uint8_t ch, uint16_t count) override;
    void teletype(uint8_t ch) override;
    void scrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right) override;
    void scrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) override;
    uint8_t* textMemory() override { return adapter_.text.data(); }

  private:
    struct Window {
        int top, left, bottom, right;
    };
    // The window clipped to the screen; false when nothing of it is left.
    bool clip(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, Window& w) const;
    void scroll(int lines, uint8_t attr, const Window& w, bool up);
    void lineFeed();
    bool cursorOnScreen() const;
    std::size_t cellOffset(int row, int col) const;
    int cellsInPage() const { return TextAdapter::kRows * adapter_.columns(); }

    TextAdapter& adapter_;
    std::function<void(int mode)> modeObserver_;
};

}  // namespace kestrel
