// Every test program gets a configuration directory of its own, so that no
// test reads or changes the user's settings and directory, and no two
// tests see each other's: XDG_CONFIG_HOME points into a fresh directory
// (removed at exit) before any test runs, and the programs the tests start
// inherit it.

#include <stdlib.h>

#include "support/scratch_dir.h"

namespace {

struct IsolatedConfig {
    IsolatedConfig() { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
    kestrel::ScratchDir dir;
};

const IsolatedConfig isolatedConfig;

}  // namespace
