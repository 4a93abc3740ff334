// ZMODEM with the real program against a BBS over the modem: the BBS runs
// sz and the download starts by itself; the user picks ZMODEM upload with
// Alt-T and the BBS's rz takes the files. Over telnet, where 0xFF in the
// data is doubled and undoubled on the way. A YMODEM download chosen with
// Alt-T takes the BBS's sb at the line's pace.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bbs_session.h"

namespace kestrel::test {
namespace {

constexpr std::size_t kFileBytes = 20'000;

// The BBS announces the transfer, runs `sender` on Offered.Seq and waits for
// the hang-up; the user's `keys` (after the dial) lead the download to its
// end. The file arrives exactly and the sender ends well (its report line).
void downloadFromTheBbs(const std::string& announce, const std::string& sender,
                        const std::string& keys, const std::string& senderReport) {
    BbsSession session;
    const std::string data = sampleData(kFileBytes);
    ScratchDir bbsFiles;
    ScratchDir::write(bbsFiles / "Offered.Seq", data);
    std::vector<std::string> steps = answerSteps();
    steps.push_back("print " + announce + "\\r");
    steps.push_back(sender + " " + (bbsFiles / "Offered.Seq"));
    steps.push_back("wait-hangup");
    BbsPeer peer(BbsLine::Telnet, steps, bbsFiles / "programs.log");
    ASSERT_NE(peer.port(), 0);

    const RunResult result = session.run(dialScript(peer) + keys +
                                             "until RECEIVED OFFERED.SEQ 6000\n"
                                             "until TRANSFER COMPLETED 1000\n"
                                             "dump window.json\n",
                                         {"B9600"});
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report) << session.screen("window.json")
                                << ScratchDir::read(bbsFiles / "programs.log");
    EXPECT_EQ(report,
              (std::vector<std::string>{"CONNECTED 1", "SAW 0d", senderReport, "CLOSED", "DONE"}));
    ASSERT_TRUE(std::filesystem::exists(session.dir() / "Offered.Seq"));
    EXPECT_EQ(ScratchDir::read(session.dir() / "Offered.Seq"), data);
}

TEST(ZmodemWithABbs, ADownloadStartsByItselfAndArrivesExactly) {
    downloadFromTheBbs("Starting ZMODEM", "sz -q", "until ZMODEM DOWNLOAD 1000\n", "SZ 0");
}

// The receiver reads a block's bytes out of the ring one call at a time; a
// machine that slept to the next clock tick between them took a minute a
// block here.
TEST(YmodemWithABbs, ADownloadChosenWithAltTArrivesExactly) {
    downloadFromTheBbs("Starting YMODEM", "sb -q -k",
                       "until Starting YMODEM 500\n"
                       "key Alt-T\n"
                       "until TRANSFER PROTOCOL 300\n"
                       "type 5\n",
                       "SB 0");
}

TEST(ZmodemWithABbs, AnUploadChosenWithAltTReachesTheBbs) {
    BbsSession session;
    const std::string first = sampleData(kFileBytes);
    const std::string second = sampleData(300);
    ScratchDir::write(session.dir() / "one.prg", first);
    ScratchDir::write(session.dir() / "two.seq", second);
    ScratchDir bbsFiles;
    std::vector<std::string> steps = answerSteps();
    steps.push_back("print Start your upload now\\r");
    steps.push_back("rz -q " + bbsFiles.path().string());
    steps.push_back("wait-hangup");
    BbsPeer peer(BbsLine::Telnet, steps, bbsFiles / "programs.log");
    ASSERT_NE(peer.port(), 0);

    const RunResult result = session.run(dialScript(peer) +
                                             "until upload now 500\n"
                                             "key Alt-T\n"
                                             "until TRANSFER PROTOCOL 300\n"
                                             "type 4\n"
                                             "until UPLOAD FILE: 300\n"
                                             "type one.prg\n"
                                             "key Enter\n"
                                             "until 1 CHOSEN 300\n"
                                             "type two.seq\n"
                                             "key Enter\n"
                                             "until 2 CHOSEN 300\n"
                                             "key Enter\n"
                                             "until SENT TWO.SEQ 6000\n"
                                             "until TRANSFER COMPLETED 1000\n"
                                             "dump window.json\n",
                                         {"B9600"});
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report) << session.screen("window.json")
                                << ScratchDir::read(bbsFiles / "programs.log");
    EXPECT_EQ(report,
              (std::vector<std::string>{"CONNECTED 1", "SAW 0d", "RZ 0", "CLOSED", "DONE"}));
    EXPECT_EQ(ScratchDir::read(bbsFiles / "one.prg"), first);
    EXPECT_EQ(ScratchDir::read(bbsFiles / "two.seq"), second);
}

}  // namespace
}  // namespace kestrel::test
