#include "app/run.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/directory_commands.h"
#include "app/host_frontend.h"
#include "app/kept_settings.h"
#include "app/options.h"
#include "app/script.h"
#include "app/script_runner.h"
#include "core/terminal_state.h"
#include "platform/config/config_paths.h"
#include "platform/config/toml_store.h"
#include "platform/headless/headless_frontend.h"
#include "platform/host/bounded_text_file.h"
#include "platform/line/line_address.h"
#include "platform/line/line_factory.h"
#include "platform/line/modem/phone_book.h"
#include "platform/pc/machine.h"
#include "platform/pc/speaker_model.h"
#include "platform/snapshot/screen_dump.h"
#include "program/program.h"
#ifdef KESTREL_HAVE_SDL
#include "app/window_module_loader.h"
#endif
#ifdef KESTREL_HAVE_TTY
#include "platform/tty/tty_frontend.h"
#endif

namespace kestrel {

namespace {

constexpr int kStatusBadOptions = 2;
constexpr int kStatusScriptFailed = 3;
// How long the UARTs and backends may take, after the program ended, to
// send what they still hold.
constexpr int64_t kFinishSending_us = 200000;

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignal(int signal) {
    stopRequested = signal;
}

extern "C" void onFileSizeSignal(int) {}

// SIGTERM and SIGHUP end the program through its own shutdown (the port is
// closed, the screen given back), a running transfer first as at Esc (see
// HostFrontend); a closed pipe must not kill it mid-write, nor a file-size
// limit (ulimit -f) mid-download: the write that crosses it then fails with
// EFBIG and the transfer ends as on a full disk. SIGXFSZ is caught rather
// than ignored so that the programs this one starts (the shell, an exec:
// line) get it as usual.
void installSignalHandlers(bool includeInterrupt) {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    if (includeInterrupt) sigaction(SIGINT, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction fileSize {};
    fileSize.sa_handler = onFileSizeSignal;
    sigemptyset(&fileSize.sa_mask);
    fileSize.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &fileSize, nullptr);
}

// Where the program looks for CHARSET.C64 after the current directory: next
// to the executable (a build tree), the install tree beside it, and the
// configured install directory.
std::vector<std::string> dataDirectories() {
    std::vector<std::string> dirs;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        dirs.push_back(exe.parent_path().string());
        dirs.push_back((exe.parent_path().parent_path() / "share" / "kestrel").string());
    }
#ifdef KESTREL_INSTALL_DATA_DIR
    dirs.emplace_back(KESTREL_INSTALL_DATA_DIR);
#endif
    return dirs;
}

bool displayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

#ifdef KESTREL_HAVE_SDL
// The window module, loaded at the first call; null (said once on `err`)
// when it cannot be.
class WindowModuleOnce {
  public:
    explicit WindowModuleOnce(std::ostream& err) : err_(err) {}
    const WindowModule* get() {
        if (!tried_) {
            tried_ = true;
            std::string error;
            module_ = loadWindowModule(error);
            if (module_ == nullptr) err_ << "kestrel: " << error << "\n";
        }
        return module_;
    }

