// Files to and from a BBS with the real program: the BBS runs lrzsz's sx or
// rx on the call, the user presses PgDn or PgUp and names the file, and the
// transfer window reports the end. Each mode the programs offer, raw TCP and
// telnet (where 0xFF in the data must be doubled and undoubled on the way).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bbs_session.h"

namespace kestrel::test {
namespace {

constexpr std::size_t kFileBytes = 2500;  // 1K blocks end in a part block

struct TransferCase {
    const char* name;
    BbsLine line;
    const char* program;   // the BBS's step, before the file's path
    const char* fileName;  // as the user types it
    const char* modeMessage;
};

std::ostream& operator<<(std::ostream& out, const TransferCase& c) {
    return out << c.name;
}

// The download's messages: the mode the receiver ended up in shows.
const TransferCase kDownloads[] = {
    // A BBS that starts its sender only once the caller gave up on CRC.
    {"Checksum", BbsLine::Raw, "sx-after-nak -X", "checksum.bin", "Recieving file, Checksum mode"},
    {"Crc", BbsLine::Raw, "sx -X", "DownLoad.Bin", "Recieving file, CRC mode"},
    {"OneK", BbsLine::Raw, "sx -X -k", "onek.bin", "Recieving file, CRC mode"},
    {"OneKTelnet", BbsLine::Telnet, "sx -X -k", "Telnet.Dat", "Recieving file, CRC mode"},
};

class Download : public ::testing::TestWithParam<TransferCase> {};

TEST_P(Download, ArrivesByteForByteUnderTheNameAsTyped) {
    const TransferCase& c = GetParam();
    BbsSession session;
    const std::string data = sampleData(kFileBytes);
    ScratchDir bbsFiles;
    ScratchDir::write(bbsFiles / "offered", data);
    std::vector<std::string> steps = answerSteps();
    steps.push_back("print Start your download now\\r");
    steps.push_back(std::string(c.program) + " " + (bbsFiles / "offered"));
    steps.push_back("wait-hangup");
    BbsPeer peer(c.line, steps, bbsFiles / "programs.log");
    ASSERT_NE(peer.port(), 0);

    const RunResult result = session.run(
        dialScript(peer) + transferScript("download now", false, c.fileName), {"B9600"});
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report) << session.screen("window.json")
                                << ScratchDir::read(bbsFiles / "programs.log");
    EXPECT_EQ(report,
              (std::vector<std::string>{"CONNECTED 1", "SAW 0d", "SX 0", "CLOSED", "DONE"}));

    const std::string window = session.screen("window.json");
    EXPECT_NE(window.find(c.modeMessage), std::string::npos) << window;
    EXPECT_NE(window.find("ERRORS: 0"), std::string::npos) << window;
    // On disk the name is kept as typed; the window shows it in capitals.
    ASSERT_TRUE(std::filesystem::exists(session.dir() / c.fileName)) << c.fileName;
    EXPECT_EQ(xmodemMismatch(data, ScratchDir::read(session.dir() / c.fileName)), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, Download, ::testing::ValuesIn(kDownloads),
                         [](const auto& tested) { return std::string(tested.param.name); });

const TransferCase kUploads[] = {
    {"Checksum", BbsLine::Raw, "rx -X -t 20", "UpLoad.Dat", "Sending file, Checksum mode"},
    {"Crc", BbsLine::Raw, "rx -X -c -t 20", "upload.dat", "Sending file, CRC mode"},
    {"CrcTelnet", BbsLine::Telnet, "rx -X -c -t 20", "Upload.Dat", "Sending file, CRC mode"},
};

class Upload : public ::testing::TestWithParam<TransferCase> {};

TEST_P(Upload, TheBbsGetsTheFileByteForByte) {
    const TransferCase& c = GetParam();
    BbsSession session;
    const std::string data = sampleData(kFileBytes);
    ScratchDir::write(session.dir() / c.fileName, data);
    ScratchDir bbsFiles;
    std::vector<std::string> steps = answerSteps();
    steps.push_back("print Start your upload now\\r");
    // rx asks at once and again only after ten seconds; the pause lets the
    // user get the upload going first.
    steps.push_back("pause 2");
    steps.push_back(std::string(c.program) + " " + (bbsFiles / "uploaded"));
    steps.push_back("wait-hangup");
    BbsPeer peer(c.line, steps, bbsFiles / "programs.log");
    ASSERT_NE(peer.port(), 0);

    const RunResult result =
        session.run(dialScript(peer) + transferScript("upload now", true, c.fileName), {"B9600"});
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report) << session.screen("window.json")
                                << ScratchDir::read(bbsFiles / "programs.log");
    EXPECT_EQ(report,
              (std::vector<std::string>{"CONNECTED 1", "SAW 0d", "RX 0", "CLOSED", "DONE"}));

    const std::string window = session.screen("window.json");
    EXPECT_NE(window.find(c.modeMessage), std::string::npos) << window;
    EXPECT_EQ(xmodemMismatch(data, ScratchDir::read(bbsFiles / "uploaded")), "");
    // The file sent is left as it was.
    EXPECT_EQ(ScratchDir::read(session.dir() / c.fileName), data);
}

INSTANTIATE_TEST_SUITE_P(Modes, Upload, ::testing::ValuesIn(kUploads),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A BBS that hangs up as soon as its receiver has acknowledged the end: the
// acknowledgement came before the carrier went, so the upload is complete
// (the modem holds the carrier for S10 after the remote's last byte).
TEST(UploadHangUp, BbsHangingUpBehindItsLastAckLeavesTheUploadComplete) {
    BbsSession session;
    const std::string data = sampleData(kFileBytes);
    ScratchDir::write(session.dir() / "upload.dat", data);
    ScratchDir bbsFiles;
    std::vector<std::string> steps = answerSteps();
    steps.insert(steps.end(),
                 {"print Start your upload now\\r", "rx -X " + (bbsFiles / "uploaded"), "hangup"});
    BbsPeer peer(BbsLine::Raw, steps);
    ASSERT_NE(peer.port(), 0);

    const RunResult result =
        session.run(dialScript(peer) + transferScript("upload now", true, "upload.dat"), {"B9600"});
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report);
    EXPECT_EQ(report,
              (std::vector<std::string>{"CONNECTED 1", "SAW 0d", "RX 0", "HUNG UP", "DONE"}));
    EXPECT_EQ(xmodemMismatch(data, ScratchDir::read(bbsFiles / "uploaded")), "");
    const std::string window = session.screen("window.json");
    EXPECT_NE(window.find("Transfer completed"), std::string::npos) << window;
    EXPECT_EQ(window.find("Carrier lost"), std::string::npos) << window;
}

}  // namespace
}  // namespace kestrel::test
