// The ZMODEM upload on the virtual clock against a small scripted receiver:
// one that asks again (ZRPOS) many times gets the whole file while it keeps
// moving on, one that gets no further ends the upload; positions out of
// range stay within the file; a receiver asking for ESCCTL gets every
// control byte escaped; on a slow line a ZRPOS or Esc is acted on within
// about a subpacket; receivers that never answer to the point, and a file
// that got shorter, end the upload.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "download_rig.h"
#include "program/program.h"
#include "program_rig.h"
#include "support/peer_support.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"
#include "transfer_menu/batch_transfer.h"
#include "zmodem/zmodem_codes.h"
#include "zmodem/zmodem_frames.h"
#include "zmodem/zmodem_link.h"

namespace kestrel::test {
namespace {

using namespace zmodem;

constexpr int64_t kTenMinutes_us = 600'000'000;

// Answers the terminal's sender as rz does: ZRINIT, ZRPOS 0 for the file,
// the data taken while it comes for the position reached (a ZRPOS for that
// position when a ZDATA or ZEOF is elsewhere), ZACK for ZCRCW and ZCRCQ,
// ZRINIT after a good ZEOF, ZFIN and "OO" at the end. The hooks make it ask
// again or misbehave.
class ScriptedReceiver {
  public:
    uint8_t flags = kCanFdx | kCanOvio | kCanFc32;
    uint16_t buffer = 0;  // the receive buffer ZRINIT gives; 0: none
    // The position the first ZRPOS asks for (the file's offer answered).
    uint32_t firstAsk = 0;
    // After each subpacket taken: may ask again (ask()) or do anything else.
    std::function<void(ScriptedReceiver&, ScriptedLine&)> afterData;
    // After each byte heard, the same.
    std::function<void(ScriptedReceiver&, ScriptedLine&)> afterByte;
    // The file's offer (ZFILE) came; true when it was answered here.
    std::function<bool(ScriptedLine&)> onOffer;
    // ZFIN came; true when it was answered here.
    std::function<bool(ScriptedLine&)> onFin;

    // ZACKs not sent when due.
    int dropZacks = 0;

    Text received;
    // The position of every ZDATA and ZEOF header the terminal sent.
    std::vector<uint32_t> positionsSent;
    int subpackets = 0;  // data subpackets taken
    int emptySubpackets = 0;
    int asks = 0;             // ZRPOS sent
    std::size_t lastAsk = 0;  // the position the last one asked for

    void attach(ScriptedLine& line) {
        line.setResponder([this](ScriptedLine& l, uint8_t byte) { heard(l, byte); });
    }
    void ask(ScriptedLine& line, uint32_t position) {
        ++asks;
        lastAsk = position;
        line.queueReceive(writer_.hexHeader(Header::at(kZrpos, position)));
        reader_.skipData();
        awaitingZdata_ = true;
        if (position <= received.size()) received.resize(position);
    }
    void zack(ScriptedLine& line, uint32_t position) {
        line.queueReceive(writer_.hexHeader(Header::at(kZack, position)));
    }
    // `header` every two seconds for ten minutes from now (once).
    void repeat(ScriptedLine& line, const Header& header) {
        if (repeating_) return;
        repeating_ = true;
        const int64_t now_us = line.sentLog().back().at_us;
        for (int64_t at_us = 2'000'000; at_us <= kTenMinutes_us; at_us += 2'000'000) {
            line.queueReceiveAt(now_us + at_us, writer_.hexHeader(header));
        }
    }
    Header zrinit() const {
        Header header = Header::flags(kZrinit, flags);
        header.bytes[0] = static_cast<uint8_t>(buffer & 0xFF);
        header.bytes[1] = static_cast<uint8_t>(buffer >> 8);
        return header;
    }

  private:
    void heard(ScriptedLine& line, uint8_t byte) {
        take(line, byte);
        if (afterByte) afterByte(*this, line);
    }

