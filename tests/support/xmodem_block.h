#pragma once
// One XMODEM block as a remote puts it on the wire: header, number (low 8
// bits), its complement, the data field as given, and the checksum byte or
// the CRC high byte first. For test peers and fuzz remotes.

#include <cstdint>

#include "platform/types.h"
#include "xmodem/block_check.h"

namespace kestrel::test {

inline Text xmodemBlock(uint8_t header, int number, const Text& data, bool crc) {
    const auto n = static_cast<uint8_t>(number & 0xFF);
    Text block{static_cast<char>(header), static_cast<char>(n), static_cast<char>(255 - n)};
    block += data;
    if (crc) {
        const BlockCrc check = blockCrc(data + Text(2, '\0'));
        block += static_cast<char>(check.high);
        block += static_cast<char>(check.low);
    } else {
        block += static_cast<char>(blockChecksum(data));
    }
    return block;
}

}  // namespace kestrel::test
