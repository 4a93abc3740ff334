/*
 * Turns the command line's words into Options, stopping at the first bad one with `error` set.
 * Words that have a row in the settings table are checked by wordValue and applied through the
 * row's toOptions; the remaining platform words are handled one by one in parseOptions. Words
 * without a leading "--" are collected as the tail for the program's own parameters. Defaults go
 * in first, so that given words overwrite them.
 */
#include "app/options.h"

#include <algorithm>

#include "app/settings_table.h"
#include "platform/clipboard/paste_pacer.h"

namespace kestrel {

namespace {

// The value a setting's word was given, as the file would hold it; nothing
// when the word does not take it.
std::optional<SettingValue> wordValue(const Setting& setting, const std::string& value) {
    const SettingKey& key = setting.file;
    switch (key.kind) {
        case SettingKey::Kind::Number: {
            // Digits only, and no more of them than the highest value has.
            const bool digits = !value.empty() && value.size() <= std::to_string(key.high).size() &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            // The length limit keeps long runs of digits away from stoi. With a highest value of
            // 99, "07" passes as 7 but "007" is refused for its length, and "-1" fails on its
            // sign.
            if (!digits) return std::nullopt;
            const int32_t number = std::stoi(value);
            if (number < key.low || number > key.high) return std::nullopt;
            return number;
        }
        case SettingKey::Kind::Word: {
            // The command-line word may have its own list of values; the file's list serves only
            // when that one is empty.
            const std::vector<std::string>& words =
                setting.word.words.empty() ? key.words : setting.word.words;
            if (std::find(words.begin(), words.end(), value) == words.end()) return std::nullopt;
            return value;
        }
        case SettingKey::Kind::String:
            // Without an accepts function any text passes, even an empty one; for a word that must
            // have a value, parseOptions has already refused the empty text.
            if (key.accepts != nullptr && !key.accepts(value)) return std::nullopt;
            return value;
        case SettingKey::Kind::Speed:
            // No speed has a word of its own: the program's command line
            // takes B300 ... Bfull. (The table's test refuses a row whose
            // word takes none of its values.)
            break;
    }
    // Reached for a Speed row, so such a word is refused whatever its value.
    return std::nullopt;
}

void replaceAll(std::string& text, const std::string& mark, const std::string& with) {
    // The search goes on behind the inserted text, so a replacement that contains the mark itself
    // is not replaced again and the loop ends.
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + with.size())) {
        text.replace(at, mark.size(), with);
    }
}

// The word's refusal of `value`, with the word and the value in their places.
std::string refusal(const CommandLineWord& word, const std::string& value) {
    std::string text = word.refusal;
    // The word's name goes in before the value. In the other order, a value typed as "{word}"
    // would be replaced by the name instead of being quoted as typed.
    replaceAll(text, "{word}", word.name);
    replaceAll(text, "{value}", value);
    return text;
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    // The defaults reach the options only through toOptions and are not entered in
    // options.settings, which thus holds just the settings given as words.
    for (const Setting& setting : settingsTable()) {
        if (setting.toOptions) setting.toOptions(setting.byDefault, options);
    }
    std::string tail;
    for (const std::string& word : args) {
        // A single dash does not make an option: "-x" goes to the tail like any plain word. The
        // words keep their order and are joined by one space.
        if (word.rfind("--", 0) != 0) {
            if (!tail.empty()) tail += ' ';
            tail += word;
            continue;
        }
        const std::size_t eq = word.find('=');
        // Only the first "=" splits the word. In "--scale=3" it is at 7, so five characters from 2
        // give "scale"; "--com1=exec:a=b" keeps "exec:a=b" as its value.
        const std::string name =
            word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const bool hasValue = eq != std::string::npos;
        const std::string value = hasValue ? word.substr(eq + 1) : std::string();
        auto needValue = [&]() {
            // "--dial" and "--dial=" are refused alike.
            if (hasValue && !value.empty()) return true;
            error = "kestrel: option --" + name + " needs a value (--" + name + "=...)";
            return false;
        };
        // Help does not end the parsing, so a bad word after it still gives an error. A "--help"
        // with a value does not match here and falls through to the later branches.
        if (name == "help" && !hasValue) {
            options.help = true;
        } else if (name == "version" && !hasValue) {
            options.version = true;
        } else if (const Setting* setting = settingOfWord(name)) {
            // The missing value is caught before wordValue, so the user reads that a value is
            // needed rather than the setting's own refusal.
            if (setting->word.needsValue && !needValue()) return std::nullopt;
            std::optional<SettingValue> taken = wordValue(*setting, value);
            if (!taken) {
                error = "kestrel: " + refusal(setting->word, value);
                return std::nullopt;
            }
            if (setting->toOptions) setting->toOptions(*taken, options);
            // The value is moved from only after toOptions has read it. The key is the setting's
            // name in the file, which may differ from the word, and a word given twice leaves its
            // last value.
            options.settings[setting->file.name] = std::move(*taken);
        } else if (name == "script") {
            if (!needValue()) return std::nullopt;
            options.script = value;
        } else if (name == "capture") {
            if (!needValue()) return std::nullopt;
            options.capture = value;
        } else if (name == "phonebook") {
            if (!needValue()) return std::nullopt;
            options.phoneBook = value;
        } else if (name == "dial") {
            if (!needValue()) return std::nullopt;
            options.dial = value;
        } else if (name == "list" && !hasValue) {
            options.list = true;
        } else if (name == "import") {
            if (!needValue()) return std::nullopt;
            options.importFrom = value;
        } else if (name == "adapter-model") {
            // No needValue here: a missing value is refused below with the two accepted words, and
            // shown as ''.
            if (value == "ega") {
                options.egaAdapter = true;
            } else if (value == "vga") {
                options.egaAdapter = false;
            } else {
                error = "kestrel: --adapter-model takes ega or vga, not '" + value + "'";
                return std::nullopt;
            }
        } else {
            // Quotes the whole word as typed, with its value, since the name alone may not show
            // the slip.
            error = "kestrel: unknown option " + word + " (kestrel --help lists them)";
            return std::nullopt;
        }
    }
    // Stays empty when no plain words were given.
    options.commandTail = tail;
    return options;
}

