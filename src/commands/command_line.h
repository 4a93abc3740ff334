#pragma once
// The four DOS-style start-up words and the usage screen.

#include "core/terminal_state.h"
#include "display/character_sets.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/types.h"

namespace kestrel {

class CommandLine {
public:
    CommandLine(TerminalState& state, CharacterSets& characterSets, Console& console, Dos& dos);

    // Sets comPort, baudRate, framing and adapter from the tail, or prints the
    // usage screen and ends the program.
    void parseCommandLine(const Text& tail);
    void showUsage();

private:
    TerminalState& state_;
    CharacterSets& characterSets_;
    Console& console_;
    Dos& dos_;
};

}  // namespace kestrel
