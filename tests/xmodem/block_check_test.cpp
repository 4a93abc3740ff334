// The checksum and the augmented CRC against published values, and the
// receiver's rule that data followed by its CRC checks to zero.

#include "xmodem/block_check.h"

#include <gtest/gtest.h>

#include "xmodem_fixture.h"

namespace kestrel::test {
namespace {

TEST(BlockCheck, ChecksumIsTheByteSumModulo256) {
    const struct {
        Text data;
        int sum;
    } cases[] = {{"", 0}, {"abc", 38}, {Text(128, '\0'), 0}, {repeat(0xFF, 128), 128}};
    for (const auto& c : cases) EXPECT_EQ(blockChecksum(c.data), c.sum) << c.data.size();
}

TEST(BlockCheck, CrcKnownValues) {
    const struct {
        const char* name;
        Text data;
        BlockCrc crc;
    } cases[] = {
        {"empty", "", {0, 0}},
        // The check string alone, and augmented by two zero bytes: the
        // published CRC-16/XMODEM 0x31C3.
        {"check", "123456789", {0xBE, 0xEF}},
        {"check augmented", Text("123456789") + Text(2, '\0'), {0x31, 0xC3}},
        {"zeros augmented", Text(130, '\0'), {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(blockCrc(c.data), c.crc) << c.name;
}

TEST(BlockCheck, DataFollowedByItsCrcChecksToZeroAndAnyFlippedBitDoesNot) {
    for (const std::size_t length : {1u, 128u, 1024u}) {
        SCOPED_TRACE(length);
        const Text data = randomBytes(length, static_cast<uint32_t>(length));
        const BlockCrc crc = blockCrc(data + Text(2, '\0'));
        Text block = data + bytes({static_cast<uint8_t>(crc.high), static_cast<uint8_t>(crc.low)});
        ASSERT_EQ(blockCrc(block), (BlockCrc{0, 0}));
        for (std::size_t bit = 0; bit < block.size() * 8; ++bit) {
            block[bit / 8] = static_cast<char>(block[bit / 8] ^ (0x80 >> (bit % 8)));
            ASSERT_NE(blockCrc(block), (BlockCrc{0, 0})) << "bit " << bit;
            block[bit / 8] = static_cast<char>(block[bit / 8] ^ (0x80 >> (bit % 8)));
        }
    }
}

}  // namespace
}  // namespace kestrel::test
