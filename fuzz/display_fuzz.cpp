// Any byte stream from the remote through the UART, readReceived, displayCode
// and the main loop's cursor blink. After every pass: the cursor stays on the
// 40x25 screen, the backscroll ring position in 0-399, and nothing beyond the
// 2000 bytes of the 40-column screen in text memory changes.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>

#include "fuzz_support.h"
#include "platform/pc/machine.h"
#include "program/program.h"

using namespace kestrel;

namespace {
// After the last byte: enough passes for the cursor to blink a few times.
constexpr int kQuietPasses = 40;
constexpr int64_t kFrame_us = 16667;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::vector<std::pair<std::string, std::string>> environment;
    std::ostringstream out;
    std::ostringstream err;
    MachineConfig config = fuzz::fuzzMachineConfig(&environment, "B38400");
    // As on the real clock, received bytes are taken in bursts: all those
    // whose time has come, once a frame.
    config.receiveBatch_us = kFrame_us;
    Machine machine(config, out, err);
    auto line = std::make_unique<fuzz::BytesLine>(data, size);
    fuzz::BytesLine* bytes = line.get();
    machine.attachLine(1, std::move(line));
    Program program(machine.platform());
    program.startUp();

    const TextAdapter& adapter = machine.adapter();
    const std::vector<uint8_t> beyond(adapter.text.begin() + 2000, adapter.text.end());
    // Passes until every byte has arrived, and some quiet ones after for
    // the blink; the machine's idle waits move the virtual clock. The bound
    // is far more than a pass per byte.
    const int passes = static_cast<int>(size) * 4 + 200;
    int quietPasses = 0;
    for (int pass = 0; pass < passes; ++pass) {
        program.loopPass();
        const ScreenPosition cursor = program.screen().cursor();
        if (cursor.row < 1 || cursor.row > 25) fuzz::invariantBroken("cursor row");
        if (cursor.col < 1 || cursor.col > 40) fuzz::invariantBroken("cursor column");
        const int next = program.backscroll().next();
        if (next < 0 || next > 399) {
            fuzz::invariantBroken("backscroll position");
        }
        if (bytes->drained() && ++quietPasses > kQuietPasses) break;
    }
    if (!std::equal(beyond.begin(), beyond.end(), adapter.text.begin() + 2000)) {
        fuzz::invariantBroken("text memory beyond the screen changed");
    }
    return 0;
}
