#pragma once
// A fresh directory for one test's files, under KESTREL_TEST_TMP (or /tmp),
// removed with everything in it when the test ends. Free of GoogleTest, so
// the fuzz targets use it too.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel {

class ScratchDir {
  public:
    ScratchDir() {
        const char* base = getenv("KESTREL_TEST_TMP");
        const std::filesystem::path root = base != nullptr ? base : "/tmp";
        std::filesystem::create_directories(root);
        std::string pattern = (root / "kestrel-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path path_;
};

// A fresh directory that lasts until the test program ends, for helpers
// that hand out a plain path (a child process's working directory).
inline std::string keptScratchDirectory() {
    static std::vector<std::unique_ptr<ScratchDir>> kept;
    kept.push_back(std::make_unique<ScratchDir>());
    return kept.back()->path().string();
}

}  // namespace kestrel
