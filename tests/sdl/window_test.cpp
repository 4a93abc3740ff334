// The window frontend on a private Xvfb: when the window opens and how big,
// its pixels against render(), real X11 keys through xdotool, closing it,
// and the screenshot key.

#include <SDL.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard/notices.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc/video_bios_model.h"
#include "platform/sdl/border_mark.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/sdl_frontend.h"
#include "support/png_reader.h"
#include "support/scratch_dir.h"
#include "x_session.h"

namespace kestrel::test {

namespace {

// Drives the SDL frontend inside the test process against a real X server, with a Machine whose
// clock is virtual. A test attaches a frontend, switches the video mode to bring up the window,
// then changes the adapter or sends input with xdotool. Nothing reaches the window or the keyboard
// queue unless the test pumps, so each wait is a loop of short pumps with a deadline in real time.
// Pixels are compared with the adapter's own render(), scaled by a formula in the test.
constexpr const char* kTitle = "Kestrel Term";

class WindowTest : public ::testing::Test {
  protected:
    // A missing X server skips the test, while missing tools fail it. The machine is made last, so
    // after a skip machine_ is still null and TearDown() has to check for it.
    void SetUp() override {
        if (!startXvfb()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(havePrograms({"xdotool", "import"}))
            << "xdotool and ImageMagick's import are needed (scripts/install-deps.sh)";
        newMachine();
    }

    // Also called in mid-test to start afresh. The order matters: the machine holds a plain
    // pointer to the frontend, so it is detached first, and the frontend was made from the old
    // machine, so it goes before that machine is replaced.
    void newMachine() {
        if (machine_) machine_->setFrontend(nullptr);
        frontend_.reset();
        MachineConfig config;
        config.virtualClock = true;
        machine_ = std::make_unique<Machine>(config, out_, err_);
    }

    // Detaches before destroying, as newMachine() does, so that the machine is never left with a
    // pointer to a dead frontend while the members are destroyed.
    void TearDown() override {
        if (machine_) machine_->setFrontend(nullptr);
        frontend_.reset();
    }

    // Makes and attaches the frontend but shows nothing yet; the window comes with openedWindow().
    // A failed assertion here returns from this helper only, not from the test that called it.
    void open(const SdlSettings& settings = {}) {
        frontend_ = makeSdlFrontend(*machine_, settings, err_);
        ASSERT_NE(frontend_, nullptr) << err_.str();
        machine_->setFrontend(frontend_.get());
    }

    // Pumps as the machine would for `ms` of real time, a display refresh
    // of virtual time between pumps.
    void pumpFor(int ms) {
        // The body runs before the time is checked, so even a very short `ms` pumps once.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            // The virtual clock moves only by this call. Each pass adds 20 ms of virtual time but
            // sleeps about 5 ms, so virtual time runs ahead of real time: pumpFor(50) makes at
            // most 10 passes, or 200 ms on the machine's clock.
            machine_->clock().advance_us(20000);
            frontend_->pump(*machine_);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < until);
    }

    // Switches to the 40-column mode, which brings up the window, and returns its X11 id. A
    // missing window is recorded as a failure but the test goes on with an empty id, so callers
    // check for that before handing it to xdotool.
    std::string openedWindow() {
        machine_->video().setMode(1);
        // The window belongs to this process, so it has to be pumped into being before the wait,
        // which is given no machine to pump.
        pumpFor(50);
        const auto id = waitForWindow(kTitle, 15000);
        EXPECT_TRUE(id.has_value()) << "no window titled " << kTitle << ": " << err_.str();
        return id.value_or("");
    }

