#pragma once
// The check field of an XMODEM block: the 8-bit additive checksum and the
// 16-bit CRC with polynomial 0x1021 in its augmented bit-serial form.
//
// blockCrc shifts message bits into the bottom of the register and appends
// nothing itself: the sender runs it over the data followed by two zero
// bytes (which gives the standard CRC-16/XMODEM of the data), the receiver
// over the data followed by the two received CRC bytes (0, 0 when intact).

#include <cstdint>
#include <string_view>

namespace kestrel {

struct BlockCrc {
    int16_t high = 0;
    int16_t low = 0;
    friend bool operator==(const BlockCrc&, const BlockCrc&) = default;
};

// The sum of all bytes modulo 256.
int16_t blockChecksum(std::string_view data);
BlockCrc blockCrc(std::string_view data);

}  // namespace kestrel
