#pragma once
// The test machine's waits as its frontend sees them, for the tests of what
// a quiet stretch of a transfer costs: at every pump, the waits so far and
// the last byte COM1 presented. Between two bytes on the line one after the
// other (sent or received), a wait loop that says what it awaits costs a few
// waits; one that does not costs one for every step of the clock.
//
//   TestMachine tm;
//   WaitLog log(tm);
//   ... the transfer ...
//   EXPECT_LE(log.mostWaitsBetweenBytes(), 12u);

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/pc/frontend.h"
#include "support/test_machine.h"

namespace kestrel {

class WaitLog : public Frontend {
  public:
    // Goes in front of the machine's frontend until destroyed.
    explicit WaitLog(TestMachine& tm)
        : tm_(tm), inner_(tm.machine().frontend()), from_us_(tm.now_us()) {
        samples_.push_back({from_us_, tm.machine().waits()});
        tm.machine().setFrontend(this);
    }
    ~WaitLog() override { tm_.machine().setFrontend(inner_); }
    WaitLog(const WaitLog&) = delete;
    WaitLog& operator=(const WaitLog&) = delete;

    // The most waits that ended between two bytes on COM1's line one after
    // the other, counting the start of the log and now as bytes too.
    uint64_t mostWaitsBetweenBytes() const {
        std::vector<int64_t> bytes = received_;
        for (const ScriptedLine::SentByte& sent : tm_.line().sentLog()) {
            if (sent.at_us > from_us_) bytes.push_back(sent.at_us);
        }
        bytes.push_back(from_us_);
        bytes.push_back(tm_.now_us());
        std::sort(bytes.begin(), bytes.end());
        uint64_t most = 0;
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            most = std::max(most, waitsBy(bytes[i]) - waitsBy(bytes[i - 1]));
        }
        return most;
    }

    void pump(Machine& machine) override {
        if (inner_ != nullptr) inner_->pump(machine);
        samples_.push_back({tm_.now_us(), machine.waits()});
        const Uart8250* uart = machine.uart(1);
        const int64_t at_us = uart != nullptr ? uart->presentedAt_us() : -1;
        if (at_us > from_us_ && (received_.empty() || received_.back() != at_us)) {
            received_.push_back(at_us);
        }
    }
    void waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) override {
        if (inner_ != nullptr) inner_->waitEvents(fds, timeout_us);
    }
    int64_t nextDeadline_us(Machine& machine) override {
        return inner_ != nullptr ? inner_->nextDeadline_us(machine) : -1;
    }
    int64_t nextLook_us(Machine& machine) override {
        return inner_ != nullptr ? inner_->nextLook_us(machine) : -1;
    }
    void modeChanged(Machine& machine, int mode) override {
        if (inner_ != nullptr) inner_->modeChanged(machine, mode);
    }

  private:
    // The waits ended by host-clock time `at_us`.
    uint64_t waitsBy(int64_t at_us) const {
        const auto after = std::upper_bound(
            samples_.begin(), samples_.end(), at_us,
            [](int64_t t, const std::pair<int64_t, uint64_t>& s) { return t < s.first; });
        return std::prev(after)->second;
    }

    TestMachine& tm_;
    Frontend* inner_;
    int64_t from_us_;
    // (time, waits so far) at every pump, in time order.
    std::vector<std::pair<int64_t, uint64_t>> samples_;
    std::vector<int64_t> received_;
};

}  // namespace kestrel
