#pragma once
// What the emulated PC asks of the frontend that shows it: take host input,
// show frames, and wait for events when the machine is idle. The machine's
// interface to its screen edge, not one of the logic's platform/*.h
// services; the frontends (sdl/, tty/, headless/) implement it.

#include <poll.h>

#include <cstdint>
#include <vector>

namespace kestrel {

class Machine;

class Frontend {
  public:
    virtual ~Frontend() = default;
    // Called at delivery points; must be cheap. Takes pending host input
    // (keys into the keyboard queue, window events) without waiting and
    // presents a frame when the adapter changed and one is due.
    virtual void pump(Machine& machine) = 0;
    // The machine is idle: wait at most `timeout_us` for host input or for
    // one of `fds` to become ready. The default is poll() on `fds`.
    virtual void waitEvents(std::vector<pollfd>& fds, int64_t timeout_us);
    // What the default does: ppoll() on `fds` for at most `timeout_us`
    // (returns early on a signal).
    static void waitForDescriptors(std::vector<pollfd>& fds, int64_t timeout_us);
    // Host-clock time at which the frontend next has something to do of its
    // own (a timed key, a frame held back); -1 for none. The idle machine
    // wakes by then.
    virtual int64_t nextDeadline_us(Machine& machine) {
        (void)machine;
        return -1;
    }
    // Host-clock time at which the frontend next looks at the machine by
    // itself, without anything being due (a test checking the screen at a
    // set time): a virtual clock that moves on over several idle passes at
    // once never passes it. -1 for none.
    virtual int64_t nextLook_us(Machine& machine) {
        (void)machine;
        return -1;
    }
    // The terminal screen was entered or left (mode 1 / mode 3); a window
    // frontend opens its window at the first entry.
    virtual void modeChanged(Machine& machine, int mode) {
        (void)machine;
        (void)mode;
    }
};

}  // namespace kestrel
