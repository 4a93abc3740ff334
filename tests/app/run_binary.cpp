/*
 * Runs a program in a child process and gathers its output through two pipes and its exit status
 * through waitpid. The constructor forks and returns at once; `wait` then reads both pipes to
 * their end, sends the signal or enforces the time-out on the way, and reaps the child. `pid_`
 * ties them together: it is positive while a child is still to be reaped and -1 afterwards, which
 * is how the destructor knows whether to kill. `wait` closes the pipes, so it is called once per
 * object.
 */
#include "run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/scratch_dir.h"

namespace kestrel::test {

namespace {

// Does a single read of at most 4096 bytes; longer output takes further rounds of the caller's
// loop. End of file (0) and an error (-1) both clear `open`.
void drain(int fd, std::string& into, bool& open) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
    } else {
        open = false;
    }
}

}  // namespace

std::string makeTempDirectory() {
    return keptScratchDirectory();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

RunningKestrel::RunningKestrel(RunOptions options) : options_(std::move(options)) {
    dir_ = options_.workingDirectory.empty() ? makeTempDirectory() : options_.workingDirectory;
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    start_ = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // A program that reads standard input meets end of file at once instead of waiting on the
        // terminal of the tests.
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        // _exit, not exit: the child must not run the test program's exit handlers or flush its
        // copied stdio buffers. Status 126 means the set-up failed, 127 that execv did.
        if (chdir(dir_.c_str()) != 0) _exit(126);
        // Removal comes before setting, so a name in both lists ends up set: KESTREL is in the
        // default `unset`, yet a value in `env` still reaches the program.
        for (const std::string& name : options_.unset) unsetenv(name.c_str());
        for (const auto& [name, value] : options_.env) setenv(name.c_str(), value.c_str(), 1);
        if (options_.fileSizeLimit_bytes >= 0) {
            const rlimit limit{static_cast<rlim_t>(options_.fileSizeLimit_bytes),
                               static_cast<rlim_t>(options_.fileSizeLimit_bytes)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        std::vector<char*> argv;
        std::string binary = options_.binary;
        argv.push_back(binary.data());
        // execv takes writable pointers, so they point into local copies, taken once the vector is
        // complete and no longer moves its strings.
        std::vector<std::string> args = options_.args;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // The parent must give up its write ends, or the pipes would never reach end of file and
    // `wait` would run into the time-out.
    close(outPipe[1]);
    close(errPipe[1]);
    pid_ = child;
    out_ = outPipe[0];
    err_ = errPipe[0];
}

RunningKestrel::~RunningKestrel() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        wait();
    }
}

RunResult RunningKestrel::wait() {
    RunResult result;
    bool outOpen = true;
    bool errOpen = true;
    bool signalled = false;
    auto elapsed_ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
            .count();
    };
    while (outOpen || errOpen) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        // Wakes after 20 ms even when the child prints nothing, so that the signal and the
        // time-out are still looked at.
        poll(fds, 2, 20);
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)) != 0) drain(out_, result.out, outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)) != 0) drain(err_, result.err, errOpen);
        // `signalWhen` is asked only once the delay has passed, and no more after the signal is
        // sent.
        if (!signalled && options_.signal != 0 && elapsed_ms() >= options_.signalAfter_ms &&
            (!options_.signalWhen || options_.signalWhen())) {
            kill(pid_, options_.signal);
            signalled = true;
        }
        if (elapsed_ms() > options_.timeout_s * 1000LL) {
            kill(pid_, SIGKILL);
            break;
        }
    }
    close(out_);
    close(err_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child ended by a signal, the time-out's SIGKILL included, has no exit status and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Only a directory the constructor made is removed; one named by the caller stays for its
    // files to be read.
    if (options_.workingDirectory.empty()) std::filesystem::remove_all(dir_);
    return result;
}

RunResult runKestrelBinary(const RunOptions& options) {
    return RunningKestrel(options).wait();
}

}  // namespace kestrel::test
