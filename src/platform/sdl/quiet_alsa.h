#pragma once
// Keeps the ALSA library from printing its diagnostics on standard error.
//
// SDL's audio loads libasound at run time. On a machine without a sound
// card, ALSA's default error handler prints a line for every device SDL
// probes ("cannot find card '0'", "Unknown PCM default", ...) before SDL
// reports, quietly, that no audio device opened. Those lines say nothing a
// terminal user can act on: the program simply plays no sound. ALSA's own
// snd_lib_error_set_handler() replaces that handler; the library is loaded
// here the same way SDL loads it, so it is the one instance SDL will use.
// Nothing happens when libasound is not installed.

namespace kestrel {

// Installs a silent ALSA error handler once; later calls do nothing.
void quietAlsa();

}  // namespace kestrel
