// displayCode throughput on the emulated PC: real BBS screens and a mixed
// stream of text, colours, cursor motion, reverse, inserts, deletes and
// clears, each at least 1 MB, in bytes per second.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "program/program.h"
#include "support/terminal_rig.h"

namespace kestrel {
namespace {

constexpr std::size_t kStreamBytes = 1 << 20;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The sample screens in the repository.
std::string sampleScreens() {
    std::string all;
    const std::filesystem::path samples = KESTREL_TEST_SOURCE_DIR "/tests/data/petscii";
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        if (entry.path().extension() == ".seq") all += readFile(entry.path());
    }
    return all;
}

std::string repeatedTo(const std::string& unit, std::size_t size) {
    std::string stream;
    if (unit.empty()) return stream;
    while (stream.size() < size) stream += unit;
    return stream;
}

// Mostly printable text in lines of varying length, with colour changes,
// reverse, cursor motion, insert and delete mixed in, and a clear now and
// then; the bell is left out so the speaker queue plays no part.
std::string mixedStream(std::size_t size) {
    std::mt19937 random(1);
    const int controls[] = {5,  28,  30,  31, 144, 156, 158, 159, 18, 146, 17,
                            29, 145, 157, 20, 148, 13,  141, 19,  14, 142};
    std::string stream;
    while (stream.size() < size) {
        const int pick = static_cast<int>(random() % 100);
        if (pick < 80) {
            stream += static_cast<char>(32 + random() % 96);  // text and punctuation
        } else if (pick < 88) {
            stream += static_cast<char>(160 + random() % 96);  // graphics
        } else if (pick < 99) {
            stream += static_cast<char>(controls[random() % std::size(controls)]);
        } else if (random() % 20 == 0) {
            stream += static_cast<char>(147);
        } else {
            stream += {static_cast<char>(2), static_cast<char>(controls[random() % 8])};
        }
    }
    return stream;
}

void playStream(benchmark::State& state, const std::string& stream) {
    test::TerminalRig terminal;
    PetsciiDisplay& display = terminal.display();
    for (auto _ : state) {
        for (const char byte : stream) display.displayCode(static_cast<uint8_t>(byte));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_DisplaySampleScreens(benchmark::State& state) {
    playStream(state, repeatedTo(sampleScreens(), kStreamBytes));
}
BENCHMARK(BM_DisplaySampleScreens)->Unit(benchmark::kMillisecond);

void BM_DisplayMixedStream(benchmark::State& state) {
    playStream(state, mixedStream(kStreamBytes));
}
BENCHMARK(BM_DisplayMixedStream)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel
