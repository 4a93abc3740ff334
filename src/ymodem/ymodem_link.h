#pragma once
// The receiving half of the line for both YMODEM engines: one byte at a
// time within a time limit, with the ends that can come while waiting for
// it (Esc at the keyboard, a lost carrier, the other side's two CANs).

#include <cstdint>

#include "core/clock.h"
#include "platform/types.h"
#include "serial/uart_driver.h"
#include "transfer/batch_window.h"

namespace kestrel {

class YmodemLink {
  public:
    enum class End { None, Console, Carrier, Remote };

    YmodemLink(Clock& clock, UartDriver& uart, BatchWindow& window)
        : clock_(clock), uart_(uart), window_(window) {}

    void reset();
    // The next byte within `limit`, -1 for none or when the transfer ended
    // (end() tells how). With countCans, CANs are not bytes: two in a row
    // are the cancel (inside a block a CAN is data).
    int readByte(Centiseconds limit, bool countCans);
    End end() const { return end_; }
    // The window's message for the end, and whether the cancel goes out.
    Text endMessage() const;
    bool endSendsCancel() const { return end_ == End::Console; }

    // Five CANs, and backspaces to wipe them from a screen that shows them.
    static Text cancelBytes();

  private:
    Clock& clock_;
    UartDriver& uart_;
    BatchWindow& window_;
    End end_ = End::None;
    int cans_ = 0;
};

}  // namespace kestrel
