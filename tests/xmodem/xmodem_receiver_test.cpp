// The receiver against scripted senders on the virtual clock: what it puts
// on the line, what the file holds, what the window says.

#include <gtest/gtest.h>

#include "remote_peers.h"
#include "support/screen_text.h"
#include "support/wait_log.h"
#include "xmodem_fixture.h"

namespace kestrel::test {
namespace {

using namespace xmodem;

class ReceiverTest : public XmodemFixture {
  protected:
    // The file cut into wire blocks of the given header and check.
    static std::vector<Text> blocksOf(const Text& data, uint8_t header, bool crc) {
        const std::size_t length = header == kStx ? 1024 : 128;
        std::vector<Text> blocks;
        for (std::size_t at = 0; at < data.size(); at += length) {
            blocks.push_back(wireBlock(header, static_cast<int>(blocks.size()) + 1,
                                       data.substr(at, length), crc));
        }
        return blocks;
    }
    static Text padded(const Text& data, std::size_t length) {
        Text result = data;
        result.resize((data.size() + length - 1) / length * length, static_cast<char>(kPadding));
        return result;
    }
    static Text cans() { return repeat(kCan, 4); }

    RemoteSender sender;
};

TEST_F(ReceiverTest, CrcDownloadAcknowledgesEachBlockAndConfirmsTheEnd) {
    const Text data = randomBytes(300, 1);
    sender.blocks = blocksOf(data, kSoh, true);
    sender.attach(line());
    download("got.bin");

    EXPECT_EQ(readFile("got.bin"), padded(data, 128));
    EXPECT_EQ(line().sent(), bytes({'C', kAck, kAck, kAck, kNak, kAck}));
    EXPECT_EQ(messages(), block(R"(

     Initiating transfer...
     Recieving file, CRC mode
     Transfer completed)"));
    EXPECT_TRUE(tones().empty());
    EXPECT_EQ(shown(12, 12).substr(24), "POS: 384");
}

TEST_F(ReceiverTest, SenderIgnoringCGetsThreePollsThenChecksumNaks) {
    const Text data = randomBytes(200, 2);
    sender.blocks = blocksOf(data, kSoh, false);
    sender.ignoresC = true;
    sender.attach(line());
    download("sum.bin");

    EXPECT_EQ(readFile("sum.bin"), padded(data, 128));
    const std::vector<double> polls = sentTimes('C');
    ASSERT_EQ(polls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(polls[i], 10.0 * static_cast<double>(i), 0.1);
    ASSERT_FALSE(sentTimes(kNak).empty());
    EXPECT_NEAR(sentTimes(kNak)[0], 30.0, 0.2);
    EXPECT_EQ(line().sent(), bytes({'C', 'C', 'C', kNak, kAck, kAck, kNak, kAck}));
    EXPECT_EQ(shown(16, 17), block(R"(
     Checksum mode
     Recieving file, Checksum mode)"));
}

TEST_F(ReceiverTest, SenderAnsweringCWithChecksumBlocksIsRecognisedAtBlockOne) {
    const Text data = randomBytes(256 + 10, 3);
    sender.blocks = blocksOf(data, kSoh, false);
    sender.attach(line());
    download("late.bin");

    EXPECT_EQ(readFile("late.bin"), padded(data, 128));
    // One "C"; the first block waits 10 s for a 133rd byte, then counts as a
    // checksum block; the later ones are answered at once.
    EXPECT_EQ(line().sent(), bytes({'C', kAck, kAck, kAck, kNak, kAck}));
    const std::vector<double> acks = sentTimes(kAck);
    ASSERT_GE(acks.size(), 2u);
    EXPECT_NEAR(acks[0], 10.0 + 132 / 240.0, 0.1);
    EXPECT_LT(acks[1] - acks[0], 1.0);
    EXPECT_EQ(messages(), block(R"(
     Initiating transfer...
     Recieving file, CRC mode
     Checksum mode
     Transfer completed)"));
}

TEST_F(ReceiverTest, OneKilobyteBlocksInCrcModeAreAppendedWhole) {
    const Text data = randomBytes(2048 + 100, 4);
    sender.blocks = blocksOf(data.substr(0, 2048), kStx, true);
    sender.blocks.push_back(wireBlock(kSoh, 3, data.substr(2048), true));
    sender.attach(line());
    download("big.bin");

    EXPECT_EQ(readFile("big.bin"), padded(data, 128));
    EXPECT_EQ(lastMessage(), "     Transfer completed");
}

TEST_F(ReceiverTest, SilentRemoteTimesOutAfterSixtySecondsOfPolls) {
    download("none.bin");

    EXPECT_EQ(line().sent(), bytes({'C', 'C', 'C', kNak, kNak, kNak}) + cans());
    const std::vector<double> naks = sentTimes(kNak);
    ASSERT_EQ(naks.size(), 3u);
    EXPECT_NEAR(naks[0], 30.0, 0.1);
    EXPECT_NEAR(naks[2], 50.0, 0.1);
    const std::vector<double> can = sentTimes(kCan);
    EXPECT_NEAR(can[0], 60.0, 1.0);
    EXPECT_EQ(messages(), block(R"(
     Initiating transfer...
     Checksum mode
     >> Remote not responding <<
     ** Timeout **)"));
    EXPECT_EQ(shown(14, 14), "    `MESSAGES````````ERRORS: 1``````");
    EXPECT_FALSE(fileExists("none.bin"));
    ASSERT_EQ(tones().size(), 3u);
    EXPECT_EQ(tones()[0].freq_hz, 300);
    EXPECT_EQ(tones()[1].freq_hz, 450);
    EXPECT_EQ(tones()[2].freq_hz, 600);
}

// The receiver's waits let the virtual clock move over the passes in which
// nothing can change: the same bytes at the same times, the same screen,
// in a small part of the waits that stepping through every hundredth takes.
TEST_F(ReceiverTest, TimeOutsMatchSteppingInAFewWaits) {
    // Silence throughout; or one good block at 25.3 s, then silence.
    for (const bool oneBlock : {false, true}) {
        SCOPED_TRACE(oneBlock);
        auto run = [&](bool stepping) {
            reset();
            tm().lookAtEveryStep(stepping);
            if (oneBlock) {
                line().queueReceiveAt(tm().now_us() + 25'300'000,
                                      wireBlock(kSoh, 1, randomBytes(128, 9), false));
            }
            download("quiet.bin");
            return outcome();
        };
        const Outcome stepped = run(true);
        expectSameInFewerWaits(run(false), stepped);
        EXPECT_EQ(lastMessage(), "     ** Timeout **");
    }
}

// A spoilt block, then silence: the receiver reads the line until it is
// quiet before its NAK, asks again until it gives up, and at the end waits
// for a quiet line before its CANs. Each stretch with nothing on the line
// takes a few waits where stepping takes one for every hundredth, and the
// transfer ends the same.
TEST_F(ReceiverTest, QuietStretchesTakeAFewWaits) {
    struct Run {
        Outcome outcome;
        uint64_t quietWaits;
    };
    auto run = [&](bool stepping) {
        reset();
        tm().lookAtEveryStep(stepping);
        Text spoilt = wireBlock(kSoh, 1, randomBytes(128, 9), true);
        spoilt.back() = static_cast<char>(spoilt.back() ^ 0x55);
        line().queueReceiveAt(tm().now_us() + 2'000'000, spoilt);
        WaitLog log(tm());
        download("spoilt.bin");
        return Run{outcome(), log.mostWaitsBetweenBytes()};
    };
    const Run stepped = run(true);
    const Run skipped = run(false);
    expectSameInFewerWaits(skipped.outcome, stepped.outcome);
    EXPECT_EQ(lastMessage(), "     ** Timeout **");
    EXPECT_GT(stepped.quietWaits, 50u);
    EXPECT_LE(skipped.quietWaits, 40u);
}

// Full speed takes the character time away, not the program's own timing:
// the polls, the NAKs and the time-out of a silent sender, or of one that
// sends a block at 25.3 s and then nothing, come as they come at 2400
// bit/s, to the hundredth (the program's clock) and the character time a
// byte spends in the shift register there. Times count from the last byte
// before the silence: the first poll, or the block's ACK (which the block's
// own 0.55 s on the line delays at 2400 bit/s); the bytes of a burst (the
// CANs at the end) follow the first one a character time apart at 2400.
TEST_F(ReceiverTest, TimeOutsKeepTheirLengthAtFullSpeed) {
    const int64_t slack_us = 10'000 + 10'000'000 / 2400 + 1;
    for (const bool oneBlock : {false, true}) {
        SCOPED_TRACE(oneBlock);
        struct Run {
            Outcome outcome;
            std::string messages;
            bool fullSpeed = false;
        };
        auto run = [&](const std::string& speed) {
            reset(speed);
            if (oneBlock) {
                line().queueReceiveAt(tm().now_us() + 25'300'000,
                                      wireBlock(kSoh, 1, randomBytes(128, 9), false));
            }
            download("quiet.bin");
            return Run{outcome(), messages(), tm().uart().fullSpeed()};
        };
        const Run paced = run("B2400");
        const Run full = run("Bfull");
        ASSERT_FALSE(paced.fullSpeed);
        ASSERT_TRUE(full.fullSpeed);
        EXPECT_EQ(full.messages, paced.messages);
        EXPECT_EQ(lastMessage(), "     ** Timeout **");
        EXPECT_EQ(full.outcome.tones, paced.outcome.tones);

        const auto& sentFull = full.outcome.sent;
        const auto& sentPaced = paced.outcome.sent;
        ASSERT_EQ(sentFull.size(), sentPaced.size());
        std::size_t from = 0;
        while (oneBlock && from < sentPaced.size() && sentPaced[from].second != kAck) ++from;
        ASSERT_LT(from, sentPaced.size());
        const int64_t fullFrom_us = sentFull[from].first;
        const int64_t pacedFrom_us = sentPaced[from].first;
        int compared = 0;
        for (std::size_t i = 0; i < sentFull.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sentFull[i].second, sentPaced[i].second);
            const bool burstStart =
                i > from && sentPaced[i].first - sentPaced[i - 1].first > 500'000;
            if (!burstStart) continue;
            ++compared;
            EXPECT_NEAR(static_cast<double>(sentFull[i].first - fullFrom_us),
                        static_cast<double>(sentPaced[i].first - pacedFrom_us),
                        static_cast<double>(slack_us));
        }
        EXPECT_GE(compared, 4);  // the waits after the last byte before the silence
        EXPECT_NEAR(static_cast<double>(full.outcome.took_us - fullFrom_us),
                    static_cast<double>(paced.outcome.took_us - pacedFrom_us),
                    static_cast<double>(slack_us));
        // A minute of polls still costs the clock few waits.
        EXPECT_LT(full.outcome.waits, 400u);
    }
}

TEST_F(ReceiverTest, RepeatedBlockIsAcknowledgedNotWrittenAndTheEleventhEnds) {
    const Text data = randomBytes(256, 5);
    const std::vector<Text> blocks = blocksOf(data, kSoh, true);
    sender.blocks = {blocks[0], blocks[0], blocks[1]};
    sender.attach(line());
    download("dup.bin");
    EXPECT_EQ(readFile("dup.bin"), data);
    EXPECT_EQ(shown(17, 17), "     >> Duplicate block 2 <<");

    reset();
    RemoteSender again;
    again.blocks.assign(12, blocks[0]);
    again.attach(line());
    download("dup11.bin");
    EXPECT_EQ(readFile("dup11.bin"), data.substr(0, 128));
    EXPECT_EQ(lastMessage(), "     ** Too many duplicate blocks *");
    // The first block and ten repeats are acknowledged, the eleventh is not.
    EXPECT_EQ(line().sent(), bytes({'C'}) + repeat(kAck, 11) + cans());
}

struct Corruption {
    const char* name;
    std::function<void(Text&)> spoil;
};

class BadBlockTest : public ReceiverTest, public ::testing::WithParamInterface<Corruption> {};

TEST_P(BadBlockTest, IsNakedAfterThePurgeAndTheRepeatAccepted) {
    const Text data = randomBytes(256, 6);
    sender.blocks = blocksOf(data, kSoh, true);
    sender.alter = [&](std::size_t index, int attempt, Text& wire) {
        if (index == 1 && attempt == 0) GetParam().spoil(wire);
    };
    sender.attach(line());
    download("bad.bin");

    EXPECT_EQ(readFile("bad.bin"), data);
    EXPECT_EQ(line().sent(), bytes({'C', kAck, kNak, kAck, kNak, kAck}));
    EXPECT_EQ(shown(17, 17), "     >> NAK for block 2 <<");
    EXPECT_EQ(shown(14, 14), "    `MESSAGES````````ERRORS: 1``````");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadBlockTest,
    ::testing::Values(
        // Number and complement that do not add up, the check field intact.
        Corruption{"Complement", [](Text& w) { w[2] = static_cast<char>(w[2] ^ 1); }},
        Corruption{"DataBit", [](Text& w) { w[40] = static_cast<char>(w[40] ^ 0x10); }},
        Corruption{"CrcLow", [](Text& w) { w[132] = static_cast<char>(w[132] ^ 0x80); }},
        Corruption{"Header", [](Text& w) { w[0] = 0x05; }},
        // A good block with a number neither awaited nor the previous one.
        Corruption{"WrongNumber", [](Text& w) { w = wireBlock(kSoh, 7, w.substr(3, 128), true); }},
        // A block short by one byte is NAKed after 10 s of silence.
        Corruption{"Short", [](Text& w) { w.pop_back(); }}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(ReceiverTest, TenBadBlocksInARowAreToleratedTheEleventhEnds) {
    for (const int bad : {10, 11}) {
        SCOPED_TRACE(bad);
        if (bad == 11) {
            reset();
        }
        RemoteSender remote;
        remote.blocks = blocksOf(randomBytes(128, 7), kSoh, true);
        remote.alter = [&](std::size_t, int attempt, Text& wire) {
            if (attempt < bad) wire[50] = static_cast<char>(wire[50] ^ 1);
        };
        remote.attach(line());
        download("errors.bin");
        const Text sent = line().sent();
        if (bad == 10) {
            EXPECT_EQ(sent, bytes({'C'}) + repeat(kNak, 10) + bytes({kAck, kNak, kAck}));
            EXPECT_EQ(lastMessage(), "     Transfer completed");
        } else {
            // No NAK follows the eleventh bad block.
            EXPECT_EQ(sent, bytes({'C'}) + repeat(kNak, 10) + cans());
            EXPECT_EQ(shown(17, 18), block(R"(
     >> NAK for block 1 <<
     ** Too many errors **)"));
            EXPECT_FALSE(fileExists("errors.bin"));
        }
    }
}

TEST_F(ReceiverTest, NoiseThatNeverPausesEndsAsNonStopGarbage) {
    sender.blocks = blocksOf(randomBytes(128, 8), kSoh, true);
    sender.alter = [&](std::size_t, int, Text& wire) {
        wire[9] = static_cast<char>(wire[9] ^ 1);
        // 30 s of noise at 2400 bps behind the bad block, no CAN in it.
        Text noise = randomBytes(7200, 9);
        for (char& c : noise) {
            if (c == static_cast<char>(kCan)) c = 'x';
        }
        wire += noise;
    };
    sender.attach(line());
    download("noise.bin");

    EXPECT_EQ(line().sent(), bytes({'C'}) + cans());
    EXPECT_EQ(lastMessage(), "     ** Non-stop garbage **");
    // The block takes 0.55 s, then 10 s of purge.
    EXPECT_NEAR(sentTimes(kCan)[0], 10.6, 0.7);
}

TEST_F(ReceiverTest, TwoCansEndTheTransferAsAbortByRemote) {
    const Text good = wireBlock(kSoh, 1, randomBytes(128, 10), true);
    const Text can = bytes({kCan});
    const struct {
        const char* name;
        std::vector<Text> blocks;
    } cases[] = {
        // Phase A: any two CANs, not adjacent.
        {"waiting", {can + "z" + can}},
        // CAN CAN where the next block would start.
        {"block start", {good, can + can}},
        // A bad block, then noise ending in CAN, then CAN: a pair split
        // across two reads of the purge.
        {"purge", {good.substr(0, 60) + "?" + good.substr(61) + "ab" + can + can}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        RemoteSender remote;
        remote.blocks = c.blocks;
        remote.attach(line());
        download("can.bin");
        EXPECT_EQ(lastMessage(), "     ** Abort by remote **");
        const Text sent = line().sent();
        EXPECT_EQ(sent.substr(sent.size() - 4), cans());
    }
}

// During the purge after a bad block, one read that ends in a CAN and the
// next that starts with one are a CAN pair: the sender has cancelled.
TEST_F(ReceiverTest, ACanPairSplitAcrossTwoPurgeReadsAborts) {
    Text bad = wireBlock(kSoh, 1, randomBytes(128, 13), true);
    bad[60] = static_cast<char>(bad[60] ^ 1);
    bool answered = false;
    line().setResponder([&](ScriptedLine& l, uint8_t byte) {
        if (byte != 'C' || answered) return;
        answered = true;
        // The block and "ab" CAN take 0.57 s at 2400 bit/s; the second CAN
        // follows 0.2 s later, well inside the purge's quiet time.
        l.queueReceive(bad + "ab" + bytes({kCan}));
        l.queueReceiveAt(tm().now_us() + 770'000, bytes({kCan}));
    });
    download("split.bin");
    EXPECT_EQ(lastMessage(), "     ** Abort by remote **");
    EXPECT_EQ(line().sent().find(static_cast<char>(kNak)), Text::npos);
}

TEST_F(ReceiverTest, TwoEotsBeforeAnyBlockLeaveNoFile) {
    sender.attach(line());  // no blocks: EOT at once, and again on NAK
    download("empty.bin");

    EXPECT_EQ(line().sent(), bytes({'C', kNak, kAck}) + cans());
    EXPECT_EQ(lastMessage(), "     Empty file recieved");
    EXPECT_FALSE(fileExists("empty.bin"));
    EXPECT_EQ(tones().size(), 3u);
}

TEST_F(ReceiverTest, UnansweredEndOfFileGetsTenNaksThenAnAck) {
    sender.blocks = blocksOf(randomBytes(128, 11), kSoh, true);
    sender.silentAfterEot = true;
    sender.attach(line());
    download("eot.bin");

    EXPECT_EQ(line().sent(), bytes({'C', kAck}) + repeat(kNak, 10) + bytes({kAck}) + cans());
    const std::vector<double> naks = sentTimes(kNak);
    ASSERT_EQ(naks.size(), 10u);
    for (std::size_t i = 1; i < naks.size(); ++i) EXPECT_NEAR(naks[i] - naks[i - 1], 6.0, 0.1);
    EXPECT_EQ(lastMessage(), "     Transfer completed");
    EXPECT_EQ(readFile("eot.bin").size(), 128u);
}

TEST_F(ReceiverTest, Block256CarriesNumberZero) {
    program().uart().comSetBaud(38400);
    const Text data = randomBytes(257 * 128, 12);
    sender.blocks = blocksOf(data, kSoh, true);
    ASSERT_EQ(static_cast<uint8_t>(sender.blocks[255][1]), 0);
    sender.attach(line());
    download("many.bin");
    EXPECT_EQ(readFile("many.bin"), data);
    EXPECT_EQ(lastMessage(), "     Transfer completed");

    // Block 255 again (its ACK was lost) while 256, number 0, is awaited:
    // a duplicate, acknowledged and not written twice.
    reset();
    program().uart().comSetBaud(38400);
    RemoteSender again;
    again.blocks = blocksOf(data, kSoh, true);
    again.blocks.insert(again.blocks.begin() + 255, again.blocks[254]);
    again.attach(line());
    download("again.bin");
    EXPECT_EQ(readFile("again.bin"), data);
    EXPECT_EQ(lastMessage(), "     Transfer completed");
    // Every block and the repeat acknowledged, before the end-of-file steps.
    EXPECT_EQ(line().sent().substr(0, 259), bytes({'C'}) + repeat(kAck, 258));
}

TEST_F(ReceiverTest, CarrierLossEndsTheTransferAndKeepsTheBlocks) {
    // During the blocks: -11. During the end of file: the unconfirmed end,
    // then the carrier message.
    for (const bool atEot : {false, true}) {
        SCOPED_TRACE(atEot);
        reset();
        RemoteSender remote;
        remote.blocks = blocksOf(randomBytes(256, 13), kSoh, true);
        remote.silentAfterEot = true;
        // After the first block's ACK, or after the NAK to the first EOT.
        remote.onSent = [&](uint8_t byte) {
            if (byte == (atEot ? kNak : kAck)) line().setCarrier(false);
        };
        remote.attach(line());
        download("drop.bin");
        EXPECT_EQ(readFile("drop.bin").size(), atEot ? 256u : 128u);
        if (atEot) {
            EXPECT_EQ(shown(17, 18), block(R"(
     Transfer completed
     ** Carrier lost **)"));
        } else {
            EXPECT_EQ(lastMessage(), "     ** Carrier lost **");
        }
        const Text sent = line().sent();
        EXPECT_EQ(sent.substr(sent.size() - 4), cans());
    }
}

TEST_F(ReceiverTest, EscAbortsKeepingOnlyWrittenBlocks) {
    for (const int afterAcks : {0, 2}) {
        SCOPED_TRACE(afterAcks);
        reset();
        RemoteSender remote;
        remote.blocks = blocksOf(randomBytes(128 * 4, 14), kSoh, true);
        int acks = 0;
        remote.onSent = [&](uint8_t byte) {
            if ((afterAcks == 0 && byte == 'C') || (byte == kAck && ++acks == afterAcks)) {
                tm().pressKey("\x1b");
            }
        };
        remote.attach(line());
        download("esc.bin");
        EXPECT_EQ(lastMessage(), "     ** Abort at console **");
        if (afterAcks == 0) {
            EXPECT_FALSE(fileExists("esc.bin"));
        } else {
            EXPECT_EQ(readFile("esc.bin").size(), 256u);
        }
    }
}

TEST_F(ReceiverTest, FailedWriteEndsAsAFailureAndKeepsWhatWasWritten) {
    const Text data = randomBytes(128 * 5, 15);
    sender.blocks = blocksOf(data, kSoh, true);
    sender.attach(line());
    dos().failWriteAfter = 3;
    download("full.bin");

    // Two blocks and the half of the third that reached the disk.
    EXPECT_EQ(readFile("full.bin"), data.substr(0, 256 + 64));
    EXPECT_EQ(lastMessage(), "     ** Cannot write the file **");
    EXPECT_EQ(messages().find("Transfer completed"), std::string::npos);
    EXPECT_EQ(line().sent(), bytes({'C', kAck, kAck, kAck}) + cans());
    EXPECT_EQ(tones().size(), 3u);
}

}  // namespace
}  // namespace kestrel::test
