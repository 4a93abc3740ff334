#pragma once
// YMODEM's blocks: XMODEM blocks of 128 (SOH) or 1024 (STX) data bytes with
// a CRC-16 (or the checksum for a receiver that asked with NAK), and block
// 0, which names the file ("name\0size ...", padded with NULs) or, empty,
// ends the batch.

#include <cstdint>

#include "platform/types.h"

namespace kestrel::ymodem {

// A wire block numbered `number` (low 8 bits): 1024 data bytes when `data`
// is longer than 128, padded with `pad`, checked with the CRC or the sum.
Text block(int32_t number, const Text& data, uint8_t pad, bool crc);

// Block 0 for a file, and the one that ends the batch.
Text headerBlock(const Text& name, int32_t size, bool crc);
Text endOfBatchBlock(bool crc);

// What a received block 0 holds; an empty name ends the batch.
struct HeaderInfo {
    Text name;
    int32_t size = -1;  // -1: not given
};
HeaderInfo parseHeaderBlock(const Text& data);

// True when `wire` (header byte to check field) is a well-formed block of
// `dataLength` bytes.
bool blockIsGood(const Text& wire, std::size_t dataLength, bool crc);

}  // namespace kestrel::ymodem
