// The ZMODEM download on the virtual clock against a small scripted sender:
// the start from the terminal loop, names the BBS sends (hostile ones,
// taken ones, symbolic links), resuming a partial file, a spoilt subpacket
// and data for the wrong place answered with ZRPOS, ZCRCQ answered with
// ZACK, Esc, and senders that go quiet or never get anywhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "download_rig.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"
#include "support/test_machine.h"
#include "zmodem/zmodem_codes.h"
#include "zmodem/zmodem_frames.h"
#include "zmodem/zmodem_link.h"

namespace kestrel::test {
namespace {

using namespace zmodem;

using ZmodemScripted = DownloadRig;

struct NameCase {
    Text sent;
    std::string saved;
};

TEST_F(ZmodemScripted, NamesFromTheBbsStayInTheFolderWithoutControlBytes) {
    const NameCase cases[] = {
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"c:\\dos\\game.prg", "game.prg"},
        {"bad\x01\x1b[2Jname.seq", "bad[2Jname.seq"},
        {"..hidden", "hidden"},
        {"..", "download"},
        {"", "download-1"},
    };
    std::vector<Offer> offers;
    for (const NameCase& c : cases) offers.push_back({c.sent, "data of " + c.saved});
    ScriptedZmodemSender sender(offers);
    runDownload(sender);
    EXPECT_EQ(program_->batch().window().lastMessage(), "Transfer completed") << messageLog();
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.saved);
        ASSERT_TRUE(exists(c.saved)) << messageLog();
    }
    EXPECT_EQ(file("x"), "data of x");
    EXPECT_EQ(file("download-1"), "data of download-1");
    // Only the names above were made, all in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              static_cast<long>(std::size(cases)));
}

TEST_F(ZmodemScripted, DownloadsGoToTheDownloadFolder) {
    std::filesystem::create_directory(dir_ / "dl");
    ScratchDir::write(dir_ / "dl/two.bin", "taken");
    program_->folders().setDownloadFolder(dir_ / "dl");
    ScriptedZmodemSender sender(std::vector<Offer>{{"../two.bin", "in the folder"}});
    runDownload(sender);
    EXPECT_EQ(file("dl/two-1.bin"), "in the folder");
    EXPECT_EQ(file("dl/two.bin"), "taken");
    EXPECT_FALSE(exists("two.bin"));
}

TEST_F(ZmodemScripted, ATakenNameGetsTheNextNumberAndTheWindowSaysSo) {
    ScratchDir::write(dir_ / "two.bin", "an older two, longer than the offer");
    ScratchDir::write(dir_ / "two-1.bin", "another");
    ScriptedZmodemSender sender(std::vector<Offer>{{"two.bin", "new"}});
    runDownload(sender);
    EXPECT_EQ(file("two.bin"), "an older two, longer than the offer");
    EXPECT_EQ(file("two-1.bin"), "another");
    EXPECT_EQ(file("two-2.bin"), "new");
    EXPECT_TRUE(said("Saved as two-2.bin")) << messageLog();
}

TEST_F(ZmodemScripted, APartialFileResumesOnlyWhenTheUserSaysYes) {
    const Text data = patterned(5000);
    ScratchDir::write(dir_ / "part.bin", data.substr(0, 1800));
    ScratchDir::write(dir_ / "left.bin", data.substr(0, 1800));
    ScriptedZmodemSender sender(std::vector<Offer>{{"part.bin", data}, {"left.bin", data}});
    // Yes to the first question; the second one goes unanswered.
    KeyAtMoment yes("y", [&] { return program_->batch().window().asking(); });
    tm_.machine().setFrontend(&yes);
    runDownload(sender);
    EXPECT_EQ(sender.positionsAsked, (std::vector<uint32_t>{1800, 0})) << messageLog();
    EXPECT_EQ(file("part.bin"), data);
    EXPECT_EQ(file("left.bin"), data.substr(0, 1800));
    EXPECT_EQ(file("left-1.bin"), data);
    EXPECT_TRUE(said("Resuming at 1800")) << messageLog();
    tm_.machine().setFrontend(nullptr);
}