  private:
    std::ostream& err_;
    bool tried_ = false;
    const WindowModule* module_ = nullptr;
};
#endif

// The frontend asked for, or the best one the host offers: a window when a
// display is there, the terminal when standard output is one, else none.
std::unique_ptr<Frontend> chooseFrontend(const Options& options, Machine& machine,
                                         std::ostream& err, bool& headless,
                                         std::unique_ptr<AudioSink>& terminalSound) {
    headless = false;
    FrontendKind kind = options.frontend;
    if (kind == FrontendKind::Automatic) {
        if (displayAvailable()) {
            kind = FrontendKind::Sdl;
        } else if (isatty(STDOUT_FILENO) != 0 && isatty(STDIN_FILENO) != 0) {
            kind = FrontendKind::Tty;
        } else {
            kind = FrontendKind::Headless;
        }
    }
#ifdef KESTREL_HAVE_SDL
    WindowModuleOnce window(err);
    if (kind == FrontendKind::Sdl) {
        if (const WindowModule* module = window.get()) {
            SdlSettings settings;
            settings.aspect43 = options.aspect43;
            settings.scale = options.scale;
            settings.pasteDelay_cs = options.pasteDelay_cs;
            if (auto sdl = module->makeFrontend(machine, settings, err)) return sdl;
            if (options.frontend == FrontendKind::Sdl) {
                err << "kestrel: no window can be opened; trying the terminal\n";
            }
        }
        kind = isatty(STDOUT_FILENO) != 0 ? FrontendKind::Tty : FrontendKind::Headless;
    }
#else
    if (kind == FrontendKind::Sdl) {
        if (options.frontend == FrontendKind::Sdl) {
            err << "kestrel: this build has no window frontend; using the terminal\n";
        }
        kind = isatty(STDOUT_FILENO) != 0 ? FrontendKind::Tty : FrontendKind::Headless;
    }
#endif
#ifdef KESTREL_HAVE_TTY
    if (kind == FrontendKind::Tty) {
#ifdef KESTREL_HAVE_SDL
        // The speaker through the sound card when there is one; otherwise
        // the terminal's bell.
        const WindowModule* module = window.get();
        if (module != nullptr && module->audioDeviceAvailable()) {
            terminalSound = module->makeAudio(machine.clock());
        }
#endif
        if (auto tty = makeTtyFrontend(machine, err, terminalSound.get(), options.pasteDelay_cs)) {
            return tty;
        }
        kind = FrontendKind::Headless;
    }
#else
    if (kind == FrontendKind::Tty) {
        if (options.frontend == FrontendKind::Tty) {
            err << "kestrel: this build has no terminal frontend; running without a screen\n";
        }
        kind = FrontendKind::Headless;
    }
#endif
    (void)machine;
    (void)err;
    (void)terminalSound;
    headless = true;
    return std::make_unique<HeadlessFrontend>();
}

// The one line after a transfer that a stop signal cut off.
std::string cutOffLine(const HostFrontend::CutOff& cut) {
    const char* name = sigabbrev_np(cut.signal);
    const std::string signal =
        name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(cut.signal);
    if (cut.partialFile.empty()) return "kestrel: the transfer was cut off by " + signal;
    return "kestrel: the download was cut off by " + signal + "; the part received is kept in " +
           cut.partialFile;
}

std::string currentDirectory() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string() : here.string();
}

std::optional<std::vector<ScriptStep>> loadScript(const std::string& path, std::ostream& err) {
    std::string error;
    const std::optional<std::string> text = readBoundedTextFile(path, error);
    if (!text) {
        err << "kestrel: script " << path << ": " << error << "\n";
        return std::nullopt;
    }
    auto steps = parseScript(*text, path, error);
    if (!steps) err << "kestrel: " << error << "\n";
    return steps;
}

}  // namespace

