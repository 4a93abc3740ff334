// Any CHARSET.C64 (any length, any content): the loader reads what is there,
// enters the terminal screen, and both sets can be selected.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "program/program.h"
#include "support/scratch_dir.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // One directory per process, removed when the fuzzer exits.
    static const ScratchDir temp;
    static const std::string dir = temp.path().string();
    {
        std::ofstream file(dir + "/CHARSET.C64", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    static const std::vector<std::pair<std::string, std::string>> environment{{"KESTREL", dir}};
    std::ostringstream out;
    std::ostringstream err;
    Machine machine(fuzz::fuzzMachineConfig(&environment), out, err);
    machine.attachLine(1, std::make_unique<fuzz::BytesLine>(data, 0));
    Program program(machine.platform());
    try {
        program.startUp();
    } catch (const ProgramExit&) {
        std::abort();  // the file is there: the program must start
    }
    if (machine.adapter().mode != 1) std::abort();
    program.characterSets().selectCharacterSet(Charset::Upper);
    program.characterSets().selectCharacterSet(Charset::Lower);
    return 0;
}
