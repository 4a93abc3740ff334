#pragma once
// Alt-J from a window. With a controlling terminal the user's shell runs
// there while the window shows the 80-column screen; without one the user's
// terminal emulator ($TERMINAL, else x-terminal-emulator) is started with
// the shell in it, and the program waits for it. When neither can be done,
// the window says so and the program goes back to the terminal screen.
//
// Meanwhile the window stays alive: `serviceWindow` is called over and over
// (it waits a little for window events, handles them and redraws; it
// returns true when a key was pressed).

#include <functional>
#include <string>
#include <vector>

namespace kestrel {

class Machine;

struct ShellHost {
    std::function<bool()> hasControllingTerminal;
    // Candidate terminal emulators, each as a program and its arguments.
    std::function<std::vector<std::vector<std::string>>()> terminalCommands;
};

// The host as it is: /dev/tty, $TERMINAL and x-terminal-emulator.
ShellHost realShellHost();

// The text shown in the window when no shell can be offered.
inline constexpr const char* kNoTerminalText =
    "No terminal for the shell: set TERMINAL to a terminal emulator.";

// Runs the shell for the DOS services' shell wrapper; returns its status
// (-1 when none ran).
int runShellFromWindow(Machine& machine, const ShellHost& host,
                       const std::function<int()>& runShell,
                       const std::function<bool()>& serviceWindow);

}  // namespace kestrel
