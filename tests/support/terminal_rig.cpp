/*
 * Brings up a machine and a program, then builds what drawing needs, so that show() can feed bytes
 * straight to the display.
 */
#include "support/terminal_rig.h"

namespace kestrel::test {

TerminalRig::TerminalRig() {
    MachineConfig config;
    config.virtualClock = true;
    config.environment = &environment_;  // KESTREL unset
    config.dataDirectories = {KESTREL_TEST_BUILD_DIR};
    machine_ = std::make_unique<Machine>(config, out_, err_);
    program_ = std::make_unique<Program>(machine_->platform());
    program_->keys().buildKeyTables();
    program_->directVideo().buildColourEscapes();
    program_->display().buildDisplayTable();
    program_->characterSets().loadCharacterSets(program_->port(), program_->terminalScreen());
    // PETSCII 147 clears the screen; it goes last, once tables and character sets are in place.
    program_->display().displayCode(147);
}

void TerminalRig::show(const std::string& petscii) {
    // The cast keeps codes 128-255 positive where char is signed.
    for (const char c : petscii) program_->display().displayCode(static_cast<uint8_t>(c));
}

}  // namespace kestrel::test
