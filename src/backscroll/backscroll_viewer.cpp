#include "backscroll/backscroll_viewer.h"

namespace kestrel {

BackscrollViewer::BackscrollViewer(TerminalState& state, BackscrollBuffer& buffer,
                                   DirectVideo& directVideo, Screen& screen,
                                   CharacterSets& characterSets, Clock& clock, Keyboard& keyboard,
                                   VideoBios& video)
    : state_(state),
      buffer_(buffer),
      directVideo_(directVideo),
      screen_(screen),
      characterSets_(characterSets),
      clock_(clock),
      keyboard_(keyboard),
      video_(video) {}
void BackscrollViewer::backscrollViewer() {}

}  // namespace kestrel
