/*
 * Builds a fresh emulated PC and program for each test and gives the tests short ways to write to
 * its screen and inspect it. SetUp() runs only the start-up steps the screen needs, and the
 * helpers then go through the program's own screen and display objects, so they work only after
 * it.
 */
#include "support/display_fixture.h"

#include <algorithm>

#include "platform/pc/keyboard_queue.h"
#include "support/screen_text.h"

namespace kestrel::test {

void DisplayFixture::SetUp() {
    MachineConfig config;
    config.virtualClock = true;
    config.environment = &environment_;  // KESTREL unset
    config.dataDirectories = {KESTREL_TEST_BUILD_DIR};
    machine_ = std::make_unique<Machine>(config, out_, err_);
    auto line = std::make_unique<ScriptedLine>(machine_->clock());
    // The machine takes ownership of the line below; this plain pointer lets tests script it and
    // is valid while the machine lives.
    line_ = line.get();
    machine_->attachLine(1, std::move(line));
    program_ = std::make_unique<Program>(machine_->platform());

    // The start-up steps that concern the screen.
    program().keys().buildKeyTables();
    directVideo().buildColourEscapes();
    display().buildDisplayTable();
    program().characterSets().loadCharacterSets(program().port(), program().terminalScreen());
    // A fatal failure here ends SetUp(), and GoogleTest then skips the test body.
    ASSERT_EQ(state().charset, Charset::Lower);
    ASSERT_EQ(adapter().mode, 1);
    show({147});
    screen().setBorder(screen().border());
}

void DisplayFixture::moveTo(int row, int col) {
    screen().moveCursor(row, col);
}

void DisplayFixture::typeAt(int row, int col, const std::string& text) {
    typeAt(row, col, text, display().pen());
}

void DisplayFixture::typeAt(int row, int col, const std::string& text, const Pen& pen) {
    moveTo(row, col);
    for (const char c : text) screen().putScreenCode(directVideo().asciiToScreen(c), pen);
}

void DisplayFixture::show(std::initializer_list<int> codes) {
    for (const int code : codes) display().displayCode(code);
}

void DisplayFixture::show(const Text& petscii) {
    // The cast keeps codes above 127 positive: where char is signed, byte 0x93 would otherwise
    // arrive as -109 instead of 147.
    for (const char c : petscii) display().displayCode(static_cast<uint8_t>(c));
}

std::string DisplayFixture::shown(int firstRow, int lastRow) const {
    return screenText(memory(), program_->state().charset, firstRow, lastRow);
}

bool DisplayFixture::fontIs(int set) const {
    const auto& data = program_->characterSets().fontData();
    // The sets lie one after another, 2048 bytes each, so set 1 starts at byte 2048.
    return std::equal(adapter().font.begin(), adapter().font.end(), data.begin() + 2048 * set);
}

void DisplayFixture::advanceClock_cs(int centiseconds) {
    // One centisecond is 10000 microseconds, so 150 gives 1500000; widening first keeps large
    // values from overflowing an int.
    machine_->clock().advance_us(static_cast<int64_t>(centiseconds) * 10000);
}

void DisplayFixture::pressKey(const Text& key) {
    machine_->keyboard().push(key);
}

}  // namespace kestrel::test
