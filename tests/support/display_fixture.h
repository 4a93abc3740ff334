#pragma once
// The terminal screen on the emulated PC with a virtual clock: the program's
// subsystems wired on a real text adapter, the character sets loaded and the
// 40x25 screen cleared, with helpers to place the cursor, type screen codes,
// feed PETSCII and read cells back.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/speaker_model.h"
#include "program/program.h"
#include "support/scripted_line.h"

namespace kestrel::test {

struct Cursor {
    int row = 0;
    int col = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Cursor& c) {
        return os << "(" << c.row << ", " << c.col << ")";
    }
};

class DisplayFixture : public ::testing::Test {
  protected:
    void SetUp() override;

    Machine& machine() { return *machine_; }
    Program& program() { return *program_; }
    Platform& platform() { return machine_->platform(); }
    TerminalState& state() { return program_->state(); }
    DirectVideo& directVideo() { return program_->directVideo(); }
    Screen& screen() { return program_->screen(); }
    PetsciiDisplay& display() { return program_->display(); }
    TextAdapter& adapter() const { return machine_->adapter(); }
    uint8_t* memory() const { return machine_->adapter().text.data(); }
    ScriptedLine& line() { return *line_; }
    SpeakerModel& speaker() { return machine_->speaker(); }

    uint8_t codeAt(int row, int col) const { return memory()[((row - 1) * 40 + col - 1) * 2]; }
    uint8_t attrAt(int row, int col) const { return memory()[((row - 1) * 40 + col - 1) * 2 + 1]; }
    // The hardware cursor, 1-based.
    Cursor cursor() { return {platform().console.cursorRow(), platform().console.cursorCol()}; }
    // Terminal cursor and hardware cursor to (row, col).
    void moveTo(int row, int col);
    // Writes ASCII text from (row, col) through putScreenCode, each byte
    // translated as printAt does, with the interpreter's pen or another.
    void typeAt(int row, int col, const std::string& text);
    void typeAt(int row, int col, const std::string& text, const Pen& pen);
    // The interpreter's text colours.
    void setColours(int foreground, int background) {
        display().setColours(foreground, background);
    }
    const Pen& pen() { return display().pen(); }
    // PETSCII codes through displayCode.
    void show(std::initializer_list<int> codes);
    void show(const Text& petscii);
    // The 25 rows as the active character set shows them (see screen_text.h).
    std::string shown(int firstRow = 1, int lastRow = 25) const;
    // True when the adapter's font is character set `set` of CHARSET.C64.
    bool fontIs(int set) const;

    void advanceClock_cs(int centiseconds);
    void pressKey(const Text& key);

  private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::vector<std::pair<std::string, std::string>> environment_;
    std::unique_ptr<Machine> machine_;
    ScriptedLine* line_ = nullptr;
    std::unique_ptr<Program> program_;
};

}  // namespace kestrel::test
