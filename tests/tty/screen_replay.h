#pragma once
// A small model of the terminal the frontend writes to, for tests: it takes
// the byte stream (cursor position, clear, SGR colours, scroll region and
// index, UTF-8 text, no line wrap) and keeps a grid of cells, so a test can check that what the
// terminal ends up showing is the frame that was meant.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tty/tty_screen.h"

namespace kestrel::test {

struct ReplayCell {
    char32_t ch = U' ';
    bool plain = true;  // SGR 0 colours
    bool blink = false;
    // 24-bit colours as written, or 256-colour indices in .r (with .g = .b = 0)
    Rgb fg{}, bg{};
    int fg256 = -1, bg256 = -1;
};

class ScreenReplay {
  public:
    ScreenReplay(int width, int height);
    // Applies `bytes`; false (with `error()` saying why) on anything it does
    // not know, so a stray byte fails the test.
    bool apply(const std::string& bytes);
    const std::string& error() const { return error_; }
    const ReplayCell& at(int col, int row) const {
        return cells_[static_cast<size_t>(row * width_ + col)];
    }
    // True when every cell shows what `frame` holds (24-bit colours).
    bool shows(const TtyFrame& frame, std::string& firstDifference) const;

  private:
    bool sgr(const std::vector<int>& params);
    void put(char32_t ch);
    void index();  // ESC D: down a row, scrolling the region at its bottom

    int width_, height_;
    std::vector<ReplayCell> cells_;
    int col_ = 0, row_ = 0;
    int regionTop_ = 0;
    int regionBottom_;
    ReplayCell pen_;
    std::string error_;
};

}  // namespace kestrel::test