    // Pumps until the window's pixels equal `expected` (x, y) for every
    // pixel, or 5 s have passed; returns the pixels that differ at the end.
    template <typename Expected>
    int differingPixels(const std::string& id, int width, int height, Expected expected) {
        // Stays -1 until a snapshot of the right size has been compared, so a window that never
        // reaches that size cannot pass for 0 differences.
        int differing = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            pumpFor(60);
            const auto shot = snapshotWindow(id);
            // In a do-while loop `continue` jumps to the condition, so the 5 s limit also holds
            // when no snapshot can be taken or its size is wrong.
            if (!shot) continue;
            lastSize_ = std::to_string(shot->width) + "x" + std::to_string(shot->height);
            if (shot->width != width || shot->height != height) continue;
            differing = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) differing += shot->at(x, y) != expected(x, y);
            }
        } while (differing != 0 && std::chrono::steady_clock::now() < until);
        return differing;
    }

    // Screen content that shows every colour, many glyphs and a border.
    void fillScreen() {
        TextAdapter& a = machine_->adapter();
        // Text memory alternates character and attribute bytes, so cell n gets character 7n and
        // attribute 37n, both modulo 256. Cell 10, for example, gets 70 and 370 - 256 = 114. Both
        // factors are odd, so 256 cells in a row go through every byte value.
        for (std::size_t i = 0; i < a.text.size(); i += 2) {
            a.text[i] = static_cast<uint8_t>(i * 7 / 2);
            a.text[i + 1] = static_cast<uint8_t>((i / 2) * 37);
        }
        // Blinking would let the picture change between render() and the snapshot it is compared
        // with.
        a.blinkEnabled = false;
        a.overscan = 0x3E;
        a.touch();
    }

    // Members are destroyed from the last to the first: the frontend before the machine it was
    // made from, and both before the streams they were given. Keep this order when adding members.
    std::ostringstream out_;
    std::ostringstream err_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<Frontend> frontend_;
    std::string lastSize_;  // of the last snapshot, for messages
};

// The flag in the settings chooses 4:3 and the number is the scale: {true, 2} gives 384 * 2 = 768
// by 288 * 2 = 576.
TEST_F(WindowTest, OpensAtTheFirstSwitchToTheTerminalScreenAtItsFirstSize) {
    const struct {
        SdlSettings settings;
        const char* geometry;
    } cases[] = {
        {{false, 3}, "1152x744"},
        {{false, 1}, "384x248"},
        {{true, 2}, "768x576"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.geometry);
        newMachine();
        open(c.settings);
        // The machine starts in 80-column mode 3, where pumping must not open a window; only the
        // switch in openedWindow() does.
        ASSERT_EQ(machine_->adapter().mode, 3);
        pumpFor(300);
        EXPECT_TRUE(findWindows(kTitle).empty()) << "a window before the terminal screen";

        const std::string id = openedWindow();
        const auto geometry = capture({"xdotool", "getwindowgeometry", id});
        ASSERT_TRUE(geometry.has_value());
        EXPECT_NE(geometry->find(std::string("Geometry: ") + c.geometry), std::string::npos)
            << *geometry;

        frontend_.reset();
        EXPECT_TRUE(findWindows(kTitle).empty()) << "the window outlived its frontend";
    }
}

TEST_F(WindowTest, ShowsRenderScaledInBothTextModes) {
    open(SdlSettings{false, 2});
    const std::string id = openedWindow();
    ASSERT_FALSE(id.empty());
    std::vector<uint32_t> pixels;

    // 40 columns: every source pixel a 2x2 block.
    fillScreen();
    machine_->adapter().render(pixels);
    const int w40 = machine_->adapter().renderWidth();
    EXPECT_EQ(differingPixels(id, 768, 496,
                              [&](int x, int y) {
                                  // The division has to come before the multiplication to pick the
                                  // source row. Window pixel (5, 3) reads row 1, column 2, which
                                  // is index 384 + 2 = 386.
                                  return pixels[static_cast<std::size_t>(y / 2 * w40 + x / 2)];
                              }),
              0);

    // 80 columns in the same place: pixels one wide, two tall.
    machine_->video().setMode(3);
    fillScreen();
    machine_->adapter().render(pixels);
    // The render width follows the video mode, so it is read again after the switch; using w40
    // here would pick pixels from the wrong rows.
    const int w80 = machine_->adapter().renderWidth();
    ASSERT_EQ(w80, 768);
    EXPECT_EQ(differingPixels(
                  id, 768, 496,
                  [&](int x, int y) { return pixels[static_cast<std::size_t>(y / 2 * w80 + x)]; }),
              0);

    // A larger window: the picture at 3x, centred on black.
    ASSERT_TRUE(capture({"xdotool", "windowmove", id, "0", "0"}).has_value());
    ASSERT_TRUE(capture({"xdotool", "windowsize", id, "1200", "800"}).has_value());
    machine_->video().setMode(1);
    fillScreen();
    machine_->adapter().render(pixels);
    EXPECT_EQ(differingPixels(id, 1200, 800,
                              [&](int x, int y) -> uint32_t {
                                  // At 3x the picture is 1152x744, which leaves (1200 - 1152) / 2
                                  // = 24 at the sides and (800 - 744) / 2 = 28 above and below.
                                  // Outside it the expected colour is 0, black.
                                  x -= 24;
                                  y -= 28;
                                  if (x < 0 || y < 0 || x >= 1152 || y >= 744) return 0;
                                  return pixels[static_cast<std::size_t>(y / 3 * w40 + x / 3)];
                              }),
              0)
        << lastSize_;
}

