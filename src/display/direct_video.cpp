#include "display/direct_video.h"

#include <algorithm>

namespace kestrel {

namespace {

// The translation for the lower/upper-case set: capitals stay at 65-90, small
// letters go to 1-26, and the few ASCII signs without a screen code of their
// own get the nearest Commodore 64 shape.
std::array<uint8_t, 256> buildAsciiToScreen() {
    std::array<uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) table[byte] = static_cast<uint8_t>(byte);
    table['@'] = 0;
    table['['] = 27;
    table['\\'] = 47;  // a slash
    table[']'] = 29;
    table['^'] = 30;   // the up arrow
    table['_'] = 100;  // a low bar
    table['`'] = 64;   // a horizontal line
    for (int byte = 'a'; byte <= 'z'; ++byte) table[byte] = static_cast<uint8_t>(byte - 'a' + 1);
    table['{'] = 27;  // never printed: the foreground escape
    table['|'] = 93;  // a vertical line
    table['}'] = 29;  // never printed: the background escape
    table['~'] = 94;
    table[127] = 31;  // the left arrow
    return table;
}

}  // namespace

DirectVideo::DirectVideo(VideoBios& video) : video_(video), asciiToScreen_(buildAsciiToScreen()) {}

void DirectVideo::buildColourEscapes() {
    for (int n = 0; n < 16; ++n) {
        fgEscape_[n] = Text{static_cast<char>(kForegroundEscape), static_cast<char>(n)};
        bgEscape_[n] = Text{static_cast<char>(kBackgroundEscape), static_cast<char>(n)};
    }
}

void DirectVideo::setGeometry(int cols, int rows, int firstRow, int lastRow) {
    width_ = static_cast<uint16_t>(cols & 0xFF);
    height_ = static_cast<uint16_t>(rows & 0xFF);
    // The adapter holds 4000 bytes of text memory; a geometry larger than
    // that is cut to it so no copy can run past the memory.
    const int size = std::min<int>(height_ * width_ * 2, VideoBios::kTextMemorySize);
    screenSize_ = static_cast<uint16_t>(size);
    const int fillStart = (firstRow - 1) * width_ * 2;
    const int fillEnd = lastRow * width_ * 2;
    fillStart_ = static_cast<uint16_t>(std::clamp(fillStart, 0, size));
    fillEnd_ = static_cast<uint16_t>(std::clamp(fillEnd, 0, size));
}

uint16_t DirectVideo::cellOffset(int row, int col) const {
    const auto cell = static_cast<uint16_t>((row - 1) * width_ + (col - 1));
    return static_cast<uint16_t>(cell * 2);
}

void DirectVideo::printAt(int row, int col, const Text& text) {
    uint16_t position = cellOffset(row, col);
    uint8_t* const memory = video_.textMemory();
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
        if (position >= screenSize_) return;
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte == kForegroundEscape || byte == kBackgroundEscape) {
            if (i + 1 == length) return;  // an escape with no colour byte ends the text
            const auto colour = static_cast<uint8_t>(static_cast<uint8_t>(text[++i]) & 15);
            if (byte == kForegroundEscape) {
                printAttribute_ = static_cast<uint8_t>((printAttribute_ & 0xF0) | colour);
            } else {
                printAttribute_ = static_cast<uint8_t>((printAttribute_ & 0x0F) | (colour << 4));
            }
            continue;
        }
        memory[position] = asciiToScreen_[byte];
        memory[position + 1] = printAttribute_;
        position = static_cast<uint16_t>(position + 2);
    }
}

template <typename Copy>
void DirectVideo::copyRect(int row, int col, int rows, int cols, Copy copy) {
    if (rows <= 0 || cols <= 0) return;
    uint16_t rowStart = cellOffset(row, col);
    std::size_t packed = 0;
    for (int r = 0; r < rows; ++r) {
        uint16_t offset = rowStart;
        for (int c = 0; c < cols; ++c) {
            if (offset >= screenSize_) return;
            copy(offset, packed);
            offset = static_cast<uint16_t>(offset + 2);
            packed += 2;
        }
        rowStart = static_cast<uint16_t>(rowStart + width_ * 2);
    }
}

void DirectVideo::saveRect(uint8_t* buffer, int row, int col, int rows, int cols) {
    const uint8_t* const memory = video_.textMemory();
    copyRect(row, col, rows, cols, [&](uint16_t offset, std::size_t packed) {
        buffer[packed] = memory[offset];
        buffer[packed + 1] = memory[offset + 1];
    });
}

void DirectVideo::restoreRect(const uint8_t* buffer, int row, int col, int rows, int cols) {
    uint8_t* const memory = video_.textMemory();
    copyRect(row, col, rows, cols, [&](uint16_t offset, std::size_t packed) {
        memory[offset] = buffer[packed];
        memory[offset + 1] = buffer[packed + 1];
    });
}

void DirectVideo::fillBackground(int colour) {
    uint8_t* const memory = video_.textMemory();
    const auto high = static_cast<uint8_t>((colour & 15) << 4);
    for (int offset = fillStart_ + 1; offset < fillEnd_; offset += 2) {
        memory[offset] = static_cast<uint8_t>((memory[offset] & 0x0F) | high);
    }
}

}  // namespace kestrel
