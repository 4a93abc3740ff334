#include "platform/sdl/quiet_alsa.h"

#include <dlfcn.h>

namespace kestrel {

namespace {

// ALSA's handler type (alsa/error.h), declared here so that building does
// not need the ALSA headers.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

extern "C" void silentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quietAlsa() {
    static const bool done = [] {
        // Kept loaded for the rest of the run: SDL loads the same library
        // and the handler must stay in place.
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        auto set =
            reinterpret_cast<SetAlsaErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
        if (set == nullptr) return false;
        set(silentAlsaHandler);
        return true;
    }();
    (void)done;
}

}  // namespace kestrel
