#pragma once
// The ring of the last 400 screen lines that the cursor left.

#include <array>
#include <cstdint>

#include "display/direct_video.h"

namespace kestrel {

class BackscrollBuffer {
  public:
    static constexpr int kLines = 400;
    static constexpr int kLineBytes = 80;

    explicit BackscrollBuffer(DirectVideo& directVideo);

    // Copies screen row `row` (the one the cursor leaves) into slot next()
    // and advances it; nothing while the buffer is off.
    void saveBackscrollLine(int row);
    // Every slot back to 80 zero bytes, next() to 0.
    void erase();
    // The slot the next line goes to, 0-399.
    int next() const { return next_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // The 80 bytes of a slot; the index is taken modulo 400.
    uint8_t* slot(int index) { return lines_[wrap(index)].data(); }
    const uint8_t* slot(int index) const { return lines_[wrap(index)].data(); }

  private:
    static int wrap(int index) { return ((index % kLines) + kLines) % kLines; }

    DirectVideo& directVideo_;
    bool enabled_ = true;
    int next_ = 0;
    std::array<std::array<uint8_t, kLineBytes>, kLines> lines_{};
};

}  // namespace kestrel