    void take(ScriptedLine& line, uint8_t byte) {
        const FrameReader::Event event = reader_.feed(byte);
        if (event == FrameReader::Event::Header) {
            const Header& header = reader_.header();
            switch (header.type) {
                case kZrqinit:
                    line.queueReceive(writer_.hexHeader(zrinit()));
                    break;
                case kZfile:
                    inFileInfo_ = true;
                    break;
                case kZdata:
                    positionsSent.push_back(header.position());
                    if (header.position() == received.size()) {
                        awaitingZdata_ = false;
                    } else {
                        ask(line, static_cast<uint32_t>(received.size()));
                    }
                    break;
                case kZeof:
                    positionsSent.push_back(header.position());
                    if (header.position() == received.size()) {
                        line.queueReceive(writer_.hexHeader(zrinit()));
                    } else if (!awaitingZdata_) {
                        ask(line, static_cast<uint32_t>(received.size()));
                    }
                    break;
                case kZfin:
                    if (!onFin || !onFin(line)) {
                        line.queueReceive(writer_.hexHeader(Header::at(kZfin, 0)) + "OO");
                    }
                    break;
                default:
                    break;
            }
        } else if (event == FrameReader::Event::Data) {
            if (inFileInfo_) {
                inFileInfo_ = false;
                if (!onOffer || !onOffer(line)) ask(line, firstAsk);
                return;
            }
            if (awaitingZdata_) return;
            ++subpackets;
            if (reader_.data().empty()) ++emptySubpackets;
            received += reader_.data();
            if (afterData) afterData(*this, line);
            const uint8_t end = reader_.frameEnd();
            if (!awaitingZdata_ && (end == kZcrcw || end == kZcrcq)) {
                if (dropZacks > 0) {
                    --dropZacks;
                } else {
                    zack(line, static_cast<uint32_t>(received.size()));
                }
            }
        }
    }

