#pragma once
// The started program on the test machine, for the local commands: keys
// handed to the dispatcher, with a timeline of actions (look at the screen,
// press a key) run at given virtual times while a command waits.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "directory/memory_store.h"
#include "platform/pc/frontend.h"
#include "program/program.h"
#include "support/test_machine.h"

namespace kestrel::test {

// The command keys as the PC keyboard gives them.
namespace keys {
inline const Text kShiftTab = extendedKey(scan::kShiftTab);
inline const Text kAltE = extendedKey(scan::kAltE);
inline const Text kAltR = extendedKey(scan::kAltR);
inline const Text kAltO = extendedKey(scan::kAltO);
inline const Text kAltP = extendedKey(scan::kAltP);
inline const Text kAltA = extendedKey(scan::kAltA);
inline const Text kAltS = extendedKey(scan::kAltS);
inline const Text kAltD = extendedKey(scan::kAltD);
inline const Text kAltH = extendedKey(scan::kAltH);
inline const Text kAltJ = extendedKey(scan::kAltJ);
inline const Text kAltL = extendedKey(scan::kAltL);
inline const Text kAltZ = extendedKey(scan::kAltZ);
inline const Text kAltX = extendedKey(scan::kAltX);
inline const Text kAltC = extendedKey(scan::kAltC);
inline const Text kAltB = extendedKey(scan::kAltB);
inline const Text kF1 = extendedKey(scan::kF1);
inline const Text kEnd = extendedKey(scan::kEnd);
inline const Text kPgUp = extendedKey(scan::kPgUp);
inline const Text kPgDn = extendedKey(scan::kPgDn);
inline const Text kEsc = "\x1b";
}  // namespace keys

using ScreenCells = std::array<uint8_t, 2000>;

// Runs actions at virtual times while the program waits inside a command:
// the machine pumps its frontend at every delivery point, and this frontend
// passes each pump on and then runs the actions that are due.
class Timeline : public Frontend {
  public:
    explicit Timeline(TestMachine& machine);
    ~Timeline() override;
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // `action` runs once `centiseconds` have passed since the timeline began.
    void at(int centiseconds, std::function<void()> action);
    // Presses `key` at that time.
    void pressAt(int centiseconds, const Text& key);
    bool allDone() const { return next_ == actions_.size(); }

    void pump(Machine& machine) override;
    void waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) override;
    int64_t nextLook_us(Machine& machine) override;

  private:
    struct Action {
        int64_t due_us = 0;
        std::function<void()> run;
    };
    TestMachine& machine_;
    Frontend* inner_;
    int64_t start_us_;
    std::vector<Action> actions_;
    std::size_t next_ = 0;
};

class CommandFixture : public ::testing::Test {
  protected:
    explicit CommandFixture(TestMachine::Options options = {}, std::vector<BbsEntry> boards = {});

    // Start-up as the program runs it: the banner on the terminal screen.
    void SetUp() override;

    // Hands one key text to the dispatcher and returns what it left of it;
    // dispatched() tells what the dispatcher answered.
    Text dispatch(const Text& key);
    Dispatched dispatched() const { return dispatched_; }

    TerminalState& state() { return program_.state(); }
    const BlockCursor& blockCursor() { return program_.screen().blockCursor(); }
    // Turns the hidden block cursor on and off again: the blink clock then
    // holds the present, which a command that hurries the blink sets back
    // to 0.
    Centiseconds markBlinkClock() {
        program_.screen().drawCursor(CursorDraw::Show);
        program_.screen().drawCursor(CursorDraw::Hide);
        return blockCursor().lastTurn;
    }
    TextAdapter& adapter() { return tm_.machine().adapter(); }
    ScreenCells cells();
    // The screen text of rows first..last in the active set.
    std::string text(int firstRow = 1, int lastRow = 25);
    // One row's text with the blanks around it removed.
    std::string rowText(int row);
    uint8_t attrAt(int row, int col) { return adapter().text[((row - 1) * 40 + col - 1) * 2 + 1]; }
    bool fontIs(int set);
    // Virtual time in centiseconds since `start_us`.
    double centisecondsSince(int64_t start_us) {
        return static_cast<double>(tm_.now_us() - start_us) / 10000.0;
    }

    TestMachine tm_;
    // The directory the program keeps its boards in.
    MemoryStore store_;
    Program program_;
    Dispatched dispatched_ = Dispatched::PassOn;
};

}  // namespace kestrel::test
