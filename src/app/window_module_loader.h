#pragma once
// Finds and loads the window module (platform/sdl/window_module.h).
//
// The module is looked for only where the program itself lies (its real
// path, from /proc/self/exe): beside it in a build tree, or in the install
// tree's library folder (<prefix>/lib/kestrel, as laid out at build time),
// never in the current directory or on a search path. Only a regular file is
// opened (dlopen would wait on a FIFO for a writer), with RTLD_NOW, so a
// missing library or symbol shows at once, and refused when its interface
// text is not this program's. A loaded module stays loaded for the rest of
// the run.

#include <string>
#include <vector>

#include "platform/sdl/window_module.h"

namespace kestrel {

// The places the module may be, first the install tree's, then the build
// tree's; empty when the program's own path cannot be read.
std::vector<std::string> windowModuleCandidates();

// The module at `path`; null with a one-line reason in `error` (the file and
// what failed: not a regular file, dlerror()'s text, or the interface the
// module was built for).
const WindowModule* openWindowModule(const std::string& path, std::string& error);

// The program's own module: the first candidate that exists (the first one
// when none does), opened.
const WindowModule* loadWindowModule(std::string& error);

}  // namespace kestrel
