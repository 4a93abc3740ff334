#pragma once
// The `loopback` line: a loopback plug on the COM port. What the UART sends
// comes straight back into its receiver, paced by the UART at line speed in
// both directions. The plug holds carrier, CTS and DSR on.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/line/serial_line.h"

namespace kestrel {

class LoopbackLine final : public SerialLine {
  public:
    std::size_t read(uint8_t* buffer, std::size_t max) override;
    void write(const uint8_t* data, std::size_t count) override;
    ModemStatus status() override { return ModemStatus{true, true, true, false}; }
    bool supportsFullSpeed() const override { return true; }

    // Bytes sent and not yet taken back by the receiver.
    std::size_t waiting() const { return bytes_.size(); }

  private:
    std::deque<uint8_t> bytes_;
};

std::unique_ptr<SerialLine> makeLoopbackLine();

}  // namespace kestrel
