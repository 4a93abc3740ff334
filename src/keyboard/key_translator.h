#pragma once
// PC key texts to PETSCII codes, with Tab as the C= prefix key.

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace kestrel {

class KeyTranslator {
  public:
    void buildKeyTables();
    int16_t translateKey(const Text& key);
    // Tab came, and the next key is read from the C= table.
    bool commodorePending() const { return commodorePending_; }

  private:
    bool commodorePending_ = false;
    std::array<int16_t, 256> extKeyCodes_{};
    std::array<int16_t, 256> plainKeyCodes_{};
    std::array<int16_t, 256> commodoreKeyCodes_{};
};

}  // namespace kestrel
