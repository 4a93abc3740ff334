#pragma once
// The four DOS-style start-up words and the usage screen.
//
// The tail is searched as " " + TAIL IN UPPER CASE + " " with plain substring
// searches, so the words may come in any order and anything unknown is
// ignored without a message.

#include <array>
#include <cstdint>

#include "core/terminal_state.h"
#include "display/character_sets.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/types.h"

namespace kestrel {

class CommandLine {
  public:
    CommandLine(TerminalState& state, CharacterSets& characterSets, Console& console, Dos& dos);

    // Sets comPort, speed, framing and adapter from the tail, or prints the
    // usage screen and ends the program.
    void parseCommandLine(const Text& tail);
    // Prints the usage screen on the DOS text screen.
    void showUsage();

  private:
    void parsePort(const Text& words);
    void parseSpeed(const Text& words);
    void parseFraming(const Text& words);
    void parseAdapter(const Text& words);

    TerminalState& state_;
    CharacterSets& characterSets_;
    Console& console_;
    Dos& dos_;
};

}  // namespace kestrel
