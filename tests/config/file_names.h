#pragma once
// What a folder holds, for the tests of the kept files: a save leaves no
// temporary and no lock behind; and the things that are not a regular file
// where a kept file should be.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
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

// A FIFO would wait for a writer for ever, /dev/zero would fill memory, a
// folder cannot be read as text.
struct NotARegularFile {
    const char* name;
    void (*make)(const std::string& path);
};

inline const std::array<NotARegularFile, 3>& notRegularFiles() {
    static const std::array<NotARegularFile, 3> kinds = {{
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"a link to /dev/zero",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    }};
    return kinds;
}

}  // namespace kestrel::test
