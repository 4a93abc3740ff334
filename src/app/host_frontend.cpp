/*
 * Passes the machine's calls on to the inner frontend, if there is one, and adds the script and
 * the stop signal to them. Each pump runs the inner frontend, then a script step, then stop(),
 * which works as a small state machine across pumps until it requests the shutdown.
 */
#include "app/host_frontend.h"

#include <algorithm>

#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc_keys.h"

namespace kestrel {

namespace {

void typeEsc(Machine& machine) {
    // Keys still waiting would come first; the Esc goes alone.
    machine.keyboard().clear();
    machine.keyboard().push(Text(1, static_cast<char>(keychar::kEsc)));
}

}  // namespace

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
        // A failed script ends the program even without endWithScript_.
        if (!scriptRunning_ && (endWithScript_ || script_->failed())) machine.requestShutdown();
    }
    if (stopFlag_ != 0 || stopSignal_ != 0) stop(machine);
}

void HostFrontend::stop(Machine& machine) {
    const int64_t now_us = machine.clock().now_us();
    const HostMarksModel& marks = machine.marks();
    // Only the first call after a signal enters here, so stopAt_us_ stays fixed and the limit
    // counts from the signal's first handling.
    if (stopSignal_ == 0) {
        stopSignal_ = static_cast<int>(stopFlag_);
        stopAt_us_ = now_us;
        cutting_ = marks.transferRunning();
        if (cutting_) {
            typeEsc(machine);
            escAt_us_ = now_us;
            return;
        }
    }
    if (cutting_) {
        if (marks.transferRunning() && now_us - stopAt_us_ < kCutOffLimit_us) {
            // Esc is typed again only once the queue is empty, that is, after the earlier one was
            // read.
            if (now_us - escAt_us_ >= kEscRepeat_us && machine.keyboard().size() == 0) {
                typeEsc(machine);
                escAt_us_ = now_us;
            }
            return;
        }
        cutting_ = false;
        // A transfer that completed despite the signal is not recorded as cut off. One still
        // running at the limit is, but without a partial file.
        if (marks.transferRunning() || !marks.lastTransferCompleted()) {
            cutOff_ = CutOff{stopSignal_, marks.transferRunning() ? Text() : marks.partialFile()};
        }
    }
    machine.requestShutdown();
}

void HostFrontend::waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) {
    if (inner_) {
        inner_->waitEvents(fds, timeout_us);
    } else {
        Frontend::waitEvents(fds, timeout_us);
    }
}

// A negative value means no deadline. With a stop taken at 0 s and the last Esc at 9.5 s, the next
// Esc would be due at 10.5 s, so the 10 s limit is the one considered.
int64_t HostFrontend::nextDeadline_us(Machine& machine) {
    int64_t next = inner_ ? inner_->nextDeadline_us(machine) : -1;
    auto consider = [&next](int64_t at) { next = next < 0 ? at : std::min(next, at); };
    if (script_ && scriptRunning_) {
        const int64_t script = script_->nextDue_us(machine);
        if (script >= 0) consider(script);
    }
    // While a transfer is being ended: the next Esc, and the limit.
    if (cutting_) consider(std::min(escAt_us_ + kEscRepeat_us, stopAt_us_ + kCutOffLimit_us));
    return next;
}

void HostFrontend::modeChanged(Machine& machine, int mode) {
    if (inner_) inner_->modeChanged(machine, mode);
}

}  // namespace kestrel
