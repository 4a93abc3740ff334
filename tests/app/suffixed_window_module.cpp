// A module whose interface text is this build's with more after it, as a
// later build of the same version might carry: the loader must refuse it
// (window_module_test.cpp). It needs nothing else; the loader reads the text
// first.

#include "platform/sdl/window_module.h"

extern "C" {

extern const char kestrel_window_abi[];
const char kestrel_window_abi[] = KESTREL_WINDOW_MODULE_ABI ".1";

}  // extern "C"
