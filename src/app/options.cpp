#include "app/options.h"

#include "platform/line/line_address.h"

namespace kestrel {

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    std::string tail;
    for (const std::string& word : args) {
        if (word.rfind("--", 0) != 0) {
            if (!tail.empty()) tail += ' ';
            tail += word;
            continue;
        }
        const std::size_t eq = word.find('=');
        const std::string name =
            word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const bool hasValue = eq != std::string::npos;
        const std::string value = hasValue ? word.substr(eq + 1) : std::string();
        auto needValue = [&]() {
            if (hasValue && !value.empty()) return true;
            error = "kestrel: option --" + name + " needs a value (--" + name + "=...)";
            return false;
        };
        options.given.insert(name);
        if (name == "help" && !hasValue) {
            options.help = true;
        } else if (name == "version" && !hasValue) {
            options.version = true;
        } else if (name == "frontend") {
            if (!needValue()) return std::nullopt;
            if (value == "sdl") {
                options.frontend = FrontendKind::Sdl;
            } else if (value == "tty") {
                options.frontend = FrontendKind::Tty;
            } else if (value == "headless") {
                options.frontend = FrontendKind::Headless;
            } else {
                error = "kestrel: unknown frontend '" + value + "' (use sdl, tty or headless)";
                return std::nullopt;
            }
        } else if (name.size() == 4 && name.rfind("com", 0) == 0 && name[3] >= '1' &&
                   name[3] <= '4') {
            if (!needValue()) return std::nullopt;
            if (!isLineWord(value)) {
                error = "kestrel: --" + name + "=" + value +
                        " is not a line (use modem, loopback, none, telnet:HOST:PORT, "
                        "tcp:HOST:PORT, serial:DEVICE, exec:COMMAND or file:PATH)";
                return std::nullopt;
            }
            options.comLines[name[3] - '1'] = value;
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
            if (value == "ega") {
                options.egaAdapter = true;
            } else if (value == "vga") {
                options.egaAdapter = false;
            } else {
                error = "kestrel: --adapter-model takes ega or vga, not '" + value + "'";
                return std::nullopt;
            }
        } else if (name == "aspect") {
            if (value == "4:3") {
                options.aspect43 = true;
            } else if (value == "1:1") {
                options.aspect43 = false;
            } else {
                error = "kestrel: --aspect takes 4:3 or 1:1, not '" + value + "'";
                return std::nullopt;
            }
        } else if (name == "scale") {
            if (value.size() != 1 || value[0] < '1' || value[0] > '9') {
                error = "kestrel: --scale takes a whole number from 1 to 9, not '" + value + "'";
                return std::nullopt;
            }
            options.scale = value[0] - '0';
        } else if (name == "paste-delay") {
            const bool digits = !value.empty() && value.size() <= 3 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) {
                error =
                    "kestrel: --paste-delay takes centiseconds from 0 to 999, not '" + value + "'";
                return std::nullopt;
            }
            options.pasteDelay_cs = std::stoi(value);
        } else {
            error = "kestrel: unknown option " + word + " (kestrel --help lists them)";
            return std::nullopt;
        }
    }
    options.commandTail = tail;
    return options;
}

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
