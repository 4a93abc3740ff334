#include "display/petscii_display.h"

namespace kestrel {

PetsciiDisplay::PetsciiDisplay(TerminalState& state, Screen& screen, DirectVideo& directVideo,
                               CharacterSets& characterSets, BackscrollBuffer& backscroll,
                               UartDriver& uart, Speaker& speaker, Console& console)
    : state_(state),
      screen_(screen),
      directVideo_(directVideo),
      characterSets_(characterSets),
      backscroll_(backscroll),
      uart_(uart),
      speaker_(speaker),
      console_(console) {}
void PetsciiDisplay::buildDisplayTable() {}
void PetsciiDisplay::displayCode(int) {}
Text PetsciiDisplay::readReceived() { return {}; }

}  // namespace kestrel
