/*
 * Puts a timed script and a stop flag on top of an optional inner frontend. Each pump serves the
 * inner frontend first, then takes one script step, then looks at the flag. The wait deadline is
 * the earlier of the frontend's and the script's.
 */
#include "app/host_frontend.h"

#include <algorithm>

#include "platform/pc/machine.h"

namespace kestrel {

HostFrontend::HostFrontend(std::unique_ptr<Frontend> inner, std::optional<ScriptRunner> script,
                           bool endWithScript, volatile std::sig_atomic_t& stopFlag)
    : inner_(std::move(inner)),
      script_(std::move(script)),
      endWithScript_(endWithScript),
      stopFlag_(stopFlag) {}

void HostFrontend::pump(Machine& machine) {
    if (inner_) inner_->pump(machine);
    if (script_ && scriptRunning_) {
        scriptRunning_ = script_->step(machine);
        // A failed script ends the run even when `endWithScript_` is false.
        if (!scriptRunning_ && (endWithScript_ || script_->failed())) machine.requestShutdown();
    }
    if (stopFlag_ != 0) machine.requestShutdown();
}

void HostFrontend::waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) {
    if (inner_) {
        inner_->waitEvents(fds, timeout_us);
    } else {
        // Without an inner frontend the base class does the waiting, so the descriptors in `fds`
        // are still served.
        Frontend::waitEvents(fds, timeout_us);
    }
}

int64_t HostFrontend::nextDeadline_us(Machine& machine) {
    const int64_t inner = inner_ ? inner_->nextDeadline_us(machine) : -1;
    const int64_t script = script_ && scriptRunning_ ? script_->nextDue_us(machine) : -1;
    // A negative time means no deadline. It must not reach std::min, where -1 would win over a
    // real one.
    if (inner < 0) return script;
    if (script < 0) return inner;
    return std::min(inner, script);
}

void HostFrontend::modeChanged(Machine& machine, int mode) {
    if (inner_) inner_->modeChanged(machine, mode);
}

}  // namespace kestrel
