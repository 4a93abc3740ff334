/*
 * Runs the user's shell while the calling thread keeps servicing the window. With a controlling
 * terminal, runShell goes to a second thread; otherwise the candidate emulators are tried in
 * order, and the first that starts is polled until it ends. If none starts, a notice is printed on
 * the machine's console and stays for a limited time.
 */
#include "platform/sdl/window_shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/host/unique_fd.h"
#include "platform/pc/console_model.h"
#include "platform/pc/dos_services.h"
#include "platform/pc/machine.h"

extern char** environ;

namespace kestrel {

namespace {

constexpr auto kNoticeTime = std::chrono::seconds(3);

// Starts `argv` with the signals the program catches or ignores back at
// their defaults; -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return -1;
    std::vector<char*> args;
    // The pointers borrow from argv's strings, which outlive the spawn call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A child inherits the signal mask, so an empty one is set to keep blocked signals from
    // staying blocked there.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args.front(), nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    return error == 0 ? pid : -1;
}

// Follows the shells' convention: exit code 3 stays 3, and death by SIGTERM (15) gives 143.
int exitStatus(int wstatus) {
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Splits at white space only, so quotes have no special meaning: "xterm -fs 12" gives three words.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

ShellHost realShellHost() {
    ShellHost host;
    host.hasControllingTerminal = [] {
        // O_NOCTTY keeps the probe from acquiring a controlling terminal, and the temporary
        // UniqueFd closes the descriptor again.
        return UniqueFd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)).valid();
    };
    host.terminalCommands = [] {
        std::vector<std::vector<std::string>> commands;
        if (const char* terminal = std::getenv("TERMINAL"); terminal != nullptr) {
            if (auto w = words(terminal); !w.empty()) commands.push_back(std::move(w));
        }
        commands.push_back({"x-terminal-emulator"});
        return commands;
    };
    return host;
}

int runShellFromWindow(Machine& machine, const ShellHost& host,
                       const std::function<int()>& runShell,
                       const std::function<bool()>& serviceWindow) {
    if (host.hasControllingTerminal()) {
        // The shell takes the terminal; this thread keeps the window drawn.
        std::atomic<bool> done{false};
        int status = -1;
        std::thread shell([&] {
            status = runShell();
            done.store(true);
        });
        while (!done.load()) serviceWindow();
        // The join comes before status is read, so the shell thread's write is complete.
        shell.join();
        return status;
    }

    const std::string shell = machine.dos().shellCommand();
    for (std::vector<std::string> command : host.terminalCommands()) {
        command.push_back("-e");
        command.push_back(shell);
        const pid_t pid = spawn(command);
        // Only a failed start moves on to the next candidate; once one runs, its status is the
        // result.
        if (pid < 0) continue;
        int wstatus = 0;
        for (;;) {
            // WNOHANG returns 0 while the child runs, so the loop goes on to service the window.
            // An interrupted call is tried again.
            const pid_t done = waitpid(pid, &wstatus, WNOHANG);
            if (done == pid) return exitStatus(wstatus);
            if (done < 0 && errno != EINTR) return -1;
            serviceWindow();
        }
    }

    machine.console().print("");
    machine.console().print(kNoTerminalText);
    const auto until = std::chrono::steady_clock::now() + kNoticeTime;
    while (std::chrono::steady_clock::now() < until) {
        // A key press ends the notice early.
        if (serviceWindow()) break;
    }
    return -1;
}

}  // namespace kestrel
