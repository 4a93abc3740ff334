#pragma once
// Where CHARSET.C64 is looked for. The terminal opens it through the DOS
// services and the screen dump reads it from the host; both try the same
// paths in the same order, and each keeps its own way of opening them.

#include <vector>

#include "platform/types.h"

namespace kestrel {

inline constexpr const char* kCharsetFileName = "CHARSET.C64";
// Names the one directory to look in.
inline constexpr const char* kCharsetDirectoryVariable = "KESTREL";

// The paths to try, first to last: with KESTREL set (`kestrelDir` not
// empty) only the file in that directory; without it the current
// directory's file, then the file in each data directory (empty entries
// skipped).
inline std::vector<Text> charsetCandidates(const Text& kestrelDir,
                                           const std::vector<Text>& dataDirectories) {
    const auto inDirectory = [](Text dir) {
        if (dir.back() != '/') dir += '/';
        return dir + kCharsetFileName;
    };
    if (!kestrelDir.empty()) return {inDirectory(kestrelDir)};
    std::vector<Text> candidates{kCharsetFileName};
    for (const Text& dir : dataDirectories) {
        if (!dir.empty()) candidates.push_back(inDirectory(dir));
    }
    return candidates;
}

}  // namespace kestrel
