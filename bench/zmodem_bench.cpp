// ZMODEM throughput at 38400 bit/s against lrzsz on the real clock: a
// 200 000-byte download from sz (it starts by itself) and an upload to rz.
// The emulated UART holds the line to its speed, so the seconds measured
// are line time.
//
// Counters per case:
//   cps        file bytes per second, from the file's creation (download)
//              or opening (upload) to the end of the session
//   ratio_pct  cps over the line's 3840 characters per second, in percent
//              (random data costs ZMODEM 2-3% in escapes and framing,
//              which the sender chooses)
//   line_pct   the bytes the sender put on the line over what the line
//              carries in that time: how busy the terminal kept it

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "support/batch_peer.h"
#include "transfer_menu/batch_transfer.h"

namespace kestrel::test {
namespace {

constexpr std::size_t kFileSize = 200'000;
constexpr double kLineCps = 38400.0 / 10.0;

Text fileData() {
    std::mt19937 random(38400);
    Text data(kFileSize, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xFF);
    return data;
}

void report(benchmark::State& state, const BatchPeer::Result& result, const Text& sent,
            bool intact) {
    const double cps = result.seconds > 0 ? static_cast<double>(kFileSize) / result.seconds : 0;
    state.counters["line_s"] = result.seconds;
    state.counters["cps"] = cps;
    state.counters["ratio_pct"] = 100.0 * cps / kLineCps;
    state.counters["line_pct"] =
        result.seconds > 0 ? 100.0 * static_cast<double>(sent.size()) / result.seconds / kLineCps
                           : 0;
    if (!result.completed || !intact) state.SkipWithError("the transfer did not complete intact");
}

void BM_ZmodemDownload38400(benchmark::State& state) {
    for (auto _ : state) {
        BatchPeer peer;
        BatchPeer::writeFile(peer.peerPath("bench.bin"), fileData());
        BatchPeer::Line line;
        line.rate_bps = 38400;
        const BatchPeer::Result result = peer.run("sz -q bench.bin", line);
        report(state, result, result.fromPeer,
               BatchPeer::readFile(peer.path("bench.bin")) == fileData());
    }
}
BENCHMARK(BM_ZmodemDownload38400)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ZmodemUpload38400(benchmark::State& state) {
    for (auto _ : state) {
        BatchPeer peer;
        BatchPeer::writeFile(peer.path("bench.bin"), fileData());
        BatchPeer::Line line;
        line.rate_bps = 38400;
        const BatchPeer::Result result = peer.run("rz -q", line, [](Program& program) {
            program.batch().upload(UploadProtocol::Zmodem, {"bench.bin"});
        });
        report(state, result, result.toPeer,
               BatchPeer::readFile(peer.peerPath("bench.bin")) == fileData());
    }
}
BENCHMARK(BM_ZmodemUpload38400)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kestrel::test
