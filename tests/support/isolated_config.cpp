// Every test gets a configuration directory of its own, so that no test
// reads or changes the user's settings and directory, and no two tests see
// each other's: XDG_CONFIG_HOME points into a fresh directory before any
// test runs, and into another fresh one for each test while it runs
// (removed when it ends); the programs the tests start inherit it.
//
// One directory per test program would not do: ctest runs each test in a
// process of its own, but a test program run by hand (or with a filter that
// names several tests, or --gtest_repeat) runs them one after another in
// one process, and a test whose program saves a setting on exit (half
// duplex, say) would change what the next one starts with.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "support/scratch_dir.h"

namespace {

class IsolatedConfig : public ::testing::EmptyTestEventListener {
  public:
    IsolatedConfig() { point(outside_); }

  private:
    void OnTestStart(const ::testing::TestInfo&) override {
        ownDir_.emplace();
        point(*ownDir_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        point(outside_);
        ownDir_.reset();
    }
    static void point(const kestrel::ScratchDir& dir) {
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    }

    // For what runs outside a test (static set-up, test discovery).
    kestrel::ScratchDir outside_;
    std::optional<kestrel::ScratchDir> ownDir_;
};

// GoogleTest owns and deletes the listener; it is in place before main.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new IsolatedConfig);
    return true;
}();

}  // namespace
