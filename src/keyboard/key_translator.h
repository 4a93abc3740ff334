#pragma once
// PC key texts to PETSCII codes, with Tab as the C= prefix key.

#include <array>
#include <cstdint>

#include "core/terminal_state.h"
#include "platform/types.h"

namespace kestrel {

class KeyTranslator {
  public:
    explicit KeyTranslator(TerminalState& state);

    void buildKeyTables();
    int16_t translateKey(const Text& key);

  private:
    TerminalState& state_;
    std::array<int16_t, 256> extKeyCodes_{};
    std::array<int16_t, 256> plainKeyCodes_{};
    std::array<int16_t, 256> commodoreKeyCodes_{};
};

}  // namespace kestrel
