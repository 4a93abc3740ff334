// What the batch window says at the end of a ZMODEM or YMODEM download,
// the same for both on the same batch: a batch of which nothing could be
// created fails, a file shorter than its offer is incomplete, never
// received, and a symbolic link that points nowhere takes its name as any
// file does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download_rig.h"
#include "platform/pc/speaker_model.h"
#include "support/scratch_dir.h"

namespace kestrel::test {
namespace {

// Counts the tones the speaker sounds.
struct ToneCount : AudioSink {
    int tones = 0;
    void note(int, int64_t, int64_t) override { ++tones; }
};

enum class Protocol { Zmodem, Ymodem };

class BatchDownload : public DownloadRig, public ::testing::WithParamInterface<Protocol> {
  protected:
    void SetUp() override {
        DownloadRig::SetUp();
        tm_.machine().speaker().setAudioSink(&tones_);
    }
    void TearDown() override {
        tm_.machine().speaker().setAudioSink(nullptr);
        DownloadRig::TearDown();
    }
    void download(const std::vector<Offer>& offers) {
        if (GetParam() == Protocol::Zmodem) {
            ScriptedZmodemSender sender(offers);
            runDownload(sender);
        } else {
            ScriptedYmodemSender sender(offers);
            runDownload(sender);
        }
    }
    bool completed() {
        return GetParam() == Protocol::Zmodem ? program_->batch().zmodemReceiver().completed()
                                              : program_->batch().ymodemReceiver().completed();
    }
    ToneCount tones_;
};

TEST_P(BatchDownload, ABatchOfWhichNothingCouldBeCreatedFails) {
    program_->folders().setDownloadFolder(dir_ / "not-there");
    download({{"one.bin", patterned(3000)}, {"two.bin", patterned(500)}});
    EXPECT_EQ(window().lastMessage(), "** Cannot create one.bin **") << messageLog();
    EXPECT_FALSE(completed());
    EXPECT_GT(tones_.tones, 0);
}

TEST_P(BatchDownload, AFileShorterThanItsOfferIsIncompleteNeverReceived) {
    const Text data = patterned(2048);
    download({{"short.bin", data, 5000}, {"next.bin", patterned(100)}});
    EXPECT_EQ(window().lastMessage(), "** File incomplete **") << messageLog();
    EXPECT_FALSE(said("Received short.bin")) << messageLog();
    EXPECT_FALSE(completed());
    EXPECT_GT(tones_.tones, 0);
    // What came stays.
    EXPECT_EQ(file("short.bin"), data);
}

TEST_P(BatchDownload, ASymbolicLinkToNothingTakesItsNameAndTheFileGetsANumber) {
    const Text data = patterned(1500);
    std::filesystem::create_symlink(dir_ / "nowhere/target.bin", dir_ / "gone.bin");
    download({{"gone.bin", data}});
    EXPECT_EQ(window().lastMessage(), "Transfer completed") << messageLog();
    EXPECT_TRUE(said("Saved as gone-1.bin")) << messageLog();
    EXPECT_EQ(file("gone-1.bin"), data);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "gone.bin"));
    EXPECT_FALSE(exists("nowhere"));
}

INSTANTIATE_TEST_SUITE_P(Protocols, BatchDownload,
                         ::testing::Values(Protocol::Zmodem, Protocol::Ymodem),
                         [](const ::testing::TestParamInfo<Protocol>& tested) {
                             return std::string(tested.param == Protocol::Zmodem ? "zmodem"
                                                                                 : "ymodem");
                         });

}  // namespace
}  // namespace kestrel::test
