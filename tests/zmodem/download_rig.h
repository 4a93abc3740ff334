#pragma once
// The started program taking a batch download from a scripted sender on
// the virtual clock: a ZMODEM download started from the terminal loop (as
// the sender's ZRQINIT starts it), a YMODEM one started as Alt-T starts it,
// and what the batch window said.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/frontend.h"
#include "platform/pc/keyboard_queue.h"
#include "program/program.h"
#include "program_rig.h"
#include "scripted_senders.h"
#include "support/scratch_dir.h"

namespace kestrel::test {

// Presses a key the moment a condition holds, from inside the program's
// waits (a download runs to its end inside one terminal-loop pass).
class KeyAtMoment : public Frontend {
  public:
    KeyAtMoment(Text key, std::function<bool()> when)
        : key_(std::move(key)), when_(std::move(when)) {}
    void pump(Machine& machine) override {
        if (!pressed_ && when_()) {
            machine.keyboard().push(key_);
            pressed_ = true;
        }
    }
    void waitEvents(std::vector<pollfd>&, int64_t) override {}
    bool pressed() const { return pressed_; }

  private:
    Text key_;
    std::function<bool()> when_;
    bool pressed_ = false;
};

class DownloadRig : public ProgramRig {
  protected:
    // Runs the terminal loop until the batch window has ended a transfer.
    void runDownload(ScriptedZmodemSender& sender, int64_t limit_us = 200'000'000) {
        sender.attach(tm_.line());
        const bool ended = tm_.runUntil(
            [&] {
                program_->loopPass();
                return window().finishes() > 0;
            },
            limit_us);
        ASSERT_TRUE(ended) << messageLog();
    }
    void runDownload(ScriptedYmodemSender& sender) {
        sender.attach(tm_.line());
        program_->batch().ymodemReceiver().receiveBatch();
        ASSERT_EQ(window().finishes(), 1);
    }
    BatchWindow& window() { return program_->batch().window(); }
    std::string file(const std::string& name) { return ScratchDir::read(dir_ / name); }
    bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }
    const std::vector<Text>& messages() { return window().messages(); }
    bool said(const Text& text) {
        for (const Text& m : messages()) {
            if (m == text) return true;
        }
        return false;
    }
    std::string messageLog() {
        std::string log;
        for (const Text& m : messages()) log += m + "\n";
        return log;
    }
};

}  // namespace kestrel::test
