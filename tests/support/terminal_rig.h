#pragma once
// The terminal screen on a virtual-clock machine as start-up leaves it (key
// tables, colour escapes, display table, character sets loaded, screen
// cleared), with no line behind the port: for benchmarks and tests that
// only draw.

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"
#include "program/program.h"

namespace kestrel::test {

class TerminalRig {
  public:
    TerminalRig();
    Machine& machine() { return *machine_; }
    Program& program() { return *program_; }
    TextAdapter& adapter() { return machine_->adapter(); }
    PetsciiDisplay& display() { return program_->display(); }
    // Every byte of `petscii` through displayCode.
    void show(const std::string& petscii);

  private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::vector<std::pair<std::string, std::string>> environment_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<Program> program_;
};

}  // namespace kestrel::test
