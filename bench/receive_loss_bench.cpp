// Received bytes lost under load, on the host's real clock: a stream from a
// program (exec: line) into the whole receive path (UART, PIC, interrupt
// handler, the 1024-byte ring) and the terminal's own display loop, with a
// frontend whose frames cost host time as the terminal frontend's do (0.4 ms
// in a debug build, 60 frames a second), as a window's drawn by a software GL
// did (5 ms), or nothing (headless). Counters: bytes lost
// per MB, of them UART overruns and bytes the full ring dropped, and the
// rate reached against the line's. Arguments: rate in bit/s, kilobytes
// sent, microseconds a frame costs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/line/device/exec_line.h"
#include "platform/pc/frontend.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart8250.h"
#include "platform/uart_registers.h"
#include "program/program.h"

namespace kestrel {
namespace {

// Draws at most 60 frames a second, as the terminal frontend does; each
// frame keeps the host busy for the frame cost.
class CostlyFrontend : public Frontend {
  public:
    explicit CostlyFrontend(int64_t frame_us) : frame_(frame_us) {}
    void pump(Machine&) override {
        const auto now = std::chrono::steady_clock::now();
        if (frame_.count() == 0 || now - lastFrame_ < kFrameInterval) return;
        lastFrame_ = now;
        while (std::chrono::steady_clock::now() < now + frame_) {
        }
    }

  private:
    static constexpr std::chrono::microseconds kFrameInterval{1000000 / 60};
    std::chrono::microseconds frame_;
    std::chrono::steady_clock::time_point lastFrame_{};
};

// Printable text in 39-character lines, so the display does plain work.
std::string text(std::size_t size) {
    std::string stream;
    while (stream.size() < size) {
        stream += static_cast<char>(stream.size() % 40 == 39 ? 13 : 65 + stream.size() % 26);
    }
    return stream;
}

void BM_ReceiveLoss(benchmark::State& state) {
    const auto rate_bps = static_cast<int32_t>(state.range(0));
    const auto size = static_cast<std::size_t>(state.range(1)) * 1024;
    char pattern[] = "/tmp/krl-XXXXXX";
    const int fd = mkstemp(pattern);
    const std::string stream = text(size);
    if (fd < 0 || write(fd, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size())) {
        state.SkipWithError("cannot write the stream file");
        return;
    }
    close(fd);
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        MachineConfig config;
        config.dataDirectories = {KESTREL_TEST_BUILD_DIR};
        Machine machine(config, out, err);
        std::string error;
        auto line = ExecLine::start(std::string("cat ") + pattern + "; sleep 1", error);
        if (!line) {
            state.SkipWithError(error.c_str());
            break;
        }
        machine.attachLine(1, std::move(line));
        Program program(machine.platform());
        CostlyFrontend frontend(state.range(2));
        machine.setFrontend(&frontend);
        program.startUp();
        Cpu& cpu = machine.platform().cpu;
        const uint16_t base = program.uart().portBase();
        cpu.outp(base + uart::kLcr, uart::kLcrDlab | 0x03);
        cpu.outpw(base + uart::kDll, static_cast<uint16_t>(uart::kDivisorClock_bps / rate_bps));
        cpu.outp(base + uart::kLcr, 0x03);

        // The main loop's receive step, keeping what it took.
        std::size_t got = 0;
        const auto start = std::chrono::steady_clock::now();
        auto lastByte = start;
        while (got < size &&
               std::chrono::steady_clock::now() - lastByte < std::chrono::seconds(1)) {
            const Text received = program.display().readReceived();
            if (received.empty()) {
                cpu.idle();
                continue;
            }
            got += received.size();
            lastByte = std::chrono::steady_clock::now();
            for (const char byte : received)
                program.display().displayCode(static_cast<uint8_t>(byte));
        }
        const double seconds = std::chrono::duration<double>(lastByte - start).count();
        const auto overruns = static_cast<double>(machine.uart(1)->overruns());
        const double lost = static_cast<double>(size - got);
        const double perMb = 1024.0 * 1024.0 / static_cast<double>(size);
        state.counters["lost_per_MB"] = lost * perMb;
        state.counters["overruns_per_MB"] = overruns * perMb;
        state.counters["ring_full_per_MB"] = (lost - overruns) * perMb;
        state.counters["of_line_rate_percent"] =
            100.0 * static_cast<double>(got) * 10 / seconds / rate_bps;
        machine.setFrontend(nullptr);
        program.port().close();
    }
    std::remove(pattern);
}
BENCHMARK(BM_ReceiveLoss)
    ->Args({38400, 64, 0})
    ->Args({38400, 64, 400})
    ->Args({115200, 128, 0})
    ->Args({115200, 128, 400})
    // Frames as costly as a window's drawn by a software GL (several ms).
    ->Args({115200, 128, 5000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestrel
