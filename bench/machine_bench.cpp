// Host time the emulated PC spends per byte carried through the UART, the
// 8259, the CPU's interrupt delivery and the serial driver, on the virtual
// clock (so the line's own speed costs no real time).

#include <benchmark/benchmark.h>

#include <string>

#include "serial/uart_driver.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

constexpr std::size_t kBlock_bytes = 4096;

struct OpenPort {
    explicit OpenPort(int32_t rate_bps) {
        int16_t status = -1;
        driver.comOpen(1, 1024, 1024, status);
        driver.comSetBaud(rate_bps);
        driver.comSetFraming(kParityNone, 8, 1);
    }
    TestMachine tm;
    UartDriver driver{tm.platform().cpu, tm.platform().dos};
};

void BM_ReceiveThroughDriver(benchmark::State& state) {
    OpenPort port(static_cast<int32_t>(state.range(0)));
    const std::string block(kBlock_bytes, 'R');
    for (auto _ : state) {
        port.tm.line().queueReceive(block);
        std::size_t got = 0;
        port.tm.runUntil(
            [&] {
                while (port.driver.comReadByte()) ++got;
                return got == kBlock_bytes;
            },
            INT64_MAX / 4);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock_bytes));
}
BENCHMARK(BM_ReceiveThroughDriver)->Arg(2400)->Arg(38400);

void BM_SendThroughDriver(benchmark::State& state) {
    OpenPort port(static_cast<int32_t>(state.range(0)));
    const std::string block(kBlock_bytes, 'S');
    for (auto _ : state) {
        port.driver.comSend(block);
        port.tm.runUntil([&] { return port.tm.line().sent().size() == kBlock_bytes; },
                         INT64_MAX / 4);
        benchmark::DoNotOptimize(port.tm.line().takeSent());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock_bytes));
}
BENCHMARK(BM_SendThroughDriver)->Arg(2400)->Arg(38400);

}  // namespace
}  // namespace kestrel
