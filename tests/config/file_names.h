#pragma once
// What a folder holds, for the tests of the kept files: a save leaves no
// temporary and no lock behind.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::test {

inline std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kestrel::test
