// The batch protocols' time-outs on the virtual clock: each wait loop says
// which time it awaits, so a time-out against a peer that never answers
// takes a few waits of the machine instead of one per step of the clock,
// and ends at the very time, with the very bytes at the very times, that
// stepping through every step gives.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program/program.h"
#include "program_rig.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"
#include "support/wait_log.h"
#include "transfer_menu/batch_transfer.h"
#include "xmodem/xmodem_codes.h"
#include "ymodem/ymodem_blocks.h"
#include "zmodem/zmodem_codes.h"
#include "zmodem/zmodem_frames.h"

namespace kestrel::test {
namespace {

using namespace xmodem;

struct Outcome {
    std::vector<std::pair<int64_t, uint8_t>> sent;
    std::vector<Text> messages;
    int64_t took_us = 0;
    uint64_t waits = 0;
    // The most between two bytes on the line one after the other.
    uint64_t quietWaits = 0;
};

struct TimeOutCase {
    const char* name;
    // Sets the peer up behind the line before the transfer starts.
    std::function<void(ScriptedLine&)> peer;
    std::function<void(BatchTransfer&)> transfer;
    Text lastMessage;
};

// Block 0 for the first "C" heard, then silence: a sender that offered a
// file and sends nothing of it.
void offerThenSilence(ScriptedLine& line) {
    auto offered = std::make_shared<bool>(false);
    line.setResponder([offered](ScriptedLine& l, uint8_t byte) {
        if (*offered || byte != kCrcRequest) return;
        *offered = true;
        l.queueReceive(ymodem::headerBlock("late.bin", 5000, true));
    });
}

// Block 0 spoilt (its CRC wrong) for the first "C", then silence: the
// receiver reads the line until it is quiet, and asks again.
void spoiltOfferThenSilence(ScriptedLine& line) {
    auto offered = std::make_shared<bool>(false);
    line.setResponder([offered](ScriptedLine& l, uint8_t byte) {
        if (*offered || byte != kCrcRequest) return;
        *offered = true;
        Text block = ymodem::headerBlock("late.bin", 5000, true);
        block.back() = static_cast<char>(block.back() ^ 0x55);
        l.queueReceive(block);
    });
}

// A ZMODEM sender with nothing to send: ZFIN for the receiver's ZRINIT, and
// no "OO" after the receiver's ZFIN.
void finWithoutOverAndOut(ScriptedLine& line) {
    auto reader = std::make_shared<zmodem::FrameReader>();
    line.setResponder([reader](ScriptedLine& l, uint8_t byte) {
        if (reader->feed(byte) != zmodem::FrameReader::Event::Header) return;
        if (reader->header().type != zmodem::kZrinit) return;
        l.queueReceive(zmodem::FrameWriter().hexHeader(zmodem::Header::at(zmodem::kZfin, 0)));
    });
}

// A ZMODEM receiver that answers the start and the file's offer, and then
// nothing: the sender sends the file and its end, and waits for an answer.
void quietAfterTheOffer(ScriptedLine& line) {
    auto reader = std::make_shared<zmodem::FrameReader>();
    line.setResponder([reader](ScriptedLine& l, uint8_t byte) {
        if (reader->feed(byte) != zmodem::FrameReader::Event::Header) return;
        zmodem::FrameWriter writer;
        const uint8_t type = reader->header().type;
        if (type == zmodem::kZrqinit) {
            l.queueReceive(writer.hexHeader(zmodem::Header::flags(
                zmodem::kZrinit, zmodem::kCanFdx | zmodem::kCanOvio | zmodem::kCanFc32)));
        } else if (type == zmodem::kZfile) {
            l.queueReceive(writer.hexHeader(zmodem::Header::at(zmodem::kZrpos, 0)));
        }
    });
}

class BatchTimeOuts : public ProgramRig {
  protected:
    // The transfer on a machine of its own, stepping through every step of
    // the clock or not.
    Outcome run(const TimeOutCase& c, TimeOfDayStep step, bool stepping) {
        TestMachine::Options options;
        options.timeOfDayStep = step;
        TestMachine tm(options);
        tm.lookAtEveryStep(stepping);
        Program program(tm.platform());
        program.startUp();
        tm.line().takeSent();
        ScratchDir::write(dir_ / "up.bin", patterned(3000));
        c.peer(tm.line());
        const int64_t start_us = tm.now_us();
        const uint64_t waits = tm.machine().waits();
        WaitLog log(tm);
        c.transfer(program.batch());
        Outcome outcome;
        for (const ScriptedLine::SentByte& sent : tm.line().sentLog()) {
            outcome.sent.emplace_back(sent.at_us - start_us, sent.byte);
        }
        outcome.messages = program.batch().window().messages();
        outcome.took_us = tm.now_us() - start_us;
        outcome.waits = tm.machine().waits() - waits;
        outcome.quietWaits = log.mostWaitsBetweenBytes();
        return outcome;
    }
};

TEST_F(BatchTimeOuts, EndWhereSteppingEndsThemInAFewWaits) {
    constexpr uint64_t kFewWaits = 40;
    auto nothing = [](ScriptedLine&) {};
    const TimeOutCase cases[] = {
        {"ymodem download, no sender", nothing,
         [](BatchTransfer& batch) { batch.ymodemReceiver().receiveBatch(); }, "** Timeout **"},
        {"ymodem download, no block after block 0", offerThenSilence,
         [](BatchTransfer& batch) { batch.ymodemReceiver().receiveBatch(); }, "** Timeout **"},
        {"ymodem download, block 0 spoilt, then no sender", spoiltOfferThenSilence,
         [](BatchTransfer& batch) { batch.ymodemReceiver().receiveBatch(); }, "** Timeout **"},
        {"ymodem upload, no receiver", nothing,
         [](BatchTransfer& batch) { batch.upload(UploadProtocol::Ymodem, {"up.bin"}); },
         "** Timeout **"},
        {"ymodem upload, block 0 never acknowledged",
         [](ScriptedLine& line) { line.queueReceive("C"); },
         [](BatchTransfer& batch) { batch.upload(UploadProtocol::Ymodem, {"up.bin"}); },
         "** Too many errors **"},
        {"xmodem-1k upload, no receiver", nothing,
         [](BatchTransfer& batch) { batch.upload(UploadProtocol::Xmodem1k, {"up.bin"}); },
         "** Timeout **"},
        {"zmodem download, no sender", nothing,
         [](BatchTransfer& batch) { batch.zmodemReceiver().receiveBatch(); }, "** Timeout **"},
        {"zmodem download, no over and out", finWithoutOverAndOut,
         [](BatchTransfer& batch) { batch.zmodemReceiver().receiveBatch(); }, "Transfer completed"},
        {"a question nobody answers", nothing,
         [](BatchTransfer& batch) {
             batch.window().draw("zmodem download");
             batch.window().message(batch.window().confirm("Resume? (y/n)", 1500) ? "y" : "n");
         },
         "n"},
        {"zmodem upload, no receiver", nothing,
         [](BatchTransfer& batch) { batch.upload(UploadProtocol::Zmodem, {"up.bin"}); },
         "** Timeout **"},
        {"zmodem upload, no answer to the end of the file", quietAfterTheOffer,
         [](BatchTransfer& batch) { batch.upload(UploadProtocol::Zmodem, {"up.bin"}); },
         "** Timeout **"},
    };
    for (const TimeOfDayStep step : {TimeOfDayStep::Centisecond, TimeOfDayStep::BiosTick}) {
        for (const TimeOutCase& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(step == TimeOfDayStep::BiosTick ? "BIOS ticks" : "hundredths");
            const Outcome stepped = run(c, step, true);
            const Outcome skipped = run(c, step, false);
            ASSERT_FALSE(stepped.messages.empty());
            EXPECT_EQ(stepped.messages.back(), c.lastMessage);
            EXPECT_EQ(skipped.messages, stepped.messages);
            EXPECT_EQ(skipped.sent, stepped.sent);
            EXPECT_EQ(skipped.took_us, stepped.took_us);
            // Where nothing comes or goes, a few waits, where stepping takes
            // one for every step of the clock; in all, a wait at most for
            // each byte sent (its character time) and a few for each
            // time-out.
            EXPECT_GT(stepped.quietWaits, 50u);
            EXPECT_LE(skipped.quietWaits, kFewWaits);
            EXPECT_LE(skipped.waits, skipped.sent.size() + 10 * kFewWaits);
        }
    }
}

}  // namespace
}  // namespace kestrel::test
