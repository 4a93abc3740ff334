// Any command tail: parseCommandLine sets only valid values, or shows the
// usage screen and ends the program.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "fuzz_support.h"
#include "platform/line_words.h"
#include "program/program.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::vector<std::pair<std::string, std::string>> environment;
    std::ostringstream out;
    std::ostringstream err;
    Machine machine(fuzz::fuzzMachineConfig(&environment), out, err);
    Program program(machine.platform());
    const Text tail(reinterpret_cast<const char*>(data), size);
    try {
        program.commandLine().parseCommandLine(tail);
    } catch (const ProgramExit&) {
        return 0;  // the usage screen
    }
    const TerminalState& state = program.state();
    if (state.comPort < 1 || state.comPort > 4) std::abort();
    // Only a speed the command line has a word for (full speed included).
    if (std::none_of(kSpeedSteps.begin(), kSpeedSteps.end(), [&](const SpeedStep& step) {
            return step.word && step.speed == state.speed;
        })) {
        std::abort();
    }
    if (state.adapter < 0 || state.adapter > 2) std::abort();
    return 0;
}
