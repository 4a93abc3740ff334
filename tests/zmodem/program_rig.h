#pragma once
// The started program on the test machine with its own directory as the
// working directory, for the batch-transfer tests on the virtual clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/program.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"

namespace kestrel::test {

class ProgramRig : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        program_ = std::make_unique<Program>(tm_.platform());
        program_->startUp();
        tm_.line().takeSent();
    }
    void TearDown() override {
        tm_.machine().setFrontend(nullptr);
        program_.reset();
        std::filesystem::current_path(previous_);
    }

    ScratchDir dir_;
    std::filesystem::path previous_;
    TestMachine tm_;
    std::unique_ptr<Program> program_;
};

}  // namespace kestrel::test
