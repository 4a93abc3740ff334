// A stop signal as the host frontend takes it, on the virtual clock: at
// once without a transfer; with one running, Esc first (typed again should
// a question in the window take it), the shutdown once the transfer has
// ended, and the cut-off kept for the exit; after the limit, the shutdown
// whatever the transfer does.

#include "app/host_frontend.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <optional>
#include <string>

#include "platform/pc/keyboard_queue.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

class StopSignal : public ::testing::Test {
  protected:
    StopSignal() { tm_.machine().setFrontend(&frontend_); }
    ~StopSignal() override { tm_.machine().setFrontend(nullptr); }

    // Delivery points, with the keys they type taken as a program would,
    // until the shutdown is thrown.
    void runFor(int64_t us) {
        try {
            tm_.runUntil(
                [&] {
                    const Text key = tm_.platform().keyboard.poll();
                    if (!key.empty()) keys_ += key;
                    return false;
                },
                us);
        } catch (const ShutdownRequest&) {
            thrown_ = true;
        }
    }

    TestMachine tm_;
    volatile std::sig_atomic_t flag_ = 0;
    HostFrontend frontend_{nullptr, std::nullopt, false, flag_};
    std::string keys_;
    bool thrown_ = false;
};

TEST_F(StopSignal, WithoutATransferEndsTheProgramAtOnce) {
    flag_ = SIGTERM;
    runFor(1000);
    EXPECT_TRUE(thrown_);
    EXPECT_EQ(keys_, "");
    EXPECT_FALSE(frontend_.cutOff().has_value());
}

struct TransferEnd {
    const char* name;
    bool completed;
    const char* partialFile;
    bool cutOff;
};

class StopDuringATransfer : public StopSignal, public ::testing::WithParamInterface<TransferEnd> {};

TEST_P(StopDuringATransfer, ReachesItAsEscAndEndsTheProgramWhenItHasEnded) {
    const TransferEnd& end = GetParam();
    HostMarksModel& marks = tm_.machine().marks();
    marks.transferStarted();
    tm_.machine().keyboard().push("q");  // a key typed before goes unread
    flag_ = SIGHUP;
    runFor(100'000);
    EXPECT_EQ(keys_, "\x1b");
    EXPECT_FALSE(thrown_);

    marks.transferEnded(end.completed, end.partialFile);
    runFor(10'000);
    EXPECT_TRUE(thrown_);
    EXPECT_EQ(keys_, "\x1b");
    ASSERT_EQ(frontend_.cutOff().has_value(), end.cutOff);
    if (end.cutOff) {
        EXPECT_EQ(frontend_.cutOff()->signal, SIGHUP);
        EXPECT_EQ(frontend_.cutOff()->partialFile, end.partialFile);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, StopDuringATransfer,
                         ::testing::Values(TransferEnd{"PartKept", false, "PART.BIN", true},
                                           TransferEnd{"NothingKept", false, "", true},
                                           TransferEnd{"CompletedAnyway", true, "", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(StopSignal, ATransferThatDoesNotEndIsLeftAfterTheLimit) {
    tm_.machine().marks().transferStarted();
    flag_ = SIGTERM;
    const int64_t start_us = tm_.now_us();
    runFor(HostFrontend::kCutOffLimit_us + 100'000);
    EXPECT_TRUE(thrown_);
    EXPECT_GE(tm_.now_us() - start_us, HostFrontend::kCutOffLimit_us);
    // Esc again each second the first did not end it.
    EXPECT_EQ(keys_.size(), static_cast<std::size_t>(HostFrontend::kCutOffLimit_us /
                                                     HostFrontend::kEscRepeat_us));
    EXPECT_EQ(keys_.find_first_not_of('\x1b'), std::string::npos);
    ASSERT_TRUE(frontend_.cutOff().has_value());
    EXPECT_EQ(frontend_.cutOff()->signal, SIGTERM);
    EXPECT_EQ(frontend_.cutOff()->partialFile, "");
}

}  // namespace
}  // namespace kestrel
