// The terminal frontend's output: bytes written for a whole frame of a real
// BBS screen and for a one-cell change, in 24-bit and 256 colours, and the
// time to compose and diff a frame.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/tty/tty_screen.h"
#include "program/program.h"
#include "support/terminal_rig.h"

namespace kestrel {
namespace {

constexpr int kTermCols = 80;
constexpr int kTermRows = 30;

std::string readSample(const std::string& name) {
    std::ifstream in(std::string(KESTREL_TEST_SOURCE_DIR "/tests/data/petscii/") + name,
                     std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A BBS screen drawn by the program on the terminal screen.
class DrawnScreen : public test::TerminalRig {
  public:
    DrawnScreen() { show(readSample("sample-07.seq")); }
};

void fullFrame(benchmark::State& state, ColourDepth depth) {
    DrawnScreen screen;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const TtyFrame frame = composeFrame(screen.adapter(), 1, kTermCols, kTermRows);
        const std::string out = frameUpdate(TtyFrame{}, frame, depth);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}

void oneCellChange(benchmark::State& state, ColourDepth depth) {
    DrawnScreen screen;
    TtyFrame shown = composeFrame(screen.adapter(), 1, kTermCols, kTermRows);
    std::size_t bytes = 0;
    bool flip = false;
    for (auto _ : state) {
        // "A" and "B" in turn, in the middle of the screen.
        flip = !flip;
        screen.adapter().text[(12 * 40 + 20) * 2] = flip ? 0x01 : 0x02;
        const TtyFrame next = composeFrame(screen.adapter(), 1, kTermCols, kTermRows);
        const std::string out = frameUpdate(shown, next, depth);
        bytes = out.size();
        shown = next;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_change"] = static_cast<double>(bytes);
}

void BM_TtyFullFrameTrueColour(benchmark::State& state) {
    fullFrame(state, ColourDepth::TrueColour);
}
void BM_TtyFullFrame256(benchmark::State& state) {
    fullFrame(state, ColourDepth::Palette256);
}
void BM_TtyOneCellChangeTrueColour(benchmark::State& state) {
    oneCellChange(state, ColourDepth::TrueColour);
}
void BM_TtyOneCellChange256(benchmark::State& state) {
    oneCellChange(state, ColourDepth::Palette256);
}
BENCHMARK(BM_TtyFullFrameTrueColour);
BENCHMARK(BM_TtyFullFrame256);
BENCHMARK(BM_TtyOneCellChangeTrueColour);
BENCHMARK(BM_TtyOneCellChange256);

}  // namespace
}  // namespace kestrel
