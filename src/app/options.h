#pragma once
// The platform's own command-line words (--frontend, --comN, --script, ...),
// taken out of the command line before the program sees its DOS-style tail.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/config/settings_file.h"

namespace kestrel {

enum class FrontendKind { Automatic, Sdl, Tty, Headless };

struct Options {
    // The settings of app/settings_table.h that are platform options, as
    // the command line, kestrel.toml or the table's default gives them.
    FrontendKind frontend{};  // --frontend=sdl|tty|headless
    // --com1=LINE ... --com4=LINE, as given (see platform/line/line_address.h).
    std::array<std::string, 4> comLines;
    bool aspect43{};      // --aspect=4:3: a PC monitor's picture (window only)
    int scale{};          // --scale=N: the window's first size (window only)
    int pasteDelay_cs{};  // --paste-delay=CS: the pause after each pasted line
    // The settings the command line gave, by their kestrel.toml keys; they
    // win over the file's.
    KeptSettings settings;

    std::string script;       // --script=FILE
    std::string capture;      // --capture=FILE
    std::string phoneBook;    // --phonebook=FILE
    bool egaAdapter = false;  // --adapter-model=ega: the emulated card is an EGA
    std::string dial;         // --dial=NAME: a board of the directory, dialled at start
    bool list = false;        // --list: print the directory
    std::string importFrom;   // --import=FILE: a phone book's numbers into the directory
    bool help = false;        // --help
    bool version = false;     // --version
    std::string commandTail;  // the remaining words, joined by blanks
};

// Parses argv[1..]. On an unknown --option or a malformed value, returns
// nothing and sets `error` to one line that names the word.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// The platform options, for --help (printed before the usage screen).
std::vector<std::string> platformOptionsHelp();

}  // namespace kestrel