TEST_F(ZmodemScripted, ASpoiltSubpacketIsAskedForAgainAndNeverWritten) {
    const Text data = patterned(6000);
    ScriptedZmodemSender sender(std::vector<Offer>{{"spoilt.bin", data}});
    sender.spoilAt = 2500;  // in the third subpacket
    runDownload(sender);
    EXPECT_EQ(sender.positionsAsked, (std::vector<uint32_t>{0, 2048})) << messageLog();
    EXPECT_EQ(file("spoilt.bin"), data);
    EXPECT_EQ(program_->batch().window().errorCount(), 1);
}

TEST_F(ZmodemScripted, EscCancelsWithTheCancelSequenceAndKeepsNoEmptyFile) {
    ScriptedZmodemSender sender(std::vector<Offer>{{"stalled.bin", patterned(3000)}});
    sender.silentOnZrpos = true;
    KeyAtMoment esc("\x1b", [&] { return !sender.positionsAsked.empty(); });
    tm_.machine().setFrontend(&esc);
    runDownload(sender);
    tm_.machine().setFrontend(nullptr);
    EXPECT_EQ(program_->batch().window().lastMessage(), "** Abort at console **");
    EXPECT_NE(tm_.line().sent().find(cancelSequence()), Text::npos);
    EXPECT_FALSE(exists("stalled.bin"));
}

TEST_F(ZmodemScripted, ASenderThatGoesQuietEndsInATimeout) {
    ScriptedZmodemSender sender(std::vector<Offer>{{"quiet.bin", patterned(3000)}});
    sender.silentOnZrpos = true;
    const int64_t start = tm_.now_us();
    runDownload(sender);
    EXPECT_EQ(program_->batch().window().lastMessage(), "** Timeout **");
    // Asked again while waiting, and given up after about a minute.
    EXPECT_GT(sender.positionsAsked.size(), 3u);
    EXPECT_GT(tm_.now_us() - start, 60'000'000);
    EXPECT_LT(tm_.now_us() - start, 90'000'000);
}

TEST_F(ZmodemScripted, AResumeNeverWritesThroughASymbolicLink) {
    const Text data = patterned(5000);
    ScratchDir outside;
    ScratchDir::write(outside / "elsewhere.bin", data.substr(0, 1800));
    std::filesystem::create_symlink(outside / "elsewhere.bin", dir_ / "part.bin");
    ScriptedZmodemSender sender(std::vector<Offer>{{"part.bin", data}});
    KeyAtMoment yes("y", [&] { return window().asking(); });
    tm_.machine().setFrontend(&yes);
    runDownload(sender);
    tm_.machine().setFrontend(nullptr);
    // The link is a taken name: no question about a file that is not in
    // the folder, and the download gets a number.
    EXPECT_FALSE(yes.pressed()) << messageLog();
    EXPECT_EQ(ScratchDir::read(outside / "elsewhere.bin"), data.substr(0, 1800));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "part.bin"));
    EXPECT_EQ(file("part-1.bin"), data);
    EXPECT_EQ(sender.positionsAsked, (std::vector<uint32_t>{0})) << messageLog();
}

struct ElsewhereCase {
    const char* name;
    long spoilAt;
    // Where the sender's data starts for the ZRPOS of each round.
    std::function<uint32_t(uint32_t, std::size_t)> dataFrom;
    std::vector<uint32_t> asked;
    int errors;
};

class ZmodemDataElsewhere : public DownloadRig,
                            public ::testing::WithParamInterface<ElsewhereCase> {};

// A ZDATA for another place than the one reached is asked for again from
// there and never written: ahead, it would leave a gap in the file.
TEST_P(ZmodemDataElsewhere, IsAskedForAgainAndNeverWritten) {
    const ElsewhereCase& c = GetParam();
    const Text data = patterned(6000);
    ScriptedZmodemSender sender(std::vector<Offer>{{"there.bin", data}});
    sender.spoilAt = c.spoilAt;
    sender.dataFrom = c.dataFrom;
    runDownload(sender);
    EXPECT_EQ(window().lastMessage(), "Transfer completed") << messageLog();
    EXPECT_EQ(sender.positionsAsked, c.asked) << messageLog();
    EXPECT_EQ(file("there.bin"), data);
    EXPECT_EQ(window().errorCount(), c.errors);
}

