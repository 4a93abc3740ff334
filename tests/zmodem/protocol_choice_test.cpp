// Alt-T on the virtual clock: the protocol choice leaves the screen as it
// was on Esc, and an upload's names are taken one at a time at the upload
// prompt (a missing file refused) until an empty one starts the transfer.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/pc/frontend.h"
#include "platform/pc/keyboard_queue.h"
#include "program/program.h"
#include "program_rig.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"
#include "support/test_machine.h"

namespace kestrel::test {
namespace {

const Text kAltT = TestMachine::extended(20);

// Presses each key once the screen shows its cue (in either case) and no
// key waits.
class KeysOnCue : public Frontend {
  public:
    explicit KeysOnCue(Program& program) : program_(program) {}
    void add(std::string cue, Text key) { steps_.emplace_back(std::move(cue), std::move(key)); }
    void pump(Machine& machine) override {
        if (steps_.empty() || machine.keyboard().size() != 0) return;
        std::string screen = screenText(machine.adapter().text.data(), program_.state().charset);
        std::transform(screen.begin(), screen.end(), screen.begin(), ::tolower);
        if (screen.find(steps_.front().first) == std::string::npos) return;
        // An empty key only waits for its cue.
        if (!steps_.front().second.empty()) machine.keyboard().push(steps_.front().second);
        steps_.pop_front();
    }
    void waitEvents(std::vector<pollfd>&, int64_t) override {}
    bool done() const { return steps_.empty(); }

  private:
    Program& program_;
    std::deque<std::pair<std::string, Text>> steps_;
};

class Transport : public ProgramRig {
  protected:
    void command(const Text& key) {
        Text k = key;
        program_->commands().dispatchCommand(k);
    }
};

TEST_F(Transport, EscLeavesTheScreenAsItWasAndSendsNothing) {
    const std::string before = screenText(tm_.machine().adapter().text.data(), 1);
    KeysOnCue keys(*program_);
    keys.add("transfer protocol", "\x1b");
    tm_.machine().setFrontend(&keys);
    command(kAltT);
    EXPECT_TRUE(keys.done());
    EXPECT_EQ(screenText(tm_.machine().adapter().text.data(), 1), before);
    EXPECT_EQ(tm_.line().sent(), "");
}

TEST_F(Transport, ZmodemUploadTakesNamesUntilAnEmptyOneAndStarts) {
    ScratchDir::write(dir_ / "a.bin", "first");
    ScratchDir::write(dir_ / "b.bin", "second");
    KeysOnCue keys(*program_);
    keys.add("transfer protocol", "4");
    for (const char c : std::string("a.bin\r")) keys.add("upload file:", Text(1, c));
    keys.add("1 chosen", "n");
    for (const char c : std::string("ope\r")) keys.add("upload file:", Text(1, c));
    // The error's pause ends at a key and drops it: the prompt comes back
    // first.
    keys.add("bad filename", "");
    for (const char c : std::string("b.bin\r")) keys.add("upload file:", Text(1, c));
    keys.add("2 chosen", "\r");
    tm_.machine().setFrontend(&keys);
    command(kAltT);
    EXPECT_TRUE(keys.done());
    // The receiver never answers: asked again, then given up.
    const Text& sent = tm_.line().sent();
    EXPECT_EQ(sent.rfind("rz\r**\x18"
                         "B00",
                         0),
              0u);
    const auto& messages = program_->batch().window().messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Waiting for the receiver...");
    EXPECT_EQ(messages.back(), "** Timeout **");
}

}  // namespace
}  // namespace kestrel::test
