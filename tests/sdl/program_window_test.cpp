// The kestrel binary in a window on a private Xvfb, driven as a user would:
// xdotool keys, ImageMagick screenshots, a program on the serial line that
// records what is typed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/machine.h"
#include "program/program.h"
#include "support/png_reader.h"
#include "support/scratch_dir.h"
#include "x_session.h"

namespace kestrel::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kTitle = "Kestrel Term";
constexpr int kScale = 3;
// Where the text area starts in render()'s pixels (the border).
constexpr int kBorderX = 32;
constexpr int kBorderY = 24;

// Commodore 64 colour 14 as the program programs the adapter.
uint32_t c64Colour(int index) {
    std::ostringstream out;
    std::ostringstream err;
    MachineConfig config;
    config.virtualClock = true;
    config.dataDirectories = {KESTREL_TEST_BUILD_DIR};
    Machine machine(config, out, err);
    Program program(machine.platform());
    program.characterSets().loadCharacterSets(program.port(), program.terminalScreen());
    const Rgb c = machine.adapter().attributeColour(index);
    return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

bool waitFor(const std::function<bool()>& done, int timeout_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return capture(args).has_value();
}

class ProgramWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!startXvfb()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(havePrograms({"xdotool", "import"}))
            << "xdotool and ImageMagick's import are needed (scripts/install-deps.sh)";
    }

    // Starts kestrel with COM1 recording what is sent into keys.bin.
    void start(const std::vector<std::string>& extraArgs,
               std::vector<std::pair<std::string, std::string>> env = {}) {
        std::vector<std::string> argv = {KESTREL_TEST_BINARY, "--com1=exec:cat > keys.bin"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        env.emplace_back("KESTREL", KESTREL_TEST_BUILD_DIR);
        // In the sanitizer build the X11, D-Bus and GL libraries SDL loads
        // keep memory to the end; that is theirs, not a leak of ours, and
        // must not turn the program's exit status into an abort.
        env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
        program_ =
            std::make_unique<ChildProcess>(argv, dir_.path().string(), env, dir_ / "out.txt");
        ASSERT_TRUE(program_->started());
        const auto id = waitForWindow(kTitle, 20000);
        ASSERT_TRUE(id.has_value()) << "no window titled " << kTitle;
        window_ = *id;
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", window_}));
    }

    void exitWithAltX() {
        ASSERT_TRUE(xdotool({"key", "alt+x"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(xdotool({"key", "y"}));
        EXPECT_EQ(program_->wait(10000), 0);
        EXPECT_TRUE(findWindows(kTitle).empty());
    }

    std::string sent() const { return ScratchDir::read(dir_ / "keys.bin"); }

    ScratchDir dir_;
    std::unique_ptr<ChildProcess> program_;
    std::string window_;
};

TEST_F(ProgramWindow, ShowsTheBannerScaledTakesKeysAndEndsOnAltXY) {
    ScratchDir::write(dir_ / "script.txt", "until options! 1000\nshot banner.png\n");
    ASSERT_NO_FATAL_FAILURE(start({"--script=script.txt"}));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(dir_ / "banner.png"); }, 20000));
    std::vector<uint32_t> banner;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(readPngPixels(dir_ / "banner.png", banner, width, height));
    ASSERT_EQ(width, 384);
    ASSERT_EQ(height, 248);

    // The window is the program's own screenshot at 3x. The block cursor
    // blinks meanwhile, so its one cell may differ.
    const uint32_t lightBlue = c64Colour(14);
    bool matched = false;
    std::string why;
    for (int attempt = 0; attempt < 20 && !matched; ++attempt) {
        const auto shot = snapshotWindow(window_);
        if (!shot) continue;
        if (shot->width != width * kScale || shot->height != height * kScale) {
            why = "window " + std::to_string(shot->width) + "x" + std::to_string(shot->height);
            continue;
        }
        EXPECT_EQ(shot->at(0, 0), lightBlue) << "the border is not C64 colour 14";
        int cellX = -1;
        int cellY = -1;
        matched = true;
        for (int y = 0; y < shot->height && matched; ++y) {
            for (int x = 0; x < shot->width && matched; ++x) {
                const uint32_t want =
                    banner[static_cast<std::size_t>(y / kScale * width + x / kScale)];
                if (shot->at(x, y) == want) continue;
                const int cx = (x / kScale - kBorderX) / 8;
                const int cy = (y / kScale - kBorderY) / 8;
                if (cellX < 0) {
                    cellX = cx;
                    cellY = cy;
                }
                if (cx != cellX || cy != cellY) {
                    matched = false;
                    why = "differs outside one cell at " + std::to_string(x) + "," +
                          std::to_string(y);
                }
            }
        }
        if (!matched) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(matched) << why;

    // The window came from the module, which the program loaded from its
    // build tree (a headless run maps none of it: tests/app).
    const std::string maps = ScratchDir::read("/proc/" + std::to_string(program_->pid()) + "/maps");
    EXPECT_NE(maps.find(std::string(KESTREL_TEST_BUILD_DIR) + "/kestrel-window.so"),
              std::string::npos);
    EXPECT_NE(maps.find("libSDL2"), std::string::npos);

    // Keys as the line sees them: PETSCII codes.
    ASSERT_TRUE(xdotool({"key", "a", "shift+a", "Return", "F1", "Up", "ctrl+F3", "BackSpace"}));
    const std::string expected = {65, char(193), 13, char(133), char(145), 28, 20};
    EXPECT_TRUE(waitFor([&] { return sent().size() >= expected.size(); }, 5000));
    EXPECT_EQ(sent(), expected);

    exitWithAltX();
}

// Without a controlling terminal, Alt-J starts the user's terminal emulator
// with the shell and waits for it; then the terminal screen comes back.
TEST_F(ProgramWindow, AltJStartsTheTerminalEmulatorWithTheShell) {
    const std::string terminal = dir_ / "terminal.sh";
    ScratchDir::write(terminal, "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/terminal-args\"\n");
    std::filesystem::permissions(terminal, std::filesystem::perms::owner_all);
    ASSERT_NO_FATAL_FAILURE(start({}, {{"TERMINAL", terminal}, {"SHELL", "/bin/sh"}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(xdotool({"key", "alt+j"}));
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(dir_ / "terminal-args"); }, 10000));
    EXPECT_EQ(ScratchDir::read(dir_ / "terminal-args"), "-e /bin/sh\n");
    // Back on the terminal screen: the border is light blue again.
    const uint32_t lightBlue = c64Colour(14);
    EXPECT_TRUE(waitFor(
        [&] {
            const auto shot = snapshotWindow(window_);
            return shot && shot->width == 1152 && shot->at(0, 0) == lightBlue;
        },
        10000));
    exitWithAltX();
}

TEST_F(ProgramWindow, AltJWithoutAnyTerminalSaysSoAndGoesBack) {
    // A PATH with the line's cat and no x-terminal-emulator.
    const std::string bin = dir_ / "bin";
    std::filesystem::create_directory(bin);
    std::filesystem::create_symlink("/bin/cat", bin + "/cat");
    ASSERT_NO_FATAL_FAILURE(start({}, {{"TERMINAL", "/nonexistent/terminal"}, {"PATH", bin}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(xdotool({"key", "alt+j"}));
    // The notice stands on the 80-column screen (the DOS screen's text also
    // goes to standard output) until a key ends it.
    EXPECT_TRUE(waitFor(
        [&] {
            return ScratchDir::read(dir_ / "out.txt").find("No terminal for the shell") !=
                   std::string::npos;
        },
        5000))
        << ScratchDir::read(dir_ / "out.txt");
    // The window shows it at its next frame, which may come after the text.
    const uint32_t lightBlue = c64Colour(14);
    EXPECT_TRUE(waitFor(
        [&] {
            const auto s = snapshotWindow(window_);
            return s && s->at(0, 0) != lightBlue;
        },
        5000))
        << "still on the terminal screen";
    ASSERT_TRUE(xdotool({"key", "space"}));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto s = snapshotWindow(window_);
            return s && s->at(0, 0) == lightBlue;
        },
        10000));
    exitWithAltX();
}

}  // namespace

}  // namespace kestrel::test
