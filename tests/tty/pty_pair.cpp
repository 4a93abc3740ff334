/*
 * Opens a pseudo-terminal pair of a given size and plays the user at its master end. type() writes
 * there and waits until the slave has input; drain() collects what the slave side printed.
 */
#include "pty_pair.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel::test {

namespace {
constexpr int kQuiet_ms = 30;  // nothing more for this long: all was read
}

PtyPair::PtyPair(int cols, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    // With both at -1, ok() is false and the destructor closes nothing.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) master_ = slave_ = -1;
}

PtyPair::~PtyPair() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

std::string PtyPair::drain() {
    std::string out;
    pollfd in{master_, POLLIN, 0};
    // The wait starts afresh after each read, so output with gaps under 30 ms is collected in one
    // call.
    while (poll(&in, 1, kQuiet_ms) > 0 && (in.revents & POLLIN) != 0) {
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

void PtyPair::type(const std::string& bytes) {
    (void)!write(master_, bytes.data(), bytes.size());
    // Let the line discipline pass them on before the frontend looks.
    pollfd in{slave_, POLLIN, 0};
    // Returns as soon as the slave is readable, after one second at the latest.
    poll(&in, 1, 1000);
}

void PtyPair::resize(int cols, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
}

}  // namespace kestrel::test
