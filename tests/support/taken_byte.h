#pragma once
// The driver's next received byte as text, empty when its ring is empty:
// what tests gather a stream into.

#include <optional>

#include "platform/types.h"
#include "serial/uart_driver.h"

namespace kestrel {

inline Text takenByte(UartDriver& driver) {
    const std::optional<uint8_t> byte = driver.comReadByte();
    return byte ? Text(1, static_cast<char>(*byte)) : Text();
}

}  // namespace kestrel
