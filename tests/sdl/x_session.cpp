/*
 * Runs X servers and helper programs for the window tests and turns what they print into values a
 * test can compare. startXvfb() comes first, because the tools started later find the server
 * through the DISPLAY it sets. The servers are held in function-level statics, so tests share them
 * and they are stopped when the program's statics are destroyed. Window searches and snapshots go
 * through capture(), which collects a child's output over a pipe, while ChildProcess is for
 * programs that run beside the test and may have to be killed.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "support/scratch_dir.h"

// POSIX leaves this declaration to the program. It is read at each spawn, so children see earlier
// setenv calls.
extern char** environ;

namespace kestrel::test {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers borrow the strings of `argv`, which must outlive the result. The null at the end is
// what exec and spawn stop at.
std::vector<char*> argvOf(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// Owns one server process. The constructor does not throw for a server that fails to start; it
// leaves the display name empty, which ready() reports.
class Xvfb {
  public:
    explicit Xvfb(const std::vector<std::string>& extraArgs = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        // With -displayfd the server picks a free display number itself and writes it to the
        // inherited pipe end, so parallel test runs do not fight over a fixed number.
        std::vector<std::string> argv = {"Xvfb", "-displayfd",   fd,          "-screen",
                                         "0",    "1600x1200x24", "-nolisten", "tcp"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 1, 0);
        auto args = argvOf(argv);
        const int error = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Only the server may hold the write end now. If this copy stayed open, a server that died
        // early would not show as end of file and the loop would run its full 20 seconds.
        close(fds[1]);
        if (error != 0) {
            // The pid is unspecified after a failed spawn, and the destructor must not signal it.
            pid_ = -1;
            close(fds[0]);
            return;
        }
        // Xvfb writes its display number when it is ready.
        std::string number;
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until) {
            pollfd p{fds[0], POLLIN, 0};
            // The short poll lets the loop look at the deadline again; a timeout and an
            // interrupted call both just retry.
            if (poll(&p, 1, 200) <= 0) continue;
            char c = 0;
            // End of file here means the server quit without finishing its line.
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            if (std::isdigit(static_cast<unsigned char>(c))) number.push_back(c);
        }
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        // The test matters beyond tidiness: kill() with -1 would signal every process the user may
        // signal.
        if (pid_ > 0) {
            // SIGTERM lets the server remove its lock file and socket, and waitpid leaves no
            // zombie.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace

// Looks through the PATH directories for each program and stops at the first one that is missing.
// An unset PATH counts as nothing found.
bool havePrograms(const std::vector<std::string>& programs) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    for (const std::string& program : programs) {
        bool found = false;
        std::istringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':') && !found;) {
            found = access((dir + "/" + program).c_str(), X_OK) == 0;
        }
        if (!found) return false;
    }
    return true;
}

bool startXvfb() {
    // The static is set up once, on the first call, and a failure is remembered too: later calls
    // return false without trying again.
    static const std::unique_ptr<Xvfb> server = [] {
        if (!havePrograms({"Xvfb"})) return std::unique_ptr<Xvfb>();
        auto started = std::make_unique<Xvfb>();
        if (started->ready()) {
            setenv("DISPLAY", started->display().c_str(), 1);
            // Toolkits that prefer Wayland would otherwise open their windows in the user's own
            // session.
            unsetenv("WAYLAND_DISPLAY");
        }
        return started;
    }();
    return server && server->ready();
}

std::optional<std::string> startXvfbWith(const std::vector<std::string>& extraArgs) {
    static std::map<std::vector<std::string>, std::unique_ptr<Xvfb>> servers;
    // The whole argument list is the key, so the same list in another order starts another server.
    // One that did not become ready stays in the map and is not started again.
    std::unique_ptr<Xvfb>& server = servers[extraArgs];
    if (!server && havePrograms({"Xvfb"})) server = std::make_unique<Xvfb>(extraArgs);
    if (!server || !server->ready()) return std::nullopt;
    return server->display();
}

std::optional<std::string> capture(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added: the pipe must be on standard output before the
    // original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = -1;
    auto args = argvOf(argv);
    const int error = posix_spawnp(&pid, args.front(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without this the read loop would never see end of file, as the parent itself would still
    // hold a write end.
    close(fds[1]);
    if (error != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buffer[65536];
    // The output is drained before waitpid. A child that fills the pipe blocks until someone
    // reads, so waiting first could hang on a large snapshot.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

bool ownClipboard(const std::string& text) {
    if (!havePrograms({"xclip"})) return false;
    const ScratchDir dir;
    ScratchDir::write(dir / "clipboard", text);
    // xclip reads the file, then stays in the background as the owner.
    const std::string command =
        "xclip -selection clipboard -i '" + (dir / "clipboard") + "' </dev/null >/dev/null 2>&1";
    // This does not go through capture(), since a background xclip that kept the pipe open would
    // keep its read loop from ending.
    return std::system(command.c_str()) == 0;
}

std::vector<std::string> findWindows(const std::string& title) {
    std::vector<std::string> ids;
    // Only windows that are mapped: a hidden window is not shown.
    const auto out = capture({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!out) return ids;
    std::istringstream lines(*out);
    for (std::string id; lines >> id;) ids.push_back(id);
    return ids;
}

std::optional<std::string> waitForWindow(const std::string& title, int timeout_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // The search runs at least once, even with a timeout of 0. With several matches the first id
    // is returned.
    do {
        if (auto ids = findWindows(title); !ids.empty()) return ids.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < until);
    return std::nullopt;
}

std::optional<Snapshot> snapshotWindow(const std::string& windowId) {
    // import with an empty id waits for a mouse click to pick a window.
    if (windowId.empty()) return std::nullopt;
    // A depth of 8 gives one byte per channel, which the check for 255 and the pixel loop rely on.
    const auto ppm = capture({"import", "-window", windowId, "-depth", "8", "ppm:-"});
    if (!ppm) return std::nullopt;
    // P6, width, height, maximum value, one blank, then RGB bytes.
    std::size_t pos = 0;
    // Skips blanks and # comments, then returns the next word and leaves `pos` on the blank behind
    // it. At the end of the data it returns an empty string, which the checks below refuse.
    auto token = [&]() -> std::string {
        while (pos < ppm->size()) {
            if ((*ppm)[pos] == '#') {
                while (pos < ppm->size() && (*ppm)[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>((*ppm)[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        std::string t;
        while (pos < ppm->size() && !std::isspace(static_cast<unsigned char>((*ppm)[pos]))) {
            t.push_back((*ppm)[pos++]);
        }
        return t;
    };
    if (token() != "P6") return std::nullopt;
    Snapshot shot;
    shot.width = std::atoi(token().c_str());
    shot.height = std::atoi(token().c_str());
    if (token() != "255") return std::nullopt;
    // Exactly one blank is skipped, because the first pixel byte may itself have the value of a
    // blank.
    ++pos;
    const std::size_t count = static_cast<std::size_t>(shot.width) * shot.height;
    if (ppm->size() < pos + count * 3) return std::nullopt;
    shot.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Read as unsigned, or bytes from 0x80 up could turn negative and spill into the other
        // channels. Bytes 12 34 56 (hex) become 0x123456.
        const auto* p = reinterpret_cast<const unsigned char*>(ppm->data() + pos + i * 3);
        shot.pixels[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    return shot;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& directory,
                           const std::vector<std::pair<std::string, std::string>>& env,
                           const std::string& stdoutPath) {
    // A failed fork leaves pid_ at -1 and started() false. A program that cannot be executed still
    // counts as started and ends with status 127.
    pid_ = fork();
    if (pid_ == 0) {
        setsid();  // no controlling terminal, as when started from a desktop
        // The directory is changed first, so a relative `stdoutPath` or program path is taken from
        // there. _exit skips the static destructors, which in this copy of the test program would
        // stop the shared Xvfb.
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        if (!stdoutPath.empty()) {
            const int fd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(127);
            close(fd);
        }
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        auto args = argvOf(argv);
        // The environment is already extended here, so a PATH given in `env` decides where the
        // program is found.
        execvp(args.front(), args.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    // Once reaped, the pid may belong to another process and must not be signalled.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ChildProcess::wait(int timeout_ms) {
    if (pid_ <= 0) return std::nullopt;
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Checks before it looks at the time, so a timeout of 0 still asks once.
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            // A death by signal is reported the way shells do: SIGKILL (9) becomes 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace kestrel::test
