/*
 * Builds the blocks the YMODEM sender puts on the line and checks and parses those the receiver
 * takes off it. Block 0 in both its forms goes through the same block function as file data, so
 * framing and check field are made in one place.
 */
#include "ymodem/ymodem_blocks.h"

#include <sstream>
#include <string>

#include "xmodem/block_check.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::ymodem {

using namespace xmodem;

namespace {

constexpr std::size_t kShort = 128;
constexpr std::size_t kLong = 1024;

uint8_t at(const Text& text, std::size_t index) {
    return static_cast<uint8_t>(text[index]);
}

}  // namespace

// The data decides the length: 128 bytes make a short block, 129 a long one, and bytes past 1024
// are cut off.
Text block(int32_t number, const Text& data, uint8_t pad, bool crc) {
    const std::size_t length = data.size() > kShort ? kLong : kShort;
    Text field = data.substr(0, length);
    field.resize(length, static_cast<char>(pad));
    const auto n = static_cast<uint8_t>(number & 0xFF);
    Text wire;
    wire += static_cast<char>(length == kLong ? kStx : kSoh);
    wire += static_cast<char>(n);
    wire += static_cast<char>(255 - n);
    wire += field;
    if (crc) {
        // Two zero bytes hold the place of the CRC, so that blockIsGood gets zero when it runs
        // over data and CRC together.
        const BlockCrc check = blockCrc(field + Text(2, '\0'));
        wire += static_cast<char>(check.high);
        wire += static_cast<char>(check.low);
    } else {
        wire += static_cast<char>(blockChecksum(field));
    }
    return wire;
}

Text headerBlock(const Text& name, int32_t size, bool crc) {
    // No modification time (0) and an ordinary file's mode, octal.
    return block(0, name + '\0' + std::to_string(size) + " 0 100644", 0, crc);
}

Text endOfBatchBlock(bool crc) {
    return block(0, Text(), 0, crc);
}

// Without a NUL the whole text is the name. The size stays -1 when it is absent, not a number,
// negative or above INT32_MAX.
HeaderInfo parseHeaderBlock(const Text& data) {
    HeaderInfo info;
    const std::size_t nul = data.find('\0');
    info.name = data.substr(0, nul);
    if (nul == Text::npos) return info;
    std::istringstream fields(data.substr(nul + 1));
    long long size = -1;
    if (fields >> size && size >= 0 && size <= INT32_MAX) info.size = static_cast<int32_t>(size);
    return info;
}

bool blockIsGood(const Text& wire, std::size_t dataLength, bool crc) {
    // For 128 data bytes with CRC this is 133. Testing it first keeps the indexing below in range.
    if (wire.size() != dataLength + 3 + (crc ? 2 : 1)) return false;
    if (at(wire, 1) + at(wire, 2) != 255) return false;
    const Text data = wire.substr(3, dataLength);
    if (!crc) return at(wire, wire.size() - 1) == blockChecksum(data);
    return blockCrc(data + wire.substr(3 + dataLength)) == BlockCrc{0, 0};
}

}  // namespace kestrel::ymodem