TEST_F(WindowTest, OnASoftwareDisplayOnlyChangedRowsAreRedrawnAndNoGlIsLoaded) {
    open(SdlSettings{false, 3});
    const std::string id = openedWindow();
    ASSERT_FALSE(id.empty());
    std::vector<uint32_t> pixels;
    const int w40 = machine_->adapter().renderWidth();
    // Holds `pixels` by reference, so each later render() into that vector also updates what the
    // window is expected to show.
    auto scaled = [&](int x, int y) {
        return pixels[static_cast<std::size_t>(y / 3 * w40 + x / 3)];
    };
    fillScreen();
    machine_->adapter().render(pixels);
    ASSERT_EQ(differingPixels(id, 1152, 744, scaled), 0);

    // Cells changed one at a time by direct writes (the generation stays),
    // in the first, a middle and the last row: each update leaves the
    // window as a whole redraw would.
    TextAdapter& a = machine_->adapter();
    // The middle cell is 12 * 40 + 17 = 497, with its character at byte 994 and its attribute at
    // 995. XOR with a value other than zero changes the byte whatever it held, so each round
    // really alters the cell.
    for (const int cell : {0, 12 * 40 + 17, 24 * 40 + 39}) {
        SCOPED_TRACE(cell);
        a.text[static_cast<std::size_t>(cell) * 2] ^= 0x55;
        a.text[static_cast<std::size_t>(cell) * 2 + 1] ^= 0x23;
        machine_->adapter().render(pixels);
        EXPECT_EQ(differingPixels(id, 1152, 744, scaled), 0);
    }

    // Xvfb has no direct rendering: the window surface draws, and no GL
    // library (with a software rasteriser's threads and memory) is loaded.
    std::ifstream maps("/proc/self/maps");
    // The frontend runs in this process, so its own memory map shows which libraries were loaded
    // for drawing.
    const std::string mapped((std::istreambuf_iterator<char>(maps)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(mapped.find("libGL"), std::string::npos);
    EXPECT_EQ(mapped.find("_dri.so"), std::string::npos);
}

// The bytes the process holds in use on its heap and in shared memory.
std::size_t heldBytes() {
    const struct mallinfo2 heap = mallinfo2();
    std::size_t sharedKb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("RssShmem:", 0) == 0) sharedKb = std::stoul(line.substr(9));
    }
    return heap.uordblks + heap.hblkhd + sharedKb * 1024;
}

