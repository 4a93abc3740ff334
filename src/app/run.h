#pragma once
// The composition root: options, the emulated PC with its lines and
// frontend, the program, and the exit status.

#include <iosfwd>
#include <string>
#include <vector>

namespace kestrel {

// Runs Kestrel Term with argv[1..]; returns the process exit status.
int runKestrel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrel
