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

RunResult runKestrelBinary(const RunOptions& options) {
    const std::string dir =
        options.workingDirectory.empty() ? makeTempDirectory() : options.workingDirectory;
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        for (const std::string& name : options.unset) unsetenv(name.c_str());
        for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
        if (options.fileSizeLimit_bytes >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit_bytes),
                               static_cast<rlim_t>(options.fileSizeLimit_bytes)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        std::vector<char*> argv;
        std::string binary = KESTREL_TEST_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> args = options.args;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    RunResult result;
    bool outOpen = true;
    bool errOpen = true;
    bool signalled = false;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed_ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        poll(fds, 2, 20);
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)) != 0)
            drain(outPipe[0], result.out, outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)) != 0)
            drain(errPipe[0], result.err, errOpen);
        if (!signalled && options.signal != 0 && elapsed_ms() >= options.signalAfter_ms) {
            kill(child, options.signal);
            signalled = true;
        }
        if (elapsed_ms() > options.timeout_s * 1000LL) {
            kill(child, SIGKILL);
            break;
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (options.workingDirectory.empty()) std::filesystem::remove_all(dir);
    return result;
}

}  // namespace kestrel::test
