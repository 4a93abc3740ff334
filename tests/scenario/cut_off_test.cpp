// A download cut off by SIGTERM, SIGHUP or SIGINT with the real program
// against a BBS running lrzsz's senders: the sender is told with the
// protocol's cancel (and ends with an error, not at the closed line), the
// part received stays on disk, and the program says so in one line and
// exits with 128 and the signal's number.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "bbs_session.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 60'000;
// The signal goes once this much of the file is on disk.
constexpr std::uintmax_t kCutAt = 4096;
// sz puts the whole file into the line's buffers at once and then waits
// only 10 s for the answer to its ZEOF; at 38400 bit/s the cut comes about
// a second in, well inside that wait even on a loaded machine.
constexpr const char* kSpeed = "B38400";

struct CutOffCase {
    const char* name;
    int signal;
    const char* announce;  // the BBS's words before it starts its sender
    const char* sender;    // the BBS's step, before the file's path
    const char* keys;      // the user's, once the announcement shows
    const char* saved;     // the file's name on the user's side
    const char* report;    // the sender's report line, after its name
    const char* heard;     // what the sender writes when it is cancelled
};

std::ostream& operator<<(std::ostream& out, const CutOffCase& c) {
    return out << c.name;
}

const CutOffCase kCases[] = {
    {"ZmodemTerm", SIGTERM, "Starting ZMODEM", "sz", "", "Offered.Seq", "SZ", "Got ZCAN"},
    {"YmodemHup", SIGHUP, "Starting YMODEM", "sb -k",
     "key Alt-T\nuntil TRANSFER PROTOCOL 300\ntype 5\n", "Offered.Seq", "SB", "Cancelled"},
    {"XmodemInt", SIGINT, "Start your download now", "sx -k",
     "key PgDn\nuntil DOWNLOAD FILE: 300\ntype part.bin\nkey Enter\n", "part.bin", "SX",
     "Cancelled"},
};

class CutOff : public ::testing::TestWithParam<CutOffCase> {};

TEST_P(CutOff, TheSenderIsCancelledThePartIsKeptAndTheExitSaysSo) {
    const CutOffCase& c = GetParam();
    BbsSession session;
    const std::string data = sampleData(kFileBytes);
    ScratchDir bbsFiles;
    ScratchDir::write(bbsFiles / "Offered.Seq", data);
    std::vector<std::string> steps = answerSteps();
    steps.push_back(std::string("print ") + c.announce + "\\r");
    steps.push_back(std::string(c.sender) + " " + (bbsFiles / "Offered.Seq"));
    steps.push_back("wait-hangup");
    BbsPeer peer(BbsLine::Telnet, steps, bbsFiles / "programs.log");
    ASSERT_NE(peer.port(), 0);

    const fs::path saved = session.dir().path() / c.saved;
    const std::string script =
        dialScript(peer) + "until " + c.announce + " 500\n" + c.keys + "wait 60000\n";
    const RunResult result = session.run(script, {kSpeed}, c.signal, [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(saved, error);
        return !error && size >= kCutAt;
    });
    const std::vector<std::string> report = peer.finish();
    const std::string log = ScratchDir::read(bbsFiles / "programs.log");

    EXPECT_EQ(result.status, 128 + c.signal) << result.err << joined(report) << log;
    EXPECT_EQ(result.err, "kestrel: the download was cut off by SIG" +
                              std::string(sigabbrev_np(c.signal)) +
                              "; the part received is kept in " + saved.string() + "\n");
    // What arrived is the start of the file.
    const std::string part = ScratchDir::read(saved.string());
    EXPECT_GE(part.size(), kCutAt);
    EXPECT_LT(part.size(), data.size());
    EXPECT_EQ(part, data.substr(0, part.size()));
    // The sender heard the cancel: it ended with an error of its own
    // before the line closed.
    ASSERT_GE(report.size(), 3u) << joined(report);
    EXPECT_NE(report[2], std::string(c.report) + " 0") << joined(report) << log;
    EXPECT_NE(log.find(c.heard), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Protocols, CutOff, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kestrel::test
