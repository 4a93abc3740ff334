#pragma once
// Watches the bytes the terminal receives for the start of a ZMODEM
// download: the sender's ZRQINIT hex header, "**", ZDLE, "B00". The stars
// are shown as they come (they may be text); from the ZDLE on the bytes are
// held back until they either complete the start, and are dropped, or turn
// out to be something else, and are shown after all.

#include <cstdint>

#include "platform/types.h"

namespace kestrel {

class ZmodemStartDetector {
  public:
    // The bytes to show now for `byte`; `started` is set when it completed
    // the start.
    Text feed(uint8_t byte, bool& started);

  private:
    std::size_t matched_ = 0;
    Text held_;
};

}  // namespace kestrel
