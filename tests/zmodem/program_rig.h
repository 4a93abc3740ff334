#pragma once
// The started program on the test machine with its own directory as the
// working directory, for the batch-transfer tests on the virtual clock.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>

#include "program/program.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"

namespace kestrel::test {

// File contents with a pattern of every byte value, so a byte out of
// place shows.
inline Text patterned(std::size_t size) {
    Text data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return data;
}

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
