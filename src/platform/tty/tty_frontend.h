#pragma once
// The ANSI terminal frontend: Kestrel Term in the text terminal it was
// started from. The 40-column terminal screen shows on the alternate screen
// in the adapter's own 24-bit colours (the nearest of 256 without
// COLORTERM=truecolor or 24bit); the DOS text screen is the terminal's
// normal screen, where the console's lines print as ordinary lines. Keys
// come through libtermkey as PC key texts; the DOS shell runs in the same
// terminal with its modes given back.

#include <iosfwd>
#include <memory>

#include "platform/clipboard/paste_pacer.h"
#include "platform/pc/frontend.h"

namespace kestrel {

class AudioSink;

class Machine;

// The frontend on standard input and output.
// `sound`, when given, plays the speaker (it must outlive the frontend);
// without it the bell code rings the terminal's bell. Pasted text (the
// terminal's bracketed paste) is typed with `pasteDelay_cs` after each line.
std::unique_ptr<Frontend> makeTtyFrontend(Machine& machine, std::ostream& err,
                                          AudioSink* sound = nullptr,
                                          int pasteDelay_cs = PastePacer::kDefaultLineDelay_cs);
// The same on other descriptors (a pseudo-terminal in tests). `console` is
// the stream the machine's console prints to; it is flushed before every
// switch of screens.
std::unique_ptr<Frontend> makeTtyFrontend(Machine& machine, int inFd, int outFd,
                                          std::ostream& console);

}  // namespace kestrel
