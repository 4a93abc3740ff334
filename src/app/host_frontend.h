#pragma once
// The frontend the machine sees: the chosen frontend (window, terminal or
// none) with the script runner and the shutdown signals on top.

#include <csignal>
#include <memory>
#include <optional>

#include "app/script_runner.h"
#include "platform/pc/frontend.h"

namespace kestrel {

class HostFrontend : public Frontend {
  public:
    // `stopFlag` is set by the SIGTERM/SIGHUP handlers. With `endWithScript`
    // the program ends when the script has run out (headless mode).
    HostFrontend(std::unique_ptr<Frontend> inner, std::optional<ScriptRunner> script,
                 bool endWithScript, volatile std::sig_atomic_t& stopFlag);

    void pump(Machine& machine) override;
    void waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) override;
    int64_t nextDeadline_us(Machine& machine) override;
    void modeChanged(Machine& machine, int mode) override;

    bool scriptFailed() const { return script_ && script_->failed(); }
    Frontend* inner() { return inner_.get(); }

  private:
    std::unique_ptr<Frontend> inner_;
    std::optional<ScriptRunner> script_;
    bool endWithScript_;
    volatile std::sig_atomic_t& stopFlag_;
    bool scriptRunning_ = true;
};

}  // namespace kestrel
