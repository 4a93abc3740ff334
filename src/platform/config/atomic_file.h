#pragma once
// Reading a whole small file, and replacing one so that a reader (or the
// next run after a crash or a full disk) finds the old contents or the new,
// never a part: the bytes go to a temporary file beside it, which is
// flushed to the disk and then renamed over the old one.

#include <optional>
#include <string>

namespace kestrel {

// The file's bytes; nothing when it does not exist. `error` is set when it
// exists but cannot be read.
std::optional<std::string> readWholeFile(const std::string& path, std::string& error);

// Creates the file's directory (mode 0700) when it is missing. False, with
// `error` set and the old file as it was, when any step fails.
bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace kestrel
