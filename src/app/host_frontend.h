#pragma once
// The frontend the machine sees: the chosen frontend (window, terminal or
// none) with the script runner and the shutdown signals on top.
//
// A stop signal (SIGTERM, SIGHUP, SIGINT without a screen) ends the program
// through its normal shutdown. While a file transfer runs (HostMarks), it
// first reaches the transfer as Esc: the transfer ends as at the console,
// telling the other side with the protocol's cancel and keeping the part of
// a download received, and the program ends as soon as the transfer has
// (or after kCutOffLimit_us, should the transfer not end).

#include <csignal>
#include <memory>
#include <optional>

#include "app/script_runner.h"
#include "platform/pc/frontend.h"
#include "platform/types.h"

namespace kestrel {

class HostFrontend : public Frontend {
  public:
    // How long a transfer may take to end after a stop signal.
    static constexpr int64_t kCutOffLimit_us = 10'000'000;
    // How often Esc is typed again while it does (a question in the
    // transfer window may have taken the first).
    static constexpr int64_t kEscRepeat_us = 1'000'000;

    // `stopFlag` is set to the signal's number by the stop signals'
    // handlers. With `endWithScript` the program ends when the script has
    // run out (headless mode).
    HostFrontend(std::unique_ptr<Frontend> inner, std::optional<ScriptRunner> script,
                 bool endWithScript, volatile std::sig_atomic_t& stopFlag);

    void pump(Machine& machine) override;
    void waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) override;
    int64_t nextDeadline_us(Machine& machine) override;
    void modeChanged(Machine& machine, int mode) override;

    bool scriptFailed() const { return script_ && script_->failed(); }
    Frontend* inner() { return inner_.get(); }

    // A transfer that a stop signal cut off: the signal, and the part of a
    // download it left (empty when none).
    struct CutOff {
        int signal = 0;
        Text partialFile;
    };
    const std::optional<CutOff>& cutOff() const { return cutOff_; }

  private:
    void stop(Machine& machine);

    std::unique_ptr<Frontend> inner_;
    std::optional<ScriptRunner> script_;
    bool endWithScript_;
    volatile std::sig_atomic_t& stopFlag_;
    bool scriptRunning_ = true;
    int stopSignal_ = 0;     // the stop signal taken, 0 before one
    bool cutting_ = false;   // a transfer is being ended for it
    int64_t stopAt_us_ = 0;  // when it was taken
    int64_t escAt_us_ = 0;   // when Esc was last typed for it
    std::optional<CutOff> cutOff_;
};

}  // namespace kestrel
