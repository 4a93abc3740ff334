#include "display/character_sets.h"

namespace kestrel {

CharacterSets::CharacterSets(TerminalState& state, VideoBios& video, Dos& dos, Console& console)
    : state_(state), video_(video), dos_(dos), console_(console) {}
void CharacterSets::loadCharacterSets(PortOperations&, TerminalScreen&) {}
void CharacterSets::selectCharacterSet(int) {}
void CharacterSets::applyC64Palette() {}
void CharacterSets::setDacColour(int, int, int, int) {}
void CharacterSets::saveDac() {}
void CharacterSets::restorePalette() {}

}  // namespace kestrel