    bool inFileInfo_ = false;
    bool awaitingZdata_ = true;
    bool repeating_ = false;
    FrameWriter writer_;
    FrameReader reader_;
};

class ZmodemUpload : public ProgramRig {
  protected:
    BatchWindow& window() { return program_->batch().window(); }
    void upload(const std::string& name) {
        program_->batch().upload(UploadProtocol::Zmodem, {name});
        ASSERT_EQ(window().finishes(), 1);
    }
    std::string messageLog() {
        std::string log;
        for (const Text& m : window().messages()) log += m + "\n";
        return log;
    }
};

// Asks for the data again `times` times (after the first ZRPOS), each 100
// bytes further on, or with `stuck` always from byte 100.
std::function<void(ScriptedReceiver&, ScriptedLine&)> askAgain(int times, bool stuck) {
    constexpr std::size_t kStep = 100;
    return [=](ScriptedReceiver& r, ScriptedLine& line) {
        // Inside the subpacket just taken, so every request is one.
        const std::size_t at = stuck ? kStep : r.lastAsk + kStep;
        if (r.asks <= times && r.received.size() > at) r.ask(line, static_cast<uint32_t>(at));
    };
}

// Asks for 1024 and 0 in turn, `times` times.
std::function<void(ScriptedReceiver&, ScriptedLine&)> askBackAndForth(int times) {
    return [=](ScriptedReceiver& r, ScriptedLine& line) {
        if (r.asks <= times && r.received.size() > 1124) r.ask(line, r.asks % 2 == 0 ? 0 : 1024);
    };
}

struct AskCase {
    const char* name;
    std::function<void(ScriptedReceiver&, ScriptedLine&)> afterData;
    const char* lastMessage;
};

class ZmodemUploadAskedAgain : public ZmodemUpload,
                               public ::testing::WithParamInterface<AskCase> {};

TEST_P(ZmodemUploadAskedAgain, GivesUpOnlyOnAReceiverThatMakesNoProgress) {
    const AskCase& c = GetParam();
    const Text data = patterned(8000);
    ScratchDir::write(dir_ / "up.bin", data);
    ScriptedReceiver receiver;
    receiver.afterData = c.afterData;
    receiver.attach(tm_.line());
    upload("up.bin");
    EXPECT_EQ(window().lastMessage(), c.lastMessage) << messageLog();
    if (std::string(c.lastMessage) == "Transfer completed") {
        EXPECT_EQ(receiver.received, data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, ZmodemUploadAskedAgain,
    ::testing::Values(
        // Far more requests in all than the sender allows in a row.
        AskCase{"moving_on", askAgain(45, false), "Transfer completed"},
        AskCase{"stuck_thirty_times", askAgain(30, true), "Transfer completed"},
        AskCase{"stuck_once_more", askAgain(31, true), "** Too many errors **"},
        // Every other request is further on, but never further than before.
        AskCase{"back_and_forth", askBackAndForth(2000), "** Too many errors **"}),
    [](const ::testing::TestParamInfo<AskCase>& tested) { return std::string(tested.param.name); });

struct RangeCase {
    const char* name;
    std::function<void(ScriptedReceiver&)> misbehave;
};

class ZmodemUploadOutOfRange : public ZmodemUpload,
                               public ::testing::WithParamInterface<RangeCase> {};

// A position beyond the file (beyond 2^31 - 1 even) is its end: the
// sender never sends or shows a place outside the file, and goes on from
// where the receiver asks next.
TEST_P(ZmodemUploadOutOfRange, StaysWithinTheFile) {
    const Text data = patterned(8000);
    ScratchDir::write(dir_ / "up.bin", data);
    ScriptedReceiver receiver;
    GetParam().misbehave(receiver);
    receiver.attach(tm_.line());
    upload("up.bin");
    EXPECT_EQ(window().lastMessage(), "Transfer completed") << messageLog();
    EXPECT_EQ(receiver.received, data);
    for (const uint32_t position : receiver.positionsSent) EXPECT_LE(position, data.size());
    EXPECT_EQ(messageLog().find('-'), std::string::npos) << messageLog();
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ZmodemUploadOutOfRange,
    ::testing::Values(RangeCase{"zrpos_for_the_offer",
                                [](ScriptedReceiver& r) { r.firstAsk = 0x80000000u; }},
                      RangeCase{"zrpos_in_the_stream",
                                [](ScriptedReceiver& r) {
                                    r.afterData = [](ScriptedReceiver& self, ScriptedLine& line) {
                                        if (self.asks == 1 && self.received.size() >= 2048) {
                                            self.ask(line, 0x80000000u);
                                        }
                                    };
                                }},
                      // With a receive buffer the sender waits for ZACKs; one beyond what
                      // was sent, and then a ZACK that does not come, sends it back to
                      // where the receiver is, not to the place that ZACK named.
                      RangeCase{"zack_beyond_what_was_sent",
                                [](ScriptedReceiver& r) {
                                    r.buffer = 4096;
                                    r.dropZacks = 1;
                                    r.afterData = [](ScriptedReceiver& self, ScriptedLine& line) {
                                        if (self.subpackets == 1) self.zack(line, 0x7FFFFFFFu);
                                    };
                                }}),
    [](const ::testing::TestParamInfo<RangeCase>& tested) {
        return std::string(tested.param.name);
    });

TEST_F(ZmodemUpload, AReceiverAskingForEscctlGetsEveryControlByteEscaped) {
    const Text data = patterned(5000);
    ScratchDir::write(dir_ / "up.bin", data);
    ScriptedReceiver receiver;
    receiver.flags |= kEscCtl;
    receiver.attach(tm_.line());
    upload("up.bin");
    ASSERT_EQ(window().lastMessage(), "Transfer completed") << messageLog();
    EXPECT_EQ(receiver.received, data);
    // Hex headers are printable but for their CR, LF and XON ending, and a
    // ZCRCW subpacket is followed by a bare XON, as lrzsz sends them; every
    // other control byte sent is ZDLE-escaped.
    const Text& sent = tm_.line().sent();
    ASSERT_EQ(sent.substr(0, 3), "rz\r");
    Text rest = sent.substr(3);
    const Text hexStart =
        "**\x18"
        "B";
    for (std::size_t at = rest.find(hexStart); at != Text::npos; at = rest.find(hexStart, at)) {
        std::size_t end = at + hexStart.size() + 14;
        ASSERT_LE(end + 2, rest.size());
        ASSERT_EQ(rest.substr(end, 2), "\r\x8a");
        end += 2;
        if (end < rest.size() && rest[end] == '\x11') ++end;
        rest.erase(at, end - at);
    }
    const auto control = [](char c) { return (static_cast<uint8_t>(c) & 0x60) == 0; };
    std::size_t bare = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (static_cast<uint8_t>(rest[i]) != kZdle) {
            if (control(rest[i])) ++bare;
            continue;
        }
        if (++i < rest.size() && static_cast<uint8_t>(rest[i]) == kZcrcw) {
            // Its CRC-32, then the XON.
            for (int n = 0; n < 4 && ++i < rest.size(); ++n) {
                if (static_cast<uint8_t>(rest[i]) == kZdle) {
                    ++i;
                } else if (control(rest[i])) {
                    ++bare;
                }
            }
            if (i + 1 < rest.size() && static_cast<uint8_t>(rest[i + 1]) == kXon) ++i;
        }
    }
    EXPECT_EQ(bare, 0u);
}

// The time one 1024-byte subpacket takes on a 2400 bit/s line.
constexpr int64_t kSubpacketAt2400_us = 1030LL * 10 * 1'000'000 / 2400;

class ZmodemUploadAt2400 : public ZmodemUpload, public ::testing::WithParamInterface<std::size_t> {
  protected:
    void SetUp() override {
        ZmodemUpload::SetUp();
        setLineRate(*program_, 2400);
        ScratchDir::write(dir_ / "up.bin", data_);
    }
    // When the byte at `index` of what the terminal sent left it.
    int64_t sentAt(std::size_t index) { return tm_.line().sentLog().at(index).at_us; }
    Text data_ = patterned(12000);
};

// The sender starts again from the asked position within about a
// subpacket's time of the ZRPOS, wherever in its stream it comes.
TEST_P(ZmodemUploadAt2400, AZrposIsActedOnWithinASubpacket) {
    const std::size_t askAfter = GetParam();
    ScriptedReceiver receiver;
    int64_t askedAt_us = -1;
    receiver.afterByte = [&](ScriptedReceiver& r, ScriptedLine& line) {
        if (askedAt_us >= 0 || line.sent().size() < askAfter) return;
        askedAt_us = line.sentLog().back().at_us;
        r.ask(line, 1024);
    };
    receiver.attach(tm_.line());
    upload("up.bin");
    ASSERT_EQ(window().lastMessage(), "Transfer completed") << messageLog();
    ASSERT_GE(askedAt_us, 0);
    // The first ZDATA for 1024 after the request.
    const Text restart = FrameWriter().binaryHeader(Header::at(kZdata, 1024), true);
    std::size_t at = tm_.line().sent().find(restart);
    while (at != Text::npos && sentAt(at) < askedAt_us)
        at = tm_.line().sent().find(restart, at + 1);
    ASSERT_NE(at, Text::npos);
    EXPECT_LT(sentAt(at + restart.size() - 1) - askedAt_us, kSubpacketAt2400_us);
    EXPECT_EQ(receiver.received, data_);
}

// Esc puts the cancel on the line within about a subpacket's time, not
// behind what the transmit ring still holds.
TEST_P(ZmodemUploadAt2400, EscIsActedOnWithinASubpacket) {
    const std::size_t pressAfter = GetParam();
    ScriptedReceiver receiver;
    receiver.attach(tm_.line());
    int64_t pressedAt_us = -1;
    KeyAtMoment esc("\x1b", [&] {
        if (tm_.line().sent().size() < pressAfter) return false;
        pressedAt_us = tm_.now_us();
        return true;
    });
    tm_.machine().setFrontend(&esc);
    upload("up.bin");
    tm_.machine().setFrontend(nullptr);
    EXPECT_EQ(window().lastMessage(), "** Abort at console **");
    const std::size_t at = tm_.line().sent().find(cancelSequence());
    ASSERT_NE(at, Text::npos);
    EXPECT_LT(sentAt(at + cancelSequence().size() - 1) - pressedAt_us, kSubpacketAt2400_us);
}

// Bytes sent before the ZRPOS or the key: places spread over more than one
// subpacket, the ring's fill going round once.
INSTANTIATE_TEST_SUITE_P(Moments, ZmodemUploadAt2400,
                         ::testing::Values(2200, 2450, 2700, 2950, 3200, 3450, 3700, 3950));

struct DeafCase {
    const char* name;
    std::function<void(ScriptedReceiver&)> misbehave;
    const char* lastMessage;
    int64_t within_us;
};

class ZmodemUploadDeafReceiver : public ZmodemUpload,
                                 public ::testing::WithParamInterface<DeafCase> {};

// Headers that are no answer to what the sender asked do not hold it for
// ever: each wait has its time, each question its count.
TEST_P(ZmodemUploadDeafReceiver, EndsWithinItsTime) {
    const DeafCase& c = GetParam();
    ScratchDir::write(dir_ / "up.bin", patterned(3000));
    ScriptedReceiver receiver;
    c.misbehave(receiver);
    receiver.attach(tm_.line());
    const int64_t start = tm_.now_us();
    upload("up.bin");
    EXPECT_EQ(window().lastMessage(), c.lastMessage) << messageLog();
    EXPECT_LT(tm_.now_us() - start, c.within_us);
}

INSTANTIATE_TEST_SUITE_P(Receivers, ZmodemUploadDeafReceiver,
                         ::testing::Values(
                             // Six offers of ten seconds each.
                             DeafCase{"zrinit_for_the_offer",
                                      [](ScriptedReceiver& r) {
                                          r.onOffer = [&r](ScriptedLine& line) {
                                              r.repeat(line, r.zrinit());
                                              return true;
                                          };
                                      },
                                      "** Timeout **", 90'000'000},
                             // The file went through; three goodbyes of five seconds each.
                             DeafCase{"zrinit_for_the_goodbye",
                                      [](ScriptedReceiver& r) {
                                          r.onFin = [&r](ScriptedLine& line) {
                                              r.repeat(line, r.zrinit());
                                              return true;
                                          };
                                      },
                                      "Transfer completed", 45'000'000}),
                         [](const ::testing::TestParamInfo<DeafCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(ZmodemUpload, AFileThatGotShorterIsNotSentAsOffered) {
    ScratchDir::write(dir_ / "up.bin", patterned(8000));
    ScriptedReceiver receiver;
    receiver.onOffer = [&](ScriptedLine&) {
        std::filesystem::resize_file(dir_ / "up.bin", 1000);
        return false;
    };
    // A sender that kept sending nothing is stopped here.
    receiver.afterData = [](ScriptedReceiver& r, ScriptedLine& line) {
        if (r.emptySubpackets == 100) line.queueReceive(cancelSequence());
    };
    receiver.attach(tm_.line());
    upload("up.bin");
    EXPECT_EQ(window().lastMessage(), "** Cannot read the file **") << messageLog();
}

}  // namespace
}  // namespace kestrel::test
