/*
 * Compares transferred bytes and programs the emulated UART's divisor directly through its ports.
 */
#include "support/peer_support.h"

#include "platform/uart_registers.h"

namespace kestrel::test {

::testing::AssertionResult sameBytes(const Text& got, const Text& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    // When one string is the start of the other, this stops at the shorter length: 3 bytes against
    // 4 differ at 3.
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, expected "
                                         << expected.size() << ", first difference at " << at;
}

void setLineRate(Program& program, int32_t rate_bps) {
    Cpu& cpu = program.platform().cpu;
    const uint16_t base = program.uart().portBase();
    // The divisor latch shares its addresses with other registers and is reachable only while DLAB
    // is set; the other line settings are kept.
    cpu.outp(base + uart::kLcr, cpu.inp(base + uart::kLcr) | uart::kLcrDlab);
    // A rate equal to the divisor clock gives 1, half of it 2. The rate must not be zero.
    cpu.outpw(base + uart::kDll, static_cast<uint16_t>(uart::kDivisorClock_bps / rate_bps));
    cpu.outp(base + uart::kLcr, cpu.inp(base + uart::kLcr) & ~uart::kLcrDlab & 0xFF);
}

}  // namespace kestrel::test
