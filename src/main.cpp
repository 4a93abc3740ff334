#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/host/unique_fd.h"

namespace {

// Started with standard input, output or error closed, the next file the
// program opens (a capture file, the BBS's socket) would take that number,
// and the closing notice or an error line would go into it. Each closed one
// is held on /dev/null instead.
void holdStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        kestrel::UniqueFd held(open("/dev/null", O_RDWR));
        // open() takes the lowest free number: this one, as the lower ones
        // are open by now.
        if (held.get() == fd) {
            held.release();  // stays open as this one
        } else if (held) {
            dup2(held.get(), fd);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    holdStandardDescriptors();
    std::vector<std::string> args(argv + 1, argv + argc);
    return kestrel::runKestrel(args, std::cout, std::cerr);
}
