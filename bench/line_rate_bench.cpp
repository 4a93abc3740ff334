// A 100 KB stream from a raw TCP server on 127.0.0.1 into the whole program
// (tcp: line, UART at 38400 bit/s 8N1, interrupt-driven driver, the terminal
// loop showing every byte), on the host's real clock: the rate the bytes
// arrive at against the line's own rate, and the CPU the program's thread
// used meanwhile. One iteration; the numbers are counters.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/line/network/network_line.h"
#include "platform/pc/machine.h"
#include "program/program.h"
#include "support/loopback_server.h"

namespace kestrel {
namespace {

constexpr std::size_t kStream_bytes = 100 * 1024;
constexpr int32_t kRate_bps = 38400;

double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the bytes the UART takes from the line it wraps.
class CountingLine final : public SerialLine {
  public:
    explicit CountingLine(std::unique_ptr<SerialLine> inner) : inner_(std::move(inner)) {}
    std::size_t read(uint8_t* buffer, std::size_t max) override {
        const std::size_t n = inner_->read(buffer, max);
        if (n > 0 && taken == 0) first = std::chrono::steady_clock::now();
        taken += n;
        return n;
    }
    void write(const uint8_t* data, std::size_t count) override { inner_->write(data, count); }
    void configure(const LineSettings& settings) override { inner_->configure(settings); }
    void setControl(bool dtr, bool rts) override { inner_->setControl(dtr, rts); }
    ModemStatus status() override { return inner_->status(); }
    void service() override { inner_->service(); }
    void addPollFds(std::vector<pollfd>& fds) override { inner_->addPollFds(fds); }
    int64_t nextDeadline_us() override { return inner_->nextDeadline_us(); }

    std::size_t taken = 0;
    std::chrono::steady_clock::time_point first{};

  private:
    std::unique_ptr<SerialLine> inner_;
};

// Accepts one client and sends it the stream, then waits for it to go.
class StreamServer {
  public:
    StreamServer() {
        thread_ = std::thread([this] {
            if (!server_.accept(60'000)) return;
            // Printable PETSCII text in 39-character lines, so the display
            // does plain work and nothing sounds.
            std::string stream;
            while (stream.size() < kStream_bytes) {
                stream +=
                    static_cast<char>(stream.size() % 40 == 39 ? 13 : 65 + stream.size() % 26);
            }
            server_.send(stream);
            server_.waitForClose(600'000);
        });
    }
    ~StreamServer() { thread_.join(); }
    uint16_t port() const { return server_.port(); }

  private:
    test::LoopbackServer server_;
    std::thread thread_;
};

void BM_TcpStreamAt38400(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        MachineConfig config;
        config.commandTail = "B" + std::to_string(kRate_bps);
        config.dataDirectories = {KESTREL_TEST_BUILD_DIR};
        auto server = std::make_unique<StreamServer>();
        {
            Machine machine(config, out, err);
            auto counting = std::make_unique<CountingLine>(
                makeNetworkLine(NetworkAddress{"127.0.0.1", server->port(), Transport::Raw}, err));
            CountingLine& line = *counting;
            machine.attachLine(1, std::move(counting));
            Program program(machine.platform());
            program.startUp();

            const double cpuStart = threadCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            while (line.taken < kStream_bytes || program.uart().comReceiveCount() > 0) {
                program.loopPass();
            }
            const auto last = std::chrono::steady_clock::now();
            const double cpu = threadCpuSeconds() - cpuStart;
            const double wall = std::chrono::duration<double>(last - wallStart).count();
            const double streaming = std::chrono::duration<double>(last - line.first).count();

            // 8N1: ten bits a byte. The first byte's own character time
            // comes before it is taken.
            const double rate_bps = static_cast<double>(kStream_bytes - 1) * 10 / streaming;
            state.counters["rate_bps"] = rate_bps;
            state.counters["of_line_rate_percent"] = 100 * rate_bps / kRate_bps;
            state.counters["cpu_percent"] = 100 * cpu / wall;
            state.counters["seconds"] = streaming;
        }
        server.reset();
    }
}
BENCHMARK(BM_TcpStreamAt38400)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestrel
