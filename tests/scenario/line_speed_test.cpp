// The line's top speed through the whole program on the real clock: a
// download and an upload at 38400 bit/s with a local BBS, where every byte
// must get through without a single repeated block. The window's
// characters per second are recorded with the test's results.

#include <gtest/gtest.h>

#include <string>

#include "bbs_session.h"

namespace kestrel::test {
namespace {

constexpr std::size_t kFileBytes = 8 * 1024 + 100;

struct SpeedCase {
    const char* name;
    bool upload;
    const char* program;  // the BBS's step, before the file's path
};

std::ostream& operator<<(std::ostream& out, const SpeedCase& c) {
    return out << c.name;
}

const SpeedCase kCases[] = {
    {"DownloadOneK", false, "sx -X -k"},
    {"DownloadCrc", false, "sx -X"},
    {"UploadCrc", true, "rx -X -c"},
};

class LineSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(LineSpeed, At38400NoByteIsLost) {
    const SpeedCase& c = GetParam();
    BbsSession session;
    const std::string data = sampleData(kFileBytes);
    ScratchDir bbsFiles;
    ScratchDir::write(c.upload ? session.dir() / "file.dat" : bbsFiles / "file.dat", data);
    std::vector<std::string> steps = answerSteps();
    steps.push_back("print Ready\\r");
    if (c.upload) steps.push_back("pause 2");  // see the uploads of transfer_test
    steps.push_back(std::string(c.program) + " " + (bbsFiles / "file.dat"));
    steps.push_back("wait-hangup");
    BbsPeer peer(BbsLine::Raw, steps, bbsFiles / "programs.log");
    ASSERT_NE(peer.port(), 0);

    const RunResult result =
        session.run(dialScript(peer) + transferScript("Ready", c.upload, "file.dat"), {"B38400"});
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report)
                                << ScratchDir::read(bbsFiles / "programs.log");
    const std::string window = session.screen("window.json");
    EXPECT_NE(window.find("ERRORS: 0"), std::string::npos) << window;
    EXPECT_EQ(xmodemMismatch(data, ScratchDir::read(c.upload ? bbsFiles / "file.dat"
                                                             : session.dir() / "file.dat")),
              "");
    for (const std::string& row : session.rows("window.json")) {
        if (const auto at = row.find("CPS:"); at != std::string::npos) {
            const std::string cps = row.substr(at + 4, row.find("POS:") - at - 4);
            const auto first = cps.find_first_not_of(' ');
            RecordProperty("cps", cps.substr(first, cps.find_last_not_of(' ') + 1 - first));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transfers, LineSpeed, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kestrel::test