TEST_F(WindowTest, WithoutAGpuTheWindowKeepsNoImageOfItsOwnSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory and says nothing of it";
#endif
    open(SdlSettings{false, 3});
    std::vector<uint32_t> pixels;
    machine_->adapter().render(pixels);  // the test's own copy, before counting
    const std::size_t before = heldBytes();
    const std::string id = openedWindow();
    ASSERT_FALSE(id.empty());
    const int w40 = machine_->adapter().renderWidth();
    auto scaled = [&](int x, int y) {
        return pixels[static_cast<std::size_t>(y / 3 * w40 + x / 3)];
    };
    fillScreen();
    machine_->adapter().render(pixels);
    ASSERT_EQ(differingPixels(id, 1152, 744, scaled), 0);
    TextAdapter& a = machine_->adapter();
    a.text[24 * 80] ^= 0x55;
    a.touch();
    machine_->adapter().render(pixels);
    ASSERT_EQ(differingPixels(id, 1152, 744, scaled), 0);

    // render()'s frame and a few bands of the window's rows: not the
    // window's 1152 x 744 pixels, nor a second frame to compare with.
    const std::size_t frame = pixels.size() * sizeof(uint32_t);
    const std::size_t window = std::size_t{1152} * 744 * sizeof(uint32_t);
    EXPECT_LT(heldBytes() - before, frame + window / 8)
        << "frame " << frame << ", window " << window;
}

// A window resized while the screen changes: the frame drawn for the
// change is the whole picture in its new place, not only the changed rows,
// and a change that alters no pixel still lets the resize be drawn.
TEST_F(WindowTest, AChangeThatComesWithAResizeDrawsThePictureInItsNewPlace) {
    const struct {
        const char* name;
        uint8_t attribute;  // of the changed cell
    } cases[] = {
        {"a character that shows", 0x1E},
        {"a character in its own background colour", 0x44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newMachine();
        open(SdlSettings{false, 3});
        const std::string id = openedWindow();
        ASSERT_FALSE(id.empty());
        std::vector<uint32_t> pixels;
        const int w40 = machine_->adapter().renderWidth();
        auto at = [&](int left, int top) {
            return [&pixels, w40, left, top](int x, int y) -> uint32_t {
                x -= left;
                y -= top;
                if (x < 0 || y < 0 || x >= 1152 || y >= 744) return 0;
                return pixels[static_cast<std::size_t>(y / 3 * w40 + x / 3)];
            };
        };
        fillScreen();
        machine_->adapter().render(pixels);
        ASSERT_EQ(differingPixels(id, 1152, 744, at(0, 0)), 0);

        // No pump between the resize and the change: both are seen in
        // one pass.
        ASSERT_TRUE(capture({"xdotool", "windowsize", "--sync", id, "1200", "800"}).has_value());
        TextAdapter& a = machine_->adapter();
        const std::size_t cell = 12 * 40 + 20;
        a.text[cell * 2] ^= 0x55;
        a.text[cell * 2 + 1] = c.attribute;
        a.touch();
        machine_->adapter().render(pixels);
        EXPECT_EQ(differingPixels(id, 1200, 800, at(24, 28)), 0) << lastSize_;
    }
}

TEST_F(WindowTest, RealKeysArriveAsBiosKeyTexts) {
    open();
    const std::string id = openedWindow();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(capture({"xdotool", "windowfocus", "--sync", id}).has_value());
    pumpFor(100);

    // Keys without a character arrive as two bytes, a zero and then a scan code, so Alt+X is {0,
    // 45}. The others are a single byte made by `ch`. Each is one Text in the queue.
    auto ext = [](int scan) { return Text{'\0', static_cast<char>(scan)}; };
    auto ch = [](int code) { return Text(1, static_cast<char>(code)); };
    const struct {
        std::vector<std::string> xdotool;
        std::vector<Text> keys;
    } cases[] = {
        {{"key", "a", "shift+b", "space", "2"}, {ch('a'), ch('B'), ch(' '), ch('2')}},
        // X11 also sends a text event for Alt+letter: one key only.
        {{"key", "alt+x", "alt+j", "alt+1"}, {ext(45), ext(36), ext(120)}},
        {{"key", "ctrl+a", "ctrl+z", "ctrl+2"}, {ch(1), ch(26), ext(3)}},
        {{"key", "Return", "BackSpace", "ctrl+BackSpace", "Escape", "Tab", "shift+Tab"},
         {ch(13), ch(8), ch(127), ch(27), ch(9), ext(15)}},
        {{"key", "F1", "shift+F1", "ctrl+F3", "alt+F8", "F10"},
         {ext(59), ext(84), ext(96), ext(111), ext(68)}},
        {{"key", "Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next", "Insert", "Delete",
          "ctrl+Home"},
         {ext(72), ext(80), ext(75), ext(77), ext(71), ext(79), ext(73), ext(81), ext(82), ext(83),
          ext(119)}},
        {{"keydown", "alt", "key", "KP_1", "KP_6", "KP_5", "keyup", "alt"}, {ch(165)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdotool[1]);
        // Drops what is left of the case before, which would otherwise be compared as part of this
        // one.
        machine_->keyboard().clear();
        ASSERT_TRUE(capture({"xdotool", "windowfocus", "--sync", id}).has_value());
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), c.xdotool.begin(), c.xdotool.end());
        ASSERT_TRUE(capture(argv).has_value());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // Stops as soon as enough keys have come, or after 3 s. The further pump below then
        // catches surplus keys, such as a second one for the same press.
        while (machine_->keyboard().size() < c.keys.size() &&
               std::chrono::steady_clock::now() < until) {
            pumpFor(20);
        }
        pumpFor(100);  // nothing more may follow
        std::vector<Text> got;
        while (machine_->keyboard().size() > 0) got.push_back(machine_->keyboard().poll());
        EXPECT_EQ(got, c.keys);
    }
}

