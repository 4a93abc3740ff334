// The terminal frontend on a pseudo-terminal with a real machine on a
// virtual clock: screens, frames, keys, resizing and the bell.

#include "platform/tty/tty_frontend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "platform/pc/console_model.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc/speaker_model.h"
#include "pty_pair.h"

namespace kestrel {
namespace {

using test::PtyPair;

// The console's lines go to the same terminal, as standard output does.
class FdBuffer : public std::streambuf {
  public:
    explicit FdBuffer(int fd) : fd_(fd) {}

  protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        const char byte = static_cast<char>(c);
        return ::write(fd_, &byte, 1) == 1 ? c : traits_type::eof();
    }

  private:
    int fd_;
};

class TtyFrontendTest : public ::testing::Test {
  protected:
    TtyFrontendTest() : pty(48, 29), buffer(pty.slave()), console(&buffer) {
        MachineConfig config;
        config.virtualClock = true;
        config.environment = &environment;
        machine = std::make_unique<Machine>(config, console, errors);
        frontend = makeTtyFrontend(*machine, pty.slave(), pty.slave(), console);
        machine->setFrontend(frontend.get());
    }
    ~TtyFrontendTest() override {
        machine->setFrontend(nullptr);
        frontend.reset();
        machine.reset();
    }
    void nextFrame() {
        machine->clock().advance_us(17000);
        frontend->pump(*machine);
    }
    std::string keys() {
        std::string all;
        for (Text key = machine->keyboard().poll(); !key.empty();
             key = machine->keyboard().poll()) {
            all += key.size() == 1 ? key : "<" + std::to_string(static_cast<uint8_t>(key[1])) + ">";
        }
        return all;
    }
    void putCell(int index, uint8_t code) {
        machine->adapter().text[static_cast<size_t>(index) * 2] = code;
        machine->adapter().touch();
    }

