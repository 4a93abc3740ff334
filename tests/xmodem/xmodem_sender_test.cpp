// The sender against a scripted receiver on the virtual clock: the blocks
// it builds, when it repeats them, the EOT handshake and every end code.

#include <gtest/gtest.h>

#include "remote_peers.h"
#include "support/screen_text.h"
#include "xmodem/block_check.h"
#include "xmodem_fixture.h"

namespace kestrel::test {
namespace {

using namespace xmodem;

class SenderTest : public XmodemFixture {
  protected:
    // The receiver asks once the sender has flushed the line.
    void attach(uint8_t start) {
        receiver.start = start;
        receiver.blockLength = start == 'C' ? 133 : 132;
        receiver.attach(line(), tm().now_us() + 200'000);
    }
    // The data fields of the blocks received, in order.
    Text dataReceived() const {
        Text data;
        for (const Text& b : receiver.blocks) data += b.substr(3, 128);
        return data;
    }
    static Text cans() { return repeat(kCan, 4); }

    RemoteReceiver receiver;
};

TEST_F(SenderTest, CrcBlocksArePaddedAndChecked) {
    const Text data = randomBytes(200, 21);
    writeFile("up.bin", data);
    attach('C');
    upload("up.bin");

    ASSERT_EQ(receiver.blocks.size(), 2u);
    const Text& second = receiver.blocks[1];
    EXPECT_EQ(second.substr(0, 3), bytes({kSoh, 2, 253}));
    EXPECT_EQ(second.substr(3, 72), data.substr(128));
    EXPECT_EQ(second.substr(75, 56), repeat(kPadding, 56));
    for (const Text& b : receiver.blocks) EXPECT_EQ(blockCrc(b.substr(3)), (BlockCrc{0, 0}));
    EXPECT_EQ(receiver.eots, 1);
    EXPECT_EQ(shown(12, 12).substr(23), " POS: 256");
    EXPECT_EQ(shown(11, 11).substr(22), " SIZE: 200");
    EXPECT_EQ(messages(), block(R"(

     Waiting for remote...
     Sending file, CRC mode
     Transfer completed)"));
    EXPECT_TRUE(tones().empty());
    // No cancel after a confirmed end: EOT is the last byte sent.
    EXPECT_EQ(static_cast<uint8_t>(line().sent().back()), kEot);
}

TEST_F(SenderTest, ChecksumModeSendsOneCheckByteAndPadsToWholeBlocks) {
    const struct {
        std::size_t size;
        std::size_t blocks;
    } cases[] = {{1, 1}, {127, 1}, {128, 1}, {129, 2}, {1024, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        reset();
        const Text data = randomBytes(c.size, static_cast<uint32_t>(c.size));
        writeFile("sum.bin", data);
        receiver = RemoteReceiver{};
        attach(kNak);
        upload("sum.bin");

        ASSERT_EQ(receiver.blocks.size(), c.blocks);
        for (const Text& b : receiver.blocks) {
            EXPECT_EQ(static_cast<uint8_t>(b[131]), blockChecksum(b.substr(3, 128)));
        }
        Text expected = data;
        expected.resize(c.blocks * 128, static_cast<char>(kPadding));
        EXPECT_EQ(dataReceived(), expected);
        EXPECT_EQ(shown(17, 17), "     Sending file, Checksum mode");
        EXPECT_EQ(lastMessage(), "     Transfer completed");
    }
}

TEST_F(SenderTest, AnAnswerWhileTheBlockIsStillLeavingIsIgnored) {
    const Text data = randomBytes(256, 22);
    writeFile("early.bin", data);
    // ACK and NAK as soon as the first byte of each block is out, the real
    // ACK a second after the whole block.
    line().queueReceiveAt(tm().now_us() + 200'000, "C");
    std::size_t count = 0;
    line().setResponder([&](ScriptedLine& l, uint8_t byte) {
        ++count;
        if (count > 266) {
            if (byte == kEot) l.queueReceive(bytes({kAck}));
            return;
        }
        if (count % 133 == 1) l.queueReceive(bytes({kAck, kNak}));
        if (count % 133 == 0) l.queueReceiveAt(tm().now_us() + 1'000'000, bytes({kAck}));
    });
    upload("early.bin");

    const Text sent = line().sent();
    ASSERT_EQ(sent.size(), 2u * 133 + 1);
    EXPECT_EQ(sent.substr(3, 128) + sent.substr(136, 128), data);
    // Block 2 waited for the real ACK.
    const auto& log = line().sentLog();
    EXPECT_GT(log[133].at_us - log[132].at_us, 1'000'000);
    EXPECT_EQ(lastMessage(), "     Transfer completed");
    EXPECT_EQ(shown(14, 14), "    `MESSAGES````````ERRORS: 0``````");
}

TEST_F(SenderTest, TenNaksAreAnsweredWithRepeatsTheEleventhEnds) {
    writeFile("nak.bin", randomBytes(128, 23));
    attach('C');
    receiver.answer = [](int index, const Text&) -> uint8_t { return index < 0 ? kAck : kNak; };
    upload("nak.bin");

    // The block and ten repeats, all the same; no EOT.
    ASSERT_EQ(receiver.blocks.size(), 11u);
    for (const Text& b : receiver.blocks) EXPECT_EQ(b, receiver.blocks[0]);
    EXPECT_EQ(receiver.eots, 0);
    EXPECT_EQ(shown(17, 18), block(R"(
     >> NAK for block 1 <<
     ** Too many errors **)"));
    EXPECT_EQ(shown(14, 14), "    `MESSAGES````````ERRORS: 10`````");
    EXPECT_EQ(tones().size(), 3u);
}

TEST_F(SenderTest, Block256IsNumberedZero) {
    program().uart().comSetBaud(38400);
    const Text data = randomBytes(257 * 128, 24);
    writeFile("many.bin", data);
    attach('C');
    upload("many.bin");

    ASSERT_EQ(receiver.blocks.size(), 257u);
    EXPECT_EQ(receiver.blocks[255].substr(0, 3), bytes({kSoh, 0, 255}));
    EXPECT_EQ(receiver.blocks[256].substr(0, 3), bytes({kSoh, 1, 254}));
    EXPECT_EQ(dataReceived(), data);
    EXPECT_EQ(lastMessage(), "     Transfer completed");
}

TEST_F(SenderTest, EotIsRepeatedOnNakAndSilenceTenTimesAtMost) {
    writeFile("eot.bin", randomBytes(100, 25));
    attach('C');
    // NAK for the first EOT, silence afterwards.
    receiver.answer = [&](int index, const Text&) -> uint8_t {
        if (index >= 0) return kAck;
        return receiver.eots == 1 ? kNak : 0;
    };
    upload("eot.bin");

    EXPECT_EQ(receiver.eots, 10);
    const std::vector<double> eots = sentTimes(kEot);
    ASSERT_EQ(eots.size(), 10u);
    EXPECT_LT(eots[1] - eots[0], 0.1);
    for (std::size_t i = 2; i < eots.size(); ++i) EXPECT_NEAR(eots[i] - eots[i - 1], 6.0, 0.1);
    EXPECT_EQ(lastMessage(), "     Transfer completed");
    // The unconfirmed end sounds the alarm and cancels.
    EXPECT_EQ(tones().size(), 3u);
    const Text sent = line().sent();
    EXPECT_EQ(sent.substr(sent.size() - 4), cans());
}

TEST_F(SenderTest, EmptyFileSendsNoBlock) {
    // NAKs only: the eleventh ends as too many errors; "C" only: time-out.
    for (const uint8_t start : {kNak, kCrcRequest}) {
        SCOPED_TRACE(start);
        reset();
        writeFile("empty.bin", "");
        receiver = RemoteReceiver{};
        receiver.start = start;
        // The receiver repeats its request every 5 s.
        for (int i = 0; i < 14; ++i) {
            line().queueReceiveAt(tm().now_us() + 200'000 + i * 5'000'000LL, bytes({start}));
        }
        upload("empty.bin");
        const Text sent = line().sent();
        EXPECT_EQ(sent, cans());
        EXPECT_EQ(lastMessage(),
                  start == kNak ? "     ** Too many errors **" : "     ** Timeout **");
        EXPECT_TRUE(fileExists("empty.bin"));
    }
}

TEST_F(SenderTest, TwoCansAbortWhateverLiesBetweenThem) {
    writeFile("can.bin", randomBytes(300, 26));
    // One CAN while waiting, "C", then one CAN before the first answer.
    line().queueReceiveAt(tm().now_us() + 200'000, bytes({kCan, 'C'}));
    line().queueReceiveAt(tm().now_us() + 300'000, bytes({kCan}));
    upload("can.bin");
    EXPECT_EQ(lastMessage(), "     ** Abort by remote **");
    // The first block went out; nothing after it but the CANs.
    const Text sent = line().sent();
    EXPECT_EQ(sent.size(), 133u + 4u);
    EXPECT_EQ(sent.substr(133), cans());
}

TEST_F(SenderTest, SilentReceiverTimesOutAfterAMinute) {
    writeFile("quiet.bin", randomBytes(10, 27));
    upload("quiet.bin");
    EXPECT_EQ(messages(), block(R"(

     Waiting for remote...
     >> Remote not responding <<
     ** Timeout **)"));
    EXPECT_NEAR(sentTimes(kCan)[0], 60.0, 1.0);
}

// The sender's waits move the virtual clock over the passes in which
// nothing can change, to the same end at the same time as stepping.
TEST_F(SenderTest, TimeOutsMatchSteppingInAFewWaits) {
    // Silence throughout; a "C" and then silence; the whole file
    // acknowledged and the EOTs unanswered.
    enum class Receiver { Silent, CThenSilent, AckThenSilent };
    for (const Receiver kind : {Receiver::Silent, Receiver::CThenSilent, Receiver::AckThenSilent}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto run = [&](bool stepping) {
            reset();
            tm().lookAtEveryStep(stepping);
            writeFile("quiet.bin", randomBytes(100, 31));
            if (kind != Receiver::Silent) line().queueReceiveAt(tm().now_us() + 2'345'000, "C");
            if (kind == Receiver::AckThenSilent) {
                line().setResponder([](ScriptedLine& l, uint8_t) {
                    if (l.sent().size() == 133) l.queueReceive(bytes({kAck}));
                });
            }
            upload("quiet.bin");
            return outcome();
        };
        const Outcome stepped = run(true);
        expectSameInFewerWaits(run(false), stepped);
    }
}

// A receiver that acknowledges the end of the file and hangs up at once:
// the ACK is in the ring when the carrier goes, and completes the upload.
TEST_F(SenderTest, AFinalAckBeforeTheHangUpCompletes) {
    // However long the receiver takes to answer the EOT.
    for (const int64_t delay_us : {0, 1'000, 3'000, 7'000, 20'000, 100'000, 1'000'000}) {
        SCOPED_TRACE(delay_us);
        reset();
        writeFile("last.bin", randomBytes(200, 29));
        line().queueReceiveAt(tm().now_us() + 200'000, "C");
        line().setResponder([&](ScriptedLine& l, uint8_t byte) {
            if (l.sent().size() % 133 == 0) l.queueReceive(bytes({kAck}));
            // The EOT after the two blocks (the data may hold 4s too).
            if (byte == kEot && l.sent().size() == 2 * 133 + 1) {
                l.queueReceiveAt(tm().now_us() + delay_us, bytes({kAck}));
                l.hangUpWhenDrained();
            }
        });
        upload("last.bin");
        EXPECT_EQ(lastMessage(), "     Transfer completed");
    }
}

TEST_F(SenderTest, CarrierLossAndEscEndAtOnce) {
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc);
        reset();
        writeFile("stop.bin", randomBytes(1000, 28));
        receiver = RemoteReceiver{};
        receiver.answer = [&](int index, const Text&) -> uint8_t {
            if (index == 2) {
                if (esc) {
                    tm().pressKey("\x1b");
                } else {
                    line().setCarrier(false);
                }
            }
            return kAck;
        };
        attach('C');
        upload("stop.bin");
        EXPECT_EQ(lastMessage(), esc ? "     ** Abort at console **" : "     ** Carrier lost **");
        EXPECT_LE(receiver.blocks.size(), 4u);
        // An upload never deletes its file.
        EXPECT_EQ(readFile("stop.bin").size(), 1000u);
    }
}

}  // namespace
}  // namespace kestrel::test
