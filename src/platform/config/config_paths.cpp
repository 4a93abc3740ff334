#include "platform/config/config_paths.h"

#include <cstdlib>

namespace kestrel {

std::string configDirectory(const char* xdgConfigHome, const char* home) {
    // Relative values are ignored, as the XDG base directory rules ask.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        return std::string(xdgConfigHome) + "/kestrel";
    }
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/kestrel";
    return {};
}

std::string configDirectory() {
    return configDirectory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

}  // namespace kestrel
