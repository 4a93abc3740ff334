#pragma once
// What the tests against real transfer programs share: a comparison of
// byte strings that says where they part, and the UART's rate set beyond
// the driver's own list.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/types.h"
#include "program/program.h"

namespace kestrel::test {

// Equal byte strings; otherwise where they part (a diff of kilobytes of
// random bytes helps nobody).
::testing::AssertionResult sameBytes(const Text& got, const Text& expected);

// The divisor for `rate_bps` (up to 115200) straight into the program's
// UART: the driver's rates stop at 57600.
void setLineRate(Program& program, int32_t rate_bps);

}  // namespace kestrel::test
