#pragma once
// The window frontend and the sound card, as a module of their own.
//
// SDL2 and X11 bring some fifty shared libraries (sound servers, Wayland,
// D-Bus, codecs) whose pages count in the resident set of every process
// that maps them. The program therefore does not link them: the window
// frontend and the SDL audio sink are built into kestrel-window.so, which the
// program loads with dlopen only when it wants a window or the speaker on
// the sound card. A terminal session without sound and a headless run never
// map any of it.
//
// The module carries its own copy of the emulated PC code it calls, built
// from the same sources in the same build, and exports only the two symbols
// below. The program reads kestrel_window_abi before anything else and
// refuses a module whose text differs from its own kWindowModuleAbi: the
// objects passed across (Machine, the settings) must have the same layout
// on both sides.

#include <iosfwd>
#include <memory>

#include "platform/pc/frontend.h"
#include "platform/sdl/sdl_frontend.h"

#ifndef KESTREL_PROJECT_VERSION
#error "KESTREL_PROJECT_VERSION must name the project's version (src/CMakeLists.txt)"
#endif

namespace kestrel {

class AudioSink;
class HostClock;
class Machine;

// The last number is raised whenever WindowModule, or what its functions
// take and give, changes.
#define KESTREL_WINDOW_MODULE_ABI "kestrel-window " KESTREL_PROJECT_VERSION " interface 1"

inline constexpr char kWindowModuleAbi[] = KESTREL_WINDOW_MODULE_ABI;
inline constexpr const char* kWindowModuleFile = "kestrel-window.so";
inline constexpr const char* kWindowModuleAbiSymbol = "kestrel_window_abi";
inline constexpr const char* kWindowModuleTableSymbol = "kestrel_window_module";

// What the module offers, as in sdl_frontend.h and sdl_audio.h.
struct WindowModule {
    // Null when no display can be opened.
    std::unique_ptr<Frontend> (*makeFrontend)(Machine& machine, const SdlSettings& settings,
                                              std::ostream& err);
    // Whether an audio device can be opened now.
    bool (*audioDeviceAvailable)();
    // The speaker's notes on the sound card; silence when none opens.
    std::unique_ptr<AudioSink> (*makeAudio)(HostClock& clock);
};

}  // namespace kestrel
