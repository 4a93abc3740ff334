// YMODEM on the virtual clock against small scripted peers: the receiver
// refuses a block whose number or its complement is spoilt and gives up on
// a block repeated for ever; the sender gives up on a receiver that keeps
// asking to start instead of answering, and refuses to send a file that
// got shorter than block 0 said.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "download_rig.h"
#include "support/scratch_dir.h"
#include "transfer_menu/batch_transfer.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::test {
namespace {

using namespace xmodem;

struct SpoilCase {
    const char* name;
    ScriptedYmodemSender::Spoil spoil;
};

class YmodemSpoiltBlock : public DownloadRig, public ::testing::WithParamInterface<SpoilCase> {};

TEST_P(YmodemSpoiltBlock, IsRefusedWithANakAndTakenWhenSentAgain) {
    const Text data = patterned(5000);
    ScriptedYmodemSender sender(std::vector<Offer>{{"y.bin", data}});
    sender.spoil = GetParam().spoil;
    sender.spoiltBlock = 2;
    runDownload(sender);
    std::vector<uint8_t> answers;
    for (const ScriptedYmodemSender::Answer& a : sender.answers) {
        if (a.block == 2) answers.push_back(a.byte);
    }
    EXPECT_EQ(answers, (std::vector<uint8_t>{kNak, kAck})) << messageLog();
    EXPECT_EQ(window().lastMessage(), "Transfer completed") << messageLog();
    EXPECT_EQ(file("y.bin"), data);
}

INSTANTIATE_TEST_SUITE_P(
    Spoils, YmodemSpoiltBlock,
    ::testing::Values(SpoilCase{"complement", ScriptedYmodemSender::Spoil::Complement},
                      // Read as a repeat, the block's data would be lost.
                      SpoilCase{"number_of_the_block_before", ScriptedYmodemSender::Spoil::Number}),
    [](const ::testing::TestParamInfo<SpoilCase>& tested) {
        return std::string(tested.param.name);
    });

using YmodemScripted = DownloadRig;

TEST_F(YmodemScripted, ABlockRepeatedForEverEndsTheDownload) {
    ScriptedYmodemSender sender(std::vector<Offer>{{"again.bin", patterned(3000)}});
    sender.repeatFirstBlock = 1000;
    runDownload(sender);
    EXPECT_EQ(window().lastMessage(), "** Too many duplicate blocks **") << messageLog();
    EXPECT_TRUE(sender.cancelled);
    EXPECT_EQ(file("again.bin"), patterned(1024));
}

// Takes the terminal's YMODEM batch with "C", acknowledging each block and
// answering the EOT handshake; or, with pollForEver, sends "C" every second
// for ten minutes from the first data block on and answers nothing more.
class ScriptedYmodemReceiver {
  public:
    bool pollForEver = false;
    // Block 0 of a file has come.
    std::function<void()> onFileHeader;
    Text received;

    void attach(ScriptedLine& line) {
        line.setResponder([this](ScriptedLine& l, uint8_t byte) { heard(l, byte); });
        line.queueReceive("C");
    }

  private:
    void heard(ScriptedLine& line, uint8_t byte) {
        const Text ack(1, static_cast<char>(kAck));
        if (silent_) return;
        if (block_.empty()) {
            if (byte == kEot) {
                // NAK to the first, ACK and a "C" for the next block 0 to
                // the second.
                line.queueReceive(eotSeen_ ? ack + "C" : Text(1, static_cast<char>(kNak)));
                if (eotSeen_) awaitingHeader_ = true;
                eotSeen_ = !eotSeen_;
                return;
            }
            if (byte != kSoh && byte != kStx) return;
        }
        block_ += static_cast<char>(byte);
        const std::size_t length = static_cast<uint8_t>(block_[0]) == kStx ? 1024 : 128;
        if (block_.size() < length + 5) return;
        const Text data = block_.substr(3, length);
        const bool first = static_cast<uint8_t>(block_[1]) == 1;
        block_.clear();
        if (awaitingHeader_) {
            // An empty block 0 ends the batch; a file's asks for its data.
            const bool file = data[0] != '\0';
            line.queueReceive(file ? ack + "C" : ack);
            awaitingHeader_ = !file;
            if (file && onFileHeader) onFileHeader();
            return;
        }
        if (pollForEver && first) {
            silent_ = true;
            const int64_t now_us = line.sentLog().back().at_us;
            for (int64_t s = 1; s <= 600; ++s) line.queueReceiveAt(now_us + s * 1'000'000, "C");
            return;
        }
        received += data;
        line.queueReceive(ack);
    }

    Text block_;
    bool awaitingHeader_ = true;
    bool eotSeen_ = false;
    bool silent_ = false;
};

class YmodemUpload : public ProgramRig {
  protected:
    BatchWindow& window() { return program_->batch().window(); }
};

TEST_F(YmodemUpload, AReceiverThatOnlyAsksToStartIsGivenUpOn) {
    ScratchDir::write(dir_ / "up.bin", patterned(3000));
    ScriptedYmodemReceiver receiver;
    receiver.pollForEver = true;
    receiver.attach(tm_.line());
    const int64_t start = tm_.now_us();
    program_->batch().upload(UploadProtocol::Ymodem, {"up.bin"});
    EXPECT_EQ(window().lastMessage(), "** Too many errors **");
    // Eleven sends of the block, ten seconds each: the "C"s made no wait
    // longer.
    EXPECT_LT(tm_.now_us() - start, 150'000'000);
}

TEST_F(YmodemUpload, AFileThatGotShorterIsNotSentAsBlockZeroSaidIt) {
    ScratchDir::write(dir_ / "up.bin", patterned(5000));
    ScriptedYmodemReceiver receiver;
    receiver.onFileHeader = [&] { std::filesystem::resize_file(dir_ / "up.bin", 1000); };
    receiver.attach(tm_.line());
    program_->batch().upload(UploadProtocol::Ymodem, {"up.bin"});
    EXPECT_EQ(window().lastMessage(), "** Cannot read the file **");
    EXPECT_EQ(receiver.received, "");
}

}  // namespace
}  // namespace kestrel::test
