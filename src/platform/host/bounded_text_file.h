#pragma once
// Reads a text file the user named (a phone book, a key script) without
// letting the name lead anywhere a text file cannot: only a regular file is
// opened (a FIFO or a device could block or never end), no line may be
// longer than kMaxTextLine characters and the whole no larger than
// kMaxTextFile bytes, so /dev/zero or a runaway file is refused with one
// line instead of filling memory.

#include <cstddef>
#include <optional>
#include <string>

namespace kestrel {

constexpr std::size_t kMaxTextLine = 4096;
constexpr std::size_t kMaxTextFile = 16 * 1024 * 1024;

// The whole file, or nothing and a short reason in `error` ("not a regular
// file", "line 3 is longer than 4096 characters", "larger than 16777216
// bytes", "cannot be read").
std::optional<std::string> readBoundedTextFile(const std::string& path, std::string& error);

}  // namespace kestrel
