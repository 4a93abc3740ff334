// The ZMODEM upload on the virtual clock against a small scripted receiver
// that asks again (ZRPOS) many times: a receiver that keeps moving on gets
// the whole file however often it asks, one stuck at one place ends the
// upload.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "batch/batch_transfer.h"
#include "core/program.h"
#include "program_rig.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"
#include "zmodem/zmodem_codes.h"
#include "zmodem/zmodem_frames.h"

namespace kestrel::test {
namespace {

using namespace zmodem;

// Answers the terminal's sender as rz does, and asks for the data again
// `times` times, each 100 bytes further on, or with `stuck` always from
// byte 100.
class AskingReceiver {
  public:
    AskingReceiver(int times, bool stuck) : times_(times), stuck_(stuck) {}

    Text received;

    void attach(ScriptedLine& line) {
        line.setResponder([this](ScriptedLine& l, uint8_t byte) { heard(l, byte); });
    }

  private:
    void ask(ScriptedLine& line, uint32_t position) {
        line.queueReceive(writer_.hexHeader(Header::at(kZrpos, position)));
        reader_.skipData();
        awaitingZdata_ = true;
    }

    void heard(ScriptedLine& line, uint8_t byte) {
        const FrameReader::Event event = reader_.feed(byte);
        if (event == FrameReader::Event::Header) {
            const Header& header = reader_.header();
            switch (header.type) {
                case kZrqinit:
                    line.queueReceive(
                        writer_.hexHeader(Header::flags(kZrinit, kCanFdx | kCanOvio | kCanFc32)));
                    break;
                case kZfile:
                    inFileInfo_ = true;
                    break;
                case kZdata:
                    if (header.position() == received.size()) awaitingZdata_ = false;
                    break;
                case kZeof:
                    if (header.position() == received.size()) {
                        line.queueReceive(writer_.hexHeader(
                            Header::flags(kZrinit, kCanFdx | kCanOvio | kCanFc32)));
                    }
                    break;
                case kZfin:
                    line.queueReceive(writer_.hexHeader(Header::at(kZfin, 0)) + "OO");
                    break;
                default:
                    break;
            }
        } else if (event == FrameReader::Event::Data) {
            if (inFileInfo_) {
                inFileInfo_ = false;
                ask(line, 0);
                return;
            }
            if (awaitingZdata_) return;
            received += reader_.data();
            // Inside the subpacket just taken, so every request is one.
            const std::size_t at = stuck_ ? kStep : lastAsk_ + kStep;
            if (times_ > 0 && received.size() > at) {
                --times_;
                lastAsk_ = at;
                received.resize(at);
                ask(line, static_cast<uint32_t>(at));
            }
        }
    }

    static constexpr std::size_t kStep = 100;
    int times_;
    bool stuck_;
    std::size_t lastAsk_ = 0;
    bool inFileInfo_ = false;
    bool awaitingZdata_ = true;
    FrameWriter writer_;
    FrameReader reader_;
};

struct AskCase {
    const char* name;
    int times;
    bool stuck;
    const char* lastMessage;
};

class ZmodemUploadAskedAgain : public ProgramRig, public ::testing::WithParamInterface<AskCase> {};

TEST_P(ZmodemUploadAskedAgain, GivesUpOnlyOnAReceiverThatMakesNoProgress) {
    const AskCase& c = GetParam();
    const Text data = patterned(8000);
    ScratchDir::write(dir_ / "up.bin", data);
    AskingReceiver receiver(c.times, c.stuck);
    receiver.attach(tm_.line());
    program_->batch().upload(UploadProtocol::Zmodem, {"up.bin"});
    BatchWindow& window = program_->batch().window();
    ASSERT_EQ(window.finishes(), 1);
    EXPECT_EQ(window.lastMessage(), c.lastMessage);
    if (!c.stuck) {
        EXPECT_EQ(receiver.received, data);
    }
}

INSTANTIATE_TEST_SUITE_P(Receivers, ZmodemUploadAskedAgain,
                         ::testing::Values(
                             // Far more requests in all than the sender allows in a row.
                             AskCase{"moving_on", 45, false, "Transfer completed"},
                             AskCase{"stuck_thirty_times", 30, true, "Transfer completed"},
                             AskCase{"stuck_once_more", 31, true, "** Too many errors **"}),
                         [](const ::testing::TestParamInfo<AskCase>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace kestrel::test
