#pragma once
// A private X server for the window tests: Xvfb started once per test
// program (DISPLAY then names it), helpers that run xdotool and ImageMagick's
// import against it, and child processes with a time limit.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::test {

// True when `program` is on PATH.
bool havePrograms(const std::vector<std::string>& programs);

// The test program's Xvfb; false when it cannot be started (Xvfb missing).
// The first call starts it and sets DISPLAY; it ends with the test program.
bool startXvfb();
// Another Xvfb of the test program, started with `extraArgs` added (a
// server without an extension, say) at the first call with them; its
// display name, or nothing when it cannot be started. DISPLAY stays.
std::optional<std::string> startXvfbWith(const std::vector<std::string>& extraArgs);

// Runs `argv`, waits for it and returns what it printed on standard output;
// nothing when it cannot be run or exits with a failure.
std::optional<std::string> capture(const std::vector<std::string>& argv);

// xclip owns the clipboard with `text`, in the background until another
// owner takes it; false when xclip cannot be run.
bool ownClipboard(const std::string& text);

// Ids of the windows titled `title` (xdotool search), empty when none.
std::vector<std::string> findWindows(const std::string& title);
// Waits up to `timeout_ms` for a window titled `title`.
std::optional<std::string> waitForWindow(const std::string& title, int timeout_ms);

// A window's pixels as 0x00RRGGBB, taken with `import`.
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};
std::optional<Snapshot> snapshotWindow(const std::string& windowId);

// A program started in `directory` with `env` added to the environment, in
// a session of its own (no controlling terminal).
class ChildProcess {
  public:
    // Standard output goes to `stdoutPath` when it is given.
    ChildProcess(const std::vector<std::string>& argv, const std::string& directory,
                 const std::vector<std::pair<std::string, std::string>>& env,
                 const std::string& stdoutPath = "");
    ~ChildProcess();  // kills it when it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Its exit status, or nothing when it has not exited within `timeout_ms`.
    std::optional<int> wait(int timeout_ms);

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace kestrel::test
