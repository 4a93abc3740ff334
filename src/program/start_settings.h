#pragma once
// What the terminal starts with besides its command line: the settings the
// host kept from the last run. The command line, read after them, wins.

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace kestrel {

struct StartSettings {
    std::optional<int16_t> comPort;  // 1-4
    std::optional<int32_t> speed_bps;
    std::optional<Text> framing;     // "8N1" or "7E1"
    std::optional<int16_t> charset;  // 0 upper case and graphics, 1 lower and upper
    std::optional<bool> halfDuplex;
    Text lastNumber;      // offered in the dial box
    Text downloadFolder;  // empty: the current directory
    Text uploadFolder;
    // A board of the directory, by name or its first letters, dialled as
    // soon as the terminal is up.
    Text dialAtStart;
};

}  // namespace kestrel
