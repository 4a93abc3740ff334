#pragma once
// No output device: the machine runs unseen. Scripts drive it and take dumps.
// It has no state of its own: waiting uses the default poll() of
// Frontend::waitEvents, so the machine sleeps until its next timer.

#include "platform/pc/frontend.h"

namespace kestrel {

class HeadlessFrontend : public Frontend {
  public:
    void pump(Machine& machine) override { (void)machine; }
};

}  // namespace kestrel
