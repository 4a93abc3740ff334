// ZMODEM against lrzsz's sz and rz on the real clock: batches of files
// whose bytes are the ones a ZMODEM line must escape or carry untouched
// (ZDLE, XON, XOFF, CR, 0xFF), a line that spoils bytes, a carrier that
// drops, names already taken and names that try to leave the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "support/batch_peer.h"

namespace kestrel::test {
namespace {

// `size` bytes, half of them ZDLE, XON, XOFF, CR, 0xFF and their
// relatives, the rest random.
Text awkwardBytes(std::size_t size, uint32_t seed) {
    static const uint8_t kAwkward[] = {0x18, 0x11, 0x13, 0x0D, 0xFF, 0x91, 0x93, 0x10,
                                       0x8D, 0x7F, 0x40, 0x2A, 0x00, 0x0A, 0x98, 0x90};
    std::mt19937 random(seed);
    Text data(size, '\0');
    for (char& c : data) {
        const uint32_t r = random();
        c = static_cast<char>((r & 1) != 0 ? kAwkward[(r >> 1) % sizeof kAwkward] : (r >> 8));
    }
    return data;
}

const std::size_t kSizes[] = {0, 1, 127, 128, 1024, 1025, 300'000};

std::string sizeName(std::size_t size) {
    return "f" + std::to_string(size) + ".bin";
}

TEST(ZmodemDownload, BatchOfAwkwardFilesStartsByItselfAndArrivesIntact) {
    BatchPeer peer;
    std::string names;
    for (const std::size_t size : kSizes) {
        BatchPeer::writeFile(peer.peerPath(sizeName(size)), awkwardBytes(size, size));
        names += " " + sizeName(size);
    }
    const BatchPeer::Result result = peer.run("sz -q" + names, {});
    EXPECT_TRUE(result.completed) << result.messages;
    EXPECT_TRUE(result.peerOk);
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(sizeName(size));
        ASSERT_TRUE(std::filesystem::exists(peer.path(sizeName(size))));
        EXPECT_TRUE(
            sameBytes(BatchPeer::readFile(peer.path(sizeName(size))), awkwardBytes(size, size)));
    }
}

}  // namespace
}  // namespace kestrel::test
