// More than a minute of line time through a network line with the real
// program: lrzsz's sz with its stock time-out (it waits a minute for the
// answer to its end of file) sends 1 MiB at 115200 bit/s over tcp: and
// telnet:. sz learns how far the line has got only from the socket holding
// its writes back, so the line's buffers must hold the sender back as a
// modem's would: with the kernel's own sizing sz had written the whole file
// within a moment and gave up long before the line had carried it. The file
// takes about 91 s of line time; each line is a test of its own, labelled
// slow.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bbs_session.h"

namespace kestrel::test {
namespace {

constexpr std::size_t kFileBytes = 1024 * 1024;
// Generous bounds around the 91 s the line needs, for a loaded machine.
constexpr int kTransferLimit_cs = 24'000;
constexpr int kStepLimit_s = 260;
constexpr int kRunLimit_s = 300;

class StockSz : public ::testing::TestWithParam<BbsLine> {};

TEST_P(StockSz, SendsAMebibyteAt115200ThatArrivesExactly) {
    const bool telnet = GetParam() == BbsLine::Telnet;
    BbsSession session;
    const std::string data = sampleData(kFileBytes);
    ScratchDir bbsFiles;
    ScratchDir::write(bbsFiles / "Stock.Bin", data);
    BbsPeer peer(GetParam(), {"answer", "sz " + (bbsFiles / "Stock.Bin"), "wait-hangup"},
                 bbsFiles / "programs.log", kStepLimit_s);
    ASSERT_NE(peer.port(), 0);

    const auto start = std::chrono::steady_clock::now();
    const RunResult result = session.run(
        "until ZMODEM DOWNLOAD 1500\n"
        "until RECEIVED STOCK.BIN " +
            std::to_string(kTransferLimit_cs) +
            "\n"
            "until TRANSFER COMPLETED 1000\n"
            "dump window.json\n",
        {std::string("--com1=") + (telnet ? "telnet:" : "tcp:") + peer.address(), "B115200"}, 0, {},
        kRunLimit_s);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    RecordProperty("seconds", std::to_string(static_cast<int>(took.count())));
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report) << session.screen("window.json")
                                << ScratchDir::read(bbsFiles / "programs.log");
    EXPECT_EQ(report, (std::vector<std::string>{"CONNECTED 1", "SZ 0", "CLOSED", "DONE"}));
    ASSERT_TRUE(std::filesystem::exists(session.dir() / "Stock.Bin"));
    const std::string received = ScratchDir::read(session.dir() / "Stock.Bin");
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data) << "the file differs";
}

INSTANTIATE_TEST_SUITE_P(Lines, StockSz, ::testing::Values(BbsLine::Raw, BbsLine::Telnet),
                         [](const auto& tested) {
                             return tested.param == BbsLine::Raw ? "Tcp" : "Telnet";
                         });

}  // namespace
}  // namespace kestrel::test