// The close button and the session's quit, each in a process of its own
// (the program opens the window once; SDL is not started twice).
class WindowClose : public WindowTest, public ::testing::WithParamInterface<Uint32> {};

// The event goes into SDL's own queue in place of a real click on a close button, since no window
// manager is started here to draw one.
TEST_P(WindowClose, AsksTheProgramToEnd) {
    const Uint32 type = GetParam();
    open();
    ASSERT_FALSE(openedWindow().empty());
    ASSERT_FALSE(machine_->shutdownRequested());
    SDL_Event close{};
    close.type = type;
    // SDL_WINDOWEVENT covers many window changes, so the close request also needs its subtype;
    // SDL_QUIT is complete with the type alone.
    if (type == SDL_WINDOWEVENT) close.window.event = SDL_WINDOWEVENT_CLOSE;
    // SDL_PushEvent() returns 1 only if the event was queued; 0 means that a filter dropped it.
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    pumpFor(50);
    EXPECT_TRUE(machine_->shutdownRequested());
    // The frontend still exists at this point, so the window must have gone through the handling
    // of the event and not through the destructor.
    EXPECT_TRUE(findWindows(kTitle).empty()) << "the window stays on the screen";
}

INSTANTIATE_TEST_SUITE_P(Events, WindowClose,
                         ::testing::Values(Uint32{SDL_WINDOWEVENT}, Uint32{SDL_QUIT}),
                         [](const auto& tested) {
                             // Replaces the numeric suffix of the test names, giving
                             // Events/WindowClose.AsksTheProgramToEnd/Quit and the same with
                             // CloseButton.
                             return std::string(tested.param == SDL_QUIT ? "Quit" : "CloseButton");
                         });

