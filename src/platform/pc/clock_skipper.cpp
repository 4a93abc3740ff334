#include "platform/pc/clock_skipper.h"

#include <algorithm>

namespace kestrel {

ClockSkipper::ClockSkipper(HostClock& clock, TimeOfDaySteps steps) : clock_(clock), steps_(steps) {
    passPrefix_.reserve(kMaxPassPrefix);
    lastPassPrefix_.reserve(kMaxPassPrefix);
}

void ClockSkipper::notePoint(bool idle) {
    ++pass_.points;
    pass_.signature = pass_.signature * 3 + (idle ? 2 : 1);
    if (passPrefix_.size() < kMaxPassPrefix) passPrefix_.push_back(pass_.signature);
    if (!idle) passActivity_ = true;
}

void ClockSkipper::noteActivity() {
    passActivity_ = true;
    steady_ = false;
    waitPhases_.clear();
}

void ClockSkipper::passAwaits(int32_t timeOfDay_cs) {
    const bool same =
        timeOfDay_cs >= 0 && timeOfDay_cs == awaited_cs_ && !passActivity_ && pass_ == lastPass_;
    if (!same) waitPhases_.clear();
    steady_ = same;
    awaited_cs_ = timeOfDay_cs;
    lastPassActive_ = passActivity_;
    lastPass_ = pass_;
    pass_ = {};
    lastPassPrefix_.swap(passPrefix_);
    passPrefix_.clear();
    passActivity_ = false;
}

int64_t ClockSkipper::Wait::until_us() const {
    const int64_t step_end_us = now_us + step_us;
    return deadline_us >= 0 ? std::min(step_end_us, deadline_us) : step_end_us;
}

int64_t ClockSkipper::skipTo_us(const Wait& wait, int64_t look_us) {
    if (!steady_) return wait.until_us();
    if (wait.cut()) {
        // A deadline cut this wait short: the steps are no longer the
        // loop's own.
        waitPhases_.clear();
        return wait.until_us();
    }
    const int64_t now_us = wait.now_us;
    // The waits since the last one at this point of a pass form a period.
    const int phase = pass_.points;
    int period = 0;
    for (std::size_t i = waitPhases_.size(); i-- > 0;) {
        if (waitPhases_[i] == phase) {
            period = static_cast<int>(waitPhases_.size() - i);
            break;
        }
    }
    if (waitPhases_.size() >= kMaxWaitPhases) waitPhases_.clear();
    waitPhases_.push_back(phase);
    if (period == 0) return wait.until_us();

    // Step as this wait and the next ones would, while the program reads a
    // time before the one it awaits, the frontend has not looked and no
    // deadline comes first. Jumping N steps stands for this wait and the
    // N - 1 after it, so the program goes on from this point of its pass
    // when N - 1 is whole periods.
    const int64_t start_us = clock_.timeOfDay_us();
    int64_t at_us = start_us;
    int64_t reached_us = start_us;
    for (int steps = 1; steps <= kMaxSkippedSteps && beforeAwaited(steps_.readAt_cs(at_us)) &&
                        (look_us < 0 || now_us + (at_us - start_us) < look_us);
         ++steps) {
        const int64_t next_us = at_us + steps_.untilNextAt_us(at_us);
        if (next_us >= kMicrosecondsPerDay) break;
        if (wait.deadline_us >= 0 && now_us + (next_us - start_us) > wait.deadline_us) break;
        at_us = next_us;
        if ((steps - 1) % period == 0) reached_us = at_us;
    }
    return std::max(wait.until_us(), now_us + (reached_us - start_us));
}

int64_t ClockSkipper::sleepTo_us(const Wait& wait) const {
    if (!repeatingIdlePass() || wait.cut()) return wait.until_us();
    return Wait{wait.now_us, untilAwaited_us(), wait.deadline_us}.until_us();
}

bool ClockSkipper::repeatingIdlePass() const {
    if (lastPassActive_ || passActivity_ || awaited_cs_ < 0 || pass_.points == 0) return false;
    const auto at = static_cast<std::size_t>(pass_.points - 1);
    return at < lastPassPrefix_.size() && lastPassPrefix_[at] == pass_.signature;
}

bool ClockSkipper::beforeAwaited(int32_t read_cs) const {
    int32_t ahead = awaited_cs_ - read_cs;
    if (ahead < 0) ahead += static_cast<int32_t>(kMicrosecondsPerDay / 10000);
    return ahead > 0 && ahead < static_cast<int32_t>(kMicrosecondsPerDay / 20000);
}

int64_t ClockSkipper::untilAwaited_us() const {
    const int64_t start_us = clock_.timeOfDay_us();
    int64_t at_us = start_us;
    for (int steps = 0; steps < kMaxSkippedSteps && beforeAwaited(steps_.readAt_cs(at_us));
         ++steps) {
        const int64_t next_us = at_us + steps_.untilNextAt_us(at_us);
        if (next_us >= kMicrosecondsPerDay) break;
        at_us = next_us;
    }
    return std::max<int64_t>(at_us - start_us, steps_.untilNextAt_us(start_us));
}

}  // namespace kestrel
