#pragma once
// The SDL2 window frontend: the adapter's picture in a window, the keyboard
// as PC key texts, the speaker as a square wave.
//
// The window opens at the first switch to the terminal screen (mode 1), not
// before, so the usage screen and the error texts never open one. It is
// redrawn only when the adapter changed, at most once per display refresh.
// Closing it ends the program through its normal shutdown.

#include <iosfwd>
#include <memory>

#include "platform/clipboard/paste_pacer.h"
#include "platform/pc/frontend.h"

namespace kestrel {

class Machine;

struct SdlSettings {
    bool aspect43 = false;  // the 4:3 picture of a PC monitor instead of square pixels
    int scale = 3;          // the window's first size, in whole multiples of the picture
    int pasteDelay_cs = PastePacer::kDefaultLineDelay_cs;  // the pause after a pasted line
};

// Null when no display can be opened (SDL video does not start), so the
// caller can fall back to another frontend.
std::unique_ptr<Frontend> makeSdlFrontend(Machine& machine, const SdlSettings& settings,
                                          std::ostream& err);

}  // namespace kestrel
