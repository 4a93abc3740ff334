// The window's frames: render() alone, and render + texture upload + copy
// + present through SDL, on the X display when there is one (a hidden
// window) or on SDL's dummy driver otherwise.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/pc/text_adapter.h"
#include "platform/sdl/sdl_screen.h"

namespace kestrel {
namespace {

// Measures how fast a screen full of text becomes pixels, first in memory only and then through an
// SDL window. filledAdapter() sets the mode and fills text memory with a repeating pattern of
// varied cells, so drawing is not done on a blank screen. The window case starts SDL video, opens
// the screen on that adapter, and changes one cell before each frame.
TextAdapter filledAdapter(int mode) {
    TextAdapter adapter;
    adapter.setMode(mode);
    for (std::size_t i = 0; i < adapter.text.size(); i += 2) {
        // Cells are byte pairs, and the casts keep the low eight bits: cell 10 (i = 20) gets 70
        // and 370 - 256 = 114.
        adapter.text[i] = static_cast<uint8_t>(i * 7 / 2);
        adapter.text[i + 1] = static_cast<uint8_t>((i / 2) * 37);
    }
    return adapter;
}

void BM_Render(benchmark::State& state) {
    const TextAdapter adapter = filledAdapter(static_cast<int>(state.range(0)));
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        adapter.render(pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Render)->Arg(1)->Arg(3);

void BM_RenderUploadPresent(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    // SDL reads this variable when video starts, so it must be set before SDL_InitSubSystem(); the
    // final 1 replaces a value already there.
    if (display == nullptr || *display == '\0') setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        TextAdapter adapter = filledAdapter(1);
        std::ostringstream err;
        SdlScreenOptions options;
        options.hidden = true;
        options.scale = static_cast<int>(state.range(0));
        auto screen = SdlScreen::open(options, adapter, err);
        if (!screen) {
            state.SkipWithError(err.str().c_str());
        } else {
            for (auto _ : state) {
                ++adapter.text[0];  // a changed cell, as a received byte gives
                screen->show(adapter, true);
            }
            state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
            // Records the driver in use, since dummy and X figures are not comparable.
            state.SetLabel(SDL_GetCurrentVideoDriver());
        }
    }
    // The inner block has ended by now, so the screen is destroyed while SDL video is still
    // running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
// Real time also counts waiting during present, which CPU time would leave out of the frame rate.
BENCHMARK(BM_RenderUploadPresent)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kestrel
