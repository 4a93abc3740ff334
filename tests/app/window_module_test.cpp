// The window module: found only where the program lies, refused when it is
// not this build's, and never mapped by a run that shows no window.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    };
    for (const Refused& c : cases) {
        const ScratchDir dir;
        const std::string path = dir / kWindowModuleFile;
        c.make(path);
        std::string error;
        EXPECT_EQ(openWindowModule(path, error), nullptr) << c.name;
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
