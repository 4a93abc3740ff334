#pragma once
// The figures of a transfer window as the windows show them.

#include <cstdint>

#include "core/clock.h"
#include "platform/types.h"

namespace kestrel::transfer_texts {

// The time of a transfer after `elapsed` centiseconds: mm:ss, or hh:mm:ss
// from one hour on, seconds rounded with halves to even.
Text timeText(Centiseconds elapsed);
// A transfer's speed: tenths of bytes per second.
Text speedText(int32_t position, Centiseconds elapsed);

}  // namespace kestrel::transfer_texts
