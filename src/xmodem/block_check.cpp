/*
 * Computes a block's check values byte by byte, both starting from zero, so empty data gives 0 and
 * {0, 0}.
 */
#include "xmodem/block_check.h"

namespace kestrel {

int16_t blockChecksum(std::string_view data) {
    uint8_t sum = 0;
    for (const char byte : data) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(byte));
    return sum;
}

BlockCrc blockCrc(std::string_view data) {
    constexpr uint16_t kPolynomial = 0x1021;
    uint16_t reg = 0;
    for (const char c : data) {
        const auto byte = static_cast<uint8_t>(c);
        for (int bit = 7; bit >= 0; --bit) {
            // Bit 15 is read before the shift drops it: 0x8000 followed by a 0 bit becomes 0, then
            // 0x1021.
            const bool leaving = (reg & 0x8000) != 0;
            reg = static_cast<uint16_t>((reg << 1) | ((byte >> bit) & 1));
            if (leaving) reg ^= kPolynomial;
        }
    }
    return {static_cast<int16_t>(reg >> 8), static_cast<int16_t>(reg & 0xFF)};
}

}  // namespace kestrel
