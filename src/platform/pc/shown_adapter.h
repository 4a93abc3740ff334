#pragma once
// What a frontend (or a script) last looked at of the adapter, to tell
// whether there is anything new to show: the BIOS services move the
// adapter's generation, but direct-video writes go straight to text memory
// and do not (the dialer's status window, the transfer window), so the text
// is compared as well.

#include <array>
#include <cstdint>

#include "platform/pc/text_adapter.h"

namespace kestrel {

class ShownAdapter {
  public:
    bool changed(const TextAdapter& adapter) const {
        return !seen_ || adapter.generation != generation_ || adapter.text != text_;
    }
    void shown(const TextAdapter& adapter) {
        seen_ = true;
        generation_ = adapter.generation;
        text_ = adapter.text;
    }
    // The next look counts as a change whatever the adapter holds.
    void forget() { seen_ = false; }

  private:
    bool seen_ = false;
    uint64_t generation_ = 0;
    std::array<uint8_t, 4000> text_{};
};

}  // namespace kestrel