INSTANTIATE_TEST_SUITE_P(Places, ZmodemDataElsewhere,
                         ::testing::Values(ElsewhereCase{"ahead",
                                                         -1,
                                                         [](uint32_t asked, std::size_t round) {
                                                             return round == 0 ? asked + 1024
                                                                               : asked;
                                                         },
                                                         {0, 0},
                                                         1},
                                           // After a spoilt subpacket the sender starts again a
                                           // subpacket early.
                                           ElsewhereCase{"behind",
                                                         2500,
                                                         [](uint32_t asked, std::size_t round) {
                                                             return round == 1 ? asked - 1024
                                                                               : asked;
                                                         },
                                                         {0, 2048, 2048},
                                                         2}),
                         [](const ::testing::TestParamInfo<ElsewhereCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(ZmodemScripted, ZcrcqSubpacketsAreAnsweredWithTheirPosition) {
    const Text data = patterned(5000);
    ScriptedZmodemSender sender(std::vector<Offer>{{"q.bin", data}});
    sender.midEnd = kZcrcq;
    runDownload(sender);
    EXPECT_EQ(sender.acksHeard, (std::vector<uint32_t>{1024, 2048, 3072, 4096})) << messageLog();
    EXPECT_EQ(file("q.bin"), data);
}

struct HopelessCase {
    const char* name;
    std::function<void(ScriptedZmodemSender&)> misbehave;
    const char* lastMessage;
    int64_t within_us;
};

class ZmodemHopelessSender : public DownloadRig,
                             public ::testing::WithParamInterface<HopelessCase> {};

// A sender that answers and answers without the file ever getting any
// further is given up on after a bounded count of requests and time, with
// the errors counted, as one that falls silent is.
TEST_P(ZmodemHopelessSender, IsGivenUpOnWithAMessage) {
    const HopelessCase& c = GetParam();
    ScriptedZmodemSender sender(std::vector<Offer>{{"never.bin", patterned(1300)}});
    c.misbehave(sender);
    const int64_t start = tm_.now_us();
    runDownload(sender, c.within_us);
    EXPECT_EQ(window().lastMessage(), c.lastMessage) << messageLog();
    EXPECT_GT(window().errorCount(), 0);
    EXPECT_LE(sender.positionsAsked.size(), 32u);
    EXPECT_LT(tm_.now_us() - start, c.within_us);
}

INSTANTIATE_TEST_SUITE_P(Senders, ZmodemHopelessSender,
                         ::testing::Values(
                             // 31 rounds at most, each about a second on this 2400 bit/s line.
                             HopelessCase{"data_always_elsewhere",
                                          [](ScriptedZmodemSender& s) {
                                              s.dataFrom = [](uint32_t asked, std::size_t round) {
                                                  return round < 2000 ? asked + 1024 : asked;
                                              };
                                          },
                                          "** Too many errors **", 90'000'000},
                             // Six answer time-outs of ten seconds and the last one.
                             HopelessCase{"a_trickle_after_a_bad_subpacket",
                                          [](ScriptedZmodemSender& s) { s.trickle_us = 2'000'000; },
                                          "** Timeout **", 90'000'000},
                             HopelessCase{"zrqinit_for_ever",
                                          [](ScriptedZmodemSender& s) { s.zrqinitRepeats = 1000; },
                                          "** Timeout **", 90'000'000}),
                         [](const ::testing::TestParamInfo<HopelessCase>& tested) {
                             return std::string(tested.param.name);
                         });

// The count of files a sender says are left is taken only within range:
// counting on from 2^31 - 1 files would overflow.
TEST_F(ZmodemScripted, AFileCountOutOfRangeIsTakenAsNotGiven) {
    const Text data = patterned(100);
    ScriptedZmodemSender sender(std::vector<Offer>{
        {"a.bin", data, -1, INT32_MAX}, {"b.bin", data, -1, INT32_MAX}, {"c.bin", data, -1, 1}});
    std::vector<std::string> shown;
    sender.onZrpos = [&] {
        std::string row =
            screenText(tm_.machine().adapter().text.data(), program_->state().charset, 11, 11);
        std::transform(row.begin(), row.end(), row.begin(), ::tolower);
        const std::size_t at = row.find("batch:");
        ASSERT_NE(at, std::string::npos) << row;
        row = row.substr(at + 6);
        row.erase(0, row.find_first_not_of(' '));
        row.erase(row.find_last_not_of(" \n") + 1);
        shown.push_back(row);
    };
    runDownload(sender);
    EXPECT_EQ(window().lastMessage(), "Transfer completed") << messageLog();
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3 of 3"}));
}

}  // namespace
}  // namespace kestrel::test