int runKestrel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<Options> parsed = parseOptions(args, error);
    if (!parsed) {
        err << error << "\n";
        return kStatusBadOptions;
    }
    Options options = *parsed;
    if (options.version) {
        out << kDisplayName << " " << kVersion << "\n";
        return 0;
    }
    // The files kept between runs; none when the home directory is unknown.
    const std::string configDir = configDirectory();
    const auto configFile = [&configDir](const char* name) {
        return configDir.empty() ? std::string() : configDir + "/" + name;
    };
    const std::string settingsPath = configFile(kSettingsFileName);
    TomlStore store(configFile(kDirectoryFileName));
    if (options.list) return listDirectory(store, out, err);
    if (!options.importFrom.empty()) return importPhoneBook(store, options.importFrom, out, err);

    std::optional<KeptSettings> kept;
    if (options.help) {
        for (const std::string& line : platformOptionsHelp()) out << line << "\n";
        out << "\n";
        // The program's own parameter screen follows; no window is opened
        // for it.
        options.commandTail = "?";
        options.frontend = FrontendKind::Headless;
    } else {
        kept = loadKeptSettings(settingsPath, err);
        if (kept) applyToOptions(*kept, options);
        if (!options.dial.empty() && !checkDialName(store, options.dial, err)) {
            return kStatusBadOptions;
        }
    }

    // A network line whose host or port cannot be read is a mistyped
    // option, found before anything starts.
    std::array<LineAddress, 4> lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<LineAddress> line = parseLineAddress(options.comLines[i], error);
        if (!line) {
            err << "kestrel: " << error << "\n";
            return kStatusBadOptions;
        }
        lines[i] = std::move(*line);
    }

    // A phone book that cannot be used is a mistyped option too.
    if (!options.phoneBook.empty()) {
        std::ostringstream problems;
        if (!PhoneBook().load(options.phoneBook, problems)) {
            err << problems.str();
            return kStatusBadOptions;
        }
    }

    std::optional<std::vector<ScriptStep>> steps;
    if (!options.script.empty()) {
        steps = loadScript(options.script, err);
        if (!steps) return kStatusBadOptions;
    }

    MachineConfig config;
    config.adapter = options.egaAdapter ? AdapterKind::Ega : AdapterKind::Vga;
    config.commandTail = options.commandTail;
    config.dataDirectories = dataDirectories();
    Machine machine(config, out, err);

    const LineOptions lineOptions{options.capture, options.phoneBook};
    for (int com = 1; com <= 4; ++com) {
        LineOptions forThisPort = lineOptions;
        if (com != 1) forThisPort.capturePath.clear();
        LineResult result = makeSerialLine(lines[com - 1], machine.clock(), err, forThisPort);
        if (!result.error.empty()) err << result.error << "\n";
        machine.attachLine(com, std::move(result.line));
    }

    bool headless = false;
    // Outlives the frontend that plays through it.
    std::unique_ptr<AudioSink> terminalSound;
    std::unique_ptr<Frontend> inner =
        chooseFrontend(options, machine, err, headless, terminalSound);
    installSignalHandlers(headless);

    // The same file the program will load, so that screen dumps can tell
    // which of its two sets the adapter shows.
    const char* kestrelDir = std::getenv("KESTREL");
    const std::optional<CharsetFile> charset =
        findCharsetFile(kestrelDir != nullptr ? kestrelDir : "", config.dataDirectories);
    std::optional<ScriptRunner> runner;
    if (steps) runner.emplace(std::move(*steps), charset ? &*charset : nullptr, err);
    // Without a screen the program ends when its script has run out; with
    // no script at all it runs until a signal (or the user's keys on stdin
    // are not read: headless takes no keys).
    HostFrontend frontend(std::move(inner), std::move(runner), headless && steps.has_value(),
                          stopRequested);
    machine.setFrontend(&frontend);

    int status = 0;
    {
        Program program(machine.platform(), store);
        StartSettings start =
            startSettingsFrom(withCommandLine(kept.value_or(KeptSettings{}), options),
                              currentDirectory(), std::getenv("HOME"));
        start.dialAtStart = options.dial;
        const std::string startNumber = start.lastNumber;
        program.setStartSettings(std::move(start));
        try {
            program.run();
        } catch (const ProgramExit& exit) {
            status = exit.status;
        }
        // What the user changed is kept, unless the file was unreadable at
        // the start or has become so since.
        if (kept) {
            storeKeptSettings(settingsPath,
                              RunChanges{program.commands().choices(), startNumber,
                                         program.dialer().dialNumber()},
                              err);
        }
    }
    machine.setFrontend(nullptr);
    machine.finishSending(kFinishSending_us);
    out.flush();
    if (frontend.scriptFailed()) return kStatusScriptFailed;
    // As a shell reports a program the signal ended.
    if (const auto& cut = frontend.cutOff()) {
        err << cutOffLine(*cut) << "\n";
        return 128 + cut->signal;
    }
    return status;
}

}  // namespace kestrel
