// The line's top speeds through the whole program on the real clock, with a
// local BBS running lrzsz, where every byte must get through without a
// single repeated block: at 38400 bit/s through the modem, and at full speed
// through tcp: and telnet: lines (where 0xFF is doubled on the way) in every
// protocol. A full-speed file is so long that a line paced even at 115200
// bit/s, the rate the divisor keeps at full speed, would need more than the
// time the transfer is given, so a full speed that paced after all fails
// here. The window's characters per second are recorded with the results.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "bbs_session.h"

namespace kestrel::test {
namespace {

enum class Transfer {
    XmodemDownload,  // PgDn
    XmodemUpload,    // PgUp
    Xmodem1kUpload,  // Alt-T 2
    YmodemUpload,    // Alt-T 3
    ZmodemUpload,    // Alt-T 4
    YmodemDownload,  // Alt-T 5
    ZmodemDownload,  // starts by itself
};

// How the call is made: dialled through the modem, or a line connected at
// start-up.
enum class Reach { Dialled, Tcp, Telnet };

struct SpeedCase {
    const char* name;
    Transfer transfer;
    const char* program;  // the BBS's step; the file's path (rz, rb: the folder) follows
    Reach reach;
    const char* speed;  // the command line's speed word
    std::size_t bytes;
};

std::ostream& operator<<(std::ostream& out, const SpeedCase& c) {
    return out << c.name;
}

constexpr std::size_t kPacedBytes = 8 * 1024 + 100;
constexpr int kPacedLimit_cs = 6000;
// At 115200 bit/s half a megabyte takes 45 s; at full speed it is given 30.
constexpr std::size_t kFullBytes = 512 * 1024 + 100;
constexpr int kFullLimit_cs = 3000;

const SpeedCase kCases[] = {
    {"DownloadOneK", Transfer::XmodemDownload, "sx -X -k", Reach::Dialled, "B38400", kPacedBytes},
    {"DownloadCrc", Transfer::XmodemDownload, "sx -X", Reach::Dialled, "B38400", kPacedBytes},
    {"UploadCrc", Transfer::XmodemUpload, "rx -X -c", Reach::Dialled, "B38400", kPacedBytes},
    {"FullZmodemDownloadTcp", Transfer::ZmodemDownload, "sz -q", Reach::Tcp, "Bfull",
     2 * kFullBytes},
    {"FullZmodemUploadTelnet", Transfer::ZmodemUpload, "rz -q", Reach::Telnet, "bfull", kFullBytes},
    {"FullYmodemDownloadTelnet", Transfer::YmodemDownload, "sb -q -k", Reach::Telnet, "BFULL",
     kFullBytes},
    {"FullYmodemUploadTcp", Transfer::YmodemUpload, "rb -q", Reach::Tcp, "Bfull", kFullBytes},
    {"FullOneKDownloadTcp", Transfer::XmodemDownload, "sx -X -k -q", Reach::Tcp, "Bfull",
     kFullBytes},
    {"FullOneKUploadTelnet", Transfer::Xmodem1kUpload, "rx -X -c -q", Reach::Telnet, "Bfull",
     kFullBytes},
};

bool isUpload(Transfer t) {
    return t == Transfer::XmodemUpload || t == Transfer::Xmodem1kUpload ||
           t == Transfer::YmodemUpload || t == Transfer::ZmodemUpload;
}

bool isXmodem(Transfer t) {
    return t == Transfer::XmodemDownload || t == Transfer::XmodemUpload ||
           t == Transfer::Xmodem1kUpload;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The start-up banner with the speed the program took, then the call.
std::string callScript(const SpeedCase& c, const BbsPeer& peer) {
    const std::string speed = upper(c.speed);
    const std::string banner = speed == "BFULL" ? "full speed set" : speed.substr(1) + " baud set";
    const std::string shown = "until " + banner + " 300\n";
    if (c.reach == Reach::Dialled) return shown + dialScript(peer);
    return shown + "key Enter\nuntil " + kWelcome + " 1000\n";
}

// The user's keys once the BBS says "Ready", to the end of the transfer of
// `name` within `limit_cs`, and the window dumped as window.json.
std::string transferKeys(Transfer transfer, const std::string& name, int limit_cs) {
    const std::string limit = " " + std::to_string(limit_cs) + "\n";
    const std::string choose = "until Ready 500\nkey Alt-T\nuntil TRANSFER PROTOCOL 300\ntype ";
    const std::string batchUpload = "\nuntil UPLOAD FILE: 300\ntype " + name +
                                    "\nkey Enter\nuntil 1 CHOSEN 300\nkey Enter\nuntil SENT " +
                                    upper(name) + limit;
    const std::string end = "until TRANSFER COMPLETED 1000\ndump window.json\n";
    switch (transfer) {
        case Transfer::XmodemDownload:
            return transferScript("Ready", false, name, limit_cs);
        case Transfer::XmodemUpload:
            return transferScript("Ready", true, name, limit_cs);
        case Transfer::Xmodem1kUpload:
            return choose + "2\nuntil UPLOAD FILE: 300\ntype " + name +
                   "\nkey Enter\nuntil TRANSFER COMPLETED" + limit + "dump window.json\n";
        case Transfer::YmodemUpload:
            return choose + "3" + batchUpload + end;
        case Transfer::ZmodemUpload:
            return choose + "4" + batchUpload + end;
        case Transfer::YmodemDownload:
            return choose + "5\nuntil RECEIVED " + upper(name) + limit + end;
        case Transfer::ZmodemDownload:
            return "until ZMODEM DOWNLOAD 1000\nuntil RECEIVED " + upper(name) + limit + end;
    }
    return "";
}

class LineSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(LineSpeed, NoByteIsLost) {
    const SpeedCase& c = GetParam();
    const bool upload = isUpload(c.transfer);
    const bool full = upper(c.speed) == "BFULL";
    BbsSession session;
    const std::string data = sampleData(c.bytes);
    ScratchDir bbsFiles;
    const std::string name = "file.dat";
    ScratchDir::write(upload ? session.dir() / name : bbsFiles / name, data);
    std::vector<std::string> steps = answerSteps();
    steps.push_back("print Ready\\r");
    const std::string program = std::string(c.program).substr(0, 2);
    // rx and rb ask at once and again only after a while; the pause lets
    // the user get the upload going first (see the uploads of transfer_test).
    if (program == "rx" || program == "rb") steps.push_back("pause 2");
    const bool intoFolder = program == "rz" || program == "rb";
    steps.push_back(std::string(c.program) + " " +
                    (intoFolder ? bbsFiles.path().string() : bbsFiles / name));
    steps.push_back("wait-hangup");
    BbsPeer peer(c.reach == Reach::Telnet ? BbsLine::Telnet : BbsLine::Raw, steps,
                 bbsFiles / "programs.log");
    ASSERT_NE(peer.port(), 0);

    std::vector<std::string> tail = {c.speed};
    if (c.reach == Reach::Tcp) tail.push_back("--com1=tcp:" + peer.address());
    if (c.reach == Reach::Telnet) tail.push_back("--com1=telnet:" + peer.address());
    const RunResult result = session.run(
        callScript(c, peer) + transferKeys(c.transfer, name, full ? kFullLimit_cs : kPacedLimit_cs),
        tail);
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report) << session.screen("window.json")
                                << ScratchDir::read(bbsFiles / "programs.log");
    EXPECT_EQ(report, (std::vector<std::string>{"CONNECTED 1", "SAW 0d", upper(program) + " 0",
                                                "CLOSED", "DONE"}));
    const std::string window = session.screen("window.json");
    EXPECT_NE(window.find("ERRORS: 0"), std::string::npos) << window;
    const std::string arrived = ScratchDir::read(upload ? bbsFiles / name : session.dir() / name);
    if (isXmodem(c.transfer)) {
        EXPECT_EQ(xmodemMismatch(data, arrived), "");
    } else {
        EXPECT_TRUE(arrived == data) << arrived.size() << " of " << data.size() << " bytes";
    }
    for (const std::string& row : session.rows("window.json")) {
        // "CPS: 11094" (the XMODEM window has POS: after it, the batch
        // window before it).
        if (const auto at = row.find("CPS:"); at != std::string::npos) {
            const auto first = row.find_first_not_of(' ', at + 4);
            const auto end = row.find(' ', first);
            if (first != std::string::npos) RecordProperty("cps", row.substr(first, end - first));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transfers, LineSpeed, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kestrel::test