// A drag over the text selects it into the clipboard and the primary
// selection; the middle button types the primary selection back as keys.
TEST_F(WindowTest, ADragCopiesCellsAndTheMiddleButtonTypesThemBack) {
    open();
    const std::string id = openedWindow();
    TextAdapter& a = machine_->adapter();
    for (std::size_t i = 0; i < a.text.size(); i += 2) {
        a.text[i] = 32;
        a.text[i + 1] = 0x0E;
    }
    const uint8_t hello[] = {0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x21};  // "HELLO!" in set 1
    // Character bytes only: cell 40 + col is row 1 of the 40-column screen, and the attributes set
    // above stay.
    for (int col = 0; col < 6; ++col) a.text[static_cast<std::size_t>(40 + col) * 2] = hello[col];
    a.touch();
    pumpFor(50);
    // At 3x the text starts at (96, 72); row 1 is the second row of cells.
    const auto at = [](int row, int col) {
        // A cell is 8 * 3 = 24 window pixels wide and high, and the 12 aims at its middle. Row 1,
        // column 4 gives (96 + 96 + 12, 72 + 24 + 12) = (204, 108).
        return std::vector<std::string>{std::to_string(96 + col * 24 + 12),
                                        std::to_string(72 + row * 24 + 12)};
    };
    auto move = [&](int row, int col) {
        std::vector<std::string> args{"xdotool", "mousemove", "--window", id};
        for (const std::string& v : at(row, col)) args.push_back(v);
        ASSERT_TRUE(capture(args).has_value());
        pumpFor(40);
    };
    ASSERT_TRUE(capture({"xdotool", "windowfocus", "--sync", id}).has_value());
    // The drag runs backwards, from column 4 to column 0, so the text must still come out from
    // left to right with both end cells in it. The "!" in column 5 stays out.
    move(1, 4);
    ASSERT_TRUE(capture({"xdotool", "mousedown", "1"}).has_value());
    // Lets the frontend see the button go down at the first cell before the pointer moves on.
    pumpFor(40);
    move(1, 0);
    ASSERT_TRUE(capture({"xdotool", "mouseup", "1"}).has_value());
    std::string copied;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (copied.empty() && std::chrono::steady_clock::now() < until) {
        pumpFor(40);
        // The string belongs to the caller and has to be released with SDL_free(), here and after
        // the click below.
        char* text = SDL_GetClipboardText();
        copied = text != nullptr ? text : "";
        SDL_free(text);
    }
    EXPECT_EQ(copied, "HELLO");
    // A click alone leaves the clipboard as it is.
    move(1, 5);
    // The pointer is on the "!", so a click taken for a selection of one cell would replace
    // "HELLO".
    ASSERT_TRUE(capture({"xdotool", "click", "1"}).has_value());
    pumpFor(100);
    char* afterClick = SDL_GetClipboardText();
    EXPECT_STREQ(afterClick, "HELLO");
    SDL_free(afterClick);

    ASSERT_TRUE(capture({"xdotool", "click", "2"}).has_value());
    std::string typed;
    const auto typedBy = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Takes at most one key in each pass, so the five letters need at least five passes.
    while (typed.size() < 5 && std::chrono::steady_clock::now() < typedBy) {
        pumpFor(20);
        const Text key = machine_->keyboard().poll();
        typed += key;
    }
    EXPECT_EQ(typed, "HELLO");
}

