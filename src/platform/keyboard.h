#pragma once
// The keyboard: a non-waiting read of one key text.

#include "platform/types.h"

namespace kestrel {

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Empty when no key waits; otherwise one character (1-255), or NUL
    // followed by the extended scan code. The key leaves the buffer.
    // A delivery point: pending interrupts run first.
    virtual Text poll() = 0;
};

}  // namespace kestrel
