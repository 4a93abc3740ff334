// XMODEM throughput at 38400 bit/s, measured in virtual time: a 200 000-byte
// download and upload in each mode against a prompt remote (it answers the
// moment a block or an EOT has arrived) on the test machine's clock.
//
// Counters per case (virtual-time figures; the wall-clock time is only what
// the simulation cost):
//   cps        file bytes (padded to whole blocks) per second of line time,
//              from the remote's start of the first block to the ACK of the
//              last one
//   limit_cps  what the line allows: 3840 characters/s times the block's
//              data bytes over its wire bytes plus the one-byte ACK
//   ratio_pct  cps over limit_cps, in percent

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "support/scratch_dir.h"
#include "support/xmodem_peer_rig.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::test {
namespace {

using namespace xmodem;

constexpr std::size_t kFileSize = 200'000;
constexpr double kLineCps = 38400.0 / 10.0;  // 8N1: ten bits a character

Text fileData() {
    std::mt19937 random(38400);
    Text data(kFileSize, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xFF);
    return data;
}

struct Measured {
    int64_t start_us;
    int64_t end_us;
    std::size_t bytes;
    std::size_t dataPerBlock;
    std::size_t wirePerBlock;
    bool intact;
};

void report(benchmark::State& state, const Measured& m) {
    const double seconds = static_cast<double>(m.end_us - m.start_us) / 1e6;
    const double cps = seconds > 0 ? static_cast<double>(m.bytes) / seconds : 0.0;
    const double limit =
        kLineCps * static_cast<double>(m.dataPerBlock) / static_cast<double>(m.wirePerBlock + 1);
    state.counters["virtual_s"] = seconds;
    state.counters["cps"] = cps;
    state.counters["limit_cps"] = limit;
    state.counters["ratio_pct"] = 100.0 * cps / limit;
    if (!m.intact) state.SkipWithError("the transfer did not arrive intact");
}

Measured download(SenderKind kind) {
    ScratchDir dir;
    const std::string name = dir / "down.bin";
    auto peer = std::make_unique<PeerSender>(fileData(), kind);
    PeerSender& sender = *peer;
    XmodemPeerRig rig(std::move(peer));
    rig.download(name);
    const std::size_t size = sender.blockSize();
    const bool crc = kind != SenderKind::Checksum;
    return Measured{sender.firstBlockAt_us(),
                    sender.lastAckAt_us(),
                    sender.padded().size(),
                    size,
                    3 + size + (crc ? 2 : 1),
                    rig.reportedComplete() && ScratchDir::read(name) == sender.padded()};
}

Measured upload(uint8_t start) {
    ScratchDir dir;
    const std::string name = dir / "up.bin";
    const Text data = fileData();
    ScratchDir::write(name, data);
    auto peer = std::make_unique<PeerReceiver>(start, 100'000);
    PeerReceiver& receiver = *peer;
    XmodemPeerRig rig(std::move(peer));
    rig.upload(name);
    Text padded = data;
    padded.resize((data.size() + 127) / 128 * 128, static_cast<char>(kPadding));
    // The receiver notes a block when its first byte has arrived, one
    // character after the terminal began to send it.
    const auto charTime_us = static_cast<int64_t>(1e6 / kLineCps);
    return Measured{receiver.firstBlockAt_us() - charTime_us,
                    receiver.lastAckAt_us(),
                    receiver.data().size(),
                    128,
                    start == kCrcRequest ? 133u : 132u,
                    rig.reportedComplete() && receiver.data() == padded};
}

void BM_XmodemDownload(benchmark::State& state, SenderKind kind) {
    Measured m{};
    for (auto _ : state) m = download(kind);
    report(state, m);
}

void BM_XmodemUpload(benchmark::State& state, uint8_t start) {
    Measured m{};
    for (auto _ : state) m = upload(start);
    report(state, m);
}

BENCHMARK_CAPTURE(BM_XmodemDownload, checksum, SenderKind::Checksum)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmodemDownload, crc, SenderKind::Crc)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmodemDownload, crc_1k, SenderKind::Crc1K)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmodemUpload, checksum, kNak)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmodemUpload, crc, kCrcRequest)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel::test
