#pragma once
// Key names of scripts ("Enter", "Alt-X", "F1", "code 65", ...) and the key
// texts a PC keyboard gives for them.

#include <optional>
#include <string>

#include "platform/types.h"

namespace kestrel {

// The key text for a name, or nothing for an unknown name.
std::optional<Text> keyTextForName(const std::string& name);

}  // namespace kestrel
