#pragma once
// What the fuzz targets share: a line that hands the UART the fuzzer's
// bytes and throws away what is sent, and the emulated PC on a virtual clock
// with the program's character sets in reach.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/line/serial_line.h"
#include "platform/pc/machine.h"

namespace kestrel::fuzz {

class BytesLine : public SerialLine {
  public:
    BytesLine(const uint8_t* data, std::size_t size) : data_(data, data + size) {}
    std::size_t read(uint8_t* buffer, std::size_t max) override {
        const std::size_t n = std::min(max, data_.size() - next_);
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(next_), n, buffer);
        next_ += n;
        return n;
    }
    void write(const uint8_t*, std::size_t count) override { sent_ += count; }
    ModemStatus status() override { return {true, true, true, false}; }
    bool drained() const { return next_ == data_.size(); }
    std::size_t sent() const { return sent_; }

  private:
    std::vector<uint8_t> data_;
    std::size_t next_ = 0;
    std::size_t sent_ = 0;
};

// How late a chain of time-outs may end on the BIOS timer's ticks (each
// timed wait ends at the first tick past it; a transfer's longest chain has
// fewer than 24 of them).
constexpr int64_t kTickSlack_us = 24 * Machine::kMaxIdleWait_us;

// The build tree holds CHARSET.C64; the fuzz build passes its path.
inline MachineConfig fuzzMachineConfig(
    const std::vector<std::pair<std::string, std::string>>* environment,
    std::string commandTail = "") {
    MachineConfig config;
    config.virtualClock = true;
    config.environment = environment;
    config.commandTail = std::move(commandTail);
    config.dataDirectories = {KESTREL_FUZZ_DATA_DIR};
    return config;
}

[[noreturn]] inline void invariantBroken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace kestrel::fuzz