// One string for each line of the screen, without line ends. Only the paste delay's default is
// taken from the code; the other defaults are written into the text, so changing one of them means
// changing its line here too.
std::vector<std::string> platformOptionsHelp() {
    return {
        "Platform options (taken out before the words below are read):",
        "  --frontend=sdl|tty|headless  window, text terminal, or no screen",
        "                               (default: a window when a display is there,",
        "                               else the terminal)",
        "  --com1=LINE ... --com4=LINE  what is behind each COM port",
        "                               (default: modem on COM1, none on the others):",
        "      modem             virtual Hayes modem: ATDT host:port dials out",
        "      telnet:HOST:PORT  a telnet BBS, connected at start-up",
        "      tcp:HOST:PORT     raw TCP, no telnet processing",
        "      serial:DEVICE     a real serial port, e.g. serial:/dev/ttyUSB0",
        "      exec:COMMAND      a program's standard input and output",
        "      file:PATH         plays a recorded stream into the terminal",
        "      loopback          what is sent comes back",
        "      none              no port at that address",
        "  --capture=FILE               append every received byte to FILE",
        "  --phonebook=FILE             numbers for the modem: lines NUMBER HOST:PORT",
        "  --dial=NAME                  dial a board of the directory at start (its",
        "                               name, or as many first letters as tell it)",
        "  --list                       print the directory and end",
        "  --import=FILE                add a --phonebook file's numbers to the directory",
        "  --script=FILE                timed keys and screen dumps (automation)",
        "  --adapter-model=ega|vga      the emulated display card (default vga)",
        "  --scale=N                    the window's first size, N times 320x200 (3)",
        "  --aspect=4:3|1:1             a PC monitor's 4:3 picture, or square pixels",
        "  --paste-delay=CS             pause after each pasted line, in 1/100 s (" +
            std::to_string(PastePacer::kDefaultLineDelay_cs) + ")",
        "  --version                    print the version",
        "  --help                       this text and the parameters help screen",
        "",
        "In the window: F11 or Alt-Enter full screen, F12 screenshot (PNG),",
        "drag the mouse to copy (Ctrl or Alt: a rectangle), Shift-Insert or the",
        "middle button to paste. Alt-W captures the session to a file, Alt-V or",
        "Shift-F12 saves the screen as a .seq file.",
        "",
        "Besides the speeds below, B57600, B115200 and Bfull: full speed, no",
        "emulated line rate on a network line (modem calls, telnet:, tcp:).",
    };
}

}  // namespace kestrel