// Shift-Insert types the clipboard however large: 2 MB, which xclip hands
// over in pieces, begins to be typed at the pacer's pace. A clipboard over
// the paste limit is said in the title and nothing of it typed.
TEST_F(WindowTest, ShiftInsertTypesALargeClipboardAndSaysWhyWhenItWillNot) {
    ASSERT_TRUE(havePrograms({"xclip"})) << "xclip is needed (scripts/install-deps.sh)";
    open();
    const std::string id = openedWindow();
    ASSERT_FALSE(id.empty());
    auto shiftInsert = [&] {
        ASSERT_TRUE(capture({"xdotool", "windowfocus", "--sync", id}).has_value());
        ASSERT_TRUE(capture({"xdotool", "key", "shift+Insert"}).has_value());
    };
    // Keys typed within `ms`, up to `count`.
    auto typed = [&](std::size_t count, int ms) {
        std::string keys;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (keys.size() < count && std::chrono::steady_clock::now() < until) {
            pumpFor(10);
            keys += machine_->keyboard().poll();
        }
        return keys;
    };

    ASSERT_TRUE(ownClipboard(std::string(kMaxPasteBytes + 1, 'z')));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // xclip takes it over
    shiftInsert();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (findWindows(".*not pasted: the clipboard holds more than 16 MB").empty() &&
           std::chrono::steady_clock::now() < until) {
        pumpFor(50);
    }
    EXPECT_FALSE(findWindows(".*not pasted: the clipboard holds more than 16 MB").empty());
    EXPECT_EQ(typed(1, 300), "");

    std::string text;
    while (text.size() < (std::size_t{2} << 20)) text += "Hello, BBS! ";
    ASSERT_TRUE(ownClipboard(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shiftInsert();
    EXPECT_EQ(typed(24, 10000), "Hello, BBS! Hello, BBS! ");
}

// A running capture shows as a dot on the border and in the title; the
// screen's cells are never covered.
TEST_F(WindowTest, ACaptureIsMarkedOnTheBorderAndInTheTitle) {
    open();
    const std::string id = openedWindow();
    fillScreen();
    std::vector<uint32_t> plain;
    machine_->adapter().render(plain);
    const int width = machine_->adapter().renderWidth();
    const int height = machine_->adapter().renderHeight();
    auto withDot = plain;
    // The dot is drawn into the unscaled picture, so the comparison expects it enlarged 3x along
    // with everything else.
    drawCaptureMark(withDot, width);
    const auto picture = [&](const std::vector<uint32_t>& p) {
        // The returned function refers to the vector and makes no copy, so `plain` and `withDot`
        // have to outlive each comparison.
        return [&p, width](int x, int y) {
            return p[static_cast<std::size_t>((y / 3) * width + x / 3)];
        };
    };

    machine_->marks().setCaptureFile("session.txt");
    EXPECT_EQ(differingPixels(id, width * 3, height * 3, picture(withDot)), 0) << lastSize_;
    // The title is matched as a pattern, hence the escaped dot in the file name.
    EXPECT_FALSE(findWindows("Kestrel Term .* capturing to session\\.txt").empty());
    machine_->marks().setCaptureFile("");
    // An empty name ends the mark, and the border has to get its own pixels back where the dot
    // was.
    EXPECT_EQ(differingPixels(id, width * 3, height * 3, picture(plain)), 0) << lastSize_;
    EXPECT_TRUE(findWindows(".*capturing to.*").empty());
}

TEST_F(WindowTest, F12WritesThePictureAtTheWindowsScaleAndAt1x) {
    ScratchDir dir;
    const auto home = std::filesystem::current_path();
    // The screenshots are written to the current directory, so the test moves into an empty one,
    // where every entry found is a screenshot.
    std::filesystem::current_path(dir.path());
    open();
    const std::string id = openedWindow();
    fillScreen();
    pumpFor(50);
    ASSERT_TRUE(capture({"xdotool", "windowfocus", "--sync", id}).has_value());
    ASSERT_TRUE(capture({"xdotool", "key", "F12"}).has_value());
    std::vector<std::filesystem::path> shots;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (shots.size() < 2 && std::chrono::steady_clock::now() < until) {
        pumpFor(20);
        // Each pass lists the whole directory again, so entries from the pass before would be
        // counted twice.
        shots.clear();
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            shots.push_back(entry.path());
        }
    }
    std::filesystem::current_path(home);
    ASSERT_EQ(shots.size(), 2u);
    // '-' sorts before '.', so the name ending in "-1x.png" comes first and the window's own
    // picture second.
    std::sort(shots.begin(), shots.end());
    // kestrel-YYYYMMDD-HHMMSS-1x.png and kestrel-YYYYMMDD-HHMMSS.png
    const std::string one = shots[0].filename().string();
    const std::string scaled = shots[1].filename().string();
    // Only the length is compared, because the date and time in the name change with each run.
    EXPECT_EQ(scaled.size(), std::string("kestrel-20260101-120000.png").size()) << scaled;
    EXPECT_EQ(one, scaled.substr(0, scaled.size() - 4) + "-1x.png");

    std::vector<uint32_t> pixels;
    // The screen has not been changed since fillScreen(), so rendering it now gives the picture
    // that F12 saw.
    machine_->adapter().render(pixels);
    const int width = machine_->adapter().renderWidth();
    const int height = machine_->adapter().renderHeight();
    std::vector<uint32_t> png;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(readPngPixels(shots[0].string(), png, w, h));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_TRUE(png == pixels);
    // The window's picture: a whole multiple, each pixel a block.
    ASSERT_TRUE(readPngPixels(shots[1].string(), png, w, h));
    ASSERT_EQ(w % width, 0) << w;
    // Taken from the file instead of being fixed at the default: a width of 1152 gives 1152 / 384
    // = 3, and the height must then be 248 * 3 = 744.
    const int scale = w / width;
    EXPECT_GE(scale, 2);
    EXPECT_EQ(h, height * scale);
    EXPECT_TRUE(png == scalePixels(pixels, width, height, w, h));
}

}  // namespace

}  // namespace kestrel::test
