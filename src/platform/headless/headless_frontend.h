#pragma once
// No output device: the machine runs unseen. Scripts drive it and take dumps.

#include "platform/frontend.h"

namespace kestrel {

class HeadlessFrontend : public Frontend {
public:
    void pump(Machine& machine) override { (void)machine; }
};

}  // namespace kestrel
