// A peer that hangs up right behind its last byte: as on the PC, where the
// handler has that byte in the ring within microseconds of its stop bit,
// the program must never see the carrier gone while the byte is still on
// its way (in the UART's receiver or in RBR).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/line/device/exec_line.h"
#include "serial/uart_driver.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

// Hands over its bytes one at a time and drops DCD the moment it is asked
// for one more, as a line whose far end hung up behind them.
class HangUpLine : public SerialLine {
  public:
    explicit HangUpLine(Text bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(uint8_t* buffer, std::size_t max) override {
        if (max == 0) return 0;
        if (next_ == bytes_.size()) {
            carrier_ = false;
            return 0;
        }
        buffer[0] = static_cast<uint8_t>(bytes_[next_++]);
        return 1;
    }
    void write(const uint8_t*, std::size_t) override {}
    ModemStatus status() override { return ModemStatus{carrier_, carrier_, carrier_, false}; }

  private:
    Text bytes_;
    std::size_t next_ = 0;
    bool carrier_ = true;
};

struct HangUpCase {
    const char* name;
    std::function<std::unique_ptr<SerialLine>()> make;
};

class CarrierDropTest : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(CarrierDropTest, TheRingHoldsEveryByteWhenTheCarrierReadsGone) {
    TestMachine::Options options;
    options.scriptedCom1 = false;
    TestMachine tm(options);
    tm.machine().attachLine(1, GetParam().make());
    UartDriver driver(tm.platform().cpu, tm.platform().dos);
    int16_t status = -1;
    ASSERT_EQ(driver.comOpen(1, 1024, 1024, status), 0);
    driver.comSetBaud(38400);

    // The logic's carrier watch: MSR read in a loop, nothing else. An exec
    // peer runs in real time, so the bound is one of real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (driver.comCarrier() != 0 && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_EQ(driver.comCarrier(), 0);
    EXPECT_EQ(driver.comReceiveCount(), 3);
    Text received;
    while (const std::optional<uint8_t> b = driver.comReadByte()) received += static_cast<char>(*b);
    EXPECT_EQ(received, "BYE");
    driver.comClose();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, CarrierDropTest,
    ::testing::Values(HangUpCase{"HangsUpBehindTheLastByte",
                                 [] { return std::make_unique<HangUpLine>("BYE"); }},
                      HangUpCase{"ExecPeerExitsAtOnce",
                                 [] {
                                     std::string err;
                                     return makeExecLine("printf BYE", err);
                                 }}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kestrel
