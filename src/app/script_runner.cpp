/*
 * Plays script steps one after another as step() is called repeatedly, without ever blocking. Each
 * call first feeds waiting keys to the keyboard buffer, then carries out steps until one is not
 * yet due, has queued keys or fails. The start time of the current step is kept between calls and
 * cleared when the step completes. nextDue_us() reads the same state to tell when time alone calls
 * for another look.
 */
#include "app/script_runner.h"

#include <algorithm>
#include <fstream>
#include <ostream>

#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/snapshot/png_writer.h"
#include "platform/snapshot/screen_dump.h"

namespace kestrel {

namespace {

constexpr int64_t kMicrosecondsPerCentisecond = 10000;

// Rows are searched one by one, so a text that wraps onto the next row is not found.
bool screenShows(const TextAdapter& adapter, const CharsetFile* charsetFile,
                 const std::string& text) {
    const std::optional<int> set = loadedCharset(adapter, charsetFile);
    for (int row = 0; row < TextAdapter::kRows; ++row) {
        if (screenRowText(adapter, row, set).find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, const CharsetFile* charsetFile,
                           std::ostream& err)
    : steps_(std::move(steps)), charsetFile_(charsetFile), err_(err) {}

bool ScriptRunner::step(Machine& machine) {
    // Keys of a `type` go into the BIOS buffer one at a time as it empties,
    // the way a fast typist fills it, so none is dropped.
    KeyboardQueue& keyboard = machine.keyboard();
    while (!pendingKeys_.empty() && !keyboard.full()) {
        keyboard.push(pendingKeys_.front());
        pendingKeys_.pop_front();
    }
    // Later steps hold until the last key is in the buffer, so a wait after a long text starts
    // counting only then.
    if (!pendingKeys_.empty()) return true;

    const int64_t now_us = machine.clock().now_us();
    while (!finished()) {
        // A step's time runs from the call that first reaches it, not from when the previous one
        // fell due, so a late call delays all that follows.
        if (!stepStart_us_) stepStart_us_ = now_us;
        if (!carryOut(machine, steps_[index_], now_us)) return !failed_;
        ++index_;
        stepStart_us_.reset();
        // The keys just queued are pushed by the next call, even when theirs was the last step and
        // finished() already holds.
        if (!pendingKeys_.empty()) return true;
    }
    return false;
}

int64_t ScriptRunner::nextDue_us(const Machine& machine) const {
    if (finished() || !stepStart_us_ || !pendingKeys_.empty()) return -1;
    const ScriptStep& step = steps_[index_];
    if (step.kind != ScriptStep::Kind::Wait && step.kind != ScriptStep::Kind::Until) return -1;
    const int64_t limit_us = *stepStart_us_ + step.centiseconds * kMicrosecondsPerCentisecond;
    if (step.kind == ScriptStep::Kind::Until) {
        // A changed screen earns an early look, one hundredth after the last. With a start at
        // 2000000, a limit of 500 cs and a last look at 2030000, this gives 2040000 instead of
        // 7000000.
        if (looked_.changed(machine.adapter())) {
            return std::min(limit_us, lastLook_us_ + kMicrosecondsPerCentisecond);
        }
    }
    return limit_us;
}

bool ScriptRunner::carryOut(Machine& machine, const ScriptStep& step, int64_t now_us) {
    const int64_t elapsed_us = now_us - *stepStart_us_;
    switch (step.kind) {
        case ScriptStep::Kind::Wait:
            return elapsed_us >= step.centiseconds * kMicrosecondsPerCentisecond;
        case ScriptStep::Kind::Keys:
            pendingKeys_.insert(pendingKeys_.end(), step.keys.begin(), step.keys.end());
            return true;
        case ScriptStep::Kind::Until: {
            // The screen is read at most once a hundredth (the script's own
            // unit), so waiting for a text costs little while it streams by.
            const bool timedOut = elapsed_us >= step.centiseconds * kMicrosecondsPerCentisecond;
            // The first call looks at once, since lastLook_us_ may stem from an earlier step. A
            // timeout also forces a look, so a text that arrived just before the limit still
            // counts.
            if (timedOut || elapsed_us == 0 ||
                now_us - lastLook_us_ >= kMicrosecondsPerCentisecond) {
                lastLook_us_ = now_us;
                looked_.shown(machine.adapter());
                if (screenShows(machine.adapter(), charsetFile_, step.text)) return true;
            }
            if (timedOut) {
                err_ << "kestrel: script line " << step.line << ": \"" << step.text
                     << "\" did not appear within " << step.centiseconds << " cs\n";
                failed_ = true;
            }
            return false;
        }
        case ScriptStep::Kind::Dump: {
            std::ofstream out(step.text, std::ios::binary | std::ios::trunc);
            out << screenDumpJson(machine.adapter(), charsetFile_);
            if (!out) err_ << "kestrel: cannot write the dump " << step.text << "\n";
            return true;
        }
        case ScriptStep::Kind::Shot:
            // A picture that cannot be written is reported, but the script goes on; only an until
            // that times out fails it.
            if (!writeScreenPng(step.text, machine.adapter())) {
                err_ << "kestrel: cannot write the screenshot " << step.text << "\n";
            }
            return true;
    }
    return true;
}

}  // namespace kestrel
