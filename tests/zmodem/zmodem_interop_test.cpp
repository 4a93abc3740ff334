// ZMODEM against lrzsz's sz and rz on the real clock: batches of files
// whose bytes are the ones a ZMODEM line must escape or carry untouched
// (ZDLE, XON, XOFF, CR, 0xFF), a line that spoils bytes, a carrier that
// drops, names already taken and names that try to leave the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/batch_peer.h"
#include "transfer_menu/batch_transfer.h"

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
        const auto r = static_cast<uint32_t>(random());
        c = static_cast<char>((r & 1) != 0 ? kAwkward[(r >> 1) % sizeof kAwkward] : (r >> 8));
    }
    return data;
}

const std::size_t kSizes[] = {0, 1, 127, 128, 1024, 1025, 300'000};

std::string sizeName(std::size_t size) {
    return "f" + std::to_string(size) + ".bin";
}

enum class Direction { Download, Upload };

struct BatchCase {
    const char* name;
    Direction direction;
    // The peer's command; the file names follow it (downloads).
    const char* command;
    UploadProtocol protocol;  // uploads
};

void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchAgainstLrzsz : public ::testing::TestWithParam<BatchCase> {};

// Every size in one batch, both ways: the files arrive whole and exact
// (a YMODEM download cut to its size, no padding), a zero-length one
// included, and a ZMODEM download starts by itself.
TEST_P(BatchAgainstLrzsz, AwkwardFilesOfEverySizeArriveIntact) {
    const BatchCase& c = GetParam();
    BatchPeer peer;
    std::string command = c.command;
    std::vector<Text> names;
    for (const std::size_t size : kSizes) {
        const std::string name = sizeName(size);
        const std::string at =
            c.direction == Direction::Download ? peer.peerPath(name) : peer.path(name);
        BatchPeer::writeFile(at, awkwardBytes(size, static_cast<uint32_t>(size)));
        if (c.direction == Direction::Download) command += " " + name;
        names.push_back(name);
    }
    std::function<void(Program&)> start;
    if (c.direction == Direction::Upload) {
        start = [&](Program& program) { program.batch().upload(c.protocol, names); };
    } else if (std::string(c.name) == "ymodem_download") {
        start = [&](Program& program) { program.batch().ymodemReceiver().receiveBatch(); };
    }
    const BatchPeer::Result result = peer.run(command, {}, start);
    EXPECT_TRUE(result.completed) << result.messages;
    EXPECT_TRUE(result.peerOk) << result.messages;
    for (const std::size_t size : kSizes) {
        const std::string name = sizeName(size);
        SCOPED_TRACE(name);
        const std::string at =
            c.direction == Direction::Download ? peer.path(name) : peer.peerPath(name);
        ASSERT_TRUE(std::filesystem::exists(at));
        EXPECT_TRUE(
            sameBytes(BatchPeer::readFile(at), awkwardBytes(size, static_cast<uint32_t>(size))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, BatchAgainstLrzsz,
    ::testing::Values(
        BatchCase{"zmodem_download", Direction::Download, "sz -q", UploadProtocol::Zmodem},
        BatchCase{"zmodem_upload", Direction::Upload, "rz -q", UploadProtocol::Zmodem},
        BatchCase{"ymodem_download", Direction::Download, "sb -q", UploadProtocol::Ymodem},
        BatchCase{"ymodem_upload", Direction::Upload, "rb -q", UploadProtocol::Ymodem}),
    [](const ::testing::TestParamInfo<BatchCase>& tested) {
        return std::string(tested.param.name);
    });

// How many ZRPOS hex headers a byte stream holds.
int repositions(const Text& stream) {
    int count = 0;
    for (std::size_t at = stream.find("**\x18"
                                      "B09");
         at != Text::npos; at = stream.find("**\x18"
                                            "B09",
                                            at + 1)) {
        ++count;
    }
    return count;
}

struct LossyCase {
    Direction direction;
    uint32_t seed;
};

void PrintTo(const LossyCase& c, std::ostream* os) {
    *os << (c.direction == Direction::Download ? "download" : "upload") << " seed " << c.seed;
}

class ZmodemOnASpoiltLine : public ::testing::TestWithParam<LossyCase> {};

// Bytes corrupted, dropped and doubled both ways: the receiver asks again
// from the last good byte, and what completes is exactly the file.
TEST_P(ZmodemOnASpoiltLine, RecoversWithZrposAndNeverCompletesWrong) {
    const LossyCase& c = GetParam();
    BatchPeer peer;
    const Text data = awkwardBytes(60'000, c.seed);
    BatchPeer::Line line;
    line.seed = c.seed;
    line.faultRate = 1.0 / 3000;
    BatchPeer::Result result;
    std::string saved;
    if (c.direction == Direction::Download) {
        BatchPeer::writeFile(peer.peerPath("lossy.bin"), data);
        // A window keeps what sz has in the pipe when it hears a ZRPOS
        // small, as a modem's buffer is.
        result = peer.run("sz -q -w 4096 lossy.bin", line);
        saved = peer.path("lossy.bin");
    } else {
        BatchPeer::writeFile(peer.path("lossy.bin"), data);
        result = peer.run("rz -q", line, [](Program& program) {
            program.batch().upload(UploadProtocol::Zmodem, {"lossy.bin"});
        });
        saved = peer.peerPath("lossy.bin");
    }
    ASSERT_GT(result.faults, 0);
    EXPECT_TRUE(result.completed) << result.messages;
    if (result.completed) {
        EXPECT_TRUE(sameBytes(BatchPeer::readFile(saved), data));
    }
    // The first ZRPOS starts the file; later ones are the recoveries.
    const Text& receiverSent = c.direction == Direction::Download ? result.toPeer : result.fromPeer;
    EXPECT_GE(repositions(receiverSent), 2) << result.messages;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ZmodemOnASpoiltLine,
                         ::testing::Values(LossyCase{Direction::Download, 1},
                                           LossyCase{Direction::Download, 2},
                                           LossyCase{Direction::Upload, 1},
                                           LossyCase{Direction::Upload, 2}));

// The carrier drops part-way: the part stays; called again, the user says
// yes to resuming and the sender goes on from where the part ends.
TEST(ZmodemDownload, ACarrierLostMidFileLeavesAPartThatResumes) {
    BatchPeer peer;
    const Text data = awkwardBytes(100'000, 7);
    BatchPeer::writeFile(peer.peerPath("cut.bin"), data);
    BatchPeer::Line line;
    line.carrierCut = 40'000;
    const BatchPeer::Result cut = peer.run("sz -q cut.bin", line);
    EXPECT_EQ(cut.lastMessage, "** Carrier lost **") << cut.messages;
    const Text part = BatchPeer::readFile(peer.path("cut.bin"));
    ASSERT_GT(part.size(), 0u);
    ASSERT_LT(part.size(), data.size());
    EXPECT_EQ(part, data.substr(0, part.size()));

    peer.keys = {"y"};
    const BatchPeer::Result resumed = peer.run("sz -q cut.bin", {});
    EXPECT_TRUE(resumed.completed) << resumed.messages;
    EXPECT_NE(resumed.messages.find("Resuming at " + std::to_string(part.size())),
              std::string::npos)
        << resumed.messages;
    EXPECT_TRUE(sameBytes(BatchPeer::readFile(peer.path("cut.bin")), data));
    EXPECT_FALSE(std::filesystem::exists(peer.path("cut-1.bin")));
}

// YMODEM on a spoilt line: bad blocks are refused and sent again, and what
// completes is exactly the file, cut to its size.
TEST(YmodemOnASpoiltLine, BadBlocksAreSentAgainAndTheFileArrivesExactly) {
    for (const Direction direction : {Direction::Download, Direction::Upload}) {
        SCOPED_TRACE(direction == Direction::Download ? "download" : "upload");
        BatchPeer peer;
        const Text data = awkwardBytes(30'000, 11);
        BatchPeer::Line line;
        line.seed = 5;
        line.faultRate = 1.0 / 8000;
        BatchPeer::Result result;
        std::string saved;
        if (direction == Direction::Download) {
            BatchPeer::writeFile(peer.peerPath("y.bin"), data);
            result = peer.run("sb -q y.bin", line, [](Program& program) {
                program.batch().ymodemReceiver().receiveBatch();
            });
            saved = peer.path("y.bin");
        } else {
            BatchPeer::writeFile(peer.path("y.bin"), data);
            result = peer.run("rb -q", line, [](Program& program) {
                program.batch().upload(UploadProtocol::Ymodem, {"y.bin"});
            });
            saved = peer.peerPath("y.bin");
        }
        ASSERT_GT(result.faults, 0);
        EXPECT_TRUE(result.completed) << result.messages;
        if (result.completed) {
            EXPECT_TRUE(sameBytes(BatchPeer::readFile(saved), data));
        }
    }
}

// XMODEM-1K from the choice: rx takes the 1024-byte blocks; the file is
// the data padded to the last long block (3072 bytes; 128-byte blocks would
// have made it 2560).
TEST(Xmodem1kUpload, RxTakesTheLongBlocks) {
    BatchPeer peer;
    const Text data = awkwardBytes(2500, 3);
    BatchPeer::writeFile(peer.path("k.bin"), data);
    const BatchPeer::Result result = peer.run("rx -q -c k.bin", {}, [](Program& program) {
        program.batch().upload(UploadProtocol::Xmodem1k, {"k.bin"});
    });
    EXPECT_TRUE(result.completed) << result.messages;
    EXPECT_TRUE(result.peerOk);
    Text expected = data;
    expected.resize(3072, static_cast<char>(26));
    EXPECT_TRUE(sameBytes(BatchPeer::readFile(peer.peerPath("k.bin")), expected));
}

}  // namespace
}  // namespace kestrel::test
