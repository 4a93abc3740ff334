/*
 * Sleeps in ppoll() on the caller's descriptors, treating a negative timeout as zero.
 */
#include "platform/pc/frontend.h"

#include <poll.h>

#include <ctime>

namespace kestrel {

void Frontend::waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) {
    waitForDescriptors(fds, timeout_us);
}

void Frontend::waitForDescriptors(std::vector<pollfd>& fds, int64_t timeout_us) {
    if (timeout_us < 0) timeout_us = 0;
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(timeout_us / 1000000);
    timeout.tv_nsec = static_cast<long>(timeout_us % 1000000) * 1000;
    // A failing ppoll() leaves revents unwritten, so results of an earlier wait are cleared first.
    for (pollfd& p : fds) p.revents = 0;
    ppoll(fds.empty() ? nullptr : fds.data(), fds.size(), &timeout, nullptr);
}

}  // namespace kestrel
