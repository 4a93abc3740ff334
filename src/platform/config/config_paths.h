#pragma once
// Where Kestrel Term keeps its files: $XDG_CONFIG_HOME/kestrel, or
// ~/.config/kestrel when XDG_CONFIG_HOME is unset or empty.

#include <string>

namespace kestrel {

// The directory, from the two variables' values (null when unset); empty
// when neither gives an absolute path.
std::string configDirectory(const char* xdgConfigHome, const char* home);
// The same from the process environment.
std::string configDirectory();

inline constexpr const char* kDirectoryFileName = "directory.toml";
inline constexpr const char* kSettingsFileName = "kestrel.toml";

}  // namespace kestrel
