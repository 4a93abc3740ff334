#include "commands/command_line.h"

#include <string>

#include "platform/line_words.h"

namespace kestrel {

namespace {

constexpr int16_t kAdapterEga = 1;
constexpr int16_t kAdapterVga = 2;

bool contains(const Text& text, const char* word) {
    return text.find(word) != Text::npos;
}

// Changes the ASCII letters a to z only; digits, blanks and other bytes pass through unchanged.
Text toUpper(const Text& text) {
    Text upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

}  // namespace

CommandLine::CommandLine(TerminalState& state, CharacterSets& characterSets, Console& console,
                         Dos& dos)
    : state_(state), characterSets_(characterSets), console_(console), dos_(dos) {}

void CommandLine::parseCommandLine(const Text& tail) {
    // The added blanks let a search such as " 2 " match the first and last words too: "2 b1200"
    // becomes " 2 B1200 ".
    const Text words = " " + toUpper(tail) + " ";
    if (contains(words, "?") || contains(words, "HELP")) {
        showUsage();
        dos_.exitProgram();
    }
    parsePort(words);
    parseSpeed(words);
    parseFraming(words);
    parseAdapter(words);
}

void CommandLine::parsePort(const Text& words) {
    // The lowest port wins, not the first one typed: "3 1" sets port 1. Without a match comPort
    // stays as it was, and Program::startUp relies on that to find its 0 still there.
    constexpr std::array<const char*, 4> kPorts = {" 1 ", " 2 ", " 3 ", " 4 "};
    for (std::size_t i = 0; i < kPorts.size(); ++i) {
        if (contains(words, kPorts[i])) {
            state_.comPort = static_cast<int16_t>(i + 1);
            return;
        }
    }
}

void CommandLine::parseSpeed(const Text& words) {
    const std::size_t b = words.find(" B");
    if (b == Text::npos) return;
    // The words end with a blank, so there is always one after the B.
    const std::size_t start = b + 2;
    const Text rate = words.substr(start, words.find(' ', start) - start);
    // BFULL: no character time, a network line as fast as both ends go.
    for (const SpeedStep& step : kSpeedSteps) {
        const Text word = step.speed.isFull() ? "FULL" : std::to_string(step.speed.bps());
        if (step.word && rate == word) {
            state_.speed = step.speed;
            return;
        }
    }
}

void CommandLine::parseFraming(const Text& words) {
    // 7E1 wins over 8N1.
    for (const Framing framing : {Framing::SevenEvenOne, Framing::EightNoneOne}) {
        if (contains(words, (Text(" ") + framingText(framing) + " ").c_str())) {
            state_.framing = framing;
            return;
        }
    }
}

void CommandLine::parseAdapter(const Text& words) {
    // Searched without surrounding blanks, so the letters count inside a longer word as well; EGA
    // is tested first and wins if both occur.
    if (contains(words, "EGA")) {
        state_.adapter = kAdapterEga;
    } else if (contains(words, "VGA")) {
        state_.adapter = kAdapterVga;
        // Taken now, before anything changes the colours, so that the exit
        // can put them back.
        characterSets_.saveDac();
    }
}

void CommandLine::showUsage() {
    const TerminalState defaults;
    const Text name = kDisplayName;
    const Text exe = kShortName;
    const std::array<Text, 21> lines = {
        "",
        name + " " + kVersion + ". Parameters Help Screen",
        "",
        exe + " n Bxxxx ppp aaa",
        "  n........The modem's COM port number on your computer, between 1 and 4.",
        "           If you omit this option, COM port 1 will be the default.",
        "  Bxxxx....The baud rate you want to start " + name + " in. Valid rates",
        "           are B300, B600, B1200, B2400, B4800, B9600, B19200 and B38400.",
        "           If you omit this option, " + defaults.speed.text() +
            " baud will be the default.",
        "  ppp......The parameters you want to start " + name + " in. Valid",
        "           parameters are 8N1 for 8 data bits, no parity, 1 stop bit, and",
        "           7E1 for 7 data bits, even parity, 1 stop bit.",
        "           If you omit this option, " + Text(framingText(defaults.framing)) +
            " will be the default.",
        "  aaa......Force EGA version or VGA version of C= 64 palette. Valid",
        "           parameters are EGA, or VGA. Default is automatic-sensing.",
        "",
        "Example: " + exe + " 2 B1200 7E1",
        "",
        "Press Alt-Z while in " + name + " to see a pop-up help screen.",
        "For more information, refer to the " + exe + ".DOC instructions textfile.",
        "Thank you for trying " + name + "!",
    };
    for (const Text& line : lines) console_.print(line);
}

}  // namespace kestrel
