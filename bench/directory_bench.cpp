// The BBS directory with 2,000 boards: reading directory.toml, sorting, and
// opening the screen on the emulated PC with both sorts (F5 twice), against
// one frame at 60 frames a second (16.7 ms).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "directory/board_list.h"
#include "platform/config/directory_file.h"
#include "platform/config/toml_store.h"
#include "program/program.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

// Times three costs of a large board directory: parsing its file text, sorting the boards, and a
// whole visit to the directory screen. All three take their boards from one generator with a fixed
// seed, so they work on the same list in each run. Text, boards, store and program are prepared
// before the timed loops, so that setup stays out of the figures.
constexpr int kBoards = 2000;

std::vector<BbsEntry> manyBoards() {
    std::mt19937 random(16);
    std::vector<BbsEntry> boards;
    for (int i = 0; i < kBoards; ++i) {
        BbsEntry b;
        // The random number leads, so names start out unsorted; the index behind it keeps them
        // distinct even when two draws match.
        b.name =
            "Board " + std::to_string(random() % 100000) + " of the " + std::to_string(i) + "th";
        b.address = "bbs" + std::to_string(i) + ".example.org:" + std::to_string(6400 + i % 100);
        b.transport = static_cast<Transport>(i % 3);
        if (i % 2 == 0) b.speed = Speed::of(9600);
        // Boards 0, 3, 6 and so on get no last call, so sorting by call also meets empty values.
        if (i % 3 != 0) {
            // Braced initialisers are evaluated left to right, which keeps the draws repeatable.
            // Days stop at 28, valid in every month.
            b.lastCalled = CallTime{static_cast<int16_t>(2020 + random() % 7),
                                    static_cast<int16_t>(1 + random() % 12),
                                    static_cast<int16_t>(1 + random() % 28),
                                    static_cast<int16_t>(random() % 24),
                                    0,
                                    0,
                                    std::nullopt};
        }
        boards.push_back(b);
    }
    return boards;
}

void BM_ReadDirectoryFile(benchmark::State& state) {
    const std::string text = formatDirectory(manyBoards());
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(parseDirectory(text, "directory.toml", error));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadDirectoryFile)->Unit(benchmark::kMillisecond);

void BM_SortBoards(benchmark::State& state) {
    const std::vector<BbsEntry> boards = manyBoards();
    const auto order = static_cast<SortOrder>(state.range(0));
    for (auto _ : state) {
        // Sorting works in place, so each pass needs a fresh unsorted copy; the copying is part of
        // the measured time.
        std::vector<BbsEntry> copy = boards;
        sortBoards(copy, order);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortBoards)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Alt-L, F5, F5, Esc on the started program: the file read and parsed, the
// screen drawn, sorted by name and by last call and drawn again each time.
void BM_OpenAndSortTheDirectory(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrel-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "directory.toml").string();
    TomlStore store(path);
    Text problem;
    store.saveDirectory(manyBoards(), problem);

    TestMachine tm;
    Program program(tm.platform(), store);
    program.startUp();
    for (auto _ : state) {
        // All four keys are queued first. The poll below takes only Alt-L; the rest wait for the
        // screen that its dispatch opens, with Esc last to leave it.
        tm.pressKey(TestMachine::extended(38));
        tm.pressKey(TestMachine::extended(63));
        tm.pressKey(TestMachine::extended(63));
        tm.pressKey("\x1b");
        Text key = program.platform().keyboard.poll();
        program.commands().dispatchCommand(key);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenAndSortTheDirectory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel
