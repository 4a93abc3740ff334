// Transfers against the XMODEM programs people use, on the real clock:
// lrzsz's sx and rx, and python3-xmodem, both directions and every mode.

#include <gtest/gtest.h>

#include <string>

#include "real_peer.h"
#include "support/peer_support.h"
#include "xmodem_fixture.h"

namespace kestrel::test {
namespace {

constexpr int32_t kFast_bps = 115200;

// The bytes each way in short: control bytes by name, a block by its
// header, number and length.
std::string wireSummary(const RealPeer::Result& result) {
    // Walks the bytes once. A block header skips over the whole block, so that data bytes equal to
    // ACK or NAK are not listed as control bytes.
    const auto describe = [](const Text& bytes) {
        std::string text;
        for (std::size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<uint8_t>(bytes[i]);
            std::size_t length = b == 1 ? 132 : b == 2 ? 1028 : 1;
            if (b == 1 || b == 2) {
                text +=
                    (b == 1 ? "SOH" : "STX") +
                    std::to_string(i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : -1);
                // A block cut off at the end of the record shows the length that is there, such as
                // SOH5(40). If even the number is missing, it appears as -1.
                length = std::min(length, bytes.size() - i);
                text += "(" + std::to_string(length) + ") ";
                i += length;
                continue;
            }
            // A byte that is none of the known codes is printed as x and its decimal value, so a
            // stray "A" reads x65.
            text += b == 4      ? "EOT "
                    : b == 6    ? "ACK "
                    : b == 0x15 ? "NAK "
                    : b == 0x18 ? "CAN "
                    : b == 'C'  ? "C "
                                : "x" + std::to_string(b) + " ";
            ++i;
        }
        return text;
    };
    return result.window + "to peer: " + describe(result.toPeer) +
           "\nfrom peer: " + describe(result.fromPeer) +
           "\nUART overruns: " + std::to_string(result.overruns);
}

Text padded(const Text& data, std::size_t block) {
    // XMODEM carries no file length, so the receiver's file keeps the filler, byte 26. Rounding up
    // in whole blocks of 128 turns 129 bytes into 256, while 128 stays 128 and empty data stays
    // empty.
    Text result = data;
    result.resize((data.size() + block - 1) / block * block, static_cast<char>(26));
    return result;
}

struct PeerCase {
    const char* name;
    // The command with %s for the file name.
    const char* command;
    std::size_t block;  // what the peer pads to
};

// The command must contain %s, because replacing at a position that was not found throws. PEER is
// optional and becomes the Python interpreter with the script's path.
std::string format(const char* command, const std::string& file) {
    std::string text = command;
    const std::size_t at = text.find("%s");
    text.replace(at, 2, file);
    const std::size_t script = text.find("PEER");
    if (script != std::string::npos) text.replace(script, 4, "/usr/bin/python3 " + peerScript());
    return text;
}

class DownloadFromPeer : public ::testing::TestWithParam<PeerCase> {};

// The sizes surround the 128-byte border and end with one full 1024-byte block. Each size has its
// own directory, peer and seed, so a file left from one pass cannot satisfy the next.
TEST_P(DownloadFromPeer, ReceivedFileIsTheSentOnePadded) {
    for (const std::size_t size : {1u, 127u, 128u, 129u, 1024u}) {
        SCOPED_TRACE(size);
        RealPeer peer;
        const Text data = randomBytes(size, static_cast<uint32_t>(size) + 100);
        peer.writeFile("out.bin", data);
        const RealPeer::Result result =
            peer.download(format(GetParam().command, "out.bin"), "in.bin", kFast_bps);
        // The trace is printed only when a check below fails, and then shows the window and the
        // traffic both ways.
        SCOPED_TRACE(wireSummary(result));
        EXPECT_EQ(result.lastMessage, "Transfer completed");
        EXPECT_TRUE(result.peerOk);
        EXPECT_TRUE(sameBytes(peer.readFile("in.bin"), padded(data, GetParam().block)));
    }
}

// The last argument names each case after its peer. Such names may hold only letters, digits and
// underscores, which the name fields must respect.
INSTANTIATE_TEST_SUITE_P(
    Peers, DownloadFromPeer,
    ::testing::Values(
        PeerCase{"sx", "sx -X -q %s",
                 128},  // sx sends the rest of a file shorter than 1024 bytes in 128-byte blocks.
        PeerCase{"sx1k", "sx -X -k -q %s", 128}, PeerCase{"python", "PEER send %s xmodem", 128},
        PeerCase{"python1k", "PEER send %s xmodem1k", 1024}),
    [](const auto& tested) { return std::string(tested.param.name); });

class UploadToPeer : public ::testing::TestWithParam<PeerCase> {};

// Here the emulated program does the padding, so 128 is expected whatever the peer. The command
// gets in.bin because the receiver, not the wire, names the file.
TEST_P(UploadToPeer, PeerReceivesTheFilePadded) {
    for (const std::size_t size : {1u, 127u, 128u, 129u, 1024u}) {
        SCOPED_TRACE(size);
        RealPeer peer;
        const Text data = randomBytes(size, static_cast<uint32_t>(size) + 200);
        peer.writeFile("out.bin", data);
        // The receiver starts asking once the sender is listening.
        const RealPeer::Result result =
            peer.upload("sleep 0.3; " + format(GetParam().command, "in.bin"), "out.bin", kFast_bps);
        EXPECT_EQ(result.lastMessage, "Transfer completed");
        EXPECT_TRUE(result.peerOk);
        EXPECT_TRUE(sameBytes(peer.readFile("in.bin"), padded(data, 128)));
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, UploadToPeer,
                         ::testing::Values(PeerCase{"rxCrc", "rx -X -c -b -q %s", 128},
                                           PeerCase{"rxChecksum", "rx -X -b -q %s", 128},
                                           PeerCase{"pythonCrc", "PEER recv %s crc", 128},
                                           PeerCase{"pythonChecksum", "PEER recv %s checksum",
                                                    128}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Both directions end at 200,064 bytes, which is 1563 * 128. In the download, 195 blocks of 1024
// carry 199,680 bytes and the remaining 320 go in three blocks of 128.
TEST(LargeTransfer, TwoHundredThousandBytesEachWay) {
    const Text data = randomBytes(200'000, 300);
    {
        RealPeer peer;
        peer.writeFile("out.bin", data);
        const RealPeer::Result result = peer.download("sx -X -k -q out.bin", "in.bin", kFast_bps);
        EXPECT_EQ(result.lastMessage, "Transfer completed");
        EXPECT_TRUE(sameBytes(peer.readFile("in.bin"), padded(data, 128)));
    }
    {
        // The first peer is gone by now, so this in.bin is written in a directory of its own and
        // cannot be the one just downloaded.
        RealPeer peer;
        peer.writeFile("out.bin", data);
        const RealPeer::Result result =
            peer.upload("sleep 0.3; rx -X -c -b -q in.bin", "out.bin", kFast_bps);
        EXPECT_EQ(result.lastMessage, "Transfer completed");
        EXPECT_TRUE(sameBytes(peer.readFile("in.bin"), padded(data, 128)));
    }
}

}  // namespace
}  // namespace kestrel::test
