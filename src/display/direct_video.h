#pragma once
// Direct reads and writes of the colour text memory: printing with colour
// escapes, rectangle copies and the background repaint.
//
// Positions count from 1. A cell's byte offset is computed in 16-bit unsigned
// arithmetic and used unchanged, so a column past the end of a row continues
// on the next row and a position before the screen wraps to a huge offset;
// nothing at or beyond the screen size is ever read or written.

#include <array>
#include <cstdint>

#include "platform/types.h"
#include "platform/video.h"

namespace kestrel {

class DirectVideo {
  public:
    static constexpr uint8_t kForegroundEscape = '{';
    static constexpr uint8_t kBackgroundEscape = '}';

    explicit DirectVideo(VideoBios& video);

    // Builds the 16 foreground and background escape texts.
    void buildColourEscapes();
    const Text& fgEscape(int colour) const { return fgEscape_[colour & 15]; }
    const Text& bgEscape(int colour) const { return bgEscape_[colour & 15]; }

    void setGeometry(int cols, int rows, int firstRow, int lastRow);
    void printAt(int row, int col, const Text& text);
    // Copies rows x cols cells between the screen and a packed buffer of
    // rows * cols * 2 bytes.
    void saveRect(uint8_t* buffer, int row, int col, int rows, int cols);
    void restoreRect(const uint8_t* buffer, int row, int col, int rows, int cols);
    void fillBackground(int colour);

    uint8_t printAttribute() const { return printAttribute_; }
    uint8_t asciiToScreen(uint8_t byte) const { return asciiToScreen_[byte]; }

    uint16_t width() const { return width_; }
    uint16_t height() const { return height_; }
    uint16_t screenSize() const { return screenSize_; }
    uint16_t fillStart() const { return fillStart_; }
    uint16_t fillEnd() const { return fillEnd_; }

  private:
    // Byte offset of (row, col) in 16-bit unsigned arithmetic.
    uint16_t cellOffset(int row, int col) const;
    template <typename Copy>
    void copyRect(int row, int col, int rows, int cols, Copy copy);

    VideoBios& video_;
    uint16_t width_ = 40;
    uint16_t height_ = 25;
    uint16_t screenSize_ = 2000;
    uint16_t fillStart_ = 0;
    uint16_t fillEnd_ = 2000;
    uint8_t printAttribute_ = 1;
    std::array<uint8_t, 256> asciiToScreen_{};
    std::array<Text, 16> fgEscape_{};
    std::array<Text, 16> bgEscape_{};
};

}  // namespace kestrel
