// Every test program gets a configuration directory of its own, so that no
// test reads or changes the user's settings and directory, and no two
// tests see each other's: XDG_CONFIG_HOME points into a fresh directory
// (removed at exit) before any test runs, and the programs the tests start
// inherit it.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class IsolatedConfig {
  public:
    IsolatedConfig() {
        const char* base = getenv("KESTREL_TEST_TMP");
        const std::filesystem::path root = base != nullptr ? base : "/tmp";
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        std::string pattern = (root / "kestrel-config-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
        }
    }
    ~IsolatedConfig() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }

  private:
    std::string path_;
};

const IsolatedConfig isolatedConfig;

}  // namespace
