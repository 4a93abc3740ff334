#include "platform/headless/headless_frontend.h"

// The headless frontend has no state of its own: waiting uses the default
// poll() of Frontend::waitEvents, so the machine sleeps until its next timer.
