#include "commands/command_line.h"

namespace kestrel {

CommandLine::CommandLine(TerminalState& state, CharacterSets& characterSets, Console& console,
                         Dos& dos)
    : state_(state), characterSets_(characterSets), console_(console), dos_(dos) {}
void CommandLine::parseCommandLine(const Text&) {}
void CommandLine::showUsage() {}

}  // namespace kestrel
