// The window module: found only where the program lies, refused when it is
// not this build's, and never mapped by a run that shows no window.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/window_module_loader.h"
#include "run_binary.h"
#include "support/scratch_dir.h"

namespace kestrel {

namespace {

namespace fs = std::filesystem;

const std::string kBuiltModule = std::string(KESTREL_TEST_BUILD_DIR) + "/" + kWindowModuleFile;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A copy of the built module with every `from` replaced by `to` (same
// length, so the file stays a well-formed shared object).
void writePatchedModule(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = readBytes(kBuiltModule);
    ASSERT_EQ(from.size(), to.size());
    int replaced = 0;
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
        bytes.replace(at, from.size(), to);
        ++replaced;
    }
    ASSERT_GT(replaced, 0) << from << " is not in " << kBuiltModule;
    ScratchDir::write(path, bytes);
}

// While it lives, a reader that opened the FIFO at `path` (a loader that
// should not have) is given a writer that closes at once, so that it reads
// the end of the file and goes on instead of waiting for ever.
class FifoUnblocker {
  public:
    explicit FifoUnblocker(std::string path)
        : path_(std::move(path)), thread_([this] {
              while (!done_) {
                  struct stat info {};
                  if (::stat(path_.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
                      // Succeeds only while a reader waits on the FIFO.
                      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                      if (fd >= 0) ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~FifoUnblocker() {
        done_ = true;
        thread_.join();
    }
    FifoUnblocker(const FifoUnblocker&) = delete;
    FifoUnblocker& operator=(const FifoUnblocker&) = delete;

  private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(WindowModule, TheBuiltModuleLoadsWithEveryEntry) {
    std::string error;
    const WindowModule* module = openWindowModule(kBuiltModule, error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_NE(module->makeFrontend, nullptr);
    EXPECT_NE(module->audioDeviceAvailable, nullptr);
    EXPECT_NE(module->makeAudio, nullptr);
}

struct Refused {
    const char* name;
    std::function<void(const std::string& path)> make;  // puts the file there
    std::string reason;                                 // in the message, after the file
};

TEST(WindowModule, AFileThatIsNotThisBuildsModuleIsRefusedSayingWhy) {
    std::string older = kWindowModuleAbi;
    older.back() = older.back() == '0' ? '9' : '0';
    const std::vector<Refused> cases = {
        {"missing", [](const std::string&) {}, "No such file"},
        {"not a shared object", [](const std::string& path) { ScratchDir::write(path, "#!\n"); },
         "file too short"},
        {"another build's",
         [&](const std::string& path) { writePatchedModule(path, kWindowModuleAbi, older); },
         "it was built for \"" + older + "\", this program is \"" + kWindowModuleAbi + "\""},
        {"without the interface text",
         [](const std::string& path) {
             writePatchedModule(path, kWindowModuleAbiSymbol, "kestrel_window_xyz");
         },
         std::string("it has no ") + kWindowModuleAbiSymbol},
        // A later text of the same version: a prefix match is no match.
        {"this build's text with a suffix",
         [](const std::string& path) {
             std::filesystem::copy_file(KESTREL_TEST_SUFFIXED_MODULE, path);
         },
         "it was built for \"" + std::string(kWindowModuleAbi) + ".1\", this program is \"" +
             kWindowModuleAbi + "\""},
        // Never opened: dlopen would wait for a writer on the FIFO.
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "it is a FIFO, not a regular file"},
        {"a directory", [](const std::string& path) { fs::create_directory(path); },
         "it is a directory, not a regular file"},
    };
    for (const Refused& c : cases) {
        const ScratchDir dir;
        const std::string path = dir / kWindowModuleFile;
        c.make(path);
        std::string error;
        const WindowModule* module = nullptr;
        {
            const FifoUnblocker unblocker(path);
            module = openWindowModule(path, error);
        }
        EXPECT_EQ(module, nullptr) << c.name;
        // One line that names the file, then the reason.
        EXPECT_EQ(error.rfind("cannot load the window frontend " + path + ": ", 0), 0u)
            << c.name << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    }
}

TEST(WindowModule, IsLookedForBesideTheProgramNeverInTheCurrentDirectory) {
    const ScratchDir dir;
    ScratchDir::write(dir / kWindowModuleFile, "planted");
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    const std::vector<std::string> candidates = windowModuleCandidates();
    fs::current_path(here);

    const fs::path exe = fs::read_symlink("/proc/self/exe");
    ASSERT_EQ(candidates.size(), 2u);
    // The install tree's place, then the build tree's (beside the program).
    EXPECT_EQ(candidates.back(), (exe.parent_path() / kWindowModuleFile).string());
    for (const std::string& candidate : candidates) {
        EXPECT_TRUE(fs::path(candidate).is_absolute()) << candidate;
        EXPECT_EQ(candidate.rfind(dir.path().string(), 0), std::string::npos) << candidate;
        EXPECT_EQ(fs::path(candidate).filename(), kWindowModuleFile);
    }
}

// A FIFO where the module would be: the program says so in one line and
// runs as when no window can open (here without one, as its output is no
// terminal), instead of waiting at the start for a writer.
TEST(WindowModule, AFifoBesideTheProgramIsSaidAndTheRunGoesOn) {
    const ScratchDir dir;
    fs::create_directory(dir / "bin");
    const std::string program = dir / "bin/kestrel";
    fs::copy_file(KESTREL_TEST_BINARY, program);
    const std::string fifo = dir / (std::string("bin/") + kWindowModuleFile);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ScratchDir::write(dir / "script", "wait 10\ndump shown.json\n");
    test::RunOptions options;
    options.binary = program;
    options.args = {"--frontend=sdl", "--script=" + dir / "script"};
    options.env = {{"KESTREL", KESTREL_TEST_BUILD_DIR}, {"DISPLAY", ":0"}};
    options.workingDirectory = dir.path().string();
    options.timeout_s = 20;
    test::RunResult result;
    {
        const FifoUnblocker unblocker(fifo);
        result = test::runKestrelBinary(options);
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "kestrel: cannot load the window frontend " + fifo +
                              ": it is a FIFO, not a regular file\n");
    EXPECT_TRUE(fs::exists(dir / "shown.json"));
}

// What a running program has mapped, read once it has started its
// frontend (its script has dumped the screen).
std::string mapsOfRunningProgram(const std::string& frontend) {
    const ScratchDir dir;
    ScratchDir::write(dir / "script", "wait 10\ndump shown.json\nwait 60000\n");
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("KESTREL", KESTREL_TEST_BUILD_DIR, 1);
        const std::string option = "--frontend=" + frontend;
        execl(KESTREL_TEST_BINARY, KESTREL_TEST_BINARY, option.c_str(), "--script=script",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string maps;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(dir / "shown.json")) {
            maps = readBytes("/proc/" + std::to_string(child) + "/maps");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return maps;
}

TEST(WindowModule, AHeadlessRunMapsNoneOfIt) {
    const std::string maps = mapsOfRunningProgram("headless");
    // It did read a live program's mappings.
    ASSERT_NE(maps.find("libc.so"), std::string::npos) << maps;
    for (const char* library : {"kestrel-window.so", "libSDL2", "libX11", "libasound"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " mapped:\n" << maps;
    }
}

}  // namespace

}  // namespace kestrel
