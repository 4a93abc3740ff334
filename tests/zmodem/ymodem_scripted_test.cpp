// The YMODEM download on the virtual clock against a small scripted
// sender: a block whose number or its complement is spoilt is refused, and
// a block repeated for ever ends the download.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_rig.h"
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

}  // namespace
}  // namespace kestrel::test
