// Any bytes typed at the virtual modem in command mode: the command buffer
// and the interpreter. No crash; results stay short, texts bounded by the
// command line's length; S-registers keep their byte range.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/line/modem/hayes_command_buffer.h"
#include "platform/line/modem/hayes_interpreter.h"
#include "platform/line/modem/hayes_registers.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    HayesRegisters registers;
    HayesInterpreter interpreter(registers);
    HayesCommandBuffer buffer;
    for (std::size_t i = 0; i < size; ++i) {
        const auto line = buffer.feed(data[i], '\r', 8);
        if (!line) continue;
        const HayesOutcome outcome = interpreter.execute(line->text);
        const std::string result = interpreter.resultText(outcome.result, 2400);
        // Information texts (ATI) come once per command letter: the text
        // stays within a line's worth per character of the command line.
        if (result.size() > 64 || outcome.text.size() > 80 * (line->text.size() + 1)) {
            std::fprintf(stderr, "result too long\n");
            std::abort();
        }
    }
    return 0;
}