    PtyPair pty;
    FdBuffer buffer;
    std::ostream console;
    std::ostringstream errors;
    std::vector<std::pair<std::string, std::string>> environment;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<Frontend> frontend;
};

TEST_F(TtyFrontendTest, TerminalScreenIsTheAlternateScreenAndTheConsoleLinesAreOutside) {
    ASSERT_TRUE(pty.ok());
    machine->console().print("before");
    machine->console().setWidth(40, 25);
    nextFrame();
    // Leaving the terminal screen happens in the mode set itself, so the
    // closing notice printed right after lands on the normal screen.
    machine->console().setWidth(80, 25);
    machine->console().print("Thank you");
    const std::string out = pty.drain();
    const auto before = out.find("before");
    const auto enter = out.find("\x1b[?1049h");
    const auto hidden = out.find("\x1b[?25l", enter);
    const auto leave = out.find("\x1b[?1049l");
    const auto shown = out.find("\x1b[?25h", leave);
    const auto notice = out.find("Thank you");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(before, enter);
    EXPECT_NE(hidden, std::string::npos);
    EXPECT_LT(enter, leave);
    EXPECT_NE(shown, std::string::npos);
    EXPECT_LT(leave, notice);
    EXPECT_NE(notice, std::string::npos);
}

TEST_F(TtyFrontendTest, FramesOnlyWhenSomethingChangedAndAtMostSixtyASecond) {
    machine->console().setWidth(40, 25);
    nextFrame();
    EXPECT_NE(pty.drain().find("\x1b[2J"), std::string::npos) << "first frame is whole";

    nextFrame();
    machine->adapter().touch();  // marked changed, but every cell the same
    nextFrame();
    EXPECT_EQ(pty.drain(), "");

    putCell(0, 0x01);
    nextFrame();
    const std::string oneCell = pty.drain();
    EXPECT_NE(oneCell, "");
    EXPECT_EQ(oneCell.find("\x1b[2J"), std::string::npos);
    EXPECT_LT(oneCell.size(), 60u);

    // A change right after a frame waits for the next frame time.
    putCell(1, 0x02);
    machine->clock().advance_us(5000);
    frontend->pump(*machine);
    EXPECT_EQ(pty.drain(), "");
    machine->clock().advance_us(12000);
    frontend->pump(*machine);
    EXPECT_NE(pty.drain(), "");
}

TEST_F(TtyFrontendTest, DirectVideoWritesAreDrawnFromInsideABusyLoop) {
    // The dialer's status window writes text memory directly (the adapter's
    // generation stays) and counts up from inside its own loop, where only
    // the machine's delivery points reach the frontend.
    machine->console().setWidth(40, 25);
    nextFrame();
    pty.drain();
    Cpu& cpu = machine->platform().cpu;
    std::string out;
    for (const uint8_t digit : {uint8_t{0x11}, uint8_t{0x18}, uint8_t{0x1A}}) {  // Q X Z
        machine->adapter().text[2 * (12 * 40 + 20)] = digit;
        const int64_t until = machine->clock().now_us() + 20000;
        while (machine->clock().now_us() < until) cpu.idle();
        out += pty.drain();
    }
    EXPECT_NE(out.find("Q"), std::string::npos) << out;
    EXPECT_NE(out.find("X"), std::string::npos) << out;
    EXPECT_NE(out.find("Z"), std::string::npos) << out;
}

// Direct-video writes (the directory, the status windows) change the text
// memory without the BIOS marking the adapter changed.
TEST_F(TtyFrontendTest, DirectVideoWritesShowInTheNextFrame) {
    machine->console().setWidth(40, 25);
    nextFrame();
    pty.drain();
    machine->adapter().text[0] = 0x01;
    nextFrame();
    EXPECT_NE(pty.drain(), "") << "a cell written straight into the text memory";
    nextFrame();
    EXPECT_EQ(pty.drain(), "") << "and no frame once it is shown";
}

TEST_F(TtyFrontendTest, TypedKeysReachTheKeyboardAsPcKeyTextsWithoutLoss) {
    pty.type("a\x1b[5~\x03\x1bx");
    frontend->pump(*machine);
    EXPECT_EQ(keys(), "a<73>\x03<45>");

    // More than the BIOS buffer holds: the rest follow as keys are taken.
    pty.type("abcdefghijklmnopqrstuvwxyz");
    frontend->pump(*machine);
    EXPECT_EQ(machine->keyboard().size(), KeyboardQueue::kCapacity);
    std::string all;
    for (int i = 0; i < 3; ++i) {
        all += keys();
        frontend->pump(*machine);
    }
    EXPECT_EQ(all, "abcdefghijklmnopqrstuvwxyz");
}

TEST_F(TtyFrontendTest, LoneEscIsAKeyOnceTheSequenceWaitIsOver) {
    pty.type("\x1b");
    frontend->pump(*machine);
    EXPECT_EQ(keys(), "");
    machine->clock().advance_us(10000);
    frontend->pump(*machine);
    EXPECT_EQ(keys(), "");
    machine->clock().advance_us(200000);
    frontend->pump(*machine);
    EXPECT_EQ(keys(), "\x1b");
}

TEST_F(TtyFrontendTest, ResizeRedrawsOrShowsTheNoticeUntilTheTerminalGrows) {
    machine->console().setWidth(40, 25);
    nextFrame();
    pty.drain();

    pty.resize(30, 20);
    raise(SIGWINCH);
    nextFrame();
    const std::string small = pty.drain();
    EXPECT_NE(small.find("needs"), std::string::npos) << small;
    EXPECT_NE(small.find("40x25"), std::string::npos) << small;

    pty.resize(60, 30);
    raise(SIGWINCH);
    nextFrame();
    const std::string grown = pty.drain();
    EXPECT_EQ(grown.find("needs"), std::string::npos);
    EXPECT_NE(grown.find("\x1b[2J"), std::string::npos);
    // The picture (48 wide with its border) is centred in 60 columns: its
    // first row starts at column 7.
    EXPECT_NE(grown.find("\x1b[1;7H"), std::string::npos) << grown.substr(0, 80);
}

TEST_F(TtyFrontendTest, SpeakerNotesRingTheTerminalBell) {
    machine->console().setWidth(40, 25);
    nextFrame();
    pty.drain();
    machine->speaker().play("MBL12O3A");
    nextFrame();
    EXPECT_NE(pty.drain().find('\a'), std::string::npos);
    nextFrame();
    EXPECT_EQ(pty.drain().find('\a'), std::string::npos) << "one note, one bell";
}

}  // namespace
}  // namespace kestrel
