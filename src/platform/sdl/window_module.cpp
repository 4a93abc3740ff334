// The module's two exported symbols (window_module.map keeps every other
// one local, so the module's copies of the shared code bind to themselves).

#include "platform/sdl/window_module.h"

#include "platform/sdl/sdl_audio.h"

namespace {

std::unique_ptr<kestrel::AudioSink> makeAudio(kestrel::HostClock& clock) {
    return std::make_unique<kestrel::SdlAudio>(clock);
}

}  // namespace

extern "C" {

extern const char kestrel_window_abi[];
const char kestrel_window_abi[] = KESTREL_WINDOW_MODULE_ABI;

extern const kestrel::WindowModule kestrel_window_module;
const kestrel::WindowModule kestrel_window_module = {
    kestrel::makeSdlFrontend,
    kestrel::audioDeviceAvailable,
    makeAudio,
};

}  // extern "C"
