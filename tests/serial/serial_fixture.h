#pragma once
// The serial driver alone on the emulated PC: a TestMachine (ScriptedLine on
// COM1, nothing at COM2-COM4) and a UartDriver on its CPU, DOS and clock,
// with the hardware state a close must give back read in one snapshot.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/pc/cpu_model.h"
#include "platform/pc/dos_services.h"
#include "platform/pc/memory_pool.h"
#include "platform/pc/pic8259.h"
#include "serial/uart_driver.h"
#include "support/test_machine.h"

namespace kestrel::test {

// COM1 and the interrupt hardware it uses.
struct HardwareSnapshot {
    uint8_t ier = 0;
    uint8_t lcr = 0;
    uint8_t mcr = 0;
    uint16_t divisor = 0;
    uint8_t picMask = 0;
    FarPtr vector0C;
    FarPtr vector0B;
    std::size_t blocks = 0;
    uint32_t freeParagraphs = 0;
    friend bool operator==(const HardwareSnapshot&, const HardwareSnapshot&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const HardwareSnapshot& s) {
    return os << std::hex << "IER " << int{s.ier} << " LCR " << int{s.lcr} << " MCR " << int{s.mcr}
              << " divisor " << s.divisor << " IMR " << int{s.picMask} << " vector 0C "
              << s.vector0C.segment << ":" << s.vector0C.offset << " vector 0B "
              << s.vector0B.segment << ":" << s.vector0B.offset << std::dec << " blocks "
              << s.blocks << " free " << s.freeParagraphs;
}

inline HardwareSnapshot snapshot(TestMachine& tm) {
    Machine& m = tm.machine();
    return {tm.uart().ier(),      tm.uart().lcr(),         tm.uart().mcr(),
            tm.uart().divisor(),  m.pic().mask(),          m.cpu().vector(0x0C),
            m.cpu().vector(0x0B), m.memory().blockCount(), m.memory().totalFree()};
}

class SerialFixture : public ::testing::Test {
  protected:
    SerialFixture() { rebuild({}); }

    // A fresh machine and driver, for cases that need other machine options.
    void rebuild(TestMachine::Options options) {
        driver_.reset();
        tm_ = std::make_unique<TestMachine>(std::move(options));
        driver_ = std::make_unique<UartDriver>(cpu(), dos(), tm_->platform().clock);
        ++generation_;
    }
    // Counts rebuilds, so that objects built on the old driver can tell (a
    // new driver may well land at the old one's address).
    int generation() const { return generation_; }

    TestMachine& tm() { return *tm_; }
    UartDriver& driver() { return *driver_; }
    Cpu& cpu() { return tm_->platform().cpu; }
    Dos& dos() { return tm_->platform().dos; }
    ScriptedLine& line() { return tm_->line(); }
    Uart8250& uart() { return tm_->uart(); }

    int16_t open(int16_t port = 1, uint16_t size = 1024) {
        int16_t status = -99;
        const int16_t result = driver().comOpen(port, size, size, status);
        EXPECT_EQ(result, status);
        return status;
    }

    // Everything the receive ring holds, in order.
    Text readAll() {
        Text all;
        while (const std::optional<uint8_t> byte = driver().comReadByte()) {
            all += static_cast<char>(*byte);
        }
        return all;
    }

    // Virtual time for `count` characters at 2400 bit/s 8N1, and a little more.
    void waitCharacters(int count) { tm().advance_us(int64_t{count} * 10'000'000 / 2400 + 10'000); }

  private:
    std::unique_ptr<TestMachine> tm_;
    int generation_ = 0;
    std::unique_ptr<UartDriver> driver_;
};

}  // namespace kestrel::test
